// The main record fix-up pass: the records of older releases brought up to what this release expects, in one
// fixed order. Every step only fills what is empty or zero, or works out derived values again, so a second run
// changes nothing but the packs and recalculations.
#pragma once

#include <string>

#include "updater/run_state.h"

namespace updater {

// The ordered record fix-ups.
void UpDBF(runtime::Context& ctx, RunState& run);

// The banking periods' derived totals, their types in a practice of one banking account, and the expense keys.
void upBank(runtime::Context& ctx, RunState& run);
// In a spectacle practice: every live bill recalculated, and, where no bill carries a spectacle payment yet, the
// patients' balances. Expects `de` on the defaults row.
void upVA(runtime::Context& ctx, RunState& run);
// Recalculates every bill that counts (neither deleted "D" nor cancelled "X").
void CalcVA(runtime::Context& ctx);
// "MON" for 1 to "SAT" for 6, "SUN" for any other day number.
std::string WeekStr(int day);

}  // namespace updater
