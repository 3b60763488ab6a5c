// Local date-times and the UTC ones of the messages exchanged with the transfer server and the cloud.
#pragma once

#include <string>
#include <string_view>

#include "runtime/context_core.h"

namespace connector {

// The minutes that, added to the local time, give UTC: -600 ten hours ahead of UTC, daylight saving included.
// Always the bias in force now, whatever date a converted value has.
int GetTimeZone(const runtime::Context& ctx);

// The UTC date-time of a local one; the empty value means now.
xb::DateTime GetUtcTime(const runtime::Context& ctx, xb::DateTime local = {});
// The local date-time of a UTC one. The empty value stays empty.
xb::DateTime FromUtcTime(const runtime::Context& ctx, xb::DateTime utc);

// "2024-03-05 14:00:00" in UTC; empty for the empty value.
std::string GetUTCDateString(const runtime::Context& ctx, xb::DateTime local);

// The local time in the names of the files sent to the transfer server: "20261221-161605".
std::string fileNameTime(xb::DateTime local);

}  // namespace connector
