/*
 * Decides whether a location is due and runs its list of exchange tasks. The two halves are
 * separate: ProcessTasks does not ask IsTimeToRunTask, so the caller has to. Within a run, the
 * link status chooses between the application and the full list, and the full list needs a login
 * and a local folder before its first task. Each step has its own guard, so one failure does not
 * stop the next, and the failure texts collect in one TaskErrors that the closing heartbeat
 * reports.
 */
#include "connector/tasks.h"

#include <algorithm>

#include "catalogue/master_files.h"
#include "connector/heartbeat.h"
#include "connector/images.h"
#include "connector/lab_application.h"
#include "connector/lab_list.h"
#include "connector/orders_out.h"
#include "connector/ownership.h"
#include "connector/status_files.h"
#include "connector/stock_availability.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/paths.h"
#include "runtime/records.h"

namespace connector {
namespace {

using runtime::Context;

constexpr int kLongestWait = 40;        // times the shortest wait
constexpr int64_t kShortestWait = 360;  // seconds

// A failed update is only logged: the decision of this pass stands, and the next one works with
// the multiplier that is still stored.
void storeNextRun(Context& ctx, int multiplier) {
  if (!links::updateSftpRow(ctx, {{"nextrun", multiplier}})) links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
}

// The texts of the tasks that failed, in task order.
class TaskErrors {
 public:
  // A text already held is not added again, so tasks that share a text appear once in the
  // heartbeat. The search is linear, which is enough for a handful of tasks.
  void add(const std::string& text) {
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(text);
  }
  // Two failures "A" and "B" give "A, B"; with no failure the heartbeat receives an empty text.
  std::string joined() const {
    std::string all;
    for (const std::string& text : texts_) all += (all.empty() ? "" : ", ") + text;
    return all;
  }

 private:
  std::vector<std::string> texts_;
};

}  // namespace

bool IsTimeToRunTask(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& settings = runtime::selectTable(ctx, links::kSftpTable, links::kSftpTable);
  // A location without a settings row has no wait to measure, so it counts as due.
  if (!runtime::locateLocation(settings, location)) return true;
  const xb::DateTime lastRun = settings.dateTime("lastrun");
  // These passes return before `nextrun` is read or doubled, so they do not lengthen the wait that
  // applies later.
  if (hasActiveLab(ctx, location) || lastRun.empty()) return true;

  // Zero and negative values count as 1, which keeps the wait at 360 seconds or more.
  int multiplier = std::max(1, platform::wholeNumber<int>(settings.number("nextrun")));
  if (multiplier > kLongestWait) {
    multiplier = kLongestWait;
    storeNextRun(ctx, multiplier);
  }
  // With `nextrun` 4 the wait is 4 * 360 = 1440 seconds; at exactly 1440 the list is due.
  if (ctx.clock.now().secondsSince(lastRun) < multiplier * kShortestWait) return false;
  // The step is stored before the tasks run, whatever their outcome. From 1 it goes 2, 4, 8, 16,
  // 32 and then 40, because 64 is cut to the limit; at 40 nothing more is written.
  if (multiplier < kLongestWait) storeNextRun(ctx, std::min(multiplier * 2, kLongestWait));
  return true;
}

// Designated initializers have to follow the order in which LabTasks declares its members. The
// order in which the tasks run is set in runLabTasks, not here.
LabTasks standardLabTasks() {
  return {
      .SendLabApplication = [](Context& ctx,
                               const std::string& location) { return connector::SendLabApplication(ctx, location); },
      .CreateEmptyHeartBeatFile =
          [](Context& ctx, const std::string& location) { connector::CreateEmptyHeartBeatFile(ctx, location); },
      .TryOpenConnection = links::TryOpenConnection,
      .ProcessJobStatus = connector::ProcessJobStatus,
      .DownloadAvailabilityFile = connector::DownloadAvailabilityFile,
      .SendReadyJobs = connector::SendReadyJobs,
      .DownloadConfig = connector::DownloadConfig,
      .UploadQueueFile = connector::UploadQueueFile,
      .UploadCLQueueFile = connector::UploadCLQueueFile,
      .DownloadSupImages = connector::DownloadSupImages,
      .DownloadServerImages = connector::DownloadServerImages,
      .DownloadMasterFiles = catalogue::DownloadMasterFiles,
      .SendHeartBeat = [](Context& ctx, const std::string& location,
                          const std::string& taskErrors) { connector::SendHeartBeat(ctx, location, taskErrors); },
  };
}

void ProcessTasks(Context& ctx, const std::string& location) { runLabTasks(ctx, location, standardLabTasks()); }

void runLabTasks(Context& ctx, const std::string& location, const LabTasks& tasks) {
  // The trimmed code is for the messages only; the tasks receive the location as it was passed in.
  const std::string code(platform::trim(location));
  const auto announce = [&](const std::string& what) { links::vDebugLog2(ctx, what + " for location " + code); };

  const std::string status = links::OpenSFTPTable(ctx, location).trimmed("status");
  if (status.empty() || status == "NEW") {
    announce("send lab application");
    // Both calls share one guard, so an error thrown by the application also skips the empty
    // heartbeat file.
    links::guardedStep(ctx, [&] {
      tasks.SendLabApplication(ctx, location);
      tasks.CreateEmptyHeartBeatFile(ctx, location);
    });
    return;
  }

  announce("try open connection");
  // Starts as false so that a probe that fails inside its guard counts as no login.
  bool loggedIn = false;
  links::guardedStep(ctx, [&] { loggedIn = tasks.TryOpenConnection(ctx, location); });
  if (!loggedIn) return;

  const std::string localIn = links::OpenSFTPTable(ctx, location).trimmed("localin");
  // Without a local folder the whole list is skipped, the heartbeat included.
  if (localIn.empty()) return;
  const std::string statusFolder = runtime::folderOfLocation(localIn, location);

  TaskErrors errors;
  // A null error text marks a task whose failure is not collected.
  const auto run = [&](const std::string& what, const char* errorText, const std::function<void()>& work) {
    announce(what);
    if (!links::guardedStep(ctx, work) && errorText) errors.add(errorText);
  };
  // Wraps a task of the usual two arguments for `run`. The result refers to the member of `tasks`
  // rather than copying it, which holds because `tasks` outlives the calls below.
  const auto task = [&](const LabTasks::Task& work) { return [&] { work(ctx, location); }; };

  run("process job status", "Download and process job status error",
      [&] { tasks.ProcessJobStatus(ctx, location, statusFolder); });
  run("download stock availability", "Download and process job status error", task(tasks.DownloadAvailabilityFile));
  run("send ready jobs", "Send job ready status to server error", task(tasks.SendReadyJobs));
  run("download configuration", "Download the latest configuration file error", task(tasks.DownloadConfig));
  // One guard covers both queues: if the first upload throws, the second waits for the next run.
  run("upload queued jobs", "Send the job that is in the queue folder error", [&] {
    tasks.UploadQueueFile(ctx, location);
    tasks.UploadCLQueueFile(ctx, location);
  });
  run("download supplier images", "Download the supplier logo images files error", task(tasks.DownloadSupImages));
  run("download server images", "Download the server images file error", task(tasks.DownloadServerImages));
  run("download master files", "Download the supplier master file error", task(tasks.DownloadMasterFiles));
  // The texts are joined when the heartbeat runs, so it has to stay last to include the failures
  // of all the tasks before it.
  run("send heart beat", nullptr, [&] { tasks.SendHeartBeat(ctx, location, errors.joined()); });
}

}  // namespace connector
