// Whole numbers from doubles that may hold anything a file, a setting or an answer gives: a value beyond the
// type's range is held to its end, and NaN is 0. A plain cast of such a value is undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace platform {

template <std::integral T>
T wholeNumber(double number) {
  // The ends as doubles: the upper one may round up past the type's largest value, hence the >= below.
  constexpr auto low = static_cast<double>(std::numeric_limits<T>::min());
  constexpr auto high = static_cast<double>(std::numeric_limits<T>::max());
  if (std::isnan(number)) return 0;
  if (number <= low) return std::numeric_limits<T>::min();
  if (number >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(number);
}

}  // namespace platform
