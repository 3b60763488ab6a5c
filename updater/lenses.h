// The lab and lens code migrations: the prescription labs that the practice can order from, the practice's lens codes
// with their lens groups, and the lens ranges of electronic ordering.
#pragma once

#include <string_view>

#include "updater/run_state.h"

namespace updater {

// The prescription labs of the release.
void insertsupcode(runtime::Context& ctx, RunState& run);
// A lab of the release in the open `vpvsup`: added when no lab has that code, and given its lab name.
bool vInserSupCode(runtime::Context& ctx, std::string_view code, std::string_view description,
                   std::string_view labName);
// The lens codes without their deleted rows, their lens kinds and their lens groups in vCode.
void upLensCode(runtime::Context& ctx, RunState& run);
// The lens ranges, from the lab lens-code tables of the release.
void vwlensupdate(runtime::Context& ctx, RunState& run);
// The lens ranges of one lab lens-code table that the open `eor` lacks.
bool OSAUpdate(runtime::Context& ctx, std::string_view table);

}  // namespace updater
