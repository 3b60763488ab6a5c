#include "updater/patients.h"

namespace updater {

using runtime::Context;

void verifyap(Context& ctx, RunState& run) { notBuilt(ctx, run, "verifyap"); }

void vCShortConv(Context& ctx, RunState& run) { notBuilt(ctx, run, "vCShortConv"); }

}  // namespace updater
