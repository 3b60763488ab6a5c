// The passing of time as code that waits sees it. Every wait for something that others hold, and every pause between
// two tries, reads the time and pauses through a Clock, so that a test's clock can let the others act while the code
// waits, without any real time passing.
#pragma once

#include <chrono>

namespace platform {

class Clock {
 public:
  // Time that only moves forward, for measuring waits: setting the date and time does not move it.
  using Ticks = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  virtual Ticks ticks() const = 0;
  virtual void sleep(std::chrono::microseconds duration) = 0;
};

// The machine's own: a pause takes its real time.
Clock& machineClock();

}  // namespace platform
