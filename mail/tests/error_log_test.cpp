/*
 * Feeds run-time errors to qkerror4 and checks which Recovery it answers: Raise after a full
 * report, GoOn for errors passed over, Retry for file-name errors that may clear up. A report
 * shows a message, writes ErrorLog.txt and Error.txt into the program folder and mails the log
 * through the dispatcher if a support address is set. Two programs reporting at once must not
 * leave a reader with half a log. The last test covers vtradeinfo, which looks up a location's
 * trade name, phone and site reference.
 */
#include "mail/error_log.h"

#include <thread>

#include "mail/tests/mail_fixture.h"
#include "platform/files.h"
#include "platform/host.h"
#include "runtime/configuration.h"
#include "runtime/errors.h"
#include "testkit/capture.h"

namespace mail::test {
namespace {

using namespace std::chrono_literals;
using runtime::RunError;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;
using xb::Recovery;

// The two blanks that end the message are deliberate test data: the log keeps them and adds one
// before the number, so three stand before (1104).
const RunError kFailure{.number = xb::err::ReadFailed,
                        .message = "Cannot read file  ",
                        .line = 42,
                        .procedure = "structurePass",
                        .source = "structure.cpp",
                        .lineContents = "use data\\vwStru"};

// Gives the context a program name, a user and an entry point, and the practice a suburb and a
// phone number, since these values turn up again in the log, the message shown or the mail's
// subject.
class ErrorLog : public MailFixture {
 protected:
  ErrorLog() {
    ctx.sprog_ = "Schemup";
    ctx.userid_ = "SCHEMUP";
    // The entry point becomes the first line of the call stack in the log, with its line number
    // 12.
    ctx.entry = xb::Where::current("updaterMain", "schemup.cpp", 12);
    practice.update("vDefault", {}, {{"suburb", "Newtown"}, {"phone", "02 5550 1000"}});
  }

  // The lines are split at the line feed only, so the expected texts below still end in a carriage
  // return.
  std::vector<std::string> logLines() const { return testkit::linesOf(practice.readFile("ErrorLog.txt")); }
};

TEST_F(ErrorLog, AReportWritesTheLogAndMailsIt) {
  const testkit::SmtpServer smtp;
  sendThrough(smtp, false);
  // Without this address the log would be written but not mailed.
  ctx.installation().mail.supportAddress = "help@maker.example";

  EXPECT_EQ(qkerror4(ctx, kFailure), Recovery::Raise);
  EXPECT_TRUE(ctx.ferror_);
  EXPECT_TRUE(
      wasShown(" qkError( Schemup )\r Prog = structurePass\r line = 42\r Error = 1104\r Msg = Cannot read file  "));

  const std::vector<std::string> lines = logLines();
  // Heading at 0, details from 2 to 8, call stack from 10 to 13, and blank lines at 1, 9 and 14.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_THAT(lines[0], AllOf(StartsWith("Error Log file for Quorlex "), EndsWith("-16:16:05\r")));
  EXPECT_THAT(std::vector(lines.begin() + 1, lines.begin() + 11),
              ElementsAre("\r", "SiteId  : A1-B2\r", "TradeName : Test Optical\r", "PhoneNumber : 02 5550 1000\r",
                          "Program : structurePass\r", "Version : Version  26.1.17\r", "Line No : 42\r",
                          "Message : Cannot read file   (1104)\r", "\r",
                          "   1 updaterMain" + std::string(21, ' ') + "        12 , schemup.cpp\r"));
  // Names fill 32 columns and line numbers 10: structurePass has 13 letters and gets 19 blanks,
  // updaterMain has 11 and gets 21. The text of the failing line follows its number.
  EXPECT_EQ(lines[11], "   2 structurePass" + std::string(19, ' ') + "        42 use data\\vwStru, structure.cpp\r");
  // The handler's own functions are on the stack too. Their line numbers are matched by pattern,
  // since they change with any edit of error_log.cpp.
  EXPECT_THAT(lines[12], MatchesRegex("   3 qkerror4 +[0-9]+ , error_log.cpp\r"));
  EXPECT_THAT(lines[13], MatchesRegex("   4 qkErrorEMail +[0-9]+ , error_log.cpp\r"));
  EXPECT_EQ(lines[14], "\r");
  EXPECT_EQ(practice.readFile("Error.txt"), practice.readFile("ErrorLog.txt"));

  const auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0].to, ElementsAre("help@maker.example"));
  EXPECT_EQ(mails[0].from, kSender);
  const testkit::MimeSummary& read = mails[0].summary;
  // The blank location's three blanks end the subject, and the SMTP send trims them.
  EXPECT_EQ(read.headers.at("subject"), "[Quorlex-Error_Log]: Test Optical, Newtown Version  26.1.17 [" +
                                            platform::computerName() + " # " + platform::userName() + "] SCHEMUP-");
  EXPECT_THAT(read.body, HasSubstr("Message : Cannot read file   (1104)\r\n"));
  ASSERT_EQ(read.attachments.size(), 1u);
  EXPECT_EQ(read.attachments[0].name, "ErrorLog.txt");
  EXPECT_EQ(read.attachments[0].content, practice.readFile("ErrorLog.txt"));
  // Writing the log must leave no temporary file in the program folder.
  EXPECT_THAT(platform::listFiles(practice.folder(), "*.tmp"), IsEmpty());
}

TEST_F(ErrorLog, HarmlessErrorsArePassedOverWithoutAReport) {
  // The numbers run through one context, so the flags checked after the loop show the sum of the
  // five calls and not which number set which flag.
  for (const int number : {125, 1520, xb::err::LetThrough, xb::err::FileAccessDenied, xb::err::StructuralCdxMissing}) {
    RunError error = kFailure;
    error.number = number;
    EXPECT_EQ(qkerror4(ctx, error, "vPatient"), Recovery::GoOn) << number;
  }
  EXPECT_TRUE(ctx.ferror0_);
  EXPECT_TRUE(ctx.freopen);
  EXPECT_FALSE(ctx.ferror_);
  // The match is exact: of the five errors just one says anything to the user.
  EXPECT_THAT(program.shown, ElementsAre("Indexes are corrupted for vPatient"));
  EXPECT_FALSE(practice.exists("ErrorLog.txt"));
}

// File-name errors that follow each other within 2 seconds are retried until FILE_RETRY of them are counted.
TEST_F(ErrorLog, FileNameErrorsAreRetriedForAWhile) {
  // Loads the configuration that holds the retry limit, which is changed through filenameerrmax
  // further down.
  runtime::quorlexconfig(ctx);
  RunError error = kFailure;
  error.number = kFileNameError;
  int retries = 0;
  while (qkerror4(ctx, error) == Recovery::Retry) ++retries;
  // The 25 retries sleep 20 ms each, half a second together, so the errors stay within one run of
  // the 2 seconds. The 26th call gives up and writes the report.
  EXPECT_EQ(retries, 25);
  EXPECT_EQ(program.clock.slept, 25 * 20ms);
  EXPECT_TRUE(practice.exists("ErrorLog.txt"));

  // Removed so that the last check can only be met by a new report.
  std::filesystem::remove(practice.path("ErrorLog.txt"));
  for (int i = 0; i < 40; ++i) {
    // A pause of 3 seconds is longer than the 2 that join errors into a run, so the count starts
    // again each time. Forty rounds would pass the limit of 25 if it did not.
    program.clock.sleep(3s);
    EXPECT_EQ(qkerror4(ctx, error), Recovery::Retry) << i;
  }
  // With a limit of 2, the last error of the loop is the first of this run, the next one is the
  // second and still retried, and the one after it is raised.
  ctx.oquorlex_->filenameerrmax = 2;
  EXPECT_EQ(qkerror4(ctx, error), Recovery::Retry);
  EXPECT_EQ(qkerror4(ctx, error), Recovery::Raise);
  EXPECT_TRUE(practice.exists("ErrorLog.txt"));
}

// In force, the handler abandons the operation that it reported: the error goes up to the caller.
TEST_F(ErrorLog, InForceItStopsTheFailingOperation) {
  // The handler stays in force for as long as this object lives, here to the end of the test.
  const runtime::HandlerInForce reporting(ctx, [](runtime::Context& c, const RunError& e) { return qkerror4(c, e); });
  EXPECT_THROW(session.use("data\\NoSuchTable"), xb::Error);
  EXPECT_THAT(logLines(), testing::Contains(StartsWith("Message : ")));
  // This test sets no support address: the user is told so, and the log is written all the same.
  EXPECT_TRUE(wasShown("No address is set to mail error logs to"));
}

TEST_F(ErrorLog, ALogIsNeverWrittenIntoByTwoProgramsAtOnce) {
  std::atomic<bool> writing = true;
  // Only the reader's thread touches this list until it is joined, so it needs no lock.
  std::vector<std::string> torn;
  std::thread reader([&] {
    while (writing) {
      const std::string text = practice.readFile("ErrorLog.txt");
      // A whole log begins with its heading and ends with a blank line; any other text was caught
      // half written. Empty text is let pass, since there is no log before the first report.
      if (!text.empty() && (!text.starts_with("Error Log file") || !text.ends_with("\r\n\r\n"))) torn.push_back(text);
    }
  });
  std::vector<std::thread> programs;
  for (int i = 0; i < 2; ++i) {
    programs.emplace_back([&] {
      // Each thread has a program and context of its own, so the two share nothing but the files
      // of the folder, as two workstations would.
      testkit::TestProgram other(practice.folder());
      other.ctx.notifier.log = nullptr;
      for (int n = 0; n < 20; ++n) qkErrorEMail(other.ctx, kFailure);
    });
  }
  // The writers are joined before the flag is cleared, so the reader watches throughout their 40
  // reports; it is then joined before its findings are read.
  for (std::thread& program : programs) program.join();
  writing = false;
  reader.join();
  EXPECT_THAT(torn, IsEmpty());
  EXPECT_THAT(platform::listFiles(practice.folder(), "*.tmp"), IsEmpty());
}

// A known location gets its own row. An unknown or blank one falls back to the first row, so EST
// is answered with the details of NTH.
TEST(TradeInfo, ComesFromTheLocationsRowOrTheFirst) {
  testkit::Practice practice({.locations = {"NTH", "STH"}});
  practice.update("vDefault", {{"location", "NTH"}}, {{"tradename", "North"}, {"phone", "1"}});
  practice.update("vDefault", {{"location", "STH"}}, {{"tradename", "South"}, {"phone", "2"}});
  testkit::TestProgram program(practice.folder());
  const auto details = [&](const std::string& location) {
    const TradeInfo info = vtradeinfo(program.ctx, location);
    return info.tradeName + "|" + info.phone + "|" + info.siteReference;
  };
  EXPECT_EQ(details("STH"), "South|2|A1-B3");
  EXPECT_EQ(details("EST"), "North|1|A1-B2");
  EXPECT_EQ(details("   "), "North|1|A1-B2");
  // The lookup closes the alias that it opened, so calling it leaves no table behind.
  EXPECT_FALSE(program.ctx.session.used("detrade"));

  // With the default practice, too, an unknown location gets the first site reference.
  testkit::Practice single;
  testkit::TestProgram alone(single.folder());
  EXPECT_EQ(vtradeinfo(alone.ctx, "EST").siteReference, "A1-B2");
}

}  // namespace
}  // namespace mail::test
