#include "updater/billing_repairs.h"

#include "practice/verification.h"

namespace updater {

using runtime::Context;

void fixbbpaycon(Context& ctx, RunState& run) { notBuilt(ctx, run, "fixbbpaycon"); }

void vPYIPKeyFix(Context& ctx, RunState& run) { notBuilt(ctx, run, "vPYIPKeyFix"); }

void vvacheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "vvacheck"); }

// Nobody is at the screen to press Escape, so the repair goes through every patient.
void VerifyBPRefund(Context& ctx, RunState&) { practice::VerifyBPRefund(ctx); }

}  // namespace updater
