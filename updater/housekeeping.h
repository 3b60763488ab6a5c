// The file and program housekeeping: old exchange files of the connector, the SMS password, the clean-up, and
// the checks of the release files and of the bill costs of a Canadian practice.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// Deletes the connector's exchange files older than 90 days.
void DeleteOrderJsonFile(runtime::Context& ctx, RunState& run);
// Empties the SMS password while the SMS service is switched on.
void RemoveSMSPassword(runtime::Context& ctx, RunState& run);
// The clean-up before the tables are closed.
void vClean(runtime::Context& ctx, RunState& run);
// The check of the release files, inside their installation.
void TRSCheck(runtime::Context& ctx, RunState& run);
// The bill costs of a Canadian practice, at the end.
void BillCostCheck(runtime::Context& ctx, RunState& run);

}  // namespace updater
