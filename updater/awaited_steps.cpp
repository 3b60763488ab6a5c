#include "updater/awaited_steps.h"

namespace updater {

using runtime::Context;

void upsp(Context& ctx, RunState& run) { notBuilt(ctx, run, "upsp"); }
void upPatCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "upPatCode"); }
void upRestock(Context& ctx, RunState& run) { notBuilt(ctx, run, "upRestock"); }
void upStock(Context& ctx, RunState& run) { notBuilt(ctx, run, "upStock"); }
void upLensCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "upLensCode"); }

}  // namespace updater
