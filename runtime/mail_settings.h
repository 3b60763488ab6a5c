// The mail settings table vemail (alias `email`).
#pragma once

#include <string_view>

namespace runtime {

class Context;

// Selects `email` on the location's row: the first row unless records are separated by location. A location without
// a row claims one that has no location; failing that, a row with the default templates is added.
void vopenemail(Context& ctx, std::string_view location);

}  // namespace runtime
