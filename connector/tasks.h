// The lab-order exchange with the transfer server: one list of tasks per location, run when it is due.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/context_core.h"

namespace connector {

// Whether the list runs for the location in this pass. A location with a pending or approved lab, or without a
// heartbeat yet, runs in every pass; any other waits 6 minutes times `nextrun` from its last full heartbeat, and
// `nextrun` doubles up to 40 (240 minutes) each time the list runs.
bool IsTimeToRunTask(runtime::Context& ctx, const std::string& location);

// The tasks of the list, as a table, so that the list can be run with others in their place.
struct LabTasks {
  using Context = runtime::Context;
  using Task = std::function<void(Context&, const std::string& location)>;

  std::function<bool(Context&, const std::string& location)> SendLabApplication;
  Task CreateEmptyHeartBeatFile;
  std::function<bool(Context&, std::string_view location)> TryOpenConnection;
  std::function<void(Context&, const std::string& location, const std::string& statusFolder)> ProcessJobStatus;
  Task DownloadAvailabilityFile;
  Task SendReadyJobs;
  Task DownloadConfig;
  Task UploadQueueFile;
  Task UploadCLQueueFile;
  Task DownloadSupImages;
  Task DownloadServerImages;
  Task DownloadMasterFiles;
  std::function<void(Context&, const std::string& location, const std::string& taskErrors)> SendHeartBeat;
};

// The real tasks.
LabTasks standardLabTasks();

// Runs the list for the location: the application while the link is new, otherwise a login probe and then every
// task under a guard of its own, the heartbeat last with the texts of the tasks that failed.
void ProcessTasks(runtime::Context& ctx, const std::string& location);
void runLabTasks(runtime::Context& ctx, const std::string& location, const LabTasks& tasks);

}  // namespace connector
