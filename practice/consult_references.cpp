#include "practice/consult_references.h"

#include <chrono>

#include "platform/whole_number.h"
#include "practice/consult_index.h"
#include "practice/contact_lenses.h"
#include "practice/spectacle_consults.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {
namespace {

constexpr int kLockAttempts = 10;
constexpr std::chrono::milliseconds kLockPause{10};

// Whether the reference is held at the location by a table of the series, as the kind sees them.
bool inUse(Context& ctx, std::string_view kind, std::string_view location, const std::string& reference) {
  if (kind == "O6") {
    if (vvclocate(ctx, location, reference)) return true;
    runtime::vopendb(ctx, "O6");
    xb::WorkArea& orders = ctx.session.area("o6");
    orders.setOrder("o6jobnum");
    const std::string number = runtime::padToField(orders, "o6jobnum", reference);
    const std::string place = runtime::padToField(orders, "location", location);
    for (orders.seek(number); !orders.eof() && orders.text("o6jobnum") == number; orders.skip()) {
      if (xb::isBlank(location) || orders.text("location") == place) return true;
    }
    return vc6locate(ctx, location, reference) || vvcsplocate(ctx, location, reference);
  }
  if (kind == "C6") {
    const bool consult = vvclocate(ctx, location, reference);
    const bool lens = vc6locate(ctx, location, reference);
    const bool order = vo6locate(ctx, location, reference);
    const bool section = vvcsplocate(ctx, location, reference);
    return consult || lens || order || section;
  }
  return vvclocate(ctx, location, reference) || vc6locate(ctx, location, reference) ||
         vo6locate(ctx, location, reference) || vvcsplocate(ctx, location, reference);
}

// The counter of the current `de` row, taken under its lock: the number handed out, or 0 when the lock did not come.
int64_t takeNumber(Context& ctx) {
  xb::WorkArea& de = ctx.session.area("de");
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    if (de.lockRecord()) {
      const int64_t counter = platform::wholeNumber<int64_t>(de.number("conref1"));
      // A counter of 0 would hand out a reference that no record may have: every check takes 0 for no number.
      const int64_t number = counter > kHighestConsultReference || counter < 1 ? 1 : counter;
      de.replace("conref1", number + 1);
      de.unlock();
      return number;
    }
    ctx.notifier.show(" Waiting for vDefault to become available " + std::to_string(attempt));
    if (attempt < kLockAttempts) ctx.clock.sleep(kLockPause);
  }
  return 0;
}

}  // namespace

std::string consultReference(int64_t number) { return xb::str(static_cast<double>(number), 7); }

std::string nextConsultReference(Context& ctx, const ReferenceSource& source) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const auto kept = [&](std::string_view code) {
    runtime::vopendb(ctx, code);
    return runtime::keepPosition(ctx, xb::lower(code));
  };
  const runtime::OnExit orders = kept("O6"), lenses = kept("C6"), sections = kept("VCSP"), consults = kept("VC");
  const std::string place = runtime::xpad(source.location, 3);
  const bool opened = runtime::vdefaultopen(ctx, runtime::xpad(source.counterRow, 3));
  const runtime::OnExit close(ctx, [&] { runtime::vdefaultclose(ctx, opened); });
  // Once every number of the series has been tried, none is free.
  for (int64_t tried = 0; tried < kHighestConsultReference; ++tried) {
    const int64_t number = takeNumber(ctx);
    if (number == 0) return {};
    const std::string reference = consultReference(number);
    if (!inUse(ctx, source.kind, place, reference)) return reference;
  }
  return {};
}

}  // namespace practice
