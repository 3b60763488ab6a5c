// Walks over rows that the billing rules share. Not part of the library's interface.
//
// Each walk takes the record numbers first and then visits them, so that the rules it calls may move the table, give
// it another order or write rows whose keys change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}

namespace practice::walks {

using runtime::Context;

// The rows that the tag leads to from the first key that begins with `prefix`, while `same` holds of them.
std::vector<uint32_t> rowsFrom(xb::WorkArea& area, std::string_view tag, const std::string& prefix,
                               const std::function<bool()>& same);

// The patient's bills of one account type ("A" or "D") in the order of bill date and bill number (tag varefnum).
std::vector<uint32_t> streamBills(Context& ctx, std::string_view patient, std::string_view stream);

// Each allocation row of the bill (`pyi`, opened shared when needed, in the order of tag accnumloc), standing on it.
// The action may move other tables but not `pyi`.
void eachAllocationOfBill(Context& ctx, std::string_view billLocation, std::string_view bill,
                          const std::function<void(xb::WorkArea& pyi)>& action);

// Every row of the area in record order that the session shows, standing on it; the action may move the area.
void eachRow(Context& ctx, xb::WorkArea& area, const std::function<void()>& action);

}  // namespace practice::walks
