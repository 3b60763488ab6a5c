// A bill's stored totals rebuilt from its lines, and the bulk-bill rebate spread over its categories.
#pragma once

#include <optional>
#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Recalculates the bill on which `va` stands from its lines in the open `vi`, and marks it for upload. The bill date
// decides the patient-rebate mark of bulk-bill lines, which `bulkBillChange` writes into each line first. `debug`
// (the program's fdebug_ when not given) puts each changed total in the debug lines. True when a total changed;
// false when none did or when the bill's lock did not come at the first try (nothing is written then). The lock is
// released before returning.
bool calcvax2(Context& ctx, std::string_view location, std::string_view bill, xb::Date billDate,
              bool bulkBillChange = false, std::optional<bool> debug = std::nullopt);

// The rebate part of a category: never more than the whole category in the opposite direction.
double vaamtalloc(double amount, double rebate);

// With `va` on the bill: re-totals it as a main bill (and `secondMain` after it), or, for a rebate bill, clears its
// own re-totalled parts and re-totals its main bill. `va` stands on the bill again afterwards.
bool vbprebateallocate(Context& ctx, std::string_view location, std::string_view bill,
                       std::string_view secondMain = {});

// Re-totals a main bill from the rebate bills of the location that point to it. False when the main bill is missing
// or its lock does not come at the first try.
bool vBPRebateAllocate1(Context& ctx, std::string_view location, std::string_view mainBill);

}  // namespace practice
