// Dates, date-times and numbers in the texts that come from outside: the cloud's records and files, the CSV files and
// the settings. Every such text is read here, by one rule for each kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "xbase/value.h"

namespace runtime {

// A date-time "YYYY-MM-DD HH:MM:SS": the year of four digits, the month and the day of one or two, between them "-"
// or "/" (the same twice); then, after blanks or a "T", the hours, minutes and seconds of a 24-hour clock, of one or
// two digits each (the seconds may be left out, or followed by a fraction), and a zone ("Z", "+10:00") that is passed
// over. Blanks around the text do not count. A part that is not digits alone, or out of its range, and anything else
// in the text, make it no date-time: the empty value. A date without a time is midnight of that date.
xb::DateTime GetDateTimeValue(std::string_view text);
// The date of such a text, which may hold a time as well: the empty date when the text is no date-time.
xb::Date GetDateValue(std::string_view text);

// The number that the text begins with after blanks, as the system's VAL() reads it: a sign, digits, a decimal
// point, an exponent. 0 when it begins with none.
double readNumber(std::string_view text);
// The whole text, blanks around it aside, as a number of digits alone (no sign); nothing when it is not one or does
// not fit.
std::optional<uint64_t> readWholeNumber(std::string_view text);

}  // namespace runtime
