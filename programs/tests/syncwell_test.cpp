#include <gmock/gmock.h>

#include "testkit/capture.h"
#include "testkit/log_entries.h"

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
  for (const char* word : {"--help", "NTH", ""}) {
    const testkit::Captured run =
        capture({"env", folderSetting(practice.folder()), "QUORLEX_ECHO=1", QX_SYNCWELL, word});
    EXPECT_EQ(run.exitCode, 2) << word;
    EXPECT_EQ(run.out, "") << word;
    EXPECT_EQ(run.err, "usage: syncwell\n") << word;
  }
  EXPECT_FALSE(practice.exists("log")) << "nothing is logged";
  EXPECT_FALSE(practice.exists("SyncwellProcessLock.txt"));
}

TEST(Syncwell, RefusesAFolderThatDoesNotExist) {
  const testkit::TempDir parent;
  const testkit::Captured run = capture({"env", folderSetting(parent.path() / "typo"), QX_SYNCWELL});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("typo is not a folder"));
}

}  // namespace
