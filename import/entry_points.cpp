/*
 * Runs one pass of an import. Each entry point hands its Kind to run(), which prepares the
 * context, tests the gates and only then lets ProcessFile fetch and apply.
 */
#include "import/entry_points.h"

#include "import/frame.h"
#include "import/kinds.h"
#include "link/run_settings.h"
#include "runtime/context_core.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace importer {
namespace {

using runtime::Context;

int run(Context& ctx, const Kind& kind, const std::string& location, const std::string& patientReference = {},
        bool calledFromJob = false) {
  // passesGates reads flocation_ to decide whether the location must exist, so it is set before
  // the gates. A call from a job uses the value that the context already holds.
  if (!calledFromJob) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);
  }
  const std::string code = runtime::xpad(location, 3);
  // A refusal by the gates gives 1, as do an applied last file and an empty queue, so 1 does not
  // prove that anything was imported.
  return !passesGates(ctx, kind, code) || ProcessFile(ctx, kind, code, patientReference) ? 1 : 0;
}

}  // namespace

int patientprocess(Context& ctx, const std::string& location) { return run(ctx, kPatientKind, location); }

int consultprocess(Context& ctx, const std::string& location, const std::string& patientReference, bool calledFromJob) {
  return run(ctx, kConsultKind, location, patientReference, calledFromJob);
}

int specjobprocess(Context& ctx, const std::string& location) { return run(ctx, kSpecJobKind, location); }

int cljobprocess(Context& ctx, const std::string& location) { return run(ctx, kCLJobKind, location); }

int billingprocess(Context& ctx, const std::string& location) { return run(ctx, kBillingKind, location); }

int paymentprocess(Context& ctx, const std::string& location) { return run(ctx, kPaymentKind, location); }

}  // namespace importer
