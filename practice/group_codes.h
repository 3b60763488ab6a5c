// The codes of a customer group, merged into the practice's code table.
#pragma once

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// In a practice of the company "ZRP", adds the customer group's codes that vCode lacks, and their amounts to codes
// that have none.
void AddZRPCode(Context& ctx);

}  // namespace practice
