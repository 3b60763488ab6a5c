#include "connector/lab_application.h"

#include "link/run_settings.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"
#include "testkit/temp_dir.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

constexpr char kRequestName[] = "application.A1-B2-NTH.20261221-161605.json";

// The system account "system" may upload; NTH's own account does not exist yet.
class LabApplication : public testkit::PracticeFixture {
 protected:
  LabApplication() : PracticeFixture({.tables = {links::kSftpTable, "vsftpkey"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    practice.update("vDefault", {{"location", "NTH"}},
                    {{"addr0", " 1 Main St "}, {"addr1", "Level 2"}, {"country", "AUS"}, {"phone", "02 9999 0000"}});
    practice.add("vsftpkey", {{"username", "system"}, {"prikey", sealed(server.addAccount("system"))}});
    links::OpenSFTPTable(ctx, "NTH");
    session.closeAll();
  }

  std::string sealed(const std::string& key) { return runtime::TessorEncryptString(ctx, key); }
  testkit::Record link() const { return practice.row(links::kSftpTable, {{"location", "NTH"}}); }
  std::vector<fs::path> uploaded() const {
    std::vector<fs::path> files;
    if (fs::exists(server.home() / "application")) {
      for (const auto& entry : fs::directory_iterator(server.home() / "application")) files.push_back(entry.path());
    }
    return files;
  }
  // Every file below the folder that holds a private key in clear.
  static std::vector<fs::path> clearKeys(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && platform::readFile(entry.path()).find("PRIVATE KEY") != std::string::npos) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  testkit::SftpServer server;
};

TEST_F(LabApplication, TheRequestGoesUpWithTheSystemAccountAndTheNewKeysLogIn) {
  ASSERT_TRUE(SendLabApplication(ctx, "NTH"));

  ASSERT_THAT(uploaded(), ElementsAre(server.home() / "application" / kRequestName));
  const Json request = Json::parse(platform::readFile(uploaded().front()));
  std::vector<std::pair<std::string, std::string>> members;
  for (size_t at = 0; at < request.size(); ++at) members.emplace_back(request.nameAt(at), request.at(at).text());
  const std::string publicKey = link()["pubkey"].text();
  EXPECT_THAT(members,
              ElementsAre(std::pair{"datetime", "2026-12-21 06:16:05"}, std::pair{"store_name", "Test Optical"},
                          std::pair{"site_id", "A1-B2"}, std::pair{"location_code", "NTH"},
                          std::pair{"store_address_country", "AUS"}, std::pair{"store_address_line_0", "1 Main St"},
                          std::pair{"store_address_line_1", "Level 2"}, std::pair{"store_address_line_2", ""},
                          std::pair{"proposed_username", "A1-B2-NTH"}, std::pair{"public_key", publicKey},
                          std::pair{"store_phone", "02 9999 0000"}, std::pair{"quorlex_version", "26.1.17"},
                          std::pair{"action", "APPLICATION_REQUEST"}));
  EXPECT_NE(platform::readFile(uploaded().front()).find("\n  \"datetime\""), std::string::npos);
  EXPECT_THAT(publicKey, StartsWith("ssh-rsa AAAA"));
  EXPECT_EQ(publicKey.find_first_of(" \n", 8), std::string::npos);
  EXPECT_EQ(link()["status"], "APPLIED");
  EXPECT_THAT(clearKeys(practice.folder()), IsEmpty());
  EXPECT_FALSE(practice.exists(std::string("syncwell\\") + kRequestName));

  // Once the server holds the public key, the location's own account logs in with the stored private one.
  EXPECT_FALSE(links::TryOpenConnection(ctx, "NTH"));
  server.authorize("A1-B2-NTH", publicKey);
  EXPECT_TRUE(links::TryOpenConnection(ctx, "NTH"));
  EXPECT_EQ(link()["status"], "ACTIVE");
}

TEST_F(LabApplication, AFailedUploadLeavesTheLinkNewAndNoRequestBehind) {
  practice.update("vsftpkey", {}, {{"username", "nobody"}});
  EXPECT_FALSE(SendLabApplication(ctx, "NTH"));
  EXPECT_EQ(link()["status"], "NEW");
  EXPECT_THAT(link()["pubkey"].text(), StartsWith("ssh-rsa "));
  EXPECT_THAT(uploaded(), IsEmpty());
  EXPECT_THAT(platform::listFiles(practice.path("syncwell"), "*.json"), IsEmpty());
}

TEST_F(LabApplication, KeysThatCannotBeStoredStopTheApplication) {
  holdFirstRow(links::kSftpTable);
  EXPECT_FALSE(SendLabApplication(ctx, "NTH"));
  other.closeAll();
  EXPECT_EQ(link()["status"], "");
  EXPECT_EQ(link()["pubkey"], "");
  EXPECT_THAT(uploaded(), IsEmpty());
  EXPECT_THAT(platform::listFiles(practice.path("syncwell"), "*.json"), IsEmpty());
  EXPECT_THAT(testkit::logEntries(practice, "log\\SFTPDebugInfo.txt"), ElementsAre("Cannot update vsftpcfg table"));
}

TEST_F(LabApplication, AnEnvironmentTableInTheDataFolderNamesTheSystemAccount) {
  // Elsewhere on the search path it does not count.
  practice.createAt("_env", "Reports\\_env");
  practice.add("Reports\\_env", {{"username", "nobody"}});
  links::OpenSFTPTable(ctx, "NTH");
  practice.writeFile("syncwell\\request.json", "{}");
  EXPECT_TRUE(UploadApplicationFile(ctx, "request.json"));

  practice.update("vsftpkey", {}, {{"username", "nobody"}});
  practice.add("_env", {{"username", "installer"}, {"prikey", sealed(server.addAccount("installer"))}});
  EXPECT_TRUE(UploadApplicationFile(ctx, "request.json"));
  EXPECT_FALSE(UploadApplicationFile(ctx));
}

// The folder comes from the settings table, which any workstation may change: the request goes up only from inside
// the practice folder.
TEST_F(LabApplication, TheRequestGoesUpOnlyFromInsideThePractice) {
  const testkit::TempDir outside;
  platform::writeFile(outside.path() / "request.json", "{}");
  fs::create_directories(practice.path("syncwell"));
  fs::create_directory_symlink(outside.path(), practice.path("syncwell") / "away");
  for (const std::string& folder : {outside.path().string() + "/", std::string("syncwell\\away\\")}) {
    practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"localout", folder}});
    links::OpenSFTPTable(ctx, "NTH");
    EXPECT_FALSE(UploadApplicationFile(ctx, "request.json")) << folder;
  }
  EXPECT_THAT(uploaded(), IsEmpty());
  EXPECT_THAT(testkit::logEntries(practice, "log\\SFTPDebugInfo.txt"),
              ElementsAre(testing::HasSubstr("lies outside the program folder"),
                          testing::HasSubstr("lies outside the program folder")));
}

}  // namespace
}  // namespace connector
