// Record locks of the billing rules. Not part of the library's interface.
//
// An area holds one record lock: locking another row of the same table gives up the first. A rule that locks rows
// keeps its caller's locks with CallerLocks: it releases only the locks that it took, and takes back a caller's lock
// that the engine gave up on the way.
#pragma once

#include <string>
#include <vector>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

class CallerLocks {
 public:
  explicit CallerLocks(Context& ctx);
  ~CallerLocks();
  CallerLocks(const CallerLocks&) = delete;
  CallerLocks& operator=(const CallerLocks&) = delete;

 private:
  struct Held {
    std::string alias;
    uint32_t recno = 0;  // 0: the file lock
  };
  void restore();

  Context& ctx_;
  std::vector<Held> held_;
};

// The lock of an area's current row for the length of a scope: taken with one attempt, and released at the end
// unless the area held it already.
class RowLock {
 public:
  explicit RowLock(xb::WorkArea& area) : area_(area), held_(area.holdsLock()), locked_(held_ || area.lockRecord()) {}
  // For a lock that the caller took (xlock, qklock); `heldBefore` as holdsLock() said before.
  RowLock(xb::WorkArea& area, bool heldBefore, bool locked) : area_(area), held_(heldBefore), locked_(locked) {}
  ~RowLock() {
    if (locked_ && !held_) area_.unlock();
  }
  RowLock(const RowLock&) = delete;
  RowLock& operator=(const RowLock&) = delete;

  explicit operator bool() const { return locked_; }

 private:
  xb::WorkArea& area_;
  bool held_;
  bool locked_;
};

}  // namespace practice
