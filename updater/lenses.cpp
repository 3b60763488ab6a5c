#include "updater/lenses.h"

namespace updater {

using runtime::Context;

void insertsupcode(Context& ctx, RunState& run) { notBuilt(ctx, run, "insertsupcode"); }

void vwlensupdate(Context& ctx, RunState& run) { notBuilt(ctx, run, "vwlensupdate"); }

}  // namespace updater
