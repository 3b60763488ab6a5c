#include "connector/pass.h"

#include <vector>

#include "link/log.h"
#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/marker_file.h"
#include "runtime/process_marker.h"
#include "runtime/settings.h"
#include "runtime/tables.h"

namespace connector {
namespace {

using runtime::Context;

// Tells the reindex program that a pass is running. Passes may overlap, so the connector itself never tests it.
constexpr char kPassMarker[] = "SyncwellProcessLock.txt";

// The steps of one location. The gates are read outside the guards.
class LocationPass {
 public:
  LocationPass(Context& ctx, const Steps& steps, bool& documentsScanned)
      : ctx_(ctx), steps_(steps), location_(ctx.slocation_), documentsScanned_(documentsScanned) {}

  void serve() {
    if (!mayServe()) return;
    const bool tasksRan = runTasks();
    syncPatients();
    uploadJobs();
    uploadBilling();
    uploadDocuments();
    importRecords();
    if (isOn("NewSpecJob")) run("process banking number for ", steps_.BankingNumberProcess);
    if (!runtime::GetJsonToken(ctx_, location_).empty()) run("process commands for ", steps_.ProcessCommands);
    if (!tasksRan) sendHeartbeat();  // otherwise it was the last of the tasks
  }

 private:
  bool isOn(std::string_view name) { return runtime::switchIsOn(ctx_, name, location_); }

  void announce(const std::string& text) { links::vDebugLog2(ctx_, text + location_); }

  void run(const std::string& text, const Steps::Step& step, xb::Where at = xb::Where::current()) {
    announce(text);
    links::guardedStep(
        ctx_, [&] { step(ctx_, location_); }, at);
  }

  bool mayServe() {
    links::vDebugLog2(ctx_, "before check backup hours");
    if (steps_.IsBackUpHours(ctx_, location_)) return false;
    links::vDebugLog2(ctx_, "before check same computer");
    if (!steps_.IsSameComputer(ctx_, location_)) return false;
    announce("after check same computer for location ");
    return true;
  }

  // Each task guards itself.
  bool runTasks() {
    if (!steps_.IsTimeToRunTask(ctx_, location_)) return false;
    announce("before process tasks for location ");
    steps_.ProcessTasks(ctx_, location_);
    announce("after process tasks for location ");
    return true;
  }

  void syncPatients() {
    announce("before sync patient for location");
    if (!isOn("AppSyncPat")) return;
    run("upload patient for ", steps_.UploadPatientFile);
    run("process patient for ", steps_.patientprocess);
    const xb::DateTime::Hms now = ctx_.clock.now().hms();
    if (now.hour == 8 && now.minute < 10) run("check duplicate patient for ", steps_.CheckTuloId);
  }

  void uploadJobs() {
    if (!isOn("AppSyncJob")) return;
    run("upload consult for ", steps_.UploadConsultFile);
    run("upload spec job for ", steps_.UploadSpecJobFile);
    run("upload CL job for ", steps_.UploadCLJobFile);
  }

  void uploadBilling() {
    if (!isOn("AppSyncBill")) return;
    run("upload bill for ", steps_.UploadBillFile);
    announce("upload payment for ");
    links::guardedStep(ctx_, [&] {
      steps_.UploadPaymentFile(ctx_, location_);
      steps_.UploadCashPaymentFile(ctx_, location_);
      steps_.UploadBatchPaymentFile(ctx_, location_);
    });
  }

  void uploadDocuments() {
    announce("upload document for ");
    if (!isOn("AppSyncDoc")) return;
    links::guardedStep(ctx_, [&] {
      if (!documentsScanned_) steps_.CheckDocumentFolder(ctx_);
      documentsScanned_ = true;
      steps_.UploadDocumentFile(ctx_, location_);
    });
  }

  // Bills come before payments, so that a payment finds a bill that arrived in the same pass.
  void importRecords() {
    if (isOn("NewConsult")) run("process consult for ", steps_.consultprocess);
    run("process spec job for ", steps_.specjobprocess);
    run("process CL job for ", steps_.cljobprocess);
    links::guardedStep(ctx_, [&] { steps_.billingprocess(ctx_, location_); });
    run("process payment for ", steps_.paymentprocess);
  }

  void sendHeartbeat() {
    links::guardedStep(ctx_, [&] {
      const std::string status = links::OpenSFTPTable(ctx_, location_).trimmed("status");
      announce("create heart beat file for ");
      if (status.empty() || status == "NEW") {
        steps_.CreateEmptyHeartBeatFile(ctx_, location_);
      } else {
        steps_.SendHeartBeat(ctx_, location_, "");
      }
    });
  }

  Context& ctx_;
  const Steps& steps_;
  const std::string location_;
  bool& documentsScanned_;  // once per pass, whatever the location
};

// Steps move the pointer of the defaults table, and may close it, so its rows are listed before any is served.
std::vector<uint32_t> defaultsRows(Context& ctx) {
  runtime::vopendb(ctx, "DE");
  std::vector<uint32_t> rows;
  for (xb::WorkArea& de = ctx.session.current(); !de.eof(); de.skip()) rows.push_back(de.recno());
  return rows;
}

void serveLocations(Context& ctx, const Steps& steps) {
  links::vDebugLog2(ctx, "before default table loop");
  ctx.session.closeAll();
  bool documentsScanned = false;
  for (const uint32_t row : defaultsRows(ctx)) {
    runtime::vopendb(ctx, "DE");
    xb::WorkArea& de = ctx.session.current();
    de.goTo(row);
    ctx.slocation_ = de.text("location");
    LocationPass(ctx, steps, documentsScanned).serve();
  }
}

}  // namespace

bool syncwell(Context& ctx, const Steps& steps) {
  ctx.sprog_ = "Syncwell";
  ctx.notifier.log = [&ctx](const std::string& text) { links::vWriteLog2(ctx, text); };
  ctx.notifier.debugLog = [&ctx](const std::string& text) { links::vDebugLog2(ctx, text); };
  ctx.notifier.logEchoes = true;
  links::applyRunSettings(ctx);
  ctx.flocation_ = runtime::vmultibranch(ctx);

  if (ctx.fileExists("syncwell.dis")) return true;
  if (const char* marker = links::findLockMarker(ctx)) {
    ctx.notifier.alarm("Cannot run the syncwell program since there is a '" + std::string(marker) +
                       "' file in QX4 folder");
    return true;
  }
  if (!steps.checkregisterdll(ctx)) {
    ctx.notifier.alarm("Service has encountered an error while attempting to register dll ");
    return false;
  }

  {
    // It names this process, so that the reindex program ends no other when it finds the marker stale. It goes
    // however the pass ends: an error that ends the program, or a service manager's SIGTERM, leaves none behind.
    const runtime::MarkerFile marker(ctx.path(kPassMarker), runtime::processMarkerText(runtime::thisProcess()));
    serveLocations(ctx, steps);
  }
  runtime::tellOfFailedCalls(ctx);
  return true;
}

bool syncwellMain(Context& ctx, runtime::Words words) {
  if (!words.empty()) runtime::endWithUsage(kSyncwellUsage);
  return syncwell(ctx);
}

}  // namespace connector
