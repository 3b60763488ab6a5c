// What the practice's locations have in common, without the program context.
#pragma once

namespace runtime {

// The location of a single-location practice, and of a row that serves all locations.
inline constexpr char kAllLocations[] = "   ";

}  // namespace runtime
