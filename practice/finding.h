// How the finders end. Not part of the library's interface.
#pragma once

#include <string>
#include <string_view>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}

namespace practice::finding {

// The table under its alias, opened shared when it is not open; null when it cannot be opened.
xb::WorkArea* opened(runtime::Context& ctx, std::string_view table, const std::string& alias);

// Stands past the last row and gives false: how every finder ends on a miss.
inline bool missed(xb::WorkArea& area) {
  area.goEnd();
  return false;
}

// The first row from the current one on, among those that `same` keeps, that `wanted` takes; past the end when none.
template <class Same, class Wanted>
bool firstAmong(xb::WorkArea& area, Same same, Wanted wanted) {
  for (; !area.eof() && same(); area.skip()) {
    if (wanted()) return true;
  }
  return missed(area);
}

}  // namespace practice::finding
