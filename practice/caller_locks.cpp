/*
 * Notes at construction which locks each open table holds, and at destruction brings the tables
 * still open back to that state. Locks added in between are released, and lost or changed ones are
 * taken again. Tables closed meanwhile are passed over.
 */
#include "practice/caller_locks.h"

#include "runtime/context_core.h"
#include "runtime/errors.h"

namespace practice {

CallerLocks::CallerLocks(Context& ctx) : ctx_(ctx) {
  for (const std::string& alias : ctx.session.aliases()) {
    const xb::WorkArea& area = ctx.session.area(alias);
    if (area.holdsFileLock()) {
      // Record number 0 marks a lock on the whole table; row locks keep their own number, which is
      // never 0 here.
      held_.push_back({alias, 0});
    } else if (area.lockedRecord() != 0) {
      held_.push_back({alias, area.lockedRecord()});
    }
  }
}

CallerLocks::~CallerLocks() {
  // Nothing may leave a destructor; a lock that cannot be taken back is told, and the program goes on.
  if (const auto error = runtime::guarded(ctx_, [this] { restore(); })) ctx_.notifier.show(error->message);
}

void CallerLocks::restore() {
  for (const std::string& alias : ctx_.session.aliases()) {
    xb::WorkArea& area = ctx_.session.area(alias);
    const auto caller = std::ranges::find(held_, alias, &Held::alias);
    if (caller == held_.end()) {
      if (area.holdsFileLock() || area.lockedRecord() != 0) area.unlock();
      continue;
    }
    // A lock still held as noted is not touched, so no other user can take it in between.
    if (caller->recno == 0 ? area.holdsFileLock() : area.lockedRecord() == caller->recno) continue;
    area.unlock();
    bool retaken = false;
    if (caller->recno == 0) {
      retaken = area.lockFile();
    } else {
      // Locking works on the current row, so the position is saved and put back, with the end of
      // the table as a case of its own.
      const uint32_t recno = area.recno();
      const bool atEnd = area.eof();
      area.goTo(caller->recno);
      retaken = area.lockRecord();
      atEnd ? area.goEnd() : area.goTo(recno);
    }
    if (!retaken) {
      ctx_.notifier.show("The lock of " +
                         (caller->recno == 0 ? std::string("every row") : "row " + std::to_string(caller->recno)) +
                         " of " + alias + " could not be taken back");
    }
  }
}

}  // namespace practice
