// The two tests made before a location is served: its back-up window, and which computer serves it.
#pragma once

#include <array>
#include <string>

#include "runtime/context_core.h"

namespace connector {

// Whether the location is inside its back-up window: from 15 minutes before its `BackupHour` (23 when not set) to the
// end of the third hour.
bool IsBackUpHours(runtime::Context& ctx, const std::string& location);

// The window's three hours, each right-aligned in two characters (" 0", "23").
std::array<std::string, 3> GetBackUpHours(int firstHour);

// Whether this computer may serve the location in this pass: it is the recorded one, none is recorded, or the
// recorded one has been silent long enough. Records this computer whenever it serves a location that has a `lastrun`.
bool IsSameComputer(runtime::Context& ctx, const std::string& location);

// Whether the location has a lab whose agreement is pending or approved; an empty status counts as either.
bool hasActiveLab(runtime::Context& ctx, const std::string& location);

// This computer's network name, without a user part.
std::string thisComputer();

}  // namespace connector
