#include "import/entry_points.h"

#include "import/frame.h"
#include "link/run_settings.h"
#include "runtime/context.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace importer {
namespace {

using runtime::Context;

std::string patientMarkerText(const std::string&) {
  return "Cannot run this program since quorlex is indexing or updating";
}

std::string consultMarkerText(const std::string& marker) {
  return "Cannot process the consult data since there is a '" + marker + "' file in QX4 folder";
}

constexpr Kind kPatient{.name = "patient",
                        .log = "log\\PatientUpdateLog.txt",
                        .syncSwitch = "AppSyncPat",
                        .ownSwitch = true,
                        .markerText = patientMarkerText};
constexpr Kind kConsult{
    .name = "consult", .log = "log\\ConsultUpdateLog.txt", .syncSwitch = "AppSyncJob", .markerText = consultMarkerText};
constexpr Kind kSpecJob{.name = "specjob", .log = "log\\SpecJobUpdateLog.txt", .syncSwitch = "AppSyncJob"};
constexpr Kind kCLJob{.name = "cljob", .log = "log\\CLJobUpdateLog.txt", .syncSwitch = "AppSyncJob"};
constexpr Kind kBilling{.name = "billing", .log = "log\\BillingUpdateLog.txt", .syncSwitch = "AppSyncBill"};
constexpr Kind kPayment{.name = "payment", .log = "log\\PaymentUpdateLog.txt", .syncSwitch = "AppSyncBill"};

int run(Context& ctx, const Kind& kind, const std::string& location, const std::string& patientReference = {},
        bool calledFromJob = false) {
  if (!calledFromJob) {
    connector::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);
  }
  const std::string code = runtime::xpad(location, 3);
  return !passesGates(ctx, kind, code) || ProcessFile(ctx, kind, code, patientReference) ? 1 : 0;
}

}  // namespace

int patientprocess(Context& ctx, const std::string& location) { return run(ctx, kPatient, location); }

int consultprocess(Context& ctx, const std::string& location, const std::string& patientReference, bool calledFromJob) {
  return run(ctx, kConsult, location, patientReference, calledFromJob);
}

int specjobprocess(Context& ctx, const std::string& location) { return run(ctx, kSpecJob, location); }

int cljobprocess(Context& ctx, const std::string& location) { return run(ctx, kCLJob, location); }

int billingprocess(Context& ctx, const std::string& location) { return run(ctx, kBilling, location); }

int paymentprocess(Context& ctx, const std::string& location) { return run(ctx, kPayment, location); }

}  // namespace importer
