// The allocation rows of payments (`vPayItem`): one row per payment and bill.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Makes the open `pyi` hold that amount of the payment for the bill: a new row at the position, a changed amount, or
// for 0 no row. True when done.
bool vPYIUpdate2(Context& ctx, std::string_view paymentLocation, std::string_view payment,
                 std::string_view billLocation, std::string_view bill, double amount, int position);

}  // namespace practice
