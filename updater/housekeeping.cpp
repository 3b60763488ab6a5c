#include "updater/housekeeping.h"

namespace updater {

using runtime::Context;

void DeleteOrderJsonFile(Context& ctx, RunState& run) { notBuilt(ctx, run, "DeleteOrderJsonFile"); }

void RemoveSMSPassword(Context& ctx, RunState& run) { notBuilt(ctx, run, "RemoveSMSPassword"); }

void vClean(Context& ctx, RunState& run) { notBuilt(ctx, run, "vClean"); }

void TRSCheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "TRSCheck"); }

void BillCostCheck(Context& ctx, RunState& run) { notBuilt(ctx, run, "BillCostCheck"); }

}  // namespace updater
