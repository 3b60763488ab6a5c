#include "platform/sftp.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/crypto.h"
#include "platform/files.h"
#include "testkit/capture.h"
#include "testkit/sftp_server.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using testing::_;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using testing::UnorderedElementsAre;

const std::string kUser = "A1-B2-NTH";

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class Sftp : public testing::Test {
 protected:
  testkit::SftpServer server;
  testkit::TempDir local;
  const fs::path file = local.path() / "file";
  const std::unique_ptr<SftpClient> client = makeSftpClient();

  testing::AssertionResult succeeded(bool result) const {
    return testing::AssertionResult(result) << client->lastError() << "\n" << server.log();
  }

  testing::AssertionResult logIn(const SftpSettings& settings) {
    const std::string key = server.addAccount(kUser);
    return succeeded(client->connect(settings) && client->login(kUser, key));
  }
};

TEST_F(Sftp, FilesMakeTheRoundTrip) {
  ASSERT_TRUE(logIn(server.settings()));
  EXPECT_EQ(client->stat("./order/"), RemoteKind::Missing);
  ASSERT_TRUE(succeeded(client->makeFolder("./order/")));
  EXPECT_EQ(client->stat("./order/"), RemoteKind::Folder);

  std::string large;
  for (int i = 0; large.size() < 1000000; ++i) large += std::to_string(i) + "\r\n\0"s;
  for (const std::string& contents : {large, "shorter"s, ""s}) {
    writeFile(file, contents);
    ASSERT_TRUE(succeeded(client->upload(file, "./order/job 1.json")));
    EXPECT_TRUE(readFile(server.home() / "order/job 1.json") == contents);
    ASSERT_TRUE(succeeded(client->download("./order/job 1.json", local.path() / "copy")));
    EXPECT_TRUE(readFile(local.path() / "copy") == contents);
  }

  ASSERT_TRUE(succeeded(client->rename("./order/job 1.json", "./done.json")));
  EXPECT_EQ(client->stat("./done.json"), RemoteKind::File);
  ASSERT_TRUE(succeeded(client->remove("./done.json")));
  EXPECT_TRUE(listFiles(server.home()).empty());
  EXPECT_TRUE(fs::is_empty(server.home() / "order"));
}

TEST_F(Sftp, ListsNamesKindsAndTimes) {
  const auto moment = std::chrono::system_clock::from_time_t(1700000000);
  writeFile(server.home() / "LabList.JSON", "{}");
  setModificationTime(server.home() / "LabList.JSON", moment);
  fs::create_directory(server.home() / "status");
  for (int i = 0; i < 250; ++i) writeFile(server.home() / "status" / std::to_string(i), "");  // several replies
  ASSERT_TRUE(logIn(server.settings()));

  EXPECT_THAT(client->list("./").value(), UnorderedElementsAre(FieldsAre("LabList.JSON", RemoteKind::File, 2U, moment),
                                                               FieldsAre("status", RemoteKind::Folder, _, _)));
  EXPECT_EQ(client->list("./status/").value().size(), 250U);
  EXPECT_EQ(client->stat("/etc"), ::geteuid() == 0 ? RemoteKind::Missing : RemoteKind::Folder);  // chrooted
}

TEST_F(Sftp, RefusedOperationsHarmNoFileAndLeaveTheConnectionUsable) {
  writeFile(file, "local");
  writeFile(server.home() / "kept", "remote");
  ASSERT_TRUE(logIn(server.settings()));

  EXPECT_FALSE(client->download("missing", file));
  EXPECT_EQ(client->lastError(), "Cannot download missing: SFTP server: No such file");
  EXPECT_FALSE(client->download(".", file));  // opens, but cannot be read
  EXPECT_FALSE(client->download("kept", local.path() / "missing/file"));
  EXPECT_FALSE(client->upload(local.path() / "missing", "kept"));
  EXPECT_FALSE(client->upload(file, "missing/file"));
  EXPECT_FALSE(client->list("missing"));
  EXPECT_FALSE(client->remove("missing"));
  EXPECT_FALSE(client->rename("missing", "kept"));
  EXPECT_FALSE(client->makeFolder("kept"));

  EXPECT_EQ(readFile(file), "local");
  EXPECT_EQ(readFile(server.home() / "kept"), "remote");
  EXPECT_EQ(client->stat("kept"), RemoteKind::File);
}

// A transfer server that hands out a file without end cannot fill the disk or the memory of a pass.
TEST_F(Sftp, ADownloadIsBoundedInSizeAndLeavesTheLocalFileAlone) {
  writeFile(file, "local");
  writeFile(server.home() / "ten", "0123456789");
  writeFile(server.home() / "eleven", "0123456789A");
  SftpSettings settings = server.settings();
  settings.largestFile = 10;
  ASSERT_TRUE(logIn(settings));
  ASSERT_TRUE(succeeded(client->download("ten", local.path() / "copy")));
  EXPECT_EQ(readFile(local.path() / "copy"), "0123456789");
  EXPECT_FALSE(client->download("eleven", file));
  EXPECT_EQ(client->lastError(), "Cannot download eleven: the file is larger than 10 bytes");
  EXPECT_EQ(readFile(file), "local");
  EXPECT_EQ(client->stat("ten"), RemoteKind::File) << "the connection stays usable";
  EXPECT_EQ(SftpSettings().largestFile, 16U << 20);
}

// A file that comes whole is one whose length is the length the server gives for it: a file of the kernel's gives
// none, so what it sends is a file that ran on. The server reaches it only where it is not kept to its home.
TEST_F(Sftp, ADownloadIsWholeOnlyAtTheLengthTheServerGives) {
  writeFile(file, "local");
  ASSERT_TRUE(logIn(server.settings()));
  if (client->stat("/proc/self/status") != RemoteKind::File) GTEST_SKIP() << "the server is kept to its home";
  EXPECT_FALSE(client->download("/proc/self/status", file));
  EXPECT_THAT(client->lastError(), HasSubstr("not the 0 that the server gave for it"));
  EXPECT_EQ(readFile(file), "local");
  EXPECT_EQ(namesIn(local.path()), std::vector<std::string>{"file"}) << "no part of the download is left";
}

// Any transfer over the loopback is slower than a terabyte a second, which a pace of a millisecond's window asks.
TEST_F(Sftp, ADownloadThatFallsBelowThePaceIsEnded) {
  std::string large(4 << 20, 'x');
  writeFile(server.home() / "large", large);
  writeFile(file, "local");
  SftpSettings settings = server.settings();
  settings.stallWindow = 1ms;
  settings.slowestRate = uint64_t{1} << 40;
  ASSERT_TRUE(logIn(settings));
  EXPECT_FALSE(client->download("large", file));
  EXPECT_THAT(client->lastError(), HasSubstr("the transfer stalled"));
  EXPECT_EQ(readFile(file), "local");
  EXPECT_EQ(namesIn(local.path()), std::vector<std::string>{"file"});
  EXPECT_EQ(SftpSettings().stallWindow, 60s);
}

TEST_F(Sftp, AWrongHostKeyIsRefusedBeforeLogin) {
  const std::string key = server.addAccount(kUser);
  const std::pair<std::string, const char*> cases[] = {
      {testkit::SftpServer().settings().hostKey, "host key does not match"},
      {generateRsaKeyPair(2048).publicKeyOpenSsh, "no match"},
      {"", "configured host key"},
      {"ssh-ed25519 AAAA", "configured host key"},
      {"nonsense AAAA", "configured host key"},
  };
  for (const auto& [hostKey, reason] : cases) {
    SftpSettings settings = server.settings();
    settings.hostKey = hostKey;
    EXPECT_FALSE(client->connect(settings));
    EXPECT_THAT(client->lastError(), HasSubstr(reason));
    EXPECT_FALSE(client->login(kUser, key));
  }
  EXPECT_THAT(server.log(), Not(HasSubstr(kUser)));
}

TEST_F(Sftp, TheConfiguredOneOfSeveralHostKeysIsAskedFor) {
  const testkit::SftpServer twoKeys({"ed25519", "rsa"});
  EXPECT_TRUE(succeeded(client->connect(twoKeys.settings())));
}

TEST_F(Sftp, AWrongKeyFailsTheLogin) {
  server.addAccount(kUser);
  ASSERT_TRUE(succeeded(client->connect(server.settings())));
  EXPECT_FALSE(client->login(kUser, "not a key"));
  EXPECT_THAT(client->lastError(), HasSubstr("private key cannot be loaded"));
  EXPECT_FALSE(client->login(kUser, server.addAccount("somebody-else")));
  EXPECT_THAT(client->lastError(),
              HasSubstr("Access denied for 'publickey'. Authentication that can continue: publickey"));
  EXPECT_FALSE(client->list("."));
}

TEST_F(Sftp, AFullSizeKeyPairLogsIn) {
  const RsaKeyPair keys = generateRsaKeyPair();
  EXPECT_THAT(keys.privateKeyPem, StartsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
  writeFile(file, keys.publicKeyOpenSsh);
  EXPECT_THAT(testkit::capture({"ssh-keygen", "-l", "-f", file.string()}).out, StartsWith("4096 "));
  server.authorize(kUser, keys.publicKeyOpenSsh);
  EXPECT_TRUE(succeeded(client->connect(server.settings()) && client->login(kUser, keys.privateKeyPem)));
}

TEST_F(Sftp, AnAbsentOrSilentServerFailsTheConnection) {
  const testkit::LoopbackPort port;
  const SftpSettings settings{"127.0.0.1", port.number(), server.settings().hostKey, 100ms};
  EXPECT_FALSE(client->connect(settings));
  port.listenSilently();
  EXPECT_FALSE(client->connect(settings));
  EXPECT_THAT(client->lastError(), HasSubstr("Timeout"));
}

TEST_F(Sftp, AServerThatFallsSilentTimesOut) {
  const fs::path pipe = server.home() / "pipe";  // the server hangs when it opens this
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The limit holds for the login too, so on a busy machine it grows until that passes.
  SftpSettings settings = server.settings();
  settings.idleTimeout = 250ms;
  while (!logIn(settings) || client->stat("missing") != RemoteKind::Missing) {
    settings.idleTimeout *= 2;
    ASSERT_LT(settings.idleTimeout, 1min) << client->lastError();
  }

  EXPECT_FALSE(client->download("pipe", file));
  EXPECT_THAT(client->lastError(), HasSubstr("Timeout"));
  EXPECT_EQ(client->stat("missing"), std::nullopt);  // unknown is not the same as missing
  const Descriptor releasesTheServer(::open(pipe.c_str(), O_RDWR));
}

}  // namespace
}  // namespace platform
