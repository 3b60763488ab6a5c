#include "connector/status_files.h"

#include <sys/stat.h>

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/encryption.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "runtime/outside_text.h"
#include "testkit/folder_contents.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"
#include "testkit/temp_dir.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;
using testkit::Holds;

constexpr char kFolder[] = "syncwell\\status\\NTH\\";

xb::DateTime at(int day, int hour, int minute = 0) {
  return xb::DateTime::of(xb::Date::fromYmd(2024, 3, day), hour, minute, 0);
}

// A status file; the reference stands at the given item, after an item of another kind.
std::string statusFile(const std::string& reference, const std::string& code, const std::string& time, int item = 2) {
  Json file = Json::object();
  file.append("code", code);
  file.append("detail", "Detail of " + code);
  file.append("log_level", "WARNING");
  file.append("event_source_company_detail", "North Lab");
  file.append("event_timestamp", time);
  file.append("lurk_after", "2024-03-09 08:00:00");
  file.append("disable_cancellation", " True ");
  file.append("tracking_item_type_1", "ORDER_ID");
  file.append("tracking_item_value_1", "999");
  file.append("tracking_item_type_" + std::to_string(item), "REFERENCE");
  file.append("tracking_item_value_" + std::to_string(item), reference);
  return file.indented();
}

class StatusFiles : public testkit::PracticeFixture {
 protected:
  StatusFiles()
      : PracticeFixture(
            {.tables = {links::kSftpTable, "vSpec", "vc6Order", "vPrOnord", kSpecStatusTable, kCLStatusTable},
             .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = true;
    practice.add("vSpec", {{"location", "STH"}, {"jobnum", "   1234"}, {"ordstatus", "STH_STATUS"}});
    practice.add("vSpec",
                 {{"location", "NTH"}, {"jobnum", "   1234"}, {"ordstatus", "JOB_ORDERED"}, {"lupload", false}});
    practice.add("vc6Order", {{"location", "NTH"}, {"o6jobnum", "   1234"}, {"ordstatus", "JOB_ORDERED"}});
    practice.add("vPrOnord", {{"location", "NTH"}, {"batchno", "B77"}, {"prodcode", "P1"}});
    practice.add("vPrOnord", {{"location", "STH"}, {"batchno", "B77"}, {"prodcode", "P2"}});
    practice.add("vPrOnord", {{"location", "NTH"}, {"batchno", "B78"}, {"prodcode", "P3"}});
  }

  bool apply(const std::string& name, const std::string& text) {
    practice.writeFile(kFolder + name, text);
    return ProcessFile(ctx, "NTH", kFolder, name);
  }
  xb::Value ordstatus(const char* table = "vSpec") const {
    return practice.row(table, {{"location", "NTH"}})["ordstatus"];
  }
  std::vector<testkit::Record> history(const char* table = kSpecStatusTable) const { return practice.rows(table); }
  std::vector<std::string> log() const { return testkit::logEntries(practice); }
};

TEST_F(StatusFiles, TheReferenceNamesTheOrder) {
  const struct {
    const char* reference;
    int item;
    const char* table;  // the history, or vPrOnord
    const char* jobnum;
    std::string code;
  } cases[] = {
      {"NTH-1234", 2, kSpecStatusTable, "   1234", "JOB_A"},
      {" 1234 ", 20, kSpecStatusTable, "   1234", "JOB_B"},
      {"CL_NTH-1234", 5, kCLStatusTable, "   1234", "JOB_C"},
      {"ACC_NTH-B77", 2, "vPrOnord", nullptr, "JOB_D"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.reference);
    practice.writeFile(kFolder + std::string("one.json"),
                       statusFile(one.reference, one.code, "2024-03-05 01:00:00", one.item));
    ASSERT_TRUE(ProcessFile(ctx, "NTH", kFolder, "one.json"));
    EXPECT_FALSE(practice.exists(kFolder + std::string("one.json")));
    EXPECT_TRUE(practice.exists(kFolder + std::string("Archive_Json\\one.json")));
    if (one.jobnum) {
      EXPECT_THAT(practice.rows(one.table).back(), Holds({{"location", "NTH"},
                                                          {"jobnum", one.jobnum},
                                                          {"status", one.code},
                                                          {"desc", "Detail of " + one.code},
                                                          {"loglevel", "WARNING"},
                                                          {"levelorder", 1},
                                                          {"fromlab", "North Lab"},
                                                          {"eyeside", ""},
                                                          {"createdate", at(5, 11)},
                                                          {"lurktime", at(9, 8)},
                                                          {"dcancel", true}}));
      EXPECT_EQ(practice.rows(one.table).back()["statusraw"],
                statusFile(one.reference, one.code, "2024-03-05 01:00:00", one.item));
    } else {
      EXPECT_THAT(practice.column("vPrOnord", "status"), ElementsAre("JOB_D", "JOB_D", ""));
      EXPECT_THAT(practice.column("vPrOnord", "statustime"), ElementsAre(at(5, 1), at(5, 1), xb::DateTime{}));
    }
    session.closeAll();
  }
  EXPECT_EQ(ordstatus(), "JOB_B");
  EXPECT_EQ(ordstatus("vc6Order"), "JOB_C");
  EXPECT_EQ(practice.row("vSpec", {{"location", "NTH"}})["lupload"], false);
  EXPECT_EQ(practice.row("vSpec", {{"location", "STH"}})["ordstatus"], "STH_STATUS");
  EXPECT_THAT(practice.column(kSpecStatusTable, "pkey"), ElementsAre(1, 2));
}

TEST_F(StatusFiles, AStatusWithoutAReferenceHasABlankJobAndOneForAnotherLocationIsNotApplied) {
  Json bare = Json::parse(statusFile("x", "JOB_AT_LAB", "2024-03-05 01:00:00"));
  bare.set("tracking_item_type_2", "OTHER");
  EXPECT_TRUE(apply("bare.json", bare.indented()));
  EXPECT_THAT(history(), ElementsAre(Holds({{"jobnum", "       "}, {"status", "JOB_AT_LAB"}})));

  EXPECT_FALSE(apply("foreign.json", statusFile("STH-1234", "JOB_LOST", "2024-03-05 01:00:00")));
  EXPECT_FALSE(apply("foreign-accessory.json", statusFile("ACC_STH-B77", "JOB_LOST", "2024-03-05 01:00:00")));
  EXPECT_EQ(practice.row("vSpec", {{"location", "STH"}})["ordstatus"], "STH_STATUS");
  EXPECT_THAT(practice.column("vPrOnord", "status"), ElementsAre("", "", ""));
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(practice.exists(kFolder + std::string("Archive_Json\\foreign.json")));
  EXPECT_THAT(log(),
              ElementsAre("The status file foreign.json is for the location STH, not NTH: not applied",
                          "The status file foreign-accessory.json is for the location STH, not NTH: not applied"));

  EXPECT_FALSE(apply("broken.json", "{\"code\":"));
  EXPECT_TRUE(practice.exists(kFolder + std::string("broken.json")));
}

TEST_F(StatusFiles, ARepeatAddsNoRowAndAnOlderEventLeavesTheOrderStatus) {
  ASSERT_TRUE(apply("a.json", statusFile("NTH-1234", "JOB_SENT", "2024-03-05 02:00:00")));
  Json again = Json::parse(statusFile("NTH-1234", "JOB_SENT", "2024-03-05 02:00:00"));
  again.set("disable_cancellation", "true");
  again.set("lurk_after", "2024-03-10 08:00:00");
  ASSERT_TRUE(apply("b.json", again.indented()));
  EXPECT_THAT(history(), ElementsAre(Holds({{"status", "JOB_SENT"}, {"dcancel", false}, {"lurktime", at(10, 8)}})));

  ASSERT_TRUE(apply("c.json", statusFile("NTH-1234", "JOB_AT_LAB", "2024-03-05 01:00:00")));
  EXPECT_EQ(ordstatus(), "JOB_SENT");
  EXPECT_EQ(history().size(), 2u);
  EXPECT_EQ(history().back()["status"], "JOB_AT_LAB");

  // A status equal to the order's own still gets its row.
  ASSERT_TRUE(apply("d.json", statusFile("NTH-1234", "JOB_SENT", "2024-03-05 03:00:00")));
  EXPECT_EQ(history().size(), 3u);
}

TEST_F(StatusFiles, AServerStatusOfALockedOrderWaitsWhileOneOfThisProgramIsRecorded) {
  xb::WorkArea& theirs = other.use("data\\vSpec");
  theirs.goTo(2);
  ASSERT_TRUE(theirs.lockRecord());

  EXPECT_FALSE(apply("a.json", statusFile("NTH-1234", "JOB_SENT", "2024-03-05 02:00:00")));
  EXPECT_TRUE(practice.exists(kFolder + std::string("a.json")));
  EXPECT_THAT(history(), IsEmpty());
  EXPECT_THAT(log(), ElementsAre("Failed to update the status for spec job 1234, wait for next service running to "
                                 "update it."));

  const JobStatus own{.location = "NTH",
                      .jobnum = "1234",
                      .code = "TRANSMIT_ERROR",
                      .time = program.clock.now(),
                      .loglevel = "ERROR",
                      .lurktime = program.clock.now()};
  EXPECT_TRUE(updateorderstatus(ctx, own));
  EXPECT_EQ(ordstatus(), "JOB_ORDERED");
  EXPECT_THAT(
      history(),
      ElementsAre(Holds(
          {{"status", "TRANSMIT_ERROR"}, {"levelorder", 2}, {"createdate", program.clock.now()}, {"statusraw", ""}})));
}

TEST_F(StatusFiles, ServerTimesAreReadInTheirCommonForms) {
  using runtime::GetDateTimeValue;
  EXPECT_EQ(GetDateTimeValue("2024-03-05 01:02:03"), xb::DateTime::of(xb::Date::fromYmd(2024, 3, 5), 1, 2, 3));
  EXPECT_EQ(GetDateTimeValue("2024-03-05T01:02:03.123Z"), xb::DateTime::of(xb::Date::fromYmd(2024, 3, 5), 1, 2, 3));
  EXPECT_EQ(GetDateTimeValue("2024-03-05"), at(5, 0));
  for (const char* unreadable : {"", "05/03/2024 01:00", "2024-02-30 01:00:00", "2024-03-05 25:00:00"}) {
    EXPECT_EQ(GetDateTimeValue(unreadable), xb::DateTime{}) << unreadable;
  }
}

// The account of NTH holds files of several kinds and names in ./status/.
class StatusRun : public StatusFiles {
 protected:
  StatusRun() {
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    links::OpenSFTPTable(ctx, "NTH");
    practice.update(links::kSftpTable, {{"location", "NTH"}},
                    {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2-NTH"))},
                     {"status", "ACTIVE"},
                     {"tstatus", 4}});
    session.closeAll();
    fs::create_directories(server.home() / "status" / "dir.json");
  }

  void offer(const std::string& name, const std::string& text) {
    platform::writeFile(server.home() / "status" / name, text);
  }
  std::vector<std::string> onServer() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(server.home() / "status")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testkit::SftpServer server;
};

TEST_F(StatusRun, TheJsonFilesAreFetchedRemovedAndAppliedOldestFirst) {
  offer("z-first.json", statusFile("NTH-1234", "JOB_RECEIVED", "2024-03-05 01:00:00"));
  offer("a-second.json", statusFile("NTH-1234", "JOB_DISPATCHED", "2024-03-05 02:00:00"));
  offer("cl.json", statusFile("CL_NTH-1234", "JOB_AT_LAB", "2024-03-04 01:00:00"));
  offer("acc.json", statusFile("ACC_NTH-B78", "JOB_AT_LAB", "2024-03-04 01:00:00"));
  offer("notes.txt", "kept");
  offer(".hidden.json", "{}");
  offer("a:b.json", "{}");
  offer("back\\slash.json", "{}");

  ProcessJobStatus(ctx, "NTH", "./syncwell/status/NTH/");

  EXPECT_THAT(onServer(),
              UnorderedElementsAre("notes.txt", ".hidden.json", "a:b.json", "back\\slash.json", "dir.json"));
  EXPECT_THAT(platform::listFiles(practice.path(kFolder), "*"), IsEmpty());
  EXPECT_EQ(platform::listFiles(practice.path(kFolder + std::string("Archive_Json")), "*.json").size(), 4u);
  EXPECT_EQ(ordstatus(), "JOB_DISPATCHED");
  EXPECT_THAT(practice.column(kSpecStatusTable, "status"), ElementsAre("JOB_RECEIVED", "JOB_DISPATCHED"));
  EXPECT_EQ(ordstatus("vc6Order"), "JOB_AT_LAB");
  EXPECT_THAT(practice.column("vPrOnord", "status"), ElementsAre("", "", "JOB_AT_LAB"));
  EXPECT_THAT(practice.row(links::kSftpTable, {{"location", "NTH"}}),
              Holds({{"tstatus", 8}, {"statustime", "21/12/26 04:16:05 PM"}}));
  const std::vector<std::string> skipped = testkit::logEntries(practice, "log\\SFTPDebugInfo.txt");
  EXPECT_EQ(skipped.size(), 4u);
}

// Another's link or pipe in the local folder is no status file of the download: it is skipped, and told.
TEST_F(StatusRun, OnlyTheDownloadsOwnFilesAreApplied) {
  offer("first.json", statusFile("NTH-1234", "JOB_RECEIVED", "2024-03-05 01:00:00"));
  const testkit::TempDir outside;
  platform::writeFile(outside.path() / "later.json", statusFile("NTH-1234", "JOB_DISPATCHED", "2024-03-06 01:00:00"));
  fs::create_directories(practice.path(kFolder));
  fs::create_symlink(outside.path() / "later.json", practice.path(kFolder) / "linked.json");
  ASSERT_EQ(::mkfifo((practice.path(kFolder) / "pipe.json").c_str(), 0600), 0);
  const auto before = testkit::folderContents(outside.path());

  ProcessJobStatus(ctx, "NTH", "./syncwell/status/NTH/");

  EXPECT_EQ(ordstatus(), "JOB_RECEIVED");
  EXPECT_EQ(testkit::folderContents(outside.path()), before);
  EXPECT_THAT(testkit::logEntries(practice),
              testing::IsSupersetOf({testing::AllOf(testing::StartsWith("Skipped the status file "),
                                                    testing::HasSubstr("pipe.json is not a file")),
                                     testing::AllOf(testing::StartsWith("Skipped the status file "),
                                                    testing::HasSubstr("linked.json is a link"))}));
}

// The local folder comes from the settings table, which any workstation may change: one that lies outside the
// practice, by its text or by a link, is neither made, written nor read.
TEST_F(StatusRun, ALocalFolderOutsideThePracticeIsRefused) {
  offer("new.json", statusFile("NTH-1234", "JOB_RECEIVED", "2024-03-05 01:00:00"));
  const testkit::TempDir outside;
  fs::create_directories(outside.path() / "NTH");
  platform::writeFile(outside.path() / "NTH" / "waiting.json",
                      statusFile("NTH-1234", "JOB_DISPATCHED", "2024-03-05 02:00:00"));
  fs::create_directories(practice.path("syncwell"));
  fs::create_directory_symlink(outside.path(), practice.path("syncwell") / "away");
  const auto before = testkit::folderContents(outside.path());
  for (const std::string& folder : {outside.path().string() + "/", std::string("syncwell\\away\\")}) {
    SCOPED_TRACE(folder);
    practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"localin", folder}});
    const auto error = runtime::guarded(ctx, [&] { ProcessJsonStatusFiles(ctx, "NTH"); });
    ASSERT_TRUE(error);
    EXPECT_THAT(error->message, testing::AnyOf(testing::HasSubstr("lies outside"), testing::HasSubstr("leads out of")));
  }
  EXPECT_EQ(testkit::folderContents(outside.path()), before);
  EXPECT_EQ(ordstatus(), "JOB_ORDERED");
  EXPECT_THAT(onServer(), testing::Contains("new.json"));
}

// Two server names that differ only in letter case are two files here too; a folder, a link and a pipe are told
// as what they are; a file beyond the size of a status file stays on the server.
TEST_F(StatusRun, EachServerFileLandsUnderANameOfItsOwnAndOnlyPlainFilesOfTheirSizeCome) {
  offer("A.json", statusFile("NTH-1234", "JOB_RECEIVED", "2024-03-05 01:00:00"));
  offer("a.json", statusFile("NTH-1234", "JOB_DISPATCHED", "2024-03-05 02:00:00"));
  offer("huge.json", std::string((1 << 20) + 1, ' '));
  fs::create_symlink("A.json", server.home() / "status" / "link.json");
  ASSERT_EQ(::mkfifo((server.home() / "status" / "pipe.json").c_str(), 0600), 0);

  ProcessJobStatus(ctx, "NTH", "./syncwell/status/NTH/");

  EXPECT_THAT(onServer(), UnorderedElementsAre("huge.json", "link.json", "pipe.json", "dir.json"));
  EXPECT_THAT(practice.column(kSpecStatusTable, "status"), ElementsAre("JOB_RECEIVED", "JOB_DISPATCHED"));
  EXPECT_EQ(platform::listFiles(practice.path(kFolder + std::string("Archive_Json")), "*.json").size(), 2u);
  std::string told;
  for (const std::string& entry : testkit::logEntries(practice, "log\\SFTPDebugInfo.txt")) told += entry + "\n";
  for (const char* what : {"'dir.json' of ./status/: it is a folder", "'link.json' of ./status/: it is a symbolic link",
                           "'pipe.json' of ./status/: it is no plain file (a pipe, a socket or a device)",
                           "huge.json: the file is larger than 1048576 bytes"}) {
    EXPECT_THAT(told, HasSubstr(what));
  }
}

// A status file that cannot be applied is told once, and after its fifth pass goes into the error folder, told again.
TEST_F(StatusRun, AFileThatNeverAppliesIsToldOnceAndSetAsideAfterFivePasses) {
  offer("broken.json", "{\"code\": \x01");
  for (int pass = 1; pass <= 5; ++pass) ProcessJobStatus(ctx, "NTH", "./syncwell/status/NTH/");
  ASSERT_EQ(log().size(), 2u);
  EXPECT_THAT(log()[0], testing::StartsWith("The status file broken.json is not JSON: "));
  EXPECT_THAT(log()[0], Not(HasSubstr("\x01")));
  EXPECT_THAT(log()[1], testing::StartsWith("Moved the status file broken.json into .\\syncwell\\status\\NTH\\Error\\ "
                                            "after 5 passes that could not apply it: The status file broken.json"));
  EXPECT_TRUE(practice.exists(kFolder + std::string("Error\\broken.json")));
  EXPECT_FALSE(practice.exists(kFolder + std::string("broken.json")));
  EXPECT_FALSE(practice.exists(kFolder + std::string("broken.json.fails")));
}

}  // namespace
}  // namespace connector
