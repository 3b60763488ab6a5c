/*
 * Sends queued order files and store receipts to the transfer server and notes in the order tables
 * how that went. One loop, uploadQueue, serves spectacle and contact lens orders, with a Queue
 * supplying the folders, fields and functions that differ. An order sent loses its isqueue flag
 * and its file moves to the sent folder; SendReadyJobs has receipts made for orders flagged
 * isready and sets issend once they have gone. The work inside both loops can leave another table
 * or row current, so they remember the record number and go back to it.
 */
#include "connector/orders_out.h"

#include <filesystem>

#include "connector/lab_list.h"
#include "connector/server_names.h"
#include "connector/status_files.h"
#include "connector/utc_time.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/failure.h"
#include "runtime/installation.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using runtime::Context;

constexpr double kLockSeconds = 3;

// Where the orders of one kind wait, and what records them.
struct Queue {
  // Both folders are relative to the installation folder and get the location's part from
  // folderOfLocation.
  const char* queueFolder;
  const char* sentFolder;
  const char* jobField;
  // A number field of vsftpcfg that goes up by one for each order sent.
  const char* counter;
  bool (*record)(Context&, const JobStatus&, bool);
  const char* lockFailed;
  xb::WorkArea& (*open)(Context&);
};

xb::WorkArea& openSpectacleJobs(Context& ctx) { return runtime::selectTable(ctx, "vSpec1", "vspec1"); }

xb::WorkArea& openContactLensOrders(Context& ctx) {
  runtime::vopendb(ctx, "O6");
  return ctx.session.area("o6");
}

const Queue kSpectacleQueue{"syncwell\\QueueJobs\\",      "syncwell\\",     "jobnum", "torder", updateorderstatus,
                            "Cannot update vspec1 table", openSpectacleJobs};
const Queue kContactLensQueue{
    "syncwell\\CLJob\\QueueJobs\\", "syncwell\\CLJob\\",  "o6jobnum", "tclorder", updateclorderstatus,
    "Cannot update O6 table",       openContactLensOrders};

struct Outcome {
  const char* code;
  const char* detail;
  const char* level;
};

constexpr Outcome kOrdered{"JOB_ORDERED", "Job has been successfully transferred to Syncwell", "INFO"};
// The file and the flag both stay, so the next run tries again.
constexpr Outcome kQueued{"JOB_QUEUED", "Job queued to be sent to Syncwell", "WARNING"};
// Neither folder holds the file, so there is nothing left to send.
constexpr Outcome kTransmitError{"TRANSMIT_ERROR", "Error attempting to transfer to Syncwell", "ERROR"};

void recordOutcome(Context& ctx, const Queue& queue, const std::string& location, const std::string& jobnum,
                   const Outcome& outcome) {
  const xb::DateTime now = ctx.clock.now();
  queue.record(ctx,
               {.location = location,
                .jobnum = jobnum,
                .code = outcome.code,
                .detail = outcome.detail,
                .time = now,
                .loglevel = outcome.level,
                .lurktime = now},
               true);
}

// Works on the current row, which the caller has to restore first. When the lock does not come
// after an upload the flag stays, and a later run clears it on finding the file in the sent
// folder.
bool clearQueueMark(Context& ctx, const Queue& queue, xb::WorkArea& rows) {
  if (!runtime::xlock(ctx, kLockSeconds, {}, rows.alias())) {
    links::vWriteLog2(ctx, queue.lockFailed);
    return false;
  }
  const runtime::OnExit unlock(ctx, [&] { rows.unlock(); });
  rows.replace("isqueue", false);
  return true;
}

void countSent(Context& ctx, const Queue& queue, const std::string& location) {
  xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
  // Adds to the value in the location's row: 41 becomes 42. A failure is logged and the order
  // still counts as sent.
  if (!links::updateSftpRow(ctx, {{queue.counter, settings.number(queue.counter) + 1}})) {
    links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
  }
}

void moveToSent(Context& ctx, const fs::path& queued, const fs::path& sentFolder) {
  platform::copyPlainFile(queued, sentFolder / queued.filename(), ctx.installation().transferServer.largestFile);
  fs::remove(queued);
}

bool uploadQueue(Context& ctx, const std::string& location, const Queue& queue) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::string sentFolder = runtime::folderOfLocation(queue.sentFolder, location);
  const std::string queueFolder = runtime::folderOfLocation(queue.queueFolder, location);
  const fs::path sent = platform::makeFolders(ctx.folder(), sentFolder);
  const fs::path waiting = platform::makeFolders(ctx.folder(), queueFolder);

  xb::WorkArea& rows = queue.open(ctx);
  const runtime::OnExit position = runtime::keepPosition(ctx, rows.alias());
  // Without an order the rows come in record order, and a field changed on the way does not move a
  // row past the loop.
  rows.setOrder("");
  const std::string place = runtime::padToField(rows, "location", location);
  for (rows.goTop(); !rows.eof(); rows.skip()) {
    if (rows.text("location") != place || !rows.logical("isqueue")) continue;
    const std::string jobnum = rows.text(queue.jobField);
    const std::string fileName = rows.trimmed("filename");
    // The name comes from the table and goes into a local path and to the server, so it has to be
    // a plain one. The row keeps its flag.
    if (!isSafeServerName(fileName)) {
      links::vWriteLog2(ctx, "The queued order of job " + std::string(platform::trim(jobnum)) + " names the file '" +
                                 platform::printable(fileName) + "', which is no plain file name: not sent");
      continue;
    }
    const uint32_t recno = rows.recno();
    const std::optional<platform::FileInfo> file = platform::fileInfo(ctx.path(queueFolder + fileName));
    if (file && !file->isFolder) {
      const bool uploaded = links::UploadFile(ctx, location, fileName, queueFolder);
      // The upload may have moved the table, and the flag cleared next has to be the one of this
      // row.
      rows.goTo(recno);
      if (uploaded) {
        // The mark goes first: an order that is still marked is never sent twice, as its file is no longer queued.
        clearQueueMark(ctx, queue, rows);
        moveToSent(ctx, file->path, sent);
        countSent(ctx, queue, location);
        recordOutcome(ctx, queue, location, jobnum, kOrdered);
      } else {
        recordOutcome(ctx, queue, location, jobnum, kQueued);
      }
    } else if (ctx.fileExists(sentFolder + fileName)) {
      // Sent in an earlier run, which could not clear the mark.
      clearQueueMark(ctx, queue, rows);
    } else {
      // The flag goes so that the order is not reported again in each run.
      clearQueueMark(ctx, queue, rows);
      recordOutcome(ctx, queue, location, jobnum, kTransmitError);
    }
    // Recording a status positions the order table on its own tag.
    ctx.session.select(rows.alias());
    rows.setOrder("");
    rows.goTo(recno);
  }
  // Says that the queue was gone through, not that each order was sent; that is in the recorded
  // statuses.
  return true;
}

// The name of a receipt file that is not taken yet.
std::string receiptName(Context& ctx, const std::string& folder, const std::string& account,
                        const std::string& labCode) {
  // When ready.A.L.T.json is taken, ready.A.L.T1.json is tried next, then T2. The name is not
  // reserved, so the file has to be written before the next name is asked for.
  const std::string stem = "ready." + account + "." + labCode + "." + fileNameTime(ctx.clock.now());
  std::string name = stem + ".json";
  for (int counter = 1; ctx.fileExists(folder + name); ++counter) name = stem + std::to_string(counter) + ".json";
  return name;
}

}  // namespace

bool UploadQueueFile(Context& ctx, const std::string& location) { return uploadQueue(ctx, location, kSpectacleQueue); }

bool UploadCLQueueFile(Context& ctx, const std::string& location) {
  return uploadQueue(ctx, location, kContactLensQueue);
}

bool SendReadyJob(Context& ctx, const std::string& side, const std::string& location,
                  const std::string& labDescription) {
  (void)side;  // the packet names no side
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  // The DP table has to be open and on the job already; SendReadyJobs sees to both.
  const std::string jobnum = ctx.session.area("dp").trimmed("jobnum");
  xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
  const std::string account = settings.trimmed("username");
  const std::string folder = runtime::folderOfLocation(settings.trimmed("localout"), location);
  platform::makeFolders(ctx.folder(), folder);

  xb::WorkArea& labs = runtime::selectTable(ctx, kLabTable, kLabTable);
  const runtime::OnExit labPosition = runtime::keepPosition(ctx, kLabTable);
  const std::string place = runtime::padToField(labs, "location", location);
  const std::string description(platform::trim(labDescription));
  std::string labCode, accountCode;
  labs.setOrder("");
  // The caller passes the lab's description only, so code and account are looked up by it; the
  // first match counts and no match leaves both empty.
  if (labs.locate([&] { return labs.text("location") == place && labs.trimmed("labdesc") == description; })) {
    labCode = labs.trimmed("labcode");
    accountCode = labs.trimmed("acccode");
  }

  runtime::vdefaultopen(ctx, location);
  const xb::WorkArea& defaults = ctx.session.area("de");
  const std::string tradeName = defaults.trimmed("tradename");
  const int codePage = platform::codePageOfMark(defaults.codePageMark());
  // A lab without an account code, or not found, gets no receipt. True lets the caller mark the
  // order as done instead of trying it again in each run.
  if (accountCode.empty()) return true;

  const std::string name = receiptName(ctx, folder, account, fileNamePart(labCode));
  const std::string code(platform::trim(location));
  Json packet = Json::object();
  packet.append("packet_type", "STATUS");
  packet.append("code", "STORE_RECEIPT");
  packet.append("detail", "Job received in store");
  packet.append("store_code", account);
  packet.append("supplier_lab", description);
  packet.append("event_timestamp", GetUTCDateString(ctx, ctx.clock.now()));
  packet.append("event_source_company_code", accountCode);
  packet.append("event_source_company_detail", tradeName);
  packet.append("tracking_item_type_1", "REFERENCE");
  // Job 1234 goes out as 1234 for a blank location, otherwise with the padded location and a
  // hyphen in front.
  packet.append("tracking_item_value_1", code.empty() ? jobnum : runtime::xpad(location, 3) + "-" + jobnum);
  packet.append("quorlex_version", runtime::kVersion);

  // A bad name and a failed write end the same way, in one log line and false, and nothing is
  // uploaded.
  const auto error = runtime::guarded(ctx, [&] {
    if (!isSafeServerName(name)) throw runtime::Failure("no plain file name");
    platform::replaceFile(ctx.path(folder + name), platform::toUtf8(packet.indented(), codePage));
  });
  if (error) {
    links::vWriteLog2(ctx, "Failed to create '" + folder + platform::printable(name) + "'");
    return false;
  }
  return links::UploadFile(ctx, location, name, folder);
}

void SendReadyJobs(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "DP");
  runtime::selectTable(ctx, kLabTable, kLabTable);
  xb::WorkArea& ready = openSpectacleJobs(ctx);
  const runtime::OnExit position = runtime::keepPosition(ctx, "vspec1");
  ready.setOrder("");
  const std::string place = runtime::padToField(ready, "location", location);
  for (ready.goTop(); !ready.eof(); ready.skip()) {
    if (ready.text("location") != place || !ready.logical("isready") || ready.logical("issend")) continue;
    const uint32_t recno = ready.recno();
    const std::string left = ready.text("llabdesc");
    const std::string right = ready.text("rlabdesc");
    if (!vdplocate(ctx, location, ready.text("jobnum"))) continue;
    const xb::WorkArea& job = ctx.session.area("dp");
    const std::string leftSupplier = job.trimmed("lsupplier");
    const std::string rightSupplier = job.trimmed("rsupplier");
    bool sent = true;
    // One supplier for both sides gets one receipt, under the left description. Suppliers A and B
    // get one each, and with one side empty only the other is sent. With both empty nothing is
    // sent and the order is marked as done.
    if (!leftSupplier.empty() && leftSupplier == rightSupplier) {
      sent = SendReadyJob(ctx, "B", location, left);
    } else {
      if (!leftSupplier.empty()) sent = SendReadyJob(ctx, "L", location, left) && sent;
      // The call stands before the test of sent, so the right receipt goes out even when the left
      // one failed; sent ends true only if both went.
      if (!rightSupplier.empty()) sent = SendReadyJob(ctx, "R", location, right) && sent;
    }
    ctx.session.select("vspec1");
    ready.goTo(recno);
    if (!sent) continue;
    if (!runtime::xlock(ctx, kLockSeconds, {}, "vspec1")) {
      links::vWriteLog2(ctx, "Cannot update vspec1 table");
      continue;
    }
    // Declared in the loop body, so the row is unlocked before the loop skips on.
    const runtime::OnExit unlock(ctx, [&] { ready.unlock(); });
    ready.replace("issend", true);
  }
}

}  // namespace connector
