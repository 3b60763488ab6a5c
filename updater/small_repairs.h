// The small repairs of the updater: impossible restock quantities and duplicate counter-sale lines before
// everything else, product prices, documents that share a key, Medicare card positions and patient-flag rows, frame
// photos, and the one-time consult switch of the users.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// Zeroes impossible restock quantities and removes duplicate counter-sale item lines; the first of all.
void vDBPreUpdate(runtime::Context& ctx, RunState& run);
// Rounds product prices to cents.
void FixVitemPrice(runtime::Context& ctx, RunState& run);
// Renumbers documents that share a key.
void fixDuplicatePkey(runtime::Context& ctx, RunState& run);
// Medicare card position codes, and patient-flag rows of one patient beyond the first.
void vvFixDate(runtime::Context& ctx, RunState& run);
// Moves frame photos out of the frame table.
void vFramePhotoCheck(runtime::Context& ctx, RunState& run);
// Once, after the second reindex run (position 51 of vDefault.flag).
void vUserConsultYes(runtime::Context& ctx, RunState& run);

}  // namespace updater
