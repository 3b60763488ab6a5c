// The main record fix-up pass: the records of older releases brought up to what this release expects, in one
// fixed order.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// The ordered record fix-ups.
void UpDBF(runtime::Context& ctx, RunState& run);

}  // namespace updater
