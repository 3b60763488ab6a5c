// Job status files from the transfer server, and the status histories of spectacle jobs and contact-lens orders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/context_core.h"

namespace connector {

inline constexpr char kSpecStatusTable[] = "vSpecStatus";
inline constexpr char kCLStatusTable[] = "vCLStatus";

// One status of an order, as a history row takes it.
struct JobStatus {
  std::string location;
  std::string jobnum;
  std::string code;
  std::string detail;
  xb::DateTime time;  // UTC for a status from the server, local for one of this program
  std::string loglevel;
  xb::DateTime lurktime;
  std::string eyeside;
  std::string lab;
  std::string cancellation;  // cancellation is disabled when it reads exactly "True"
  std::string raw;           // the status file as received
};

// Downloads the location's status files into the folder and applies them, oldest event first; counts the applied
// ones in `tstatus` and stamps `statustime`.
void ProcessJobStatus(runtime::Context& ctx, const std::string& location, const std::string& statusFolder);

// Downloads every ".json" file of the row's `remoteout` into its `localin` (the location's sub-folder) and removes
// the downloaded ones from the server. Names that are not plain file names, and entries that are no files, are
// logged and left alone. False when the login or the listing fails.
bool ProcessJsonStatusFiles(runtime::Context& ctx, const std::string& location);

// Applies one status file of the folder and moves it into the folder's Archive_Json. False, leaving the file where it
// is, when it cannot be read or applied; a file whose reference names another location is archived unapplied.
bool ProcessFile(runtime::Context& ctx, const std::string& location, const std::string& folder,
                 const std::string& fileName);

// Stores the current time in the location's `statustime`.
void vUpdateStatusTime(runtime::Context& ctx, const std::string& location);

// Records a status in the spectacle-job (contact-lens) history and sets the order's `ordstatus`, the latter only when
// the status is not older than the order's last recorded one. A status from the server whose order row is locked
// elsewhere is not recorded (false); one of this program is recorded all the same. A repeat of a recorded status
// (same code and time) only refreshes its lurk time and cancellation flag.
bool updateorderstatus(runtime::Context& ctx, const JobStatus& status, bool fromThisProgram = true);
bool updateclorderstatus(runtime::Context& ctx, const JobStatus& status, bool fromThisProgram = true);

// Sets status and time on every product on order of the batch, whatever its location. False when a row's lock did
// not come in 2 seconds.
bool updateaccorderstatus(runtime::Context& ctx, const std::string& batch, const std::string& code,
                          const std::string& detail, xb::DateTime time);

// Selects `dp` on the location's spectacle job of that number (any location's in a single-location practice).
bool vdplocate(runtime::Context& ctx, const std::string& location, const std::string& jobnum);

// The next free key of the selected history table. Call it with the table locked.
int64_t GetNextStatusNo(xb::WorkArea& history);

// A time as the transfer server writes it: "2024-03-05 01:00:00", also with a "T", fractions of a second and a
// closing "Z". The empty value when it cannot be read.
xb::DateTime readServerTime(std::string_view text);

}  // namespace connector
