#include "practice/allocation_rows.h"

#include <map>

#include "practice/records.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "xbase/text.h"

namespace practice {

bool vPYIUpdate2(Context& ctx, std::string_view paymentLocation, std::string_view payment,
                 std::string_view billLocation, std::string_view bill, double amount, int position) {
  const bool found = vpyilocate(ctx, paymentLocation, payment, billLocation, bill);
  const bool none = xb::val(xb::fixed(amount, 2)) == 0;
  if (!found && none) return true;
  xb::WorkArea& pyi = ctx.session.area("pyi");
  if (none) {
    runtime::qklog(ctx, "vPayItem", ctx.slocation_, "pyi", "Y");
    pyi.markDeleted();
    return true;
  }
  if (!found) {
    const int64_t key = runtime::vnxtnum(ctx, "PK");
    if (key == 0) {
      ctx.notifier.show("vPYIUpdate2() : no new key for the allocation of payment " + std::string(payment) +
                        " to bill " + std::string(bill) + ", so it was not written");
      return false;
    }
    ctx.session.select("pyi");
    runtime::qkappend(ctx);
    pyi.replace({{"location", paymentLocation},
                 {"pkey", xb::str(static_cast<double>(key), 8)},
                 {"paynum", payment},
                 {"accnumloc", billLocation},
                 {"accnum", bill},
                 {"ipos", position},
                 {"payamt", amount}});
    pyi.unlock();
  } else {
    pyi.replace("payamt", amount);
  }
  runtime::qklog(ctx, "vPayItem", ctx.slocation_, "pyi");
  return true;
}

bool vCheckDuplicateVI(Context& ctx, std::string_view location, std::string_view bill) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "VI");
  const auto position = runtime::keepPosition(ctx, "vi");
  xb::WorkArea& vi = ctx.session.area("vi");
  vi.setOrder("locviaccno");
  const std::string key = runtime::padToField(vi, "location", location) + runtime::padToField(vi, "accnum", bill);
  std::map<double, int> lines;
  bool duplicated = false;
  for (vi.seekPrefix(key); !vi.eof() && vi.text("location") + vi.text("accnum") == key; vi.skip()) {
    duplicated = ++lines[vi.number("ipos")] > 1 || duplicated;
  }
  if (duplicated) {
    ctx.notifier.show("There is a payment duplicate record for this patient, you can not modify this record !", "");
  }
  return duplicated;
}

}  // namespace practice
