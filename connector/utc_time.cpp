#include "connector/utc_time.h"

#include <cstdio>

#include "xbase/text.h"

namespace connector {

int GetTimeZone(const runtime::Context& ctx) { return ctx.clock.bias(ctx.clock.instant()); }

xb::DateTime GetUtcTime(const runtime::Context& ctx, xb::DateTime local) {
  if (local.empty()) local = ctx.clock.now();
  return local.plusSeconds(60 * static_cast<int64_t>(GetTimeZone(ctx)));
}

xb::DateTime FromUtcTime(const runtime::Context& ctx, xb::DateTime utc) {
  if (utc.empty()) return utc;
  return utc.plusSeconds(-60 * static_cast<int64_t>(GetTimeZone(ctx)));
}

namespace {

// Year, month, day, hours, minutes and seconds into a pattern of six numbers.
std::string written(xb::DateTime time, const char* pattern) {
  const xb::Date::Ymd day = time.date().ymd();
  const xb::DateTime::Hms clock = time.hms();
  char text[32];
  std::snprintf(text, sizeof text, pattern, day.year, day.month, day.day, clock.hour, clock.minute, clock.second);
  return text;
}

}  // namespace

std::string GetUTCDateString(const runtime::Context& ctx, xb::DateTime local) {
  if (local.empty()) return {};
  return written(GetUtcTime(ctx, local), "%04d-%02d-%02d %02d:%02d:%02d");
}

std::string fileNameTime(xb::DateTime local) { return written(local, "%04d%02d%02d-%02d%02d%02d"); }

}  // namespace connector
