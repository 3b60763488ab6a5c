// The bulk-bill work table `vrbboth` of the main program's bulk-bill screens.
#pragma once

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// With `create`, makes the bulk-bill work table `vrbboth` afresh, empty. True.
bool vBBCursor(Context& ctx, bool create);

}  // namespace practice
