#include "platform/smtp.h"

#include <gmock/gmock.h>

#include "testkit/smtp_server.h"

namespace platform {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testkit::SmtpServer;

const std::string kMessage =
    "From: <rooms@practice.example>\r\nTo: <a@example.com>\r\nSubject: Recall\r\n\r\nSee you soon.\r\n";

SmtpSettings settingsFor(const SmtpServer& server, bool login) {
  SmtpSettings settings{.server = server.address(), .caFile = server.caFile()};
  if (login) settings.user = "rooms@practice.example", settings.password = "pa55 word";
  return settings;
}

TEST(Smtp, LogsInOverStartTlsAndHandsOverTheEnvelope) {
  const SmtpServer server;
  EXPECT_EQ(sendSmtp(settingsFor(server, true),
                     {"rooms@practice.example", {"a@example.com", "hidden@example.com"}, kMessage}),
            std::nullopt);
  const auto mails = server.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].from, "rooms@practice.example");
  EXPECT_THAT(mails[0].to, ElementsAre("a@example.com", "hidden@example.com"));
  EXPECT_TRUE(mails[0].authenticated);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].content, kMessage);
  EXPECT_THAT(server.logins(), ElementsAre("rooms@practice.example tls"));
}

// A server that offers no TLS hears no password; without a login the mail goes in the clear.
TEST(Smtp, AServerWithoutTlsGetsNoLogin) {
  const SmtpServer server({.tls = SmtpServer::Tls::None});
  const SmtpMail mail{"rooms@practice.example", {"a@example.com"}, kMessage};
  EXPECT_THAT(sendSmtp(settingsFor(server, true), mail).value_or(""), HasSubstr("no TLS"));
  EXPECT_TRUE(server.logins().empty());
  EXPECT_TRUE(server.mails().empty());

  EXPECT_EQ(sendSmtp(settingsFor(server, false), mail), std::nullopt);
  ASSERT_EQ(server.mails().size(), 1u);
  EXPECT_FALSE(server.mails()[0].tls);
}

TEST(Smtp, RefusesWhatCouldChangeTheConversationAndReportsFailures) {
  const SmtpServer server;
  const SmtpMail mail{"rooms@practice.example", {"a@example.com"}, kMessage};
  SmtpSettings settings = settingsFor(server, true);

  for (const char* name : {"", "mail.example;x", "mail.example:", "mail.example:99999", "mail example", "a/b"}) {
    settings.server = name;
    EXPECT_THAT(sendSmtp(settings, mail).value_or(""), HasSubstr("is not a host name")) << name;
  }
  settings = settingsFor(server, true);
  EXPECT_THAT(sendSmtp(settings, {"rooms@practice.example\r\nRCPT TO:<x@y>", {"a@example.com"}, kMessage}).value_or(""),
              HasSubstr("sender"));
  EXPECT_THAT(sendSmtp(settings, {"rooms@practice.example", {"a@example.com>"}, kMessage}).value_or(""),
              HasSubstr("recipient"));
  EXPECT_THAT(sendSmtp(settings, {"rooms@practice.example", {}, kMessage}).value_or(""), HasSubstr("no recipient"));

  settings.password = "wrong";
  EXPECT_NE(sendSmtp(settings, mail), std::nullopt);
  settings = settingsFor(server, true);
  settings.caFile.clear();  // the server's own certificate is trusted by nobody else
  EXPECT_NE(sendSmtp(settings, mail), std::nullopt);
  EXPECT_TRUE(server.mails().empty());
}

}  // namespace
}  // namespace platform
