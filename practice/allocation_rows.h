// Single rows of the billing rules: the allocation of a payment to a bill, and the check of a bill's line positions.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Writes the part of the payment allocated to the bill into the open `pyi`: a missing row is added (with a key from
// the counter PK and the position), an existing one keeps its key and position, and an amount of 0 (at the field's
// two decimals) deletes the row or adds none. Every row written or deleted goes into the change log. False, with
// nothing written, only when the counter gives no key for a new row (which is told).
bool vPYIUpdate2(Context& ctx, std::string_view paymentLocation, std::string_view payment,
                 std::string_view billLocation, std::string_view bill, double amount, int position);

// Whether two lines of the bill share a position, which the user is told. `vi` keeps its order and row, and the
// selection is kept.
bool vCheckDuplicateVI(Context& ctx, std::string_view location, std::string_view bill);

}  // namespace practice
