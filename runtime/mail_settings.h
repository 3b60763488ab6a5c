// The mail settings table vemail (alias `email`): one row per location, or the first row for all.
#pragma once

#include <string_view>

namespace runtime {

class Context;

// Selects `email` on the location's row: the first row unless records are separated by location. A location without
// a row claims one that has no location, under that row's lock (a row that stays locked for 3 seconds is left
// unclaimed, and current); failing that, a row with the default templates is added. True.
bool vopenemail(Context& ctx, std::string_view location);
bool vopenemail(Context& ctx);  // for the current location

// The same for the current location, with the difference of one of the updater's steps: a new row gets the
// spectacle templates only.
bool openemail(Context& ctx);

}  // namespace runtime
