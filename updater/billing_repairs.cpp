#include "updater/billing_repairs.h"

namespace updater {

using runtime::Context;

void fixbbpaycon(Context& ctx, RunState& run) { notBuilt(ctx, run, "fixbbpaycon"); }

void vPYIPKeyFix(Context& ctx, RunState& run) { notBuilt(ctx, run, "vPYIPKeyFix"); }

void vvacheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "vvacheck"); }

void VerifyBPRefund(Context& ctx, RunState& run) { notBuilt(ctx, run, "VerifyBPRefund"); }

}  // namespace updater
