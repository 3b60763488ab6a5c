// Finders of lens codes and of suppliers' lens ranges.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// `lc` on the lens code; an empty code is not found.
bool vLCFind(Context& ctx, std::string_view lensCode);

// `ra` on the supplier's lens range.
bool vLCSupFind(Context& ctx, std::string_view lensCode, std::string_view supplier);

}  // namespace practice
