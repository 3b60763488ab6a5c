// The consult item list: the fee items of vItem in the group "CONSULT", sent to the cloud whole as one record.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace exporter {

// Sends the list under the location's site and cloud settings, and records the outcome in the all-locations row
// `SyncConsultItems` of vIX. An item without a `uuid` gets one for good; an item whose lock does not come for that is
// left out of this list. vItem keeps its order and row.
bool consultitemjson(runtime::Context& ctx, std::string_view location);

// log\ConsultItemLog.txt; there is no error flag.
void WriteCItemLog(runtime::Context& ctx, const std::string& text);

}  // namespace exporter
