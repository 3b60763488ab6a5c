// Contact-lens orders and consults: the order status test and the finders, which open their table when it is not
// open, under its fixed alias, and leave it selected and standing on the row found.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// An order being made: "NOR", "EOR", "CAS", "LEN", "PC " or "PL ", and "TRI" and "TRL" for a trial. Codes are
// compared whole, with their blanks.
bool vO6Status(std::string_view status, bool trial = false);

// `o6` on the order: the first with that number for a blank location or in a single-location practice; otherwise the
// first at the location, or, with a patient, the first of that patient at any location.
bool vo6locate(Context& ctx, std::string_view location, std::string_view order, std::string_view patient = {});

// `c6` on the first contact-lens consult of the job whose job belongs to the location (any, for a blank location).
bool vc6joblocate(Context& ctx, std::string_view location, std::string_view job);

// `c6` on the consult of that reference (given at its full width) at the location; `needsIndex` also asks for the
// consult-index row of the location and reference. A blank location takes any consult of the reference.
bool vc6locate(Context& ctx, std::string_view location, std::string_view reference, bool needsIndex = true);

}  // namespace practice
