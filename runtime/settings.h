// Settings that are no columns of vDefault: the name-value tables vIX and vSetup, and the file vLoc.ini.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/locations.h"

namespace runtime {

class Context;

// Selects `ix` on the row of that name (in any letter case) and location, which is created when it is missing.
// False only when vIX cannot be opened.
bool vixfind2(Context& ctx, std::string_view name, std::string_view location = kAllLocations);

// The same, but a location without a row uses the row of `fallback`, and that is the one created.
bool vixfind3(Context& ctx, std::string_view name, std::string_view location = kAllLocations,
              std::string_view fallback = kAllLocations);

// Whether the location's own row, found or created by vixfind2, holds "Y". Off when vIX cannot be opened.
bool switchIsOn(Context& ctx, std::string_view name, std::string_view location);

// Whether any location has the switch on. Creates no row; a vIX that cannot be opened is a run-time error.
bool switchIsOnAnywhere(Context& ctx, std::string_view name);

// The trimmed value; empty when the row or vSetup itself is missing. Leaves `stp` open.
std::string vsetupget(Context& ctx, std::string_view location, std::string_view key, bool add = false);

// The lines of a settings file, trimmed, without empty ones. A line longer than 254 characters goes on as the next.
std::vector<std::string_view> settingLines(std::string_view text);

// Whether the practice has several locations: the file exists and its LOCATION key is not NO. Sets `ffrselectall_`.
bool vmultibranch(Context& ctx, std::string_view file = "vLoc.ini");

// False without the configuration object.
bool vmultidoctor(const Context& ctx);

// Whether records are separated by location.
bool vfilterlocation(const Context& ctx);

}  // namespace runtime
