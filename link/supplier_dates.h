// The dates of the supplier catalogues as the connector reads them from the suppliers' files, and the reminders of
// catalogue updates that it clears.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

// A supplier file's date: "2024-03-05..." year first, otherwise day, month and year in the connector's date order.
// The empty date for an empty or unreadable text.
xb::Date ConvertStrToDate(const runtime::Context& ctx, std::string_view text);

// Blanks the catalogue-update reminder of every computer.
void clearreminderdate(runtime::Context& ctx);

}  // namespace links
