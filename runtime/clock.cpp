#include "runtime/clock.h"

#include "platform/host.h"

namespace runtime {

xb::DateTime Clock::localTime(Instant moment) const {
  const auto sinceEpoch = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch());
  return xb::DateTime::of(xb::Date::fromYmd(1970, 1, 1)).plusSeconds(sinceEpoch.count() - 60 * bias(moment));
}

Clock::Instant SystemClock::instant() const { return std::chrono::system_clock::now(); }

int SystemClock::bias(Instant moment) const { return platform::timeZoneBias(moment); }

platform::Clock::Ticks SystemClock::ticks() const { return platform::machineClock().ticks(); }

void SystemClock::sleep(std::chrono::microseconds duration) { platform::machineClock().sleep(duration); }

}  // namespace runtime
