// Texts of a fixed width, and numbers, dates and mixed values as text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "xbase/text.h"
#include "xbase/value.h"

namespace runtime {

// The text cut or blank-padded to the width; an empty text for a value that is not text.
std::string xpad(const xb::Value& text, size_t width);

// A whole number or a trimmed text with zeros in front, or its first `width` characters. A logical counts as 0.
std::string xpadzero(const xb::Value& value, size_t width, bool blankWhenEmpty = false);

// A number with that many decimals, or a text, trimmed; an empty text for anything else.
std::string qknum2str(const xb::Value& value, int decimals = 0);

// "2026-12-21" of a date or date-time; an empty text for an empty one and for anything else.
std::string vdtoc(const xb::Value& date);

// "16:05:09"
std::string vttoc(xb::DateTime time);

// A moment through a printf pattern of six whole numbers: year, month, day, hour, minute, second.
std::string momentText(xb::DateTime moment, const char* pattern);

inline std::string vlb() { return "\r\n"; }

// Text without its trailing blanks, a number rounded to a whole one, a logical as "T" or "F".
// `dates` is the program's format: session.settings().dates.
std::string ToText(const xb::DateFormat& dates, const xb::Value& value);

// The values that are not empty, through ToText. An empty separator stands for ", ".
std::string vconcat(const xb::DateFormat& dates, std::string_view separator, std::initializer_list<xb::Value> values);

}  // namespace runtime
