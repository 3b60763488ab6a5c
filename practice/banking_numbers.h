// Banking numbers: the last banking period of a stream (vBanking, alias `ba`) and the number that a new payment is
// banked under.
//
// A period belongs to one location and one stream: "A" (consultations, the only stream of a practice that keeps one)
// or "D" (dispensing). Its number is 6 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The number of the last banking period of the stream at the location (of the stream alone for a blank location),
// with `ba` on that period. The default stream is "D" when the practice keeps two streams (`nbankcnt_` 2), else "A".
// A location without a period of the stream gets an empty text, which is logged, and `ba` stands past its last row;
// so does a table that cannot be read, after a notice. The selection is kept.
std::string vbanklast(Context& ctx, std::string_view location, std::string_view stream = {});

// The banking number for a new payment of the location. Paid by "AX" or "DC" where the location's defaults row does
// not bank that card by direct deposit (`bankddax`, `bankdddc`): the current card batch of that bill type (getbulkb,
// with `modkey`). Otherwise the last period of the stream (vbanklast), which is marked for recalculation under its
// row lock (`frecalc` "Y", `totalamt` 0). A location without a period of the stream gets an empty text after a
// notice. The selection is kept.
std::string vGetBanking(Context& ctx, std::string_view location, std::string_view paidBy, std::string_view stream,
                        int64_t modkey = 0);

}  // namespace practice
