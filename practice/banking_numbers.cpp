/*
 * Finds the latest banking period of a stream and picks the number that a new payment is banked
 * under. Both public functions rely on lastPeriod, which leaves `ba` on the row it found.
 * vGetBanking first reads the location's defaults to send some card payments to a card batch, and
 * otherwise marks the found period so that its totals are worked out again.
 */
#include "practice/banking_numbers.h"

#include "practice/bulk_bills.h"
#include "practice/finding.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

namespace {

constexpr double kPeriodLockSeconds = 5;

struct LastPeriod {
  std::string number;
  // Keeps a failed read, already reported, apart from a stream without periods, so that callers do
  // not give a second notice.
  bool readFailed = false;
};

// `ba` on the last period of the stream at the location, or past its last row when there is none.
LastPeriod lastPeriod(Context& ctx, std::string_view location, std::string_view stream) {
  const auto selection = runtime::keepSelection(ctx);
  LastPeriod last;
  const std::string type = stream.empty() ? (ctx.nbankcnt_ == 2 ? "D" : "A") : std::string(stream);
  const auto error = runtime::guarded(ctx, [&] {
    runtime::vopendb(ctx, "BA");
    xb::WorkArea& ba = ctx.session.area("ba");
    const bool anyLocation = words::trimView(location).empty();
    const std::string location3 = runtime::padToField(ba, "location", location);
    const std::string type1 = runtime::padToField(ba, "banktype", type);
    ba.setOrder(anyLocation ? "banktype" : "locbank");
    {
      // With `near` on, a seek that misses stops at the next row in order. The key ends in
      // "zzzzzz", beyond a numeric banking number, so one step back gives the stream's last
      // period: with 000041 and 000042 on file, 000042.
      bool& near = ctx.session.settings().near;
      const bool wasNear = near;
      near = true;
      const runtime::OnExit restore(ctx, [&near, wasNear] { near = wasNear; });
      ba.seek((anyLocation ? "" : location3) + type1 + "zzzzzz");
    }
    if (ba.eof()) {
      ba.goBottom();
    } else {
      ba.skip(-1);
    }
    // The row stepped back to may belong to another stream or location when this one has no
    // period.
    const bool found = !ba.eof() && !ba.bof() && ba.text("banktype") == type1 &&
                       (anyLocation || ba.text("location") == location3);
    if (found) {
      last.number = ba.text("bankingno");
    } else {
      finding::missed(ba);
    }
  });
  if (error) {
    ctx.notifier.show("vBankLast() : problem in getting Last Banking Period!");
    last = {.readFailed = true};
  }
  return last;
}

}  // namespace

std::string vbanklast(Context& ctx, std::string_view location, std::string_view stream) {
  LastPeriod last = lastPeriod(ctx, location, stream);
  if (last.number.empty() && !last.readFailed) {
    ctx.notifier.show("vBankLast() : no Banking Period of type '" +
                      std::string(stream.empty() ? (ctx.nbankcnt_ == 2 ? "D" : "A") : stream) + "' for Loc='" +
                      std::string(location) + "'");
  }
  return last.number;
}

std::string vGetBanking(Context& ctx, std::string_view location, std::string_view paidBy, std::string_view stream,
                        int64_t modkey) {
  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx, location);
  const xb::WorkArea& de = ctx.session.area("de");
  const std::string paid = words::key(paidBy);
  const bool cardBatch = (paid == "AX" && words::key(de.text("bankddax")) != "Y") ||
                         (paid == "DC" && words::key(de.text("bankdddc")) != "Y");
  // The card settings are read before this, since `de` may be closed afterwards.
  runtime::vdefaultclose(ctx, opened);
  if (cardBatch) return getbulkb(ctx, location, paid, modkey);

  const LastPeriod last = lastPeriod(ctx, location, stream);
  if (last.readFailed) return {};
  if (last.number.empty()) {
    ctx.notifier.show("      Can't find Banking Type '" + std::string(stream) + "'    sLoc='" + std::string(location) +
                      "'     ");
    return {};
  }
  xb::WorkArea& ba = ctx.session.area("ba");
  const bool heldBefore = ba.holdsLock();
  // A lock that the caller already had is used as it is and not released.
  if (heldBefore || runtime::xlock(ctx, kPeriodLockSeconds, {}, "ba")) {
    ba.replace({{"frecalc", "Y"}, {"totalamt", 0.0}});
    if (!heldBefore) ba.unlock();
  } else {
    // The number is still returned; only the mark is missing.
    ctx.notifier.show("Failed to lock Banking record");
  }
  return last.number;
}

}  // namespace practice
