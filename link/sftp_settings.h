// The connector settings table vsftpcfg: one row per location, open under its own name.
#pragma once

#include <string_view>

#include "runtime/locations.h"
#include "xbase/row.h"
#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

inline constexpr char kSftpTable[] = "vsftpcfg";

// Selects the table on the location's row. A missing row is made, with the location's account name and the standard
// folders, under the table's lock; error 108 when that lock does not come in 3 seconds.
xb::WorkArea& OpenSFTPTable(runtime::Context& ctx, std::string_view location = runtime::kAllLocations);

// Changes the current row under its lock; false, with the row as it was, when that does not come in 3 seconds.
bool updateSftpRow(runtime::Context& ctx, const xb::FieldValues& values);

// Gives a field that value on every row whose lock comes. Moves neither the pointer nor the selection.
void setOnEverySftpRow(runtime::Context& ctx, const xb::FieldValue& value);

}  // namespace links
