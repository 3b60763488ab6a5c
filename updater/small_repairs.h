// The small repairs of the updater: impossible restock quantities and duplicate counter-sale lines before
// everything else, product prices, documents that share a key, Medicare card positions and patient-flag rows, frame
// photos, the one-time consult switch of the users, and the balances and dates that a patient and its flag row share.
//
// A row that a repair deletes is first kept in a dated table of data\save.
#pragma once

#include <functional>

#include "updater/run_state.h"
#include "xbase/row.h"

namespace updater {

// Zeroes impossible restock quantities and removes counter-sale item lines that repeat an earlier line of the same
// receipt and position in every value; the first of all.
void vDBPreUpdate(runtime::Context& ctx, RunState& run);
// Rounds product prices to cents.
void FixVitemPrice(runtime::Context& ctx, RunState& run);
// Documents that share a key: the first keeps it, the others get new keys.
void fixDuplicatePkey(runtime::Context& ctx, RunState& run);
// Medicare card position codes, and patient-flag rows of one patient beyond the first.
void vvFixDate(runtime::Context& ctx, RunState& run);
// Moves frame photos out of the frame table.
void vFramePhotoCheck(runtime::Context& ctx, RunState& run);
// Once, after the second reindex run (position 51 of vDefault.flag).
void vUserConsultYes(runtime::Context& ctx, RunState& run);
// The balances of the patient on which `vp` stands and of its flag row (found or made), and the visit and recall
// dates that one of them lacks and the other holds. Leaves `vpf` on the patient's flag row.
bool VPDataCheck(runtime::Context& ctx);

// What VPDataCheck gives the patient and its flag row to hold, from the values of each (by field name); the fields
// that already hold them are left as they are.
struct DataCheckPlan {
  xb::FieldValues patient, flags;
};
DataCheckPlan planDataCheck(const std::function<xb::Value(const char*)>& vp,
                            const std::function<xb::Value(const char*)>& vpf);

}  // namespace updater
