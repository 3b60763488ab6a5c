// How the finders end. Not part of the library's interface.
#pragma once

#include "xbase/work_area.h"

namespace practice::finding {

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
