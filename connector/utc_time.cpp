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

std::string GetUTCDateString(const runtime::Context& ctx, xb::DateTime local) {
  if (local.empty()) return {};
  const xb::DateTime utc = GetUtcTime(ctx, local);
  const xb::Date::Ymd day = utc.date().ymd();
  const xb::DateTime::Hms time = utc.hms();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year, day.month, day.day, time.hour,
                time.minute, time.second);
  return text;
}

xb::Date ConvertStrToDate(const runtime::Context& ctx, std::string_view text) {
  if (text.size() >= 10 && text.find('-') != std::string_view::npos) {
    const auto number = [&](size_t from, size_t length) { return static_cast<int>(xb::val(text.substr(from, length))); };
    return xb::Date::fromYmd(number(0, 4), number(5, 2), number(8, 2));
  }
  return xb::ctod(text, ctx.session.settings().dates);
}

}  // namespace connector
