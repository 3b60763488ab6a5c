// The numbers under which records that came from the cloud are kept: bills, counter-sale receipts and payments. Each
// is taken from a counter of the location's row of vDefault and skips the numbers that a row of the location holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// The next value of the location's bill counter ("VA", `accnum`), 0 when its row was not locked in `rounds` tries.
// No modification key is handed back: `modkey` is left as it is.
int64_t vNxtVA1(runtime::Context& ctx, std::string_view code, int64_t* modkey, std::string_view location,
                int rounds = 10);

// The next bill number of the stream ("A0000042", or for the dispensing stream "D" and the counter `accspec`) that
// no bill of the location holds (no bill at all, for the blank location). Empty when the counter's row was not locked.
std::string nextBillNumber(runtime::Context& ctx, std::string_view location, std::string_view stream = "A");

// The next receipt number ("C0000007") that no counter sale of the location holds (none at all in a single-location
// practice). Empty when the counter's row was not locked in 3 tries.
std::string vCSNxtReceipt1(runtime::Context& ctx, std::string_view location);

// The next payment number ("P0000012") that no payment of the location holds (none at all in a single-location
// practice); `modkey` receives the modification key taken with it. Empty when the counter's row was not locked.
std::string vNxtPayNum1(runtime::Context& ctx, std::string_view location, std::string_view type, int64_t& modkey);

}  // namespace importer
