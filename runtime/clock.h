// The time as the programs see it. All reading of the time and all waiting goes through a Clock.
#pragma once

#include <chrono>

#include "platform/clock.h"
#include "xbase/value.h"

namespace runtime {

// The pause between two tries for a lock or a file that somebody else holds.
inline constexpr std::chrono::milliseconds kRetryPause{100};

class Clock : public platform::Clock {
 public:
  using Instant = std::chrono::system_clock::time_point;

  virtual Instant instant() const = 0;
  // UTC minus local time at that moment, in minutes.
  virtual int bias(Instant moment) const = 0;

  // The local date and time, cut to whole seconds as the tables keep it.
  xb::DateTime localTime(Instant moment) const;
  xb::DateTime now() const { return localTime(instant()); }
  xb::Date today() const { return now().date(); }
};

class SystemClock : public Clock {
 public:
  Instant instant() const override;
  int bias(Instant moment) const override;
  Ticks ticks() const override;
  void sleep(std::chrono::microseconds duration) override;
};

}  // namespace runtime
