// The steps that the updater's run calls beyond its own: the data migrations in their fixed order with their guards,
// the one-time repairs, the checks at the end and the reindex program. A test may put others in their place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "updater/run_state.h"

namespace updater {

using Step = std::function<void(runtime::Context&, RunState&)>;

struct Migration {
  std::string name;
  std::function<bool(runtime::Context&)> guard;  // empty: the step runs on every update
  Step step;
};

// Every migration, in the order of the run.
std::vector<Migration> migrationTable();

// A step that only says that it is not built yet.
Step pendingStep(const std::string& name);

// The marker file that a one-time migration leaves in the program folder; its guard holds while it is absent.
bool markerAbsent(runtime::Context& ctx, const std::string& marker);

// The practice rules' repair of the bills that carry refunds, over every patient.
void refundRepair(runtime::Context& ctx, RunState& run);

struct Steps {
  std::vector<Migration> migrations = migrationTable();
  Step VerifyBPRefund = refundRepair;
  Step vUserConsultYes = pendingStep("vUserConsultYes");
  Step vCodeCheck = pendingStep("vCodeCheck");
  Step TRSCheck = pendingStep("TRSCheck");
  Step BillCostCheck = pendingStep("BillCostCheck");
  // The reindex program, run in this process.
  std::function<runtime::ExitCode(runtime::Context&, runtime::Words)> sorvek;
};

// The steps as the program runs them.
Steps standardSteps();

}  // namespace updater
