/*
 * Hands out record numbers from counter fields in the defaults table, and finds the row of a
 * location there. vnxtnum looks up the counter's rules, opens the table through vdefaultopen,
 * locks the row, and lets advance store the following number before the current one is used.
 * Counters with an `inUse` check repeat this until a number is free. Guards then undo the work in
 * reverse order: the lock goes first, next the table if this call opened it, and last the caller's
 * selection comes back.
 */
#include "runtime/defaults.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/whole_number.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/records.h"

namespace runtime {
namespace {

constexpr int kOpenAttempts = 10;

// Each failed opening comes back from guarded as a value, which lets the loop pause and try again.
// After the tenth, the last cause is shown and qkuspend ends the program, so a caller that gets a
// result has an open table.
xb::WorkArea& selectDefaults(Context& ctx) {
  std::optional<RunError> failure;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    if (attempt > 1) ctx.notifier.show("     Opening vDefault.dbf   " + std::to_string(attempt));
    failure = guarded(ctx, [&] { selectTable(ctx, "vDefault", "de"); });
    if (!failure) return ctx.session.current();
    ctx.notifier.show("vDefaultOpen() : problem in opening vDefault.dbf");
    ctx.clock.sleep(kRetryPause);
  }
  ctx.notifier.alarm("     Failed to open vDefault.dbf !       ", "vDefaultOpen()");
  ctx.notifier.alarm(causeOf(*failure));
  ctx.ferror_ = true;
  qkuspend();
}

// A blank location asks about the appointments of all locations.
bool appointmentExists(Context& ctx, std::string_view location, int64_t key) {
  xb::WorkArea& ap = selectTable(ctx, "vAppoint", "ap");
  const OnExit position = keepPosition(ctx, "ap");
  ap.setOrder("pKey");
  // Rows of several locations can share a key, so the walk goes through the whole run of equal
  // keys.
  for (ap.seek(key); !ap.eof() && ap.number("pkey") == key; ap.skip()) {
    if (xb::isBlank(location) || ap.text("location") == padToField(ap, "location", location)) return true;
  }
  return false;
}

bool prescriptionExists(Context& ctx, std::string_view location, int64_t number) {
  return vtplocate(ctx, location, xb::str(number, 7));
}

struct Counter {
  std::string_view code;
  std::string_view field;
  int64_t first = 1;                                        // what a counter at 0 hands out
  bool raisesLowValues = false;                             // anything below `first` counts as 0
  int64_t restartAt = std::numeric_limits<int64_t>::max();  // a counter this high starts again, never below 1
  bool (*inUse)(Context&, std::string_view location, int64_t number) = nullptr;
};

constexpr Counter kModificationKey{"MK", "modkey", 2, true, 9'999'999};

constexpr Counter kCounters[] = {
    {.code = "AP", .field = "appoint", .restartAt = 99'999'999, .inUse = appointmentExists},
    {.code = "CHQ", .field = "chqpay", .raisesLowValues = true},
    {.code = "DC", .field = "document"},
    {.code = "DP", .field = "dpjobnum"},
    {.code = "DW", .field = "document"},
    {.code = "HCPTRN", .field = "hicaps"},
    {.code = "LO", .field = "lenorder", .first = 0},
    kModificationKey,
    {.code = "PBS", .field = "pbsauth", .first = 1'000'000},
    {.code = "PK", .field = "pkey", .restartAt = 9'999'999},
    {.code = "PY", .field = "paynum", .raisesLowValues = true},
    {.code = "PYD", .field = "paynumdisp", .raisesLowValues = true},
    {.code = "RS", .field = "rsid", .first = 0, .restartAt = 9'999'999},
    {.code = "SIV", .field = "suinv", .raisesLowValues = true},
    {.code = "TP", .field = "tpres", .inUse = prescriptionExists},
    {.code = "VA", .field = "accnum"},
    {.code = "VS", .field = "accspec"},
};

// The row must be locked. A counter without a restart that outgrows its field raises the engine's overflow error.
int64_t advance(xb::WorkArea& de, const Counter& counter) {
  auto number = platform::wholeNumber<int64_t>(de.number(counter.field));
  // The field holds the next number to give. At 0, `PBS` gives 1,000,000 and stores 1,000,001; at
  // 5 it gives 5, since it does not raise low values. `MK` does, so 1 becomes 2.
  if (number == 0 || (counter.raisesLowValues && number < counter.first)) number = counter.first;
  // The limit itself is not handed out: `RS` at 9,999,999 gives 1 and stores 2. Its `first` of 0
  // counts for a fresh counter but not for a restart.
  if (number >= counter.restartAt) number = std::max<int64_t>(counter.first, 1);
  de.replace(counter.field, number + 1);
  return number;
}

// Locks the current row of `de` as often as asked; the failed attempts of all those times add up.
class CounterLock {
 public:
  CounterLock(Context& ctx, xb::WorkArea& de, int attempts) : ctx_(ctx), de_(de), attempts_(attempts) {}
  CounterLock(const CounterLock&) = delete;
  ~CounterLock() { de_.unlock(); }

  bool take() {
    // There is no pause after the last failure: 10 attempts mean at most 9 pauses. Because
    // `failed_` is kept between calls, a later take has only the attempts that are left.
    while (failed_ < attempts_) {
      if (de_.lockRecord()) return true;
      ctx_.notifier.show(" Waiting for vDefault to become available " + std::to_string(++failed_));
      if (failed_ < attempts_) ctx_.clock.sleep(kRetryPause);
    }
    return false;
  }

 private:
  Context& ctx_;
  xb::WorkArea& de_;
  const int attempts_;
  int failed_ = 0;
};

}  // namespace

bool vdefaultopen(Context& ctx, std::string_view location) {
  ctx.sproc_ = "vdefaultopen";
  ctx.nerror_ = 0;
  // Must be asked before selectDefaults, which opens the table.
  const bool opened = !ctx.session.used("de");
  xb::WorkArea& de = selectDefaults(ctx);
  if (xb::isBlank(location)) {
    de.goTop();
  } else if (!locateLocation(de, location)) {
    ctx.notifier.show("      [" + padToField(de, "location", location) + "] is not a valid location !        ");
    de.goTop();
  }
  ctx.sproc_.clear();
  return opened;
}

void vdefaultclose(Context& ctx, bool close) {
  if (ctx.fdebug_ && !ctx.session.used("de")) ctx.notifier.show("vDefaultClose DE not open");
  if (close) ctx.session.close("de");
}

std::string siteIdentifier(Context& ctx, std::string_view location) {
  const OnExit selection = keepSelection(ctx);
  const OnExit position = keepPosition(ctx, "de");
  vdefaultopen(ctx, location);
  const xb::WorkArea& de = ctx.session.current();
  return de.trimmed("key1") + "-" + de.trimmed("key2");
}

int64_t vnxtnum(Context& ctx, std::string_view code, int64_t* modkey, std::string_view location, int attempts) {
  const Counter* counter = std::ranges::find(kCounters, code, &Counter::code);
  if (counter == std::end(kCounters)) return 0;

  const OnExit selection = keepSelection(ctx);
  const bool opened = vdefaultopen(ctx, location);
  const OnExit close(ctx, [&] { vdefaultclose(ctx, opened); });
  xb::WorkArea& de = ctx.session.area("de");
  // An empty table has no row to lock, so the first one is made here.
  if (de.reccount() == 0) de.append({{"location", location}});

  CounterLock lock(ctx, de, attempts);
  int64_t number;
  // If 41 and 42 are taken and 43 is free, the loop runs three times and leaves the counter at 44.
  // The look-ups select other tables, so the row is reached through `de` and not through the
  // current selection.
  do {
    if (!lock.take()) return 0;
    number = advance(de, *counter);
    if (counter->inUse) de.unlock();  // others need not wait for the look-up
  } while (counter->inUse && counter->inUse(ctx, location, number));

  // The look-up may have released the row, so the lock is taken again. When the code is itself
  // `MK`, one number serves as both results and the counter moves once.
  if (modkey) {
    if (!lock.take()) {
      // The counter has moved already; its number is lost, and the caller must learn nothing else went wrong.
      ctx.notifier.show("vnxtnum() : counter " + std::string(code) + " gave " + std::to_string(number) +
                        ", but the modification key could not be locked; 0 is returned");
      return 0;
    }
    *modkey = code == kModificationKey.code ? number : advance(de, kModificationKey);
  }
  return number;
}

bool vtplocate(Context& ctx, std::string_view location, std::string_view number) {
  xb::WorkArea& tp = selectTable(ctx, "vTPres", "tp");
  tp.setOrder("tPresNo");
  // The index key is the location at full field width followed by the number; an unpadded location
  // would shift the digits and miss the row.
  return tp.seek(padToField(tp, "location", location).append(number));
}

}  // namespace runtime
