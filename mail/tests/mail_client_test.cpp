#include "mail/mail_client.h"

#include <sys/stat.h>

#include "mail/tests/mail_fixture.h"
#include "platform/files.h"
#include "runtime/defaults.h"
#include "testkit/mail_client.h"

namespace mail::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class MailClient : public MailFixture {
 protected:
  MailClient() {
    practice.update("vDefault", {}, {{"emailaddr", kSender}, {"emailname", "Rooms"}});
    practice.add("vemail", {{"emailuser", kSender}, {"emailpass", "pa55 word"}});
    program.clock.afterSleep = [this] { standIn.waitForRequests(sends); };
  }

  // The mail as the dispatcher hands it on, with the location's `de` row selected.
  bool send(const Mail& mail) {
    runtime::vdefaultopen(ctx);
    // Counted before the send, because the hook compares this number during the wait inside
    // qkEmailSend.
    ++sends;
    bool status = true;
    const bool sent = qkEmailSend(ctx, mail, status);
    // The returned value and the status argument must agree for success and failure alike, so the
    // tests that use send need to check only one.
    EXPECT_EQ(status, sent);
    return sent;
  }

  // What is left of the exchanges in the program folder.
  std::vector<std::string> exchangeFiles() const {
    std::vector<std::string> names;
    for (const auto& file : platform::listFiles(practice.folder(), "GMail*")) names.push_back(file.path.filename());
    return names;
  }

  Mail mail(const std::string& recipients = "a@example.com") const {
    return {.recipients = recipients, .subject = "Recall", .body = "Due for a check.", .server = "mail.example"};
  }

  testkit::MailClientStandIn standIn{practice.folder()};
  size_t sends = 0;  // the requests that the mail client is to have answered once the program first waits
};

// Compares the whole request, line by line, and looks at the request file's permissions while the
// program is waiting.
TEST_F(MailClient, TheRequestSaysAllAndOnlyItsOwnerCanReadIt) {
  practice.update("vemail", {}, {{"emailssl", true}});
  standIn.answer("0 \r\nsent\r\n");
  practice.writeFile("Rx.pdf", "pdf");
  Mail message = mail("a@example.com;b@example.com, c@example.com");
  message.copies = "boss@example.com";
  message.attachments = "Rx.pdf, notes\\Today.txt";
  message.body = "Line one\r\nLine two\r\nLine three";
  fs::perms requestMode{};
  // Replaces the fixture's hook, because the request has to be inspected before the exchange is
  // over.
  program.clock.afterSleep = [&] {
    // Seven wildcards match the request's passing name but not GMailSend.txt, which has only four
    // characters after GMail.
    for (const auto& file : platform::listFiles(practice.folder(), "GMail???????.txt")) {
      requestMode = fs::status(file.path).permissions();
    }
    standIn.waitForRequests(1);
  };

  runtime::vdefaultopen(ctx);
  bool status = false;
  EXPECT_TRUE(qkEmailSend(ctx, message, status));
  EXPECT_TRUE(status);
  // The request carries the password, so nobody but the owner may read it.
  EXPECT_EQ(requestMode, fs::perms::owner_read | fs::perms::owner_write);
  const std::string folder = practice.folder().string();
  // Recipients are split at semicolons and commas, and the blank after a comma stays. The empty
  // port becomes 587, attachment paths become absolute with forward slashes, and the body comes
  // last with its line breaks as they are.
  const std::string withoutPassword =
      "host=mail.example\r\nport=587\r\nenablessl=true\r\nuser=rooms@practice.example\r\n"
      "from=Rooms<rooms@practice.example>\r\nto=a@example.com\r\nto=b@example.com\r\nto= c@example.com\r\n"
      "cc=boss@example.com\r\nsubject=Recall\r\nattachment=" +
      folder + "/Rx.pdf\r\nattachment=" + folder + "/notes/Today.txt\r\nbody=Line one\r\nLine two\r\nLine three";
  std::string request = withoutPassword;
  // The request as sent has the password line between user and from; the copy kept in
  // GMailSend.txt must lack it.
  request.insert(request.find("from="), "password=pa55 word\r\n");
  EXPECT_THAT(standIn.requests(), ElementsAre(request));
  EXPECT_EQ(practice.readFile("GMailSend.txt"), withoutPassword);
  EXPECT_EQ(practice.readFile("GMailSend.end"), "0 \r\nsent\r\n");
  EXPECT_THAT(exchangeFiles(), ElementsAre("GMailSend.end", "GMailSend.txt"));
}

// A blank after the zero does no harm, but a zero on the second line comes too late, whether the
// first line is 1 or empty. The cases also show that an empty port becomes 587 while a port of 0
// is passed on as it is.
TEST_F(MailClient, OnlyAZeroOnTheFirstLineIsSent) {
  struct Case {
    std::string answer, port, portLine;
    bool sent;
  };
  const Case cases[] = {
      {"0 \r\n", "", "port=587", true},    {"0", "0", "port=0", true},         {"1\r\n0\r\n", "465", "port=465", false},
      {"\r\n0", "587", "port=587", false}, {"OK\r\n", "25", "port=25", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.answer);
    standIn.answer(test.answer);
    practice.update("vDefault", {}, {{"emailport", test.port}});
    EXPECT_EQ(send(mail()), test.sent);
    // The requests add up over the cases, so the last one belongs to this case. The line breaks
    // around the text make it match a whole line.
    EXPECT_THAT(standIn.requests().back(), testing::HasSubstr("\r\n" + test.portLine + "\r\n"));
    EXPECT_THAT(exchangeFiles(), ElementsAre("GMailSend.end", "GMailSend.txt"));
  }
}

// The answer that never comes: the wait ends with its time-out, and the request, password and all, goes.
TEST_F(MailClient, ASilentMailClientTimesOut) {
  standIn.answer("SILENT");
  EXPECT_FALSE(send(mail()));
  EXPECT_EQ(program.clock.slept, 60s);
  EXPECT_EQ(standIn.requests().size(), 1u);
  EXPECT_THAT(exchangeFiles(), IsEmpty());

  // With the mail client's program gone the send fails as well, and again leaves no request
  // behind.
  fs::remove(practice.path("postlet.exe"));
  EXPECT_FALSE(send(mail()));
  EXPECT_THAT(exchangeFiles(), IsEmpty());
}

TEST_F(MailClient, SendsThroughARealServer) {
  const testkit::SmtpServer smtp;
  // The test server's certificate comes from its own authority, which the client must know before
  // it accepts the TLS connection.
  standIn.trust(smtp.caFile());
  // The host and the port travel separately: the port comes from this setting, the host from the
  // mail.
  practice.update("vDefault", {}, {{"emailport", std::to_string(smtp.port())}});
  practice.update("vemail", {}, {{"emailssl", true}});
  Mail message = mail("a@example.com");
  message.server = "127.0.0.1";
  EXPECT_TRUE(send(message));
  const auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls && mails[0].authenticated);
  EXPECT_EQ(mails[0].summary.headers.at("subject"), "Recall");
}

TEST_F(MailClient, WhatCannotGoIsRefusedBeforeAnyRequest) {
  standIn.answer("0");
  Mail message = mail();
  message.subject = "Recall\r\nBcc: everyone@example.com";
  EXPECT_FALSE(send(message));
  EXPECT_TRUE(wasShown("The mail's subject holds a line break"));

  message = mail();
  message.server = "smtp.gmail.com";
  practice.update("vemail", {}, {{"emailpass", ""}});
  EXPECT_FALSE(send(message));
  EXPECT_TRUE(wasShown("Email password cannot be EMPTY!"));
  // Now both are empty and the message names the user, so the user name is checked before the
  // password.
  practice.update("vemail", {}, {{"emailuser", ""}});
  EXPECT_FALSE(send(message));
  EXPECT_TRUE(wasShown("Email Username cannot be EMPTY!"));
  EXPECT_THAT(standIn.requests(), IsEmpty());
  EXPECT_THAT(exchangeFiles(), IsEmpty());
}

TEST_F(MailClient, TheWaitTicksOnceASecond) {
  const fs::path result = practice.path("GMailTEST.end");
  program.clock.afterSleep = [&] {
    // The answer appears after the sixth sleep, yet the text stays at 5 seconds: the tick that
    // finds the file ends the wait without being counted.
    if (program.clock.slept == 6s) practice.writeFile("GMailTEST.end", "0");
  };
  qkwait form(ctx, result, "Send email !");
  EXPECT_EQ(form.timeText(), ".");
  EXPECT_TRUE(form.show());
  EXPECT_EQ(form.title(), "Send email !");
  EXPECT_EQ(form.timeText(), "5 seconds");

  // A wait of 3 seconds that finds nothing counts its last second too, and brings the total slept
  // to 6 + 3 = 9.
  qkwait shortWait(ctx, practice.path("GMailNONE.end"), "", 3s);
  EXPECT_FALSE(shortWait.show());
  EXPECT_EQ(shortWait.timeText(), "3 seconds");
  EXPECT_EQ(program.clock.slept, 9s);
}

}  // namespace
}  // namespace mail::test
