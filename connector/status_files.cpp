/*
 * Brings job status files from the transfer server into a local folder and turns each into a
 * history row and an order's `ordstatus`, or into a status on products on order. ProcessJobStatus
 * drives a pass: it downloads, sorts the waiting files by event time, applies them one by one and
 * stamps the settings row. applyStatusFile decides what became of a file and ProcessFile acts on
 * it, so a failed file stays in the folder for another pass until it is moved aside. Spectacle
 * jobs and contact lenses share recordStatus and differ in history table and order finder, while
 * accessories write straight to their products.
 */
#include "connector/status_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <tuple>

#include "connector/server_names.h"
#include "connector/utc_time.h"
#include "link/log.h"
#include "link/set_aside.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "runtime/outside_text.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace connector {
namespace {

using platform::Json;
using runtime::Context;

// For the settings row when an applied status is counted.
constexpr double kLockSeconds = 3;
constexpr double kProductLockSeconds = 2;
// For the whole history table, which is locked only while a row is added.
constexpr std::chrono::seconds kHistoryLockWait{5};
constexpr int kTrackingItems = 20;
constexpr char kArchive[] = "Archive_Json\\";
constexpr char kEnding[] = ", wait for next service running to update it.";

// Pads on the left to the width of the job number: " 123 " at width 7 becomes four spaces and
// "123". A longer number keeps its first characters, so "12345678" becomes "1234567".
std::string rightAligned(std::string_view number, size_t width) {
  const std::string trimmed(platform::trim(number));
  return trimmed.size() >= width ? trimmed.substr(0, width) : std::string(width - trimmed.size(), ' ') + trimmed;
}

// The comparison is exact, so "error" in small letters ranks 0 like an unknown or empty level.
int levelOrder(std::string_view level) {
  if (level == "ERROR") return 2;
  if (level == "WARNING") return 1;
  return 0;
}

// Where a status file's reference leads.
struct Reference {
  enum class Kind { Spectacles, ContactLenses, Accessories } kind = Kind::Spectacles;
  std::string location;  // three characters
  std::string number;
};

// Reads the kind, location and number out of the first tracking item of type "REFERENCE".
// "CL_002-12345" gives contact lenses, location "002" and number "12345"; "12345" alone gives a
// spectacle job at the run's location. With no such item the number stays empty.
Reference readReference(const Json& file, const std::string& runLocation) {
  std::string value;
  bool found = false;
  for (int item = 1; item <= kTrackingItems && !found; ++item) {
    if (file.text("tracking_item_type_" + std::to_string(item)) != "REFERENCE") continue;
    value = platform::trim(file.text("tracking_item_value_" + std::to_string(item)));
    // The first reference ends the search even when its value is empty; later ones are not looked
    // at.
    found = true;
  }
  Reference reference{.location = runtime::xpad(runLocation, 3)};
  if (value.starts_with("CL_")) {
    reference.kind = Reference::Kind::ContactLenses;
    value.erase(0, 3);
  }
  if (value.starts_with("ACC_")) {
    reference.kind = Reference::Kind::Accessories;
    value.erase(0, 4);
  }
  // Only the first dash divides, so "002-12-3" is location "002" and number "12-3".
  if (const size_t dash = value.find('-'); !value.empty() && dash != std::string::npos) {
    reference.location = runtime::xpad(platform::trim(value.substr(0, dash)), 3);
    reference.number = value.substr(dash + 1);
  } else {
    reference.number = value;
  }
  return reference;
}

// The rename throws when the move fails. Callers archive last, after the status is stored, so a
// file that is met again repeats a status instead of losing one.
void archive(Context& ctx, const std::string& folder, const std::string& fileName) {
  const std::filesystem::path archiveFolder = platform::makeFolders(ctx.folder(), folder + kArchive);
  std::filesystem::rename(ctx.path(folder + fileName), archiveFolder / fileName);
}

// Tries at once, then after each pause. Only the pauses count towards the limit, and running out
// of time raises an error instead of returning a result the caller could overlook.
void lockTable(Context& ctx, xb::WorkArea& table) {
  for (std::chrono::milliseconds waited{0}; !table.lockFile(); waited += runtime::kRetryPause) {
    if (waited >= kHistoryLockWait) xb::raise(xb::err::FileInUse, table.path(), "lock the table");
    ctx.clock.sleep(runtime::kRetryPause);
  }
}

// The order of a status: positioned and found, or not found.
using OrderFinder = std::function<xb::WorkArea*(Context&, const std::string& location, const std::string& jobnum)>;

// The returned area stands on the row that vdplocate found, ready to be locked and changed.
xb::WorkArea* findSpectacleJob(Context& ctx, const std::string& location, const std::string& jobnum) {
  return vdplocate(ctx, location, jobnum) ? &ctx.session.area("dp") : nullptr;
}

// The index key joins location and number, so both are padded to their field widths; an unpadded
// part would shift the number and the seek would miss.
xb::WorkArea* findContactLensOrder(Context& ctx, const std::string& location, const std::string& jobnum) {
  runtime::vopendb(ctx, "O6");
  xb::WorkArea& orders = ctx.session.area("o6");
  orders.setOrder("LOCJOBNUM");
  const std::string key =
      runtime::padToField(orders, "location", location) + runtime::padToField(orders, "o6jobnum", jobnum);
  return orders.seek(xb::Value(key)) ? &orders : nullptr;
}

// The history rows of one order in one table. It holds a reference to the table's area and moves
// that area's record pointer, so a successful search leaves the table on the matching row for the
// caller to write.
class History {
 public:
  History(Context& ctx, const char* table, std::string location, std::string jobnum)
      : area_(runtime::selectTable(ctx, table, xb::lower(table))),
        location_(runtime::padToField(area_, "location", location)),
        jobnum_(runtime::padToField(area_, "jobnum", jobnum)) {
    // The searches below need this order: they seek on location plus job number and expect the
    // order's rows to lie together.
    area_.setOrder("locjob");
  }

  xb::WorkArea& area() { return area_; }

  // Stands on the row of the same code and time; at the end when there is none.
  bool findRepeat(const std::string& code, xb::DateTime time) {
    return each([&] { return area_.trimmed("status") == code && area_.dateTime("createdate") == time; });
  }

  // Whether a recorded status of the order is later than that time.
  bool hasLaterThan(xb::DateTime time) {
    // Strictly later: a status with the same time but another code does not count, so the one
    // being recorded still passes as newest.
    return each([&] { return area_.dateTime("createdate") > time; });
  }

 private:
  // Seeks the order's first row and walks on until the location or job number changes. It stops on
  // the first row that passes the test, which is what lets recordStatus replace fields without
  // another search.
  bool each(const std::function<bool()>& test) {
    if (!area_.seek(xb::Value(location_ + jobnum_))) return false;
    for (; !area_.eof() && area_.text("location") == location_ && area_.text("jobnum") == jobnum_; area_.skip()) {
      if (test()) return true;
    }
    area_.goEnd();
    return false;
  }

  // Declared first because members are initialized in this order, and the two padded keys below
  // take their field widths from the area.
  xb::WorkArea& area_;
  std::string location_;
  std::string jobnum_;
};

// Works in two stages. Without the table lock it looks for a repeat and, for a new status, updates
// the order; then it locks the history, looks again and appends. An order that is not found does
// not stop the history row from being written.
bool recordStatus(Context& ctx, const JobStatus& status, bool fromThisProgram, const char* table,
                  const OrderFinder& findOrder) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  // Times are compared with `createdate`, so a server's UTC time has to be converted before any
  // search.
  const xb::DateTime time = fromThisProgram ? status.time : FromUtcTime(ctx, status.time);
  const std::string jobnum = rightAligned(status.jobnum, 7);
  const std::string code(platform::trim(status.code));
  History history(ctx, table, status.location, jobnum);
  const int codePage = platform::codePageOfMark(history.area().codePageMark());
  const auto local = [&](const std::string& text) { return platform::fromUtf8(text, codePage); };

  if (!history.findRepeat(code, time)) {
    // With 10:00 and 12:00 on record, a status of 11:00 gets its history row but leaves
    // `ordstatus` alone.
    const bool newest = !history.hasLaterThan(time);
    bool lockFailed = false;
    // The order's row is locked only if its status really changes; an order that already shows
    // this code needs no lock and cannot fail here.
    if (xb::WorkArea* order = findOrder(ctx, status.location, jobnum);
        order && newest && platform::trim(order->text("ordstatus")) != code) {
      if (order->lockRecord()) {
        order->replace("ordstatus", local(code));
        order->unlock();
      } else {
        lockFailed = true;
      }
    }
    // Must come before the history is written. If the row were added now, the next pass would take
    // the status for a repeat and never set `ordstatus`.
    if (lockFailed && !fromThisProgram) return false;

    // Selects the history again, since finding the order works in another table.
    xb::WorkArea& area = runtime::selectTable(ctx, table, xb::lower(table));
    lockTable(ctx, area);
    // Releases the table on each way out, also when the append throws.
    const runtime::OnExit unlock(ctx, [&] { area.unlock(); });
    if (!history.findRepeat(code, time)) {  // another writer may have been quicker
      // The key is free only as long as the table stays locked, so it is taken and used under the
      // same lock.
      const int64_t key = GetNextStatusNo(area);
      area.append({{"location", status.location},
                   {"pkey", static_cast<double>(key)},
                   {"jobnum", jobnum},
                   {"status", local(code)},
                   {"desc", local(status.detail)},
                   {"loglevel", local(status.loglevel)},
                   {"levelorder", levelOrder(status.loglevel)},
                   {"statusraw", status.raw},
                   {"eyeside", status.eyeside},
                   {"fromlab", local(status.lab)}});
    }
    // The table stands either on the row just appended or on the repeat that another writer added
    // meanwhile; both take these values.
    area.replace({{"createdate", time}, {"lurktime", status.lurktime}, {"dcancel", status.cancellation == "True"}});
    return true;
  }
  // The search at the top left the history on the repeated row, so this refreshes that row and
  // leaves the order untouched.
  history.area().replace(
      {{"createdate", time}, {"lurktime", status.lurktime}, {"dcancel", status.cancellation == "True"}});
  return true;
}

// Only a file that the download made: another's link, pipe or device in the folder is refused with an error.
std::string readStatusFile(Context& ctx, const std::string& folder, const std::string& name) {
  return platform::readPlainFile(ctx.path(folder + name), platform::kLargestStatusFile);
}

// The time serves only to sort files against each other, so it stays as the server wrote it,
// without conversion to local time.
xb::DateTime fileTime(Context& ctx, const std::string& folder, const std::string& name) {
  xb::DateTime time;
  // A file that cannot be read or holds no time sorts first; ProcessFile meets the same fault and logs it.
  std::ignore = runtime::guarded(ctx, [&] {
    time = runtime::GetDateTimeValue(Json::parse(readStatusFile(ctx, folder, name)).text("event_timestamp"));
  });
  return time;
}

// Reads and raises the counter under the row lock, so that two stations counting together do not
// lose one. When the lock does not come the count is missed, but the status stays applied.
void countStatus(Context& ctx, const std::string& location) {
  xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
  if (!runtime::xlock(ctx, kLockSeconds, {}, links::kSftpTable)) {
    links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
    return;
  }
  const runtime::OnExit unlock(ctx, [&] { settings.unlock(); });
  settings.replace("tstatus", settings.number("tstatus") + 1);
}

// Gives the reason for the log. The default is reached by a real file whose name was refused; a
// folder or link with a bad name is reported by its kind.
std::string whatItIs(const platform::RemoteEntry& entry) {
  switch (entry.kind) {
    case platform::RemoteKind::Folder:
      return "it is a folder";
    case platform::RemoteKind::Link:
      return "it is a symbolic link";
    case platform::RemoteKind::Other:
      return "it is no plain file (a pipe, a socket or a device)";
    default:
      return "it is no plain file name";
  }
}

// The server's name, or when the local folder holds that name already in some letter case, the name with a number
// before its ending: "A.json", then "a~2.json".
std::string nameOfItsOwn(Context& ctx, const std::string& folder, const std::string& name) {
  if (!ctx.fileExists(folder + name)) return name;
  const std::filesystem::path path(name);
  const std::string stem = path.stem().string(), ending = path.extension().string();
  // Takes the first free number: with "a.json" and "a~2.json" present the result is "a~3.json".
  for (int number = 2;; ++number) {
    std::string numbered = stem + "~" + std::to_string(number) + ending;
    if (!ctx.fileExists(folder + numbered)) return numbered;
  }
}

// What became of a status file: applied, archived unapplied (no failure), or left where it is for a failure.
struct Outcome {
  // Both members at their defaults mean a file for another location, archived without being
  // applied.
  bool applied = false;
  std::optional<std::string> failure;
};

Outcome applyStatusFile(Context& ctx, const std::string& location, const std::string& folder,
                        const std::string& fileName);

}  // namespace

// Starts one past the row count and climbs over keys in use: with 10 rows and keys 11 and 12 taken
// it returns 13. The caller's index order is put back because History's searches depend on it, but
// the record pointer is moved.
int64_t GetNextStatusNo(xb::WorkArea& history) {
  int64_t key = history.reccount() + 1;
  const std::string order = history.order();
  history.setOrder("jobpkey");
  while (history.seek(xb::Value(static_cast<double>(key)))) ++key;
  history.setOrder(order);
  return key;
}

// An error while opening or searching is logged and answered as not found, so a caller cannot tell
// the two apart. On true the table is left on the matching row.
bool vdplocate(Context& ctx, const std::string& location, const std::string& jobnum) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    runtime::vopendb(ctx, "DP");
    xb::WorkArea& jobs = ctx.session.area("dp");
    // This order knows only the job number, so the loop passes over rows of the same number from
    // other locations.
    jobs.setOrder("DPJobNum");
    const std::string number = runtime::padToField(jobs, "jobnum", jobnum);
    const std::string wanted = runtime::padToField(jobs, "location", location);
    if (!jobs.seek(xb::Value(number))) return;
    for (; !jobs.eof() && jobs.text("jobnum") == number; jobs.skip()) {
      // Without `flocation_` the first row of that number is taken, whatever its location.
      if (!ctx.flocation_ || jobs.text("location") == wanted) {
        found = true;
        return;
      }
    }
  });
  if (error) links::vWriteLog2(ctx, "vDPLocate() " + error->message);
  return found;
}

bool updateorderstatus(Context& ctx, const JobStatus& status, bool fromThisProgram) {
  return recordStatus(ctx, status, fromThisProgram, kSpecStatusTable, findSpectacleJob);
}

bool updateclorderstatus(Context& ctx, const JobStatus& status, bool fromThisProgram) {
  return recordStatus(ctx, status, fromThisProgram, kCLStatusTable, findContactLensOrder);
}

// Walks the whole table and carries on after a row it cannot lock, so false can mean that some
// products were changed. Trying again writes the same values to those. A batch without products
// gives true.
bool updateaccorderstatus(Context& ctx, const std::string& batch, const std::string& code, const std::string& detail,
                          xb::DateTime time) {
  (void)detail;  // the products on order keep no detail
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "PO");
  xb::WorkArea& products = ctx.session.area("po");
  // Trimmed and then padded to the field width, so that the comparison covers the whole field and
  // "12" does not match "123".
  const std::string wanted = runtime::padToField(products, "batchno", platform::trim(batch));
  const std::string value = platform::fromUtf8(platform::trim(code), platform::codePageOfMark(products.codePageMark()));
  bool all = true;
  for (products.goTop(); !products.eof(); products.skip()) {
    if (products.text("batchno") != wanted) continue;
    if (!runtime::xlock(ctx, kProductLockSeconds, {}, "po")) {
      all = false;
      continue;
    }
    products.replace({{"statustime", time}, {"status", value}});
    products.unlock();
  }
  products.flush();
  return all;
}

// Lists the server's folder once and works through that list; one file's failed download does not
// stop the others.
bool ProcessJsonStatusFiles(Context& ctx, const std::string& location) {
  xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
  const std::string remote = settings.trimmed("remoteout");
  const std::string local = runtime::folderOfLocation(settings.trimmed("localin"), location);
  platform::makeFolders(ctx.folder(), local);
  const std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
  if (!links::SetupConnection(ctx, *connection)) return false;
  const auto entries = connection->list(remote);
  if (!entries) {
    links::vWriteLog1(ctx, connection->lastError());
    return false;
  }
  for (const platform::RemoteEntry& entry : *entries) {
    // Tested before the name is joined to a local path. The log gets the name in printable form
    // because the server chose it.
    if (!isSafeServerName(entry.name) || entry.kind != platform::RemoteKind::File) {
      links::vWriteLog1(ctx, "Skipped the entry '" + platform::printable(entry.name) + "' of " + remote + ": " +
                                 whatItIs(entry));
      continue;
    }
    // Files with other endings stay on the server without a log line.
    if (!platform::matchesWildcard(entry.name, "*.json")) continue;
    // Names that differ only in letter case are one name to the practice's file system: each file gets a name of
    // its own, so that no file's status lands over another's before both are applied.
    const std::string name = nameOfItsOwn(ctx, local, entry.name);
    // The server's copy goes only after a successful download; otherwise it waits for the next
    // pass. If the deletion fails, a job's file comes down again and its status is found as a
    // repeat.
    if (links::DownloadFileAs(ctx, *connection, remote, entry.name, local, name, platform::kLargestStatusFile))
      links::DeleteFile(ctx, *connection, remote, entry.name);
  }
  return true;
}

namespace {

// The stages run from reading through parsing and the location check to storing. A failure returns
// before the archiving at the end, so the file keeps its place.
Outcome applyStatusFile(Context& ctx, const std::string& location, const std::string& folder,
                        const std::string& fileName) {
  std::string text;
  try {
    // Only system errors become an outcome here; other exceptions pass through to the caller.
    text = readStatusFile(ctx, folder, fileName);
  } catch (const std::system_error& refused) {
    return {.failure = "Skipped the status file " + platform::printable(refused.what())};
  }
  Json file;
  try {
    file = Json::parse(text);
  } catch (const platform::JsonError& error) {
    return {.failure = "The status file " + fileName + " is not JSON: " + platform::printable(error.what())};
  }
  const Reference reference = readReference(file, location);
  // A reference without a location was given the run's own, so it always passes this test.
  if (reference.location != runtime::xpad(location, 3)) {
    links::vWriteLog2(ctx, "The status file " + fileName + " is for the location " +
                               platform::printable(platform::trim(reference.location)) + ", not " +
                               std::string(platform::trim(location)) + ": not applied");
    archive(ctx, folder, fileName);
    return {};
  }

  // The time is still UTC here and recordStatus converts it. The cancellation text is trimmed
  // because it is later compared with exactly "True": " True " disables cancellation, "true" does
  // not.
  const JobStatus status{.location = reference.location,
                         .jobnum = reference.number,
                         .code = file.text("code"),
                         .detail = file.text("detail"),
                         .time = runtime::GetDateTimeValue(file.text("event_timestamp")),
                         .loglevel = file.text("log_level"),
                         .lurktime = runtime::GetDateTimeValue(file.text("lurk_after")),
                         .eyeside = "",
                         .lab = file.text("event_source_company_detail"),
                         .cancellation = std::string(platform::trim(file.text("disable_cancellation"))),
                         .raw = text};
  const std::string number(platform::trim(reference.number));
  switch (reference.kind) {
    case Reference::Kind::Accessories:
      if (!updateaccorderstatus(ctx, reference.number, status.code, status.detail, status.time)) {
        return {.failure = "Failed to update the status for accessary job " + number + kEnding};
      }
      break;
    case Reference::Kind::ContactLenses:
      // The explicit false matters, here and for spectacles: the default would take the time as
      // local and record the status even with the order's row locked.
      if (!updateclorderstatus(ctx, status, false)) {
        return {.failure = "Failed to update the status for contact lens job " + number + kEnding};
      }
      break;
    case Reference::Kind::Spectacles:
      if (!updateorderstatus(ctx, status, false)) {
        return {.failure = "Failed to update the status for spec job " + number + kEnding};
      }
      break;
  }
  archive(ctx, folder, fileName);
  return {.applied = true};
}

}  // namespace

// Turns the outcome into log lines and a count of failed passes. True means applied, so an
// archived file for another location gives false and is not counted by ProcessJobStatus.
bool ProcessFile(Context& ctx, const std::string& location, const std::string& folder, const std::string& fileName) {
  const auto [applied, failure] = applyStatusFile(ctx, location, folder, fileName);
  const std::filesystem::path file = ctx.path(folder + fileName);
  if (!failure) {
    // Ends the count of failures also for a file that was archived unapplied, as neither will be
    // tried again.
    links::forgetFailedPasses(file);
    return applied;
  }
  // Told once, and again when the file goes into the error folder after its last pass.
  const links::FailedPass pass = links::countFailedPass(ctx, file, folder + "Error\\");
  // Later passes stay silent, so a file that keeps failing does not fill the log.
  if (pass.passes == 1) links::vWriteLog2(ctx, *failure);
  if (pass.movedAside) {
    links::vWriteLog2(ctx, "Moved the status file " + fileName + " into " + folder + "Error\\ after " +
                               std::to_string(pass.passes) + " passes that could not apply it: " + *failure);
  } else if (!pass.error.empty()) {
    links::vWriteLog2(ctx, "Cannot move the status file " + fileName + " into the error folder: " + pass.error);
  }
  return false;
}

void vUpdateStatusTime(Context& ctx, const std::string& location) {
  // Opens the location's settings row first, since the update below is given no location.
  links::OpenSFTPTable(ctx, location);
  // Stored as text, with the day before the month.
  const std::string now = xb::ttoc(ctx.clock.now(), {.order = xb::DateOrder::Dmy});
  if (!links::updateSftpRow(ctx, {{"statustime", now}})) links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
}

// Downloads go into the settings row's `localin`, while files are applied from `statusFolder`; the
// caller has to pass the folder that matches.
void ProcessJobStatus(Context& ctx, const std::string& location, const std::string& statusFolder) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  // The result is not tested: with the server out of reach, files left from earlier passes are
  // still applied.
  ProcessJsonStatusFiles(ctx, location);
  std::string folder = statusFolder;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  folder = runtime::qkFixPath(folder);

  struct Waiting {
    xb::DateTime time;
    std::string name;
  };
  std::vector<Waiting> files;
  for (const platform::FileInfo& info : platform::listFiles(ctx.path(folder), "*.json")) {
    const std::string name = info.path.filename().string();
    files.push_back({fileTime(ctx, folder, name), name});
  }
  // Products on order have no history to compare times with, so for them this order alone makes
  // the latest status win. Equal times go by name, which keeps the sequence the same on every
  // pass.
  std::ranges::stable_sort(
      files, [](const Waiting& a, const Waiting& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; });
  for (const Waiting& file : files) {
    if (ProcessFile(ctx, location, folder, file.name)) countStatus(ctx, location);
  }
  // Stamped after each completed pass, even when nothing was downloaded or applied.
  vUpdateStatusTime(ctx, location);
}

}  // namespace connector
