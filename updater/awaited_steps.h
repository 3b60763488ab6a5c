// Stand-ins for the migrations of other subjects that the main fix-up pass calls and that this branch does not have
// yet: each says it is not built and counts as not run. The branch that builds them replaces this file.
#pragma once

#include <cstdint>

#include "updater/run_state.h"

namespace updater {

void upsp(runtime::Context& ctx, RunState& run);
void upPatCode(runtime::Context& ctx, RunState& run);
void upRestock(runtime::Context& ctx, RunState& run);
void upStock(runtime::Context& ctx, RunState& run);
void upLensCode(runtime::Context& ctx, RunState& run);
// The next general key; here the counter PK of the first vDefault row.
int64_t xPkeyGet(runtime::Context& ctx);

}  // namespace updater
