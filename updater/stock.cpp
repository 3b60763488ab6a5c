#include "updater/stock.h"

namespace updater {

using runtime::Context;

void upStockXX(Context& ctx, RunState& run) { notBuilt(ctx, run, "upStockXX"); }

void vvFixFrameSaleDate(Context& ctx, RunState& run) { notBuilt(ctx, run, "vvFixFrameSaleDate"); }

void vFrPKeyFix(Context& ctx, RunState& run) { notBuilt(ctx, run, "vFrPKeyFix"); }

bool vFRPKey(Context& ctx, RunState& run) {
  notBuilt(ctx, run, "vFRPKey");
  return false;
}

}  // namespace updater
