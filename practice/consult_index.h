// The consult index vConsult: its open, its finder, the append of a row and the repair that gives contact-lens
// orders their rows.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Opens the consult index as `vc` when it is not open, in up to 10 attempts; selects it and sets the tag when given.
bool vvcopen(Context& ctx, std::string_view tag = {});

// `vc` on the index row of the location and reference, by its tag or else by a scan in record order (which leaves
// the table without an order). An error is reported and gives false.
bool vvclocate(Context& ctx, std::string_view location, std::string_view reference);

// Appends an index row, marked for upload; the location is written only in a multi-location practice. False, with
// nothing appended, when the index cannot be opened.
bool vVCAppend(Context& ctx, std::string_view location, std::string_view reference, std::string_view patient,
               std::string_view type, xb::Date date, std::string_view optometrist, std::string_view consultType = {},
               bool close = true, std::string_view program = {});

// Gives every contact-lens order that no contact-lens consult refers to, and that has no index row, its index row.
void clsearch(Context& ctx);

}  // namespace practice
