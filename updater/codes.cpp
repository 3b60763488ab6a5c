#include "updater/codes.h"

#include "runtime/context_core.h"

namespace updater {

using runtime::Context;

void AddCode(Context& ctx, RunState& run) {
  notBuilt(ctx, run, "AddCode");
  ctx.session.settings().exact = false;
}

void ModifyCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "ModifyCode"); }

void CheckSpectaplanCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "CheckSpectaplanCode"); }

void upPaidBy(Context& ctx, RunState& run) { notBuilt(ctx, run, "upPaidBy"); }

void vCodeCheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "vCodeCheck"); }

}  // namespace updater
