/*
 * Draws numbers for bills, counter-sale receipts and payments from counters, writes each as a
 * letter and seven digits, and draws again while a row already holds the result. A draw of 0 ends
 * the loop, and the caller gets an empty string, which it must not store. Nothing here makes the
 * row that uses the number, so the number counts as held only once the caller has written it.
 */
#include "import/bill_numbers.h"

#include <chrono>

#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace importer {
namespace {

using runtime::Context;

constexpr int kReceiptLockTries = 3;
constexpr std::chrono::milliseconds kReceiptLockPause{1};

// "A" and the number in 7 digits with zeros in front.
std::string numbered(std::string_view letter, int64_t number) {
  return std::string(letter) + runtime::xpadzero(xb::Value(static_cast<double>(number)), 7);
}

// Whether a row of the table, found through the tag on the number, holds it at the location; any row does when
// `anywhere`.
bool held(Context& ctx, std::string_view table, const std::string& alias, std::string_view tag, std::string_view field,
          std::string_view location, const std::string& number, bool anywhere) {
  // The search moves the work area; both guards put the caller's selection and row back on every
  // way out.
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& area = runtime::selectTable(ctx, table, alias);
  const runtime::OnExit position = runtime::keepPosition(ctx, alias);
  area.setOrder(tag);
  // Padded to the field's full width, the key equals what the field returns, so the loop's
  // comparison ends at the first other number.
  const std::string key = runtime::padToField(area, field, number);
  const std::string place = runtime::padToField(area, "location", location);
  // Two locations may hold the same number, so the first match does not decide: with A0000042 at
  // another location first, the walk goes on to this location's row.
  for (area.seek(key); !area.eof() && area.text(field) == key; area.skip()) {
    if (anywhere || area.text("location") == place) return true;
  }
  return false;
}

// The receipt counter of the current `de` row under its lock; 0 when the lock did not come.
int64_t takeReceipt(Context& ctx) {
  xb::WorkArea& de = ctx.session.area("de");
  for (int attempt = 1; attempt <= kReceiptLockTries; ++attempt) {
    if (de.lockRecord()) {
      // A counter at 0 was never used: it gives 1 and stores 2. A counter at 7 gives 7 and stores
      // 8.
      const auto counter = static_cast<int64_t>(de.number("csreceipt"));
      const int64_t number = counter == 0 ? 1 : counter;
      // Raised before the unlock, so that no other process draws the same number. A number that
      // turns out to be held is therefore spent, and the next draw moves past it.
      de.replace("csreceipt", number + 1);
      de.unlock();
      return number;
    }
    if (attempt < kReceiptLockTries) ctx.clock.sleep(kReceiptLockPause);
  }
  return 0;
}

}  // namespace

int64_t vNxtVA1(Context& ctx, std::string_view code, int64_t*, std::string_view location, int rounds) {
  return runtime::vnxtnum(ctx, code, nullptr, runtime::xpad(location, 3), rounds);
}

std::string nextBillNumber(Context& ctx, std::string_view location, std::string_view stream) {
  const bool dispensing = stream == "D";
  const std::string place = runtime::xpad(location, 3);
  for (;;) {
    const int64_t number = vNxtVA1(ctx, dispensing ? "VS" : "VA", nullptr, place);
    if (number == 0) return {};
    const std::string candidate = numbered(dispensing ? "D" : "A", number);
    if (!held(ctx, "vAccount", "va", "vaaccnum", "accnum", place, candidate, xb::isBlank(place))) return candidate;
  }
}

std::string vCSNxtReceipt1(Context& ctx, std::string_view location) {
  const std::string place = runtime::xpad(location, 3);
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const runtime::OnExit position = runtime::keepPosition(ctx, "de");
  const bool opened = runtime::vdefaultopen(ctx, place);
  // Declared last, so it runs first: the defaults are closed before the row and the selection are
  // restored.
  const runtime::OnExit close(ctx, [&] { runtime::vdefaultclose(ctx, opened); });
  for (;;) {
    const int64_t number = takeReceipt(ctx);
    if (number == 0) return {};
    const std::string candidate = numbered("C", number);
    if (!held(ctx, "vCSale", "cs", "csreceipt", "reciptno", place, candidate, !ctx.flocation_)) return candidate;
  }
}

std::string vNxtPayNum1(Context& ctx, std::string_view location, std::string_view, int64_t& modkey) {
  const std::string place = runtime::xpad(location, 3);
  for (;;) {
    // Each round overwrites `modkey`, so the caller ends up with the key drawn together with the
    // number returned.
    const int64_t number = runtime::vnxtnum(ctx, "PY", &modkey, place);
    if (number == 0) return {};
    const std::string candidate = numbered("P", number);
    if (!held(ctx, "vPayment", "py", "pypaynum", "payref", place, candidate, !ctx.flocation_)) return candidate;
  }
}

}  // namespace importer
