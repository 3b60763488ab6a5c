/*
 * Each step hands the run state and its own name to notBuilt and does nothing else, while xPkeyGet
 * passes on the number that vnxtnum gives for PK.
 */
#include "updater/awaited_steps.h"

#include "runtime/defaults.h"

namespace updater {

using runtime::Context;

void upsp(Context& ctx, RunState& run) { notBuilt(ctx, run, "upsp"); }
void upPatCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "upPatCode"); }
void upRestock(Context& ctx, RunState& run) { notBuilt(ctx, run, "upRestock"); }
void upStock(Context& ctx, RunState& run) { notBuilt(ctx, run, "upStock"); }
void upLensCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "upLensCode"); }
int64_t xPkeyGet(Context& ctx) { return runtime::vnxtnum(ctx, "PK"); }

}  // namespace updater
