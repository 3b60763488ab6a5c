// The steps that the updater's run calls beyond its own: the data migrations in their fixed order with their guards,
// the one-time repairs, the checks at the end and the reindex program. A test may put others in their place. The
// steps themselves live in the files of their subjects (codes.h, lenses.h, patients.h, stock.h, connector_setup.h,
// housekeeping.h, billing_repairs.h, small_repairs.h, main_pass.h); the practice rules carry out a few.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "updater/billing_repairs.h"
#include "updater/codes.h"
#include "updater/housekeeping.h"
#include "updater/run_state.h"
#include "updater/small_repairs.h"

namespace updater {

using Step = std::function<void(runtime::Context&, RunState&)>;

struct Migration {
  std::string name;
  std::function<bool(runtime::Context&, RunState&)> guard;  // empty: the step runs on every update
  Step step;
};

// Every migration, in the order of the run.
std::vector<Migration> migrationTable();

// The marker file that a one-time migration leaves in the program folder; its guard holds while it is absent.
bool markerAbsent(runtime::Context& ctx, const std::string& marker);

struct Steps {
  std::vector<Migration> migrations = migrationTable();
  Step VerifyBPRefund = updater::VerifyBPRefund;
  Step vUserConsultYes = updater::vUserConsultYes;
  Step vCodeCheck = updater::vCodeCheck;
  Step TRSCheck = updater::TRSCheck;
  Step BillCostCheck = updater::BillCostCheck;
  // The reindex program, run in this process.
  std::function<runtime::ExitCode(runtime::Context&, runtime::Words)> sorvek;
};

// The steps as the program runs them.
Steps standardSteps();

}  // namespace updater
