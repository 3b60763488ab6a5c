// Finders of patients, patient flags, contact-lens orders and consults, the consult index, spectacle consults, lens
// codes and supplier lens ranges; the consult-index append and repair; and a few tests and lookups.
//
// Each finder opens the table it needs when it is not open, under its fixed alias, leaves it selected and standing on
// the row found, and tells whether it was found.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// --- Finders ---

// `vp` on the patient, deleted rows hidden; past the last row when missing. A table that cannot be opened sets
// ferror_. The location is not used.
bool vpatset(Context& ctx, std::string_view patient, std::string_view location = {});
// `vpf` on the patient's flag row, which is added when missing (and committed to disk with `flush`). False only when
// the table cannot be opened.
bool vvpfset(Context& ctx, std::string_view patient, std::string_view location = {}, bool flush = false);
// `o6` on the order: the first with that number for a blank location or in a single-location practice; otherwise the
// first at the location, or, with a patient, the first of that patient at any location.
bool vo6locate(Context& ctx, std::string_view location, std::string_view order, std::string_view patient = {});
// `c6` on the first contact-lens consult of the job whose job belongs to the location (any, for a blank location).
bool vc6joblocate(Context& ctx, std::string_view location, std::string_view job);
// `c6` on the consult of that reference (given at its full width) at the location; `needsIndex` also asks for the
// consult-index row of the location and reference. A blank location takes any consult of the reference.
bool vc6locate(Context& ctx, std::string_view location, std::string_view reference, bool needsIndex = true);
// Opens the consult index as `vc` when it is not open, in up to 10 attempts; selects it and sets the tag when given.
bool vvcopen(Context& ctx, std::string_view tag = {});
// `vc` on the index row of the location and reference, by its tag or else by a scan in record order (which leaves
// the table without an order). An error is reported and gives false.
bool vvclocate(Context& ctx, std::string_view location, std::string_view reference);
// `vcsp` on the spectacle consult of that reference (given at its full width) at the location.
bool vvcsplocate(Context& ctx, std::string_view location, std::string_view reference);
// `lc` on the lens code; an empty code is not found.
bool vLCFind(Context& ctx, std::string_view lensCode);
// `ra` on the supplier's lens range.
bool vLCSupFind(Context& ctx, std::string_view lensCode, std::string_view supplier);

// --- The consult index ---

// Appends an index row, marked for upload; the location is written only in a multi-location practice. False, with
// nothing appended, when the index cannot be opened.
bool vVCAppend(Context& ctx, std::string_view location, std::string_view reference, std::string_view patient,
               std::string_view type, xb::Date date, std::string_view optometrist, std::string_view consultType = {},
               bool close = true, std::string_view program = {});
// Gives every contact-lens order that no contact-lens consult refers to, and that has no index row, its index row.
void clsearch(Context& ctx);

// --- Tests and lookups ---

// An open spectacle job: none of "QUOTED", "CANCEL", "WAITDEP", "REPAIR", "PENDING", "PICKFR" and "DISMANT"; with
// `checkFrameOrLens`, one that has a frame or a lens.
bool vspecstatus(Context& ctx, std::string_view status, bool checkFrameOrLens = false);
// Whether the connector's settings hold an active row for the current location.
bool IsSyncwell(Context& ctx);
// The suburb of the location's defaults row.
std::string vLocationDesc(Context& ctx, std::string_view location);
// The newest note of a kind ("pupil", "ophth" or "biomcr") among the patient's spectacle consults; empty when none.
std::string vPupilPrev(Context& ctx, std::string_view patient, std::string_view kind);

}  // namespace practice
