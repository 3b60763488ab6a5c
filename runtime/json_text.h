// Dates and times as the cloud takes them: local time, whatever the program's date format.
#pragma once

#include <string>

#include "xbase/value.h"

namespace runtime {

class Context;

// "2026-03-07"; an empty text for the empty date.
std::string GetJsonDate(xb::Date date);

// "2026-03-07 14:05:09"; an empty text for the empty value.
std::string GetJsonDateTime(xb::DateTime time);

// The present time for a file name: "20260307-140509".
std::string GetJsonTime(const Context& ctx);

}  // namespace runtime
