// The stock and frame-key repairs: the stock movements, the frames, products, frame orders and approvals, the stock
// transfer records, the last sale dates of frames, and frames that share a key.
#pragma once

#include <string>

#include "updater/run_state.h"

namespace updater {

// Completes and classifies the stock movements and numbers those without an identifier.
void upRestock(runtime::Context& ctx, RunState& run);
// Frame quantities and costs, the keys of frames, products and approvals with their movements, the sort dates of frame
// orders.
void upStock(runtime::Context& ctx, RunState& run);
// The stock transfer records; run while carrow.exe is there.
void upStockXX(runtime::Context& ctx, RunState& run);
// The last sale dates of frames; once, until UpdateFrameSaleDate.txt is there.
void vvFixFrameSaleDate(runtime::Context& ctx, RunState& run);
// Frames that share a key, or have none: the first holder of a key keeps it, the others get new keys, and their
// movements follow.
void vFrPKeyFix(runtime::Context& ctx, RunState& run);
// Whether frames share a key (two without one count): the guard of vFrPKeyFix.
bool vFRPKey(runtime::Context& ctx, RunState& run);
// The next primary key from the first row of the open `de` (0 counts as 1), as 7 characters right-aligned.
std::string xsPkeyGet(runtime::Context& ctx);

}  // namespace updater
