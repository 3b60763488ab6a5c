// The lab and lens code migrations: the prescription labs that the practice can order from and the lens ranges
// of electronic ordering.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// The prescription labs.
void insertsupcode(runtime::Context& ctx, RunState& run);
// The lens ranges, from the lab lens-code tables of the release.
void vwlensupdate(runtime::Context& ctx, RunState& run);

}  // namespace updater
