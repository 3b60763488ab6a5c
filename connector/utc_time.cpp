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

xb::Date ConvertStrToDate(const runtime::Context& ctx, std::string_view text) {
  if (text.size() >= 10 && text.find('-') != std::string_view::npos) {
    const auto number = [&](size_t from, size_t length) { return static_cast<int>(xb::val(text.substr(from, length))); };
    return xb::Date::fromYmd(number(0, 4), number(5, 2), number(8, 2));
  }
  return xb::ctod(text, ctx.session.settings().dates);
}

}  // namespace connector
