/*
 * Sends mails through vemailsend and compares what a test SMTP server received with the returned
 * flag, the status argument and the messages shown to the user. A test first stores the location's
 * settings with sendThrough, then builds a Mail with mailTo and changes the one or two values it
 * is about. The later part runs one send per row of a table, in which settings and files of the
 * program folder decide between direct SMTP, an external mail client, an add-on program and no
 * send. Those runs also check that the ways not chosen stayed unused.
 */
#include "mail/dispatcher.h"

#include "mail/tests/mail_fixture.h"
#include "platform/files.h"
#include "runtime/configuration.h"
#include "testkit/mail_client.h"

namespace mail::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testkit::SmtpServer;

class Dispatcher : public MailFixture {
 protected:
  SmtpServer smtp;
};

TEST_F(Dispatcher, AMailArrivesBySmtpAsSent) {
  sendThrough(smtp);
  // The body is given below as letter.HTM, so the file must be found whatever the case of its
  // name. Its byte EB is in the Windows code page and has to arrive as the UTF-8 pair C3 AB, and
  // the text after the closing tag has to survive.
  practice.writeFile("Letter.htm", "<html><head></head><body>Dear Zo\xeb,</body></html>\r\nSee you soon.\r\n");
  // The explicit length of 6 keeps the zero byte and the FF after it; without it the string would
  // end after its first four characters, and the attachment would prove nothing about binary
  // content.
  practice.writeFile("Rx.pdf", std::string("%PDF\0\xff", 6));
  Mail mail = mailTo("  a@example.com ", smtp);
  mail.body = "letter.HTM";
  mail.attachments = " Rx.pdf ";
  mail.notify = true;
  mail.priority = "High";
  mail.copies = "boss@example.com; audit@example.com";
  bool status = false;

  EXPECT_TRUE(vemailsend(ctx, mail, status));
  EXPECT_TRUE(status);
  const auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].from, kSender);
  // The two copies are recipients of the SMTP envelope, while the headers checked below name
  // neither a cc nor a bcc, which is what keeps them blind.
  EXPECT_THAT(mails[0].to, ElementsAre("a@example.com", "boss@example.com", "audit@example.com"));
  EXPECT_TRUE(mails[0].authenticated && mails[0].tls);
  const testkit::MimeSummary& read = mails[0].summary;
  EXPECT_THAT(read.defects, IsEmpty());
  EXPECT_EQ(read.headers.at("subject"), "Your spectacles");
  EXPECT_EQ(read.headers.at("from"), "Rooms <rooms@practice.example>");
  EXPECT_EQ(read.headers.at("to"), "a@example.com");
  EXPECT_FALSE(read.headers.contains("bcc") || read.headers.contains("cc"));
  EXPECT_EQ(read.headers.at("disposition-notification-to"), kSender);
  EXPECT_EQ(read.headers.at("x-priority"), "1");
  EXPECT_EQ(read.bodyType, "text/html");
  EXPECT_THAT(read.body, HasSubstr("<body>Dear Zo\xc3\xab,</body></html>\r\nSee you soon."));
  ASSERT_EQ(read.attachments.size(), 1u);
  EXPECT_EQ(read.attachments[0].name, "Rx.pdf");
  EXPECT_EQ(read.attachments[0].content, std::string("%PDF\0\xff", 6));
  EXPECT_TRUE(wasShown("Message sent to a@example.com ..."));
  // A send leaves its mark on the session: email is the selected alias and de is open. Code that
  // runs after a send meets this state.
  EXPECT_EQ(session.selectedAlias(), "email");
  EXPECT_TRUE(session.used("de"));
}

// Each recipient gets a send of its own, with the blind copies; the result is the last send's.
TEST_F(Dispatcher, RecipientsAreSentToOneByOne) {
  // Without a login no row is added to vemail, which is why the mail is expected to arrive
  // unauthenticated.
  sendThrough(smtp, false);
  Mail mail = mailTo("a@example.com, b@example.com", smtp);
  // Tags alone do not make a body HTML: this one has html and body elements but no head, and it is
  // expected as text/plain.
  mail.body = "<html><body>Not a whole page</body></html>";
  mail.copies = "c@example.com";
  bool status = false;
  EXPECT_TRUE(vemailsend(ctx, mail, status));
  auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_THAT(mails[0].to, ElementsAre("a@example.com", "c@example.com"));
  EXPECT_THAT(mails[1].to, ElementsAre("b@example.com", "c@example.com"));
  EXPECT_FALSE(mails[0].authenticated);
  EXPECT_EQ(mails[0].summary.bodyType, "text/plain");

  // The second recipient, in angle brackets, fails, while the first still gets its mail: the
  // server's count goes from 2 to 3, and the result is false because the last send failed.
  mail.recipients = "a@example.com, <b@example.com>";
  EXPECT_FALSE(vemailsend(ctx, mail, status));
  EXPECT_FALSE(status);
  EXPECT_EQ(smtp.mails().size(), 3u);
}

TEST_F(Dispatcher, AServerWithoutTlsGetsNoLogin) {
  // The settings do hold a login here, so the empty list of logins shows that it was held back and
  // not merely absent.
  const SmtpServer plain({.tls = SmtpServer::Tls::None});
  sendThrough(plain);
  // Starting from true proves that the failing send writes false into status itself.
  bool status = true;
  EXPECT_FALSE(vemailsend(ctx, mailTo("a@example.com", plain), status));
  EXPECT_FALSE(status);
  EXPECT_THAT(plain.logins(), IsEmpty());
  EXPECT_THAT(plain.mails(), IsEmpty());
  EXPECT_TRUE(wasShown("Email Error the mail server offers no TLS, so the login was not sent ..."));
}

TEST_F(Dispatcher, AHeaderOfItsOwnInAValueIsRefused) {
  sendThrough(smtp);
  for (const auto& change : std::vector<std::function<void(Mail&)>>{
           [](Mail& m) { m.subject = "Recall\r\nBcc: everyone@example.com"; },
           [](Mail& m) { m.senderName = "Rooms\nBcc: everyone@example.com"; },
           [](Mail& m) { m.recipients = "a@example.com\r\nBcc: everyone@example.com"; }}) {
    // A fresh mail for each change keeps one forged value from hiding the effect of the next.
    Mail mail = mailTo("a@example.com", smtp);
    change(mail);
    bool status = true;
    EXPECT_FALSE(vemailsend(ctx, mail, status));
    EXPECT_FALSE(status);
  }
  // Checked after the loop, so it covers the three changes together: a break in the subject, the
  // sender's name or the recipients stops the whole mail, not just the forged header.
  EXPECT_THAT(smtp.mails(), IsEmpty());
  EXPECT_TRUE(wasShown("Email Error The subject holds a line break"));
}

TEST_F(Dispatcher, WhatIsNoBodyOrNoServerSendsNothing) {
  sendThrough(smtp);
  Mail mail = mailTo("a@example.com", smtp);
  mail.body = 12.5;
  mail.echo = true;
  bool status = true;
  EXPECT_FALSE(vemailsend(ctx, mail, status));
  EXPECT_FALSE(status);
  EXPECT_TRUE(wasShown("vEMailSend : Invalid type for HTMLFile"));

  mail = mailTo("a@example.com", smtp);
  // A server of blanks and a server that is no text at all are treated alike: nothing is sent.
  for (const xb::Value& server : {xb::Value("   "), xb::Value(true)}) {
    mail.server = server;
    EXPECT_FALSE(vemailsend(ctx, mail, status));
  }
  EXPECT_TRUE(wasShown("Please enter in SMTP Server in the Email & SMS message Setup before sending EMail !"));
  EXPECT_THAT(smtp.mails(), IsEmpty());

  mail = mailTo("a@example.com", smtp);
  mail.body = "Error.txt";  // no such file: the name is the body
  EXPECT_TRUE(vemailsend(ctx, mail, status));
  EXPECT_EQ(smtp.mails().at(0).summary.body, "Error.txt");
}

// The outcome a case expects. AddOn means that the add-on program was started, which still counts
// as not sent; None means that no way was tried.
enum class Way { Smtp, MailClient, AddOn, None };

// One row of the table: the files and settings to prepare, and the way they must lead to. The port
// is text, as the setting holds it, and may be empty.
struct WayCase {
  std::string name;
  std::vector<std::string> files;  // of the program folder
  std::string port;
  bool ssl = false;
  bool gmailServer = false;
  bool sendEmail = true;
  Way way;
};

class Ways : public Dispatcher, public testing::WithParamInterface<WayCase> {};

// The location's settings and the program folder's files choose the way a mail goes.
TEST_P(Ways, TheSettingsChooseTheWay) {
  const WayCase& test = GetParam();
  // The login is left out here because the vemail row is added just below, together with its
  // emailssl value; otherwise there would be two rows.
  sendThrough(smtp, false);
  practice.update("vDefault", {}, {{"emailport", test.port}});
  practice.add("vemail", {{"emailuser", kSender}, {"emailpass", "pa55 word"}, {"emailssl", test.ssl}});
  std::optional<testkit::MailClientStandIn> mailClient;
  for (const std::string& file : test.files) {
    if (file == "quillsend.app") {
      // This add-on writes its arguments to addon.args, one to a line, and exits with 3. Its file
      // doubles as the proof that it was run.
      practice.writeFile(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > addon.args\nexit 3\n");
      std::filesystem::permissions(practice.path(file), std::filesystem::perms::owner_all);
    } else {
      // Any other entry stands for the mail client. The entry etc puts it into the etc folder
      // alone, so that the program folder starts without one.
      mailClient.emplace(practice.folder(), file == "postlet.exe" ? "postlet.exe" : "etc/postlet.exe");
    }
  }
  practice.writeFile("postlet.answer", "0\r\n");
  // The program's sleeps pass at once on the test clock, while the mail client needs real time.
  // Holding the program here until one request was handled keeps its wait from running out first.
  program.clock.afterSleep = [&] { mailClient->waitForRequests(1); };
  if (!test.sendEmail) {
    // The configuration has to be loaded before its fsendemail value can be changed.
    runtime::quorlexconfig(ctx);
    ctx.oquorlex_->fsendemail = false;
  }
  Mail mail = mailTo("a@example.com", smtp);
  // The mixed case shows that the server's name is recognised whatever its spelling in capitals.
  if (test.gmailServer) mail.server = "smtp.GMail.com";

  bool status = false;
  const bool sent = vemailsend(ctx, mail, status);
  // The three counts are compared in every case, so a mail that goes two ways at once fails the
  // test as well.
  EXPECT_EQ(smtp.mails().size(), test.way == Way::Smtp ? 1u : 0u);
  EXPECT_EQ(mailClient ? mailClient->requests().size() : 0u, test.way == Way::MailClient ? 1u : 0u);
  EXPECT_EQ(practice.exists("addon.args"), test.way == Way::AddOn);
  EXPECT_EQ(sent, test.way == Way::Smtp || test.way == Way::MailClient);
  EXPECT_EQ(status, sent);
  if (test.way == Way::MailClient) {
    // For the case that starts with the client in etc, this means that it was brought into the
    // program folder before use.
    EXPECT_TRUE(practice.exists("postlet.exe"));
  }
  if (test.way == Way::AddOn) {
    // Thirteen arguments in fixed positions: recipient, subject, body, an empty one, sender
    // address, sender name, server, four flags and two empty ones. An empty argument must still be
    // passed, or the later ones would move up.
    EXPECT_EQ(practice.readFile("addon.args"),
              "a@example.com\nYour spectacles\nThey are ready.\n\nrooms@practice.example\nRooms\nsmtp.GMail.com\n"
              "F\nF\nF\nF\n\n\n");
  }
}

// Port 0 leaves an available client unused, while port 465, emailssl or the Gmail server is enough
// to choose it. With both programs present the client goes before the add-on. The last case would
// choose the client by its port, so only the switched-off sending explains None.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, Ways,
    testing::Values(
        WayCase{"MailClientUnwanted", {"postlet.exe"}, "0", false, false, true, Way::Smtp},
        WayCase{"PortWantsMailClientFromEtc", {"etc"}, "465", false, false, true, Way::MailClient},
        WayCase{"TlsWantsMailClient", {"postlet.exe"}, "", true, false, true, Way::MailClient},
        WayCase{"GmailServerWantsMailClient", {"postlet.exe", "quillsend.app"}, "", false, true, true, Way::MailClient},
        WayCase{"AddOnTakesGmailServer", {"quillsend.app"}, "", false, true, true, Way::AddOn},
        WayCase{"SendEmailNo", {"postlet.exe"}, "465", false, false, false, Way::None}),
    [](const testing::TestParamInfo<WayCase>& param) { return param.param.name; });

}  // namespace
}  // namespace mail::test
