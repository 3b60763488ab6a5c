// ASCII text helpers. Bytes above 127 are left alone, whatever the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/limits.h"

namespace platform {

std::string upper(std::string_view text);
std::string lower(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

// These remove blanks only (no tabs or line ends) and return a view into their argument.
std::string_view trim(std::string_view text);
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);

// An outside text as a log line may hold it: control characters, line breaks among them, become "?", so that the text
// can neither forge an entry nor move the cursor of a terminal that shows the log.
std::string printable(std::string_view text);

// The same, cut to `most` characters, with "..." where it was cut.
std::string quoted(std::string_view text, std::size_t most = kLongestQuote);

}  // namespace platform
