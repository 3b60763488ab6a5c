// The code-table migrations: the release's standard codes merged into vCode, one description renamed, the job
// status of the government spectacle scheme, the paid-by kind of the payer codes, and the code check at the end.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// The release's standard codes; from here on texts compare by prefix, as the rest of the run expects.
void AddCode(runtime::Context& ctx, RunState& run);
// One code description.
void ModifyCode(runtime::Context& ctx, RunState& run);
// The job-status code of the government spectacle scheme.
void CheckSpectaplanCode(runtime::Context& ctx, RunState& run);
// The paid-by kind of the payer codes.
void upPaidBy(runtime::Context& ctx, RunState& run);
// The code check after the one-time repairs.
void vCodeCheck(runtime::Context& ctx, RunState& run);

}  // namespace updater
