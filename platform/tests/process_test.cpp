#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/text.h"
#include "testkit/capture.h"
#include "testkit/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Processes, ArgumentsArriveUnchanged) {
  const auto result = testkit::capture({"printf", "[%s]", "two  words", "\"a\" 'b'", "", "$HOME; `id` *", "c:\\x\\"});
  EXPECT_EQ(result.out, "[two  words][\"a\" 'b'][][$HOME; `id` *][c:\\x\\]");
}

TEST(Processes, ReportExitCodeStreamsAndFailureToStart) {
  const testkit::TempDir folder;
  const auto result = testkit::capture({"sh", "-c", "pwd; echo bad >&2; exit 3"}, folder.path());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, folder.path().string() + "\n");
  EXPECT_EQ(result.err, "bad\n");
  EXPECT_THROW(runProgram({(folder.path() / "missing").string()}), std::system_error);
  EXPECT_THROW(startProgram({(folder.path() / "missing").string()}), std::system_error);
}

TEST(Processes, ChildrenInheritNoOpenFiles) {
  const Descriptor open(::fcntl(STDERR_FILENO, F_DUPFD, 100));
  EXPECT_EQ(runProgram({"test", "-e", "/proc/self/fd/" + std::to_string(open.get())}), 1);
}

// The installation key is for this program alone: a repair tool or a status tool has no use for it.
TEST(Processes, ChildrenGetTheEnvironmentWithoutTheInstallationKey) {
  ASSERT_EQ(::setenv("QUORLEX_KEY", std::string(64, '7').c_str(), 1), 0);
  ASSERT_EQ(::setenv("QUORLEX_KEY_FILE", "Quorlex.key", 1), 0);
  ASSERT_EQ(::setenv("QUORLEX_KEYRING", "kept", 1), 0);
  const testkit::TempDir folder;
  const auto waited = testkit::capture({"env"});
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  startProgram({"sh", "-c", "env > pipe"}, folder.path());
  for (const std::string& environment : {waited.out, readFile(folder.path() / "pipe")}) {
    EXPECT_EQ(environment.find("QUORLEX_KEY="), std::string::npos);
    EXPECT_NE(environment.find("QUORLEX_KEY_FILE=Quorlex.key\n"), std::string::npos);
    EXPECT_NE(environment.find("QUORLEX_KEYRING=kept\n"), std::string::npos);
  }
  EXPECT_STREQ(std::getenv("QUORLEX_KEY"), std::string(64, '7').c_str()) << "ours stays as it was";
  for (const char* name : {"QUORLEX_KEY", "QUORLEX_KEY_FILE", "QUORLEX_KEYRING"}) ::unsetenv(name);
}

TEST(Processes, StartProgramDoesNotWait) {
  const testkit::TempDir folder;
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  startProgram({"sh", "-c", "echo done > pipe"}, folder.path());  // cannot end before we read
  EXPECT_EQ(readFile(folder.path() / "pipe"), "done\n");
}

TEST(Processes, TheChildsEnvironmentIsOursWithTheChanges) {
  const testkit::TempDir folder;
  ASSERT_EQ(::setenv("QX_REMOVED", "secret", 1), 0);
  ASSERT_EQ(::setenv("QX_REPLACED", "old", 1), 0);
  ProcessOptions options{.workingFolder = folder.path()};
  options.environment = {{"QX_REMOVED", std::nullopt}, {"QX_REPLACED", "new"}, {"QX_ADDED", "a b"}};
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  startProgram({"sh", "-c", "env > pipe"}, options);
  const std::string environment = "\n" + readFile(folder.path() / "pipe");
  ::unsetenv("QX_REMOVED");
  ::unsetenv("QX_REPLACED");
  EXPECT_EQ(environment.find("QX_REMOVED"), std::string::npos);
  EXPECT_NE(environment.find("\nQX_REPLACED=new\n"), std::string::npos);
  EXPECT_EQ(environment.find("QX_REPLACED=old"), std::string::npos);
  EXPECT_NE(environment.find("\nQX_ADDED=a b\n"), std::string::npos);
  EXPECT_NE(environment.find("\nPATH="), std::string::npos) << "the rest is inherited";
  EXPECT_EQ(runProgram({"sh", "-c", "test \"$QX_ADDED\" = 'a b'"}, options), 0);
}

TEST(Processes, AreFoundByImageNameAndEndedById) {
  const testkit::TempDir folder;
  const std::string name = "long-image-name-" + folder.path().filename().string();
  fs::copy_file("/bin/sleep", folder.path() / name);
  Process sleeper({(folder.path() / name).string(), "600"});

  const auto found = findProcesses(upper(name) + ".EXE");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].id, sleeper.id());
  EXPECT_EQ(found[0].executable, folder.path() / name);
  EXPECT_TRUE(findProcesses(name.substr(0, 15)).empty());

  EXPECT_TRUE(terminateProcess(sleeper.id()));
  EXPECT_EQ(sleeper.wait(), 128 + SIGKILL);
  EXPECT_TRUE(findProcesses(name).empty());
}

}  // namespace
}  // namespace platform
