#include <gmock/gmock.h>

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

#include "connector/pass.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testkit/capture.h"
#include "testkit/fake_cloud.h"
#include "testkit/folder_contents.h"
#include "testkit/log_entries.h"
#include "testkit/temp_dir.h"

namespace {

using testing::HasSubstr;
using testkit::capture;

std::string folderSetting(const std::filesystem::path& folder) { return "QUORLEX_FOLDER=" + folder.string(); }

TEST(Syncwell, MakesOnePassOverTheFolderItLiesIn) {
  testkit::Practice practice({.tables = testkit::allTables(), .locations = {"NTH", "STH"}});
  practice.writeFile("vdebug.txt");
  // An hour that never comes, so that the time of day plays no part.
  for (const char* location : {"NTH", "STH"}) practice.setOption("BackupHour", "99", location);
  // Named as on Windows: the connector keeps its files in a folder "syncwell" beside it.
  std::filesystem::copy_file(QX_SYNCWELL, practice.path("syncwell.exe"));

  // New links apply for their accounts, which takes the installation key; no transfer server is known, so nothing goes.
  const testkit::Captured run = capture(
      {"env", "-u", "QUORLEX_FOLDER", "QUORLEX_KEY=" + std::string(64, '7'), practice.path("syncwell.exe")}, "/");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  const std::vector<std::string> log = testkit::logEntries(practice);
  EXPECT_THAT(log, testing::IsSupersetOf({"Debug process payment for NTH", "Debug process payment for STH"}));
  EXPECT_THAT(log, testing::Each(testing::StartsWith("Debug ")));
  EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));
}

TEST(Syncwell, AFatalErrorIsLoggedEchoedAndToldByTheExitCode) {
  const testkit::Practice practice;
  std::filesystem::remove_all(practice.path("data"));
  const testkit::Captured run = capture({"env", folderSetting(practice.folder()), "QUORLEX_ECHO=1", QX_SYNCWELL});
  EXPECT_EQ(run.exitCode, 2);
  const std::string cause = "File 'vDefault.dbf' does not exist. (vDefault.dbf)";
  EXPECT_EQ(run.err, "vOpenDB() : failed to open 'DE'\n" + cause + "\n");
  EXPECT_THAT(testkit::logEntries(practice), testing::ElementsAre("vOpenDB() : failed to open 'DE'", cause));
}

TEST(Syncwell, AnyWordGetsTheUsageBeforeAnythingIsOpened) {
  const testkit::Practice practice;
  std::filesystem::remove_all(practice.path("data"));  // what the pass would open first
  for (const char* word : {"NTH", ""}) {
    const testkit::Captured run =
        capture({"env", folderSetting(practice.folder()), "QUORLEX_ECHO=1", QX_SYNCWELL, word});
    EXPECT_EQ(run.exitCode, 2) << word;
    EXPECT_EQ(run.out, "") << word;
    EXPECT_EQ(run.err, runtime::usageText(connector::kSyncwellUsage)) << word;
  }
  EXPECT_FALSE(practice.exists("log")) << "nothing is logged";
  EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));
}

// What a service manager sends to stop a pass: the pass ends, as the signal ends it, and its marker goes with it.
TEST(Syncwell, AStopSignalDuringAPassLeavesNoMarker) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    testkit::Practice practice({.tables = testkit::allTables()});
    std::atomic<int> pass{0};
    std::atomic<bool> markedWhileRunning{false};
    testkit::FakeCloud cloud({.observer = [&](const testkit::CloudRequest&) {
      while (pass == 0) std::this_thread::yield();
      markedWhileRunning = markedWhileRunning || practice.exists("SyncwellProcessLock.txt");
      ::kill(pass, signal);
    }});
    cloud.answer("", {.delivery = testkit::CloudAnswer::Delivery::Never});  // the pass waits in its first call
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.setOption("BackupHour", "99");
    practice.setSwitch("AppSyncPat");
    const testkit::TempDir streams;
    platform::Process syncwell(
        {"env", folderSetting(practice.folder()), "QUORLEX_CA_FILE=" + cloud.caFile().string(), QX_SYNCWELL},
        {.outputFile = streams.path() / "out", .errorFile = streams.path() / "err", .endWithParent = true});
    pass = syncwell.id();
    EXPECT_EQ(syncwell.wait(), 128 + signal);
    EXPECT_TRUE(markedWhileRunning);
    EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));
  }
}

// A log that cannot be written loses its entries, and says so once where an operator looks.
TEST(Syncwell, ALogThatCannotBeWrittenIsToldOnTheStandardError) {
  testkit::Practice practice;
  practice.writeFile("log");  // a file where the folder should be
  practice.writeFile("QuorlexIndexLock.txt");
  const testkit::Captured run = capture({"env", "-u", "QUORLEX_ECHO", folderSetting(practice.folder()), QX_SYNCWELL});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.err, testing::StartsWith("The log log\\SyncwellLog.txt cannot be written: "));
  EXPECT_THAT(run.err, HasSubstr("\nCannot run the syncwell program since there is a 'QuorlexIndexLock.txt' file"));
}

TEST(Syncwell, RefusesAFolderThatDoesNotExist) {
  const testkit::TempDir parent;
  const testkit::Captured run = capture({"env", folderSetting(parent.path() / "typo"), QX_SYNCWELL});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("typo is not a folder"));
}

// Any workstation may put a link where one of the connector's own files or folders belongs: the pass writes nothing
// through it, and says why.
TEST(Syncwell, WritesNothingThroughALinkOutOfThePractice) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(testkit::Practice&, const fs::path& outside)> put;
    int exitCode;
    const char* told;
  };
  const Case cases[] = {
      {"the marker",
       [](testkit::Practice& p, const fs::path& outside) {
         fs::create_symlink(outside / "victim.txt", p.path("SyncwellProcessLock.txt"));
       },
       2, "SyncwellProcessLock.txt is a link"},
      {"the log",
       [](testkit::Practice& p, const fs::path& outside) {
         p.writeFile("QuorlexIndexLock.txt");
         fs::create_directories(p.path("log"));
         fs::create_symlink(outside / "victim.txt", p.path("log") / "SyncwellLog.txt");
       },
       0, "The log log\\SyncwellLog.txt cannot be written: "},
      {"the log folder",
       [](testkit::Practice& p, const fs::path& outside) {
         p.writeFile("QuorlexIndexLock.txt");
         fs::create_directory_symlink(outside, p.path("log"));
       },
       0, "is a link that leads out of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::Practice practice;
    const testkit::TempDir outside;
    platform::writeFile(outside.path() / "victim.txt", std::string(600'000, 'v'));  // past the log's limit
    c.put(practice, outside.path());
    const auto before = testkit::folderContents(outside.path());
    const testkit::Captured run = capture({"env", "-u", "QUORLEX_ECHO", folderSetting(practice.folder()), QX_SYNCWELL});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_THAT(run.err, HasSubstr(c.told));
    EXPECT_EQ(testkit::folderContents(outside.path()), before);
  }
}

// A damaged table ends the pass with 2; its marker goes with it, so the reindex program may mend the table at once,
// and the next pass runs.
TEST(Syncwell, ADamagedTableEndsThePassButLeavesTheRepairItsTurn) {
  testkit::Practice practice({.tables = testkit::allTables()});
  practice.setOption("BackupHour", "99");
  practice.setSwitch("AppSyncPat");
  platform::writeFile(practice.path("data\\vPatient.cdx"), std::string(1024, '\x7f'));
  const std::vector<std::string> syncwell = {
      "env",      "-u", "QUORLEX_ECHO", "QUORLEX_KEY=" + std::string(64, '7'), folderSetting(practice.folder()),
      QX_SYNCWELL};

  const testkit::Captured damaged = capture(syncwell);
  EXPECT_EQ(damaged.exitCode, 2);
  EXPECT_THAT(damaged.err, HasSubstr("vpatient.cdx"));
  EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));

  // No Samba server shares the folder: only locks keep sorvek's exclusive opens out.
  const testkit::Captured reindex =
      capture({"env", folderSetting(practice.folder()), "QUORLEX_SAMBA_CONF=none", QX_SORVEK});
  EXPECT_EQ(reindex.exitCode, 0) << reindex.err;

  const testkit::Captured next = capture(syncwell);
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));
}

}  // namespace
