// Small text tests that the practice rules share. Not part of the library's interface.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "xbase/text.h"

namespace practice::words {

inline std::string_view trimView(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Trimmed and in capitals, as the rules compare codes, groups and statuses.
inline std::string key(std::string_view text) { return xb::upper(trimView(text)); }

inline bool beginsWith(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

inline bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

}  // namespace practice::words
