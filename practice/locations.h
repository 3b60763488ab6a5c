// What the practice keeps of a location: its description, and whether the connector serves it.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Whether the connector's settings hold an active row for the current location.
bool IsSyncwell(Context& ctx);

// The suburb of the location's defaults row.
std::string vLocationDesc(Context& ctx, std::string_view location);

}  // namespace practice
