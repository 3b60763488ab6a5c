/*
 * Tests the settings table and the SFTP link against a practice folder and a test server. The
 * first fixture opens the table for two locations; the second adds the server, an account and an
 * encrypted key, so that location NTH can log in. Most link tests check three things together: the
 * result, the files on both sides, and the number or wording of the entries in the debug log. A
 * second program or session on the same folder plays the other process wherever locks or
 * simultaneous downloads matter.
 */
#include <thread>

#include "link/run_settings.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "runtime/tables.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"
#include "testkit/temp_dir.h"

namespace links {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::Holds;

class SftpTable : public testkit::PracticeFixture {
 protected:
  SftpTable() : PracticeFixture({.tables = {kSftpTable}, .locations = {"NTH", "STH"}}) { applyRunSettings(ctx); }
};

TEST_F(SftpTable, EachLocationGetsOneRow) {
  // Another table is left standing on STH, to show below that working out account names does not
  // move it.
  runtime::vopendb(ctx, "DE", "STH");
  // "N" must get a row of its own and not match "NTH". The second "NTH" must add nothing and bring
  // the pointer back to the first row.
  for (const char* location : {"NTH", "   ", "N", "STH", "NTH"}) OpenSFTPTable(ctx, location);

  // STH belongs to another site, hence A1-B3; the blank location has no suffix.
  EXPECT_THAT(practice.column(kSftpTable, "username"), ElementsAre("A1-B2-NTH", "A1-B2", "A1-B2-N", "A1-B3-STH"));
  EXPECT_THAT(practice.row(kSftpTable, {{"location", "STH"}}), Holds({{"remotein", "./order/"},
                                                                      {"localin", "./syncwell/status/"},
                                                                      {"remoteout", "./status/"},
                                                                      {"localout", "./syncwell/"},
                                                                      {"remotecfg", "./config/"},
                                                                      {"imageout", "./images/"},
                                                                      {"createdate", "2026-12-21"},
                                                                      {"status", ""}}));
  EXPECT_EQ(session.current().text("username").substr(0, 9), "A1-B2-NTH");
  EXPECT_EQ(session.area("de").text("location"), "STH");
  // The lock taken to add a row must be gone again.
  EXPECT_TRUE(otherCanLock(kSftpTable, 4));
}

TEST_F(SftpTable, ARowAddedByAnotherProcessDuringTheWaitIsNotAddedAgain) {
  xb::WorkArea& theirs = other.use("data\\vsftpcfg");
  ASSERT_TRUE(theirs.lockFile());
  // The other session never lets go here, so the wait runs out with an error. It passes on the
  // test clock.
  EXPECT_EQ(runtime::guarded(ctx, [&] { OpenSFTPTable(ctx, "NTH"); }).value().number, xb::err::FileInUse);

  // During the first pause the other process adds the very row we are waiting to add, and then
  // unlocks.
  program.clock.afterSleep = [&] {
    theirs.append({{"location", "NTH"}, {"username", "theirs"}});
    theirs.unlock();
  };
  // The second look, made under the lock, finds their row, so its account name stays and there is
  // still one row.
  EXPECT_EQ(OpenSFTPTable(ctx, "NTH").trimmed("username"), "theirs");
  EXPECT_THAT(practice.rows(kSftpTable), SizeIs(1));
}

TEST_F(SftpTable, AFlagIsSetOnEveryRowWhoseLockComes) {
  // Makes three rows; the repeated STH only leaves the pointer there for the last check.
  for (const char* location : {"NTH", "STH", "   ", "STH"}) OpenSFTPTable(ctx, location);
  holdFirstRow(kSftpTable);
  setOnEverySftpRow(ctx, {"lbierror", true});
  // The held first row keeps its old value, and the two after it are still reached.
  EXPECT_THAT(practice.column(kSftpTable, "lbierror"), ElementsAre(false, true, true));
  // Only the held row costs a wait.
  EXPECT_EQ(program.clock.slept, 3s);
  EXPECT_EQ(session.current().text("location"), "STH");
}

class SftpLink : public SftpTable {
 protected:
  SftpLink() {
    // Set before the account's key is encrypted below, because the login decrypts it with this
    // same key.
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    // The row has to exist before its `prikey` can be changed.
    OpenSFTPTable(ctx, "NTH");
    change({"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2-NTH"))});
  }

  void change(const xb::FieldValue& value) { practice.update(kSftpTable, {{"location", "NTH"}}, {value}); }
  xb::Value state() const { return practice.row(kSftpTable, {{"location", "NTH"}})["status"]; }
  std::vector<std::string> log() const { return testkit::logEntries(practice, "log\\SFTPDebugInfo.txt"); }

  std::unique_ptr<platform::SftpClient> logIn() {
    // SetupConnection reads the account from the current row, so the table is put on NTH first.
    OpenSFTPTable(ctx, "NTH");
    auto connection = ctx.makeSftpClient();
    EXPECT_TRUE(SetupConnection(ctx, *connection));
    return connection;
  }

  // The name may include folders, which are made as needed. The path returned is the file's place
  // on disk, so a test can look at it without the link.
  fs::path putOnServer(const std::string& name, std::string_view contents = "") {
    const fs::path file = server.home() / name;
    fs::create_directories(file.parent_path());
    platform::writeFile(file, contents);
    return file;
  }

  testkit::SftpServer server;
};

TEST_F(SftpLink, TheLinkStateFollowsTheLogins) {
  const std::string rightKey = ctx.installation().key, wrongKey(64, '8');
  // The state before, whether the login works, and the state after. A success gives ACTIVE from
  // any of these states; a failure changes ACTIVE only.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"NEW", false, "NEW"},           {"APPLIED", false, "APPLIED"},  {"APPLIED", true, "ACTIVE"},
      {"ACTIVE", false, "LOGIN_FAIL"}, {"LOGIN_FAIL", true, "ACTIVE"},
  };
  for (const auto& [before, works, after] : cases) {
    change({"status", before});
    // With the wrong installation key the stored key does not decrypt to one that the server
    // accepts.
    ctx.installation().key = works ? rightKey : wrongKey;
    EXPECT_EQ(TryOpenConnection(ctx, "NTH"), works) << before;
    EXPECT_EQ(state(), after) << before;
  }
  // One entry for each of the three failed logins and none for the two that worked.
  EXPECT_THAT(log(), SizeIs(3));
}

TEST_F(SftpLink, ALoginCountsEvenWhenItsRowIsLocked) {
  holdFirstRow(kSftpTable);
  EXPECT_TRUE(TryOpenConnection(ctx, "NTH"));
  // The state could not be written, but the login above still counted.
  EXPECT_EQ(state(), "");
  EXPECT_THAT(log(), ElementsAre("Cannot update vsftpcfg table"));
}

TEST_F(SftpLink, AWrongHostKeyOrAMissingSettingIsLoggedAndNobodyLogsIn) {
  runtime::Installation& installation = ctx.installation();
  // The stored key is encrypted, so the missing installation key is reported before any connection
  // is tried.
  installation.key.clear();
  EXPECT_FALSE(TryOpenConnection(ctx, "NTH"));
  installation.key = std::string(64, '7');
  // A second server, made only for its host key, which differs from that of the server we reach.
  installation.transferServer.hostKey = testkit::SftpServer().settings().hostKey;
  // The file does not exist either, yet the log speaks of the host key: the upload ends at the
  // connection.
  EXPECT_FALSE(UploadFile(ctx, "NTH", "order.json"));
  installation.transferServer.hostKey.clear();
  EXPECT_EQ(GetConfigFileModifyTime(ctx, "NTH", "lablist.json"), "");

  // One entry for each of the three attempts, in their order.
  EXPECT_THAT(log(), ElementsAre(HasSubstr("installation key is missing"), HasSubstr("host key"),
                                 HasSubstr("QUORLEX_SFTP_HOST_KEY")));
  // The server's own log confirms that no key was accepted.
  EXPECT_THAT(server.log(), testing::Not(HasSubstr("Accepted publickey")));
}

TEST_F(SftpLink, AnUploadGoesToTheFolderOfItsType) {
  practice.writeFile("syncwell\\NTH\\heartbeat.json", "beat");
  // With no local folder given, the file comes from `localout` and the location: ./syncwell/ and
  // NTH.
  EXPECT_TRUE(UploadFile(ctx, "NTH", "heartbeat.json", "", "HEARTBEAT"));
  EXPECT_EQ(platform::readFile(server.home() / "live/heartbeat.json"), "beat");

  // The second text is shorter than the first, so remains of the older file would show. The folder
  // is also asked for in other letter case and with other slashes.
  for (const char* contents : {"a long first order", "second"}) {
    practice.writeFile("syncwell\\QueueJobs\\order.json", contents);
    EXPECT_TRUE(UploadFile(ctx, "NTH", "order.json", "./syncwell/queuejobs/"));
    EXPECT_EQ(platform::readFile(server.home() / "order/order.json"), contents);
  }
  // Checked before the failure below, so that its entry is the only one.
  EXPECT_THAT(log(), IsEmpty());

  EXPECT_FALSE(UploadFile(ctx, "NTH", "missing.json"));
  EXPECT_THAT(log(), ElementsAre(HasSubstr("missing.json")));
}

TEST_F(SftpLink, AFailedDownloadLeavesTheConnectionUsable) {
  putOnServer("status/1.json", "new");
  // A file of this name also stands in the program folder; a name with ".." must not bring this
  // one over it.
  putOnServer("Quorlex.ini", "planted");
  const auto connection = logIn();
  EXPECT_FALSE(DownloadFile(ctx, *connection, "./status/", "./syncwell/", "0.json"));
  EXPECT_FALSE(DownloadFile(ctx, *connection, "./status/", "./syncwell/", "../Quorlex.ini"));
  EXPECT_NE(practice.readFile("Quorlex.ini"), "planted");
  EXPECT_THAT(log(), SizeIs(2));

  // The same connection still works after two failures, and the missing local folder is made.
  EXPECT_TRUE(DownloadFile(ctx, *connection, "./status/", "./syncwell/status/NTH/", "1.json"));
  EXPECT_EQ(practice.readFile("syncwell\\status\\NTH\\1.json"), "new");

  // A download that fails leaves the earlier copy whole and no partial file beside it: a missing file, and one
  // larger than the caller allows.
  putOnServer("status/1.json", "newer and longer");
  // The text has 16 bytes: a limit of 15 refuses it and a limit of 16 lets it through.
  EXPECT_FALSE(DownloadFile(ctx, *connection, "./status/", "./syncwell/status/NTH/", "1.json", 15));
  EXPECT_TRUE(DownloadFile(ctx, *connection, "./status/", "./syncwell/status/NTH/", "1.json", 16));
  fs::remove(server.home() / "status/1.json");
  EXPECT_FALSE(DownloadFile(ctx, *connection, "./status/", "./syncwell/status/NTH/", "1.json"));
  // The copy from the last good download is still whole after the file has gone from the server.
  EXPECT_EQ(practice.readFile("syncwell\\status\\NTH\\1.json"), "newer and longer");
  EXPECT_EQ(platform::listFiles(practice.path("syncwell\\status\\NTH"), "*").size(), 1u);
}

TEST_F(SftpLink, TwoProcessesDownloadingOneFileAtOnceLeaveOneWholeCopy) {
  std::string contents;
  // Running numbers make each stretch of the file different, so pieces mixed from two downloads
  // would show.
  for (int i = 0; contents.size() < 3000000; ++i) contents += std::to_string(i) + ",";
  putOnServer("masterdata/master_data.csv", contents);
  testkit::TestProgram another(practice.folder());
  applyRunSettings(another.ctx);
  // The second program needs the same key and server settings to log in.
  another.ctx.installation() = ctx.installation();
  // It has a session of its own, so its table has to be put on the row as well.
  OpenSFTPTable(another.ctx, "NTH");
  const auto theirs = another.ctx.makeSftpClient();
  ASSERT_TRUE(SetupConnection(another.ctx, *theirs));
  const auto ours = logIn();

  // Each thread writes its own element, and both are read only after the join.
  bool downloaded[2] = {};
  std::thread other([&] {
    downloaded[1] = DownloadFile(another.ctx, *theirs, "./masterdata/", "./syncwell/masterfiles/", "master_data.csv");
  });
  downloaded[0] = DownloadFile(ctx, *ours, "./masterdata/", "./syncwell/masterfiles/", "master_data.csv");
  other.join();
  EXPECT_TRUE(downloaded[0] && downloaded[1]);
  EXPECT_TRUE(practice.readFile("syncwell\\masterfiles\\master_data.csv") == contents);
  // Neither download leaves a partial file beside the finished one.
  EXPECT_EQ(platform::listFiles(practice.path("syncwell\\masterfiles"), "*").size(), 1u);
}

TEST_F(SftpLink, FoldersFromTheTableThatLeaveTheirRootAreRefused) {
  putOnServer("status/1.json", "new");
  const auto connection = logIn();
  // The first three pairs have a bad local folder, the last three a bad remote one, so each
  // refusal has a single cause.
  const std::pair<const char*, const char*> folders[] = {
      {"./status/", "..\\..\\..\\etc\\"}, {"./status/", "\\etc\\"}, {"./status/", "syncwell\\..\\..\\"},
      {"../status/", "./syncwell/"},      {"/etc/", "./syncwell/"}, {"./a/../../", "./syncwell/"},
  };
  for (const auto& [remote, local] : folders) {
    SCOPED_TRACE(std::string(remote) + " " + local);
    EXPECT_FALSE(DownloadFile(ctx, *connection, remote, local, "1.json"));
  }
  for (const char* remote : {"../status/", "/etc/", "./a/../../"}) {
    EXPECT_FALSE(DeleteFile(ctx, *connection, remote, "1.json")) << remote;
  }
  // A folder of the practice that is a link out lies where the link leads.
  const testkit::TempDir elsewhere;
  fs::create_directories(practice.path("syncwell"));
  fs::create_directory_symlink(elsewhere.path(), practice.path("syncwell") / "away");
  // The folder's name looks harmless; it is refused only because the link is followed.
  EXPECT_FALSE(DownloadFile(ctx, *connection, "./status/", "syncwell\\away\\", "1.json"));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_THAT(log(), Contains(HasSubstr("lies outside the program folder")));
  EXPECT_THAT(log(), Contains(HasSubstr("lies outside the account's folder")));
  EXPECT_TRUE(fs::exists(server.home() / "status/1.json")) << "a refused download deletes nothing";

  practice.writeFile("syncwell\\NTH\\order.json", "order");
  // A remote folder outside the account is refused before it is made, as the last check shows.
  change({"remotein", "../../elsewhere/"});
  EXPECT_FALSE(UploadFile(ctx, "NTH", "order.json"));
  // Put right again, so that the next upload can fail only because of the local folder.
  change({"remotein", "./order/"});
  change({"localout", "..\\"});
  EXPECT_FALSE(UploadFile(ctx, "NTH", "order.json"));
  EXPECT_FALSE(fs::exists(server.home().parent_path() / "elsewhere"));
}

TEST_F(SftpLink, OnlyFilesAreDeleted) {
  const fs::path file = putOnServer("status/1.json"), kept = putOnServer("status/old/2.json");
  const auto connection = logIn();
  // The first call deletes the file, the second finds it gone, and the third meets a folder: all
  // three give true.
  for (const char* name : {"1.json", "1.json", "old"}) EXPECT_TRUE(DeleteFile(ctx, *connection, "./status/", name));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(kept));
  // This client was never connected, so there is no answer about the file: the result is false,
  // with one entry.
  EXPECT_FALSE(DeleteFile(ctx, *ctx.makeSftpClient(), "./status/", "1.json"));
  EXPECT_THAT(log(), SizeIs(1));
}

TEST_F(SftpLink, AFileTimeIsFoundInAnyLetterCaseAndGivenInLocalTime) {
  // An hour before the clock's 04:16:05 PM, which gives the 03:16:05 PM expected next.
  platform::setModificationTime(putOnServer("config/LabList.JSON"), program.clock.instant() - 1h);
  EXPECT_EQ(GetConfigFileModifyTime(ctx, "NTH", "lablist.json "), "21/12/26 03:16:05 PM");

  const auto connection = logIn();
  // Without its ending the name does not match. That is an empty text but no failure, so nothing
  // is logged.
  EXPECT_EQ(GetRemoteFileModifyTime(ctx, *connection, "./config/", "lablist"), "");
  EXPECT_THAT(log(), IsEmpty());
  // Here the folder itself cannot be listed, which is a failure and is logged.
  EXPECT_EQ(GetRemoteFileModifyTime(ctx, *connection, "./images/", "lablist.json"), "");
  EXPECT_THAT(log(), SizeIs(1));
}

}  // namespace
}  // namespace links
