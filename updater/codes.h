// The code-table migrations: the release's standard codes merged into vCode, codes that the release retired, one
// description renamed, the job status of the government spectacle scheme, the paid-by kind of the payer codes, and
// the code check at the end.
//
// A code that a step removes is first kept in a dated table of data\save.
#pragma once

#include <string>
#include <string_view>

#include "updater/run_state.h"

namespace updater {

// The release's standard codes; from here on texts compare by prefix, as the rest of the run expects.
void AddCode(runtime::Context& ctx, RunState& run);
// The merge of the standard list vCode1 into vCode, and the removal of the retired codes; switches exact comparison
// off.
void upcodex2(runtime::Context& ctx, RunState& run);
// Removes the group headers of `co` that the standard list does not hold as headers. A list without any header keeps
// them all.
bool vCodeGroupCheck(runtime::Context& ctx);
// One code description.
void ModifyCode(runtime::Context& ctx, RunState& run);
// The job-status code of the government spectacle scheme.
void CheckSpectaplanCode(runtime::Context& ctx, RunState& run);
// The paid-by kind of the payer codes.
void upPaidBy(runtime::Context& ctx, RunState& run);
// The paid-by kind of a bulk-billing code with its patient flag; empty for the codes that have none.
std::string vBBPatType(std::string_view code, std::string_view patientFlag);
// The code check after the one-time repairs: keys of their own for codes that share one or have none, and the frame
// shapes of Canadian practices.
void vCodeCheck(runtime::Context& ctx, RunState& run);
// Adds the code to `co` when the group lacks it, with a free key.
bool vFrShapeCheck(runtime::Context& ctx, std::string_view group, std::string_view code, std::string_view description);

}  // namespace updater
