/*
 * Checks the text logs against a practice folder: the exact bytes of an entry, the size limit, the
 * debug marker, the wait for a lock, and what the step guard writes. Time comes from the program's
 * test clock, which the tests set and which adds up its sleeps; only the test with several writers
 * uses the real one.
 */
#include "link/log.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <optional>
#include <thread>

#include "link/run_settings.h"
#include "platform/descriptor.h"
#include "runtime/failure.h"
#include "testkit/log_entries.h"
#include "testkit/test_program.h"

namespace links {
namespace {

using testing::ElementsAre;
using testkit::logEntries;

constexpr char kMainLog[] = "log\\SyncwellLog.txt";

class Log : public testing::Test {
 protected:
  // The expected stamps, day first with AM and PM, depend on these settings.
  Log() { applyRunSettings(ctx); }

  // Declared before the program, which is built on its folder and must go before it does.
  testkit::Practice practice;
  testkit::TestProgram program{practice.folder()};
  runtime::Context& ctx = program.ctx;
};

TEST_F(Log, EntriesAreStampedAndSeparatedByAnEmptyLine) {
  vWriteLog2(ctx, "two\r\nlines");
  program.clock.set(testkit::dateTime("2027-01-02 00:03:04"));
  vWriteLog2(ctx, "next");
  vWriteLog1(ctx, "elsewhere");
  // The empty line comes before an entry, and only when the file already holds something. 00:03:04
  // is written as 12:03:04 AM.
  EXPECT_EQ(practice.readFile(kMainLog),
            "21/12/26 04:16:05 PM ERROR:two\r\nlines\r\n\r\n02/01/27 12:03:04 AM ERROR:next\r\n");
  EXPECT_THAT(logEntries(practice, "log\\SFTPDebugInfo.txt"), ElementsAre("elsewhere"));
}

TEST_F(Log, StartsAfreshOnlyBeyondItsLimit) {
  const std::string full(500'000, 'x'), entry = "21/12/26 04:16:05 PM ERROR:new\r\n";
  // Exactly 500000 bytes are kept and added to; one byte more and the new entry stands alone.
  for (const auto& [before, after] : {std::pair{full, full + "\r\n" + entry}, {full + "x", entry}}) {
    // Written in upper case, so the log must also be found when its name on disk differs in letter
    // case.
    practice.writeFile("LOG\\SYNCWELLLOG.TXT", before);
    vWriteLog2(ctx, "new");
    EXPECT_TRUE(practice.readFile("LOG\\SYNCWELLLOG.TXT") == after) << before.size();
  }
}

TEST_F(Log, DebugLinesNeedTheMarker) {
  vDebugLog2(ctx, "hidden");
  // A hidden line does not even make the folder.
  EXPECT_FALSE(practice.exists("log"));
  practice.writeFile("vdebug.txt");
  vDebugLog2(ctx, "shown");
  EXPECT_THAT(logEntries(practice), ElementsAre("Debug shown"));
}

TEST_F(Log, AnUnwritableLogDoesNotStopTheCaller) {
  practice.writeFile("log", "a file in the folder's place");
  EXPECT_NO_THROW(vWriteLog2(ctx, "lost"));
}

TEST_F(Log, AWriterThatHoldsTheLogDelaysAnEntryByTwoSecondsAtMost) {
  using std::chrono::milliseconds;
  // Let go early, the lock costs 500 ms. Let go at the limit, it costs 2000. Held for 60000, it
  // also costs 2000, and the entry is written without it.
  for (const milliseconds held : {milliseconds(500), milliseconds(2000), milliseconds(60000)}) {
    practice.writeFile(kMainLog, "");
    vWriteLog2(ctx, "first");
    // A separate open of the file: flock ties the lock to this opening, so it blocks the log
    // writer although both are in one process.
    std::optional<platform::Descriptor> holder(::open(ctx.path(kMainLog).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(holder->get(), LOCK_EX), 0);
    program.clock.slept = {};
    // Runs after each sleep on the test clock and lets the lock go once enough time has been
    // slept.
    program.clock.afterSleep = [&] {
      if (program.clock.slept >= held) holder.reset();
    };
    vWriteLog2(ctx, "second");
    EXPECT_EQ(program.clock.slept, std::min(held, milliseconds(2000))) << held.count();
    EXPECT_THAT(logEntries(practice), ElementsAre("first", "second")) << held.count();
    // The hook refers to variables of this round, so it is taken off before they end.
    program.clock.afterSleep = nullptr;
  }
}

TEST_F(Log, ConcurrentWritersLoseNoEntry) {
  constexpr int kWriters = 4, kEach = 100;
  // The text is long, but 400 entries of about 730 bytes come to some 292000, so the log is not
  // started afresh during the test.
  const auto text = [](int writer) { return std::string(700, static_cast<char>('a' + writer)); };
  {
    // The threads join when this block ends, so the log is read only after the last write.
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      writers.emplace_back([&, writer] {
        // Each holds the log only for its write: they take turns on the real clock.
        runtime::SystemClock clock;
        runtime::Context own(practice.folder(), clock);
        for (int i = 0; i < kEach; ++i) vWriteLog2(own, text(writer));
      });
    }
  }
  const std::vector<std::string> entries = logEntries(practice);
  for (int writer = 0; writer < kWriters; ++writer) EXPECT_EQ(std::ranges::count(entries, text(writer)), kEach);
}

int failingLine = 0;

// Both halves share one line, so that __LINE__ is the line of the call that fails.
void brokenStep(runtime::Context& ctx) { failingLine = __LINE__, ctx.session.select("none"); }

int keyLine = 0;

std::string readTheKey(runtime::Context&) {
  // The throw must stay on the very next line, or the number is wrong.
  keyLine = __LINE__ + 1;
  throw runtime::Failure("The installation key is missing");
}

// A caller in between: the log must name the function that threw, not this one.
std::string decryptedSetting(runtime::Context& ctx) { return readTheKey(ctx); }

TEST_F(Log, TheStepGuardNamesWhereOurOwnErrorWasRaised) {
  EXPECT_FALSE(guardedStep(ctx, [&] { decryptedSetting(ctx); }));
  EXPECT_THAT(logEntries(practice), ElementsAre("The installation key is missing,Line no:" + std::to_string(keyLine) +
                                                ",Procedure:readTheKey"));
}

TEST_F(Log, TheStepGuardLogsTheErrorWithItsPlace) {
  EXPECT_TRUE(guardedStep(ctx, [] {}));
  EXPECT_FALSE(guardedStep(ctx, [&] { brokenStep(ctx); }));
  // Exactly one entry, so the step that succeeded logged nothing.
  EXPECT_THAT(logEntries(practice),
              ElementsAre(testing::MatchesRegex("Alias '.*' is not found.,Line no:" + std::to_string(failingLine) +
                                                ",Procedure:brokenStep")));
}

}  // namespace
}  // namespace links
