// The billing and payment repairs: bulk-bill payments, payment item keys, the bill check, and the recalculation
// of the bills that carry refunds.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// Bulk-bill payments whose consultation part is twice the payment; once, until fFixBBPay_Conpay.2022 is there.
void fixbbpaycon(runtime::Context& ctx, RunState& run);
// Payment item keys.
void vPYIPKeyFix(runtime::Context& ctx, RunState& run);
// The bill check; left out while qkDebug is on.
void vvacheck(runtime::Context& ctx, RunState& run);
// Once (position 99 of vDefault.flag): the bills that carry refunds and their patients' balances.
void VerifyBPRefund(runtime::Context& ctx, RunState& run);

}  // namespace updater
