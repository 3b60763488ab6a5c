#pragma once

#include <chrono>

#include "platform/clock.h"

namespace xb {

// How long a lock that somebody else holds may be waited for, measured and paced by a clock. The waits that a
// program chooses (the session's lockWait) go by the session's clock; those for a holder that keeps its lock only for
// one read or write go by the machine's, and so end when the holder is done, whatever a test's clock shows.
struct LockWait {
  template <class Rep, class Period>
  LockWait(std::chrono::duration<Rep, Period> wait, platform::Clock& by = platform::machineClock())
      : length(std::chrono::duration_cast<std::chrono::milliseconds>(wait)), clock(&by) {}
  LockWait() : LockWait(std::chrono::milliseconds{0}) {}

  std::chrono::milliseconds length;
  platform::Clock* clock;
};

}  // namespace xb
