#include "updater/small_repairs.h"

namespace updater {

using runtime::Context;

void vDBPreUpdate(Context& ctx, RunState& run) { notBuilt(ctx, run, "vDBPreUpdate"); }

void FixVitemPrice(Context& ctx, RunState& run) { notBuilt(ctx, run, "FixVitemPrice"); }

void fixDuplicatePkey(Context& ctx, RunState& run) { notBuilt(ctx, run, "fixDuplicatePkey"); }

void vvFixDate(Context& ctx, RunState& run) { notBuilt(ctx, run, "vvFixDate"); }

void vFramePhotoCheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "vFramePhotoCheck"); }

void vUserConsultYes(Context& ctx, RunState& run) { notBuilt(ctx, run, "vUserConsultYes"); }

}  // namespace updater
