#include "connector/tasks.h"

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using runtime::Context;
using testing::ElementsAre;
using testing::IsEmpty;

class TaskList : public testkit::PracticeFixture {
 protected:
  TaskList() : PracticeFixture({.tables = {links::kSftpTable, "vlabconfig"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    links::OpenSFTPTable(ctx, "NTH");
    session.closeAll();
  }

  void change(const xb::FieldValues& values) { practice.update(links::kSftpTable, {{"location", "NTH"}}, values); }
  xb::Value nextRun() const { return practice.row(links::kSftpTable, {{"location", "NTH"}})["nextrun"]; }
  std::vector<std::string> log() const { return testkit::logEntries(practice); }
};

TEST_F(TaskList, WaitsLongerEachTimeUpTo240MinutesUnlessALabIsActive) {
  const xb::DateTime now = program.clock.now();
  practice.add("vlabconfig", {{"location", "STH"}, {"agstatus", "APPROVED"}});
  const struct {
    const char* what;
    int nextrun;
    int minutesAgo;        // -1: no heartbeat yet
    const char* agstatus;  // nullptr: no lab
    bool runs;
    int stored;
  } cases[] = {
      {"first wait, too early", 0, 5, nullptr, false, 0},
      {"first wait, over", 0, 7, nullptr, true, 2},
      {"second wait, too early", 2, 11, nullptr, false, 2},
      {"second wait, over", 2, 12, nullptr, true, 4},
      {"from 24 to 48 minutes", 4, 30, nullptr, true, 8},
      {"192 minutes become 240", 32, 200, nullptr, true, 40},
      {"240 minutes stay", 40, 241, nullptr, true, 40},
      {"a stored 50 is cut, too early", 50, 239, nullptr, false, 40},
      {"a stored 50 is cut, over", 50, 7 * 60, nullptr, true, 40},
      {"no heartbeat yet", 8, -1, nullptr, true, 8},
      {"an approved lab", 8, 1, "Approved", true, 8},
      {"a pending lab, leading part", 8, 1, "pend", true, 8},
      {"an empty status counts as pending", 8, 1, "", true, 8},
      {"a declined lab", 8, 1, "DECLINED", false, 8},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    change({{"nextrun", one.nextrun},
            {"lastrun", one.minutesAgo < 0 ? xb::Value(xb::DateTime{}) : now.plusSeconds(-60 * one.minutesAgo)}});
    if (!practice.rows("vlabconfig", {{"location", "NTH"}}).empty()) {
      practice.markDeleted("vlabconfig", {{"location", "NTH"}});
    }
    if (one.agstatus) practice.add("vlabconfig", {{"location", "NTH"}, {"agstatus", one.agstatus}});
    EXPECT_EQ(IsTimeToRunTask(ctx, "NTH"), one.runs);
    EXPECT_EQ(nextRun(), one.stored);
    session.closeAll();
  }
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(TaskList, ALocationWithoutARowRunsAndALockedRowKeepsTheDecision) {
  EXPECT_TRUE(IsTimeToRunTask(ctx, "STH"));
  EXPECT_EQ(practice.rows(links::kSftpTable).size(), 1u);

  change({{"nextrun", 3}, {"lastrun", program.clock.now().plusSeconds(-19 * 60)}});
  holdFirstRow(links::kSftpTable);
  EXPECT_TRUE(IsTimeToRunTask(ctx, "NTH"));
  EXPECT_EQ(nextRun(), 3);
  EXPECT_THAT(log(), ElementsAre("Cannot update vsftpcfg table"));
}

// Every task writes its name into `done`; those named in `failing` raise.
class TaskRun : public TaskList {
 protected:
  TaskRun() {
    change({{"status", "ACTIVE"}});
    const auto task = [this](const char* name) {
      return [this, name](Context&, const std::string&) { perform(name); };
    };
    tasks = {.SendLabApplication = [this](Context&, const std::string&) { return perform("SendLabApplication"); },
             .CreateEmptyHeartBeatFile = task("CreateEmptyHeartBeatFile"),
             .TryOpenConnection = [this](Context&, std::string_view) { return perform("TryOpenConnection"); },
             .ProcessJobStatus =
                 [this](Context&, const std::string&, const std::string& folder) {
                   perform("ProcessJobStatus");
                   statusFolder = folder;
                 },
             .DownloadAvailabilityFile = task("DownloadAvailabilityFile"),
             .SendReadyJobs = task("SendReadyJobs"),
             .DownloadConfig = task("DownloadConfig"),
             .UploadQueueFile = task("UploadQueueFile"),
             .UploadCLQueueFile = task("UploadCLQueueFile"),
             .DownloadSupImages = task("DownloadSupImages"),
             .DownloadServerImages = task("DownloadServerImages"),
             .DownloadMasterFiles = task("DownloadMasterFiles"),
             .SendHeartBeat =
                 [this](Context&, const std::string&, const std::string& errors) {
                   taskErrors = errors;
                   perform("SendHeartBeat");
                 }};
  }

  bool perform(const std::string& name) {
    done.push_back(name);
    if (failing.contains(name)) throw std::runtime_error(name + " failed");
    return name != "TryOpenConnection" || loginWorks;
  }

  LabTasks tasks;
  std::set<std::string> failing;
  bool loginWorks = true;
  std::vector<std::string> done;
  std::string statusFolder;
  std::string taskErrors = "not sent";
};

TEST_F(TaskRun, RunsEveryTaskInOrderWithTheHeartbeatLast) {
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_THAT(done, ElementsAre("TryOpenConnection", "ProcessJobStatus", "DownloadAvailabilityFile", "SendReadyJobs",
                                "DownloadConfig", "UploadQueueFile", "UploadCLQueueFile", "DownloadSupImages",
                                "DownloadServerImages", "DownloadMasterFiles", "SendHeartBeat"));
  EXPECT_EQ(statusFolder, "./syncwell/status/NTH\\");
  EXPECT_EQ(taskErrors, "");
}

TEST_F(TaskRun, AFailedTaskIsLoggedAndNamedInTheHeartbeatAndTheNextTasksStillRun) {
  failing = {"SendReadyJobs", "DownloadServerImages", "UploadQueueFile"};
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_THAT(done, ElementsAre("TryOpenConnection", "ProcessJobStatus", "DownloadAvailabilityFile", "SendReadyJobs",
                                "DownloadConfig", "UploadQueueFile", "DownloadSupImages", "DownloadServerImages",
                                "DownloadMasterFiles", "SendHeartBeat"));
  EXPECT_EQ(taskErrors,
            "Send job ready status to server error, Send the job that is in the queue folder error, "
            "Download the server images file error");
  ASSERT_EQ(log().size(), 3u);
  EXPECT_THAT(log()[0], testing::StartsWith("SendReadyJobs failed,Line no:"));

  done.clear();
  failing = {"ProcessJobStatus", "DownloadAvailabilityFile", "SendHeartBeat"};
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_EQ(done.back(), "SendHeartBeat");
  EXPECT_EQ(taskErrors, "Download and process job status error");
}

TEST_F(TaskRun, TheMasterFileDownloadIsTheCataloguesAndItsErrorsCountAsAFailedTask) {
  tasks.DownloadMasterFiles = standardLabTasks().DownloadMasterFiles;
  runLabTasks(ctx, "NTH", tasks);  // a practice without its master-file list
  EXPECT_EQ(done.back(), "SendHeartBeat");
  EXPECT_EQ(taskErrors, "Download the supplier master file error");
  EXPECT_THAT(log(), testing::Contains(testing::HasSubstr(",Procedure:")));
  const size_t logged = log().size();

  practice.create("vSupMaster");  // with no file for the location
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_EQ(taskErrors, "");
  EXPECT_EQ(log().size(), logged);
}

TEST_F(TaskRun, ANewLinkOnlyAppliesAndAFailedLoginOrNoStatusFolderEndsTheList) {
  for (const char* status : {"", "NEW"}) {
    change({{"status", status}});
    done.clear();
    failing = {"SendLabApplication"};
    runLabTasks(ctx, "NTH", tasks);
    EXPECT_THAT(done, ElementsAre("SendLabApplication")) << status;
    failing.clear();
    done.clear();
    runLabTasks(ctx, "NTH", tasks);
    EXPECT_THAT(done, ElementsAre("SendLabApplication", "CreateEmptyHeartBeatFile")) << status;
  }

  change({{"status", "APPLIED"}});
  done.clear();
  loginWorks = false;
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_THAT(done, ElementsAre("TryOpenConnection"));

  done.clear();
  loginWorks = true;
  change({{"localin", ""}});
  runLabTasks(ctx, "NTH", tasks);
  EXPECT_THAT(done, ElementsAre("TryOpenConnection"));
  EXPECT_EQ(taskErrors, "not sent");
}

}  // namespace
}  // namespace connector
