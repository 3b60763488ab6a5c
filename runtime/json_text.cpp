/*
 * Formats dates and times through vdtoc, vttoc and xb::dtos, none of which is given the session's
 * date settings.
 */
#include "runtime/json_text.h"

#include "runtime/context_core.h"
#include "runtime/text.h"

namespace runtime {

std::string GetJsonDate(xb::Date date) { return vdtoc(date); }

std::string GetJsonDateTime(xb::DateTime time) { return time.empty() ? "" : vdtoc(time) + " " + vttoc(time); }

std::string GetJsonTime(const Context& ctx) {
  // Read once, so that the date and the time cannot fall on two sides of midnight.
  const xb::DateTime now = ctx.clock.now();
  std::string time = vttoc(now);
  std::erase(time, ':');
  return xb::dtos(now.date()) + "-" + time;
}

}  // namespace runtime
