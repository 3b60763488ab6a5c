// The stock and frame-key repairs: the stock transfer records, the last sale dates of frames, and frames that
// share a key.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// The stock transfer records; run while carrow.exe is there.
void upStockXX(runtime::Context& ctx, RunState& run);
// The last sale dates of frames; once, until UpdateFrameSaleDate.txt is there.
void vvFixFrameSaleDate(runtime::Context& ctx, RunState& run);
// Frames that share a key get keys of their own.
void vFrPKeyFix(runtime::Context& ctx, RunState& run);
// Whether frames share a key: the guard of vFrPKeyFix. Not built yet: it says so and reports none.
bool vFRPKey(runtime::Context& ctx, RunState& run);

}  // namespace updater
