#include "practice/banking_totals.h"

#include "runtime/context_core.h"

namespace practice {

double vbanktot(Context& ctx, std::string_view, std::string_view, xb::Date, xb::Date, const BankingRun&,
                BankingTotals*) {
  ctx.notifier.show("vbanktot is not built yet");
  return 0;
}

}  // namespace practice
