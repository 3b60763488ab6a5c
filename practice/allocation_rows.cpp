// The writer of allocation rows is built with the rules of single rows; until then it says so and does nothing, so
// that no payment is split over rows it did not get.
#include "practice/allocation_rows.h"

#include "runtime/context_core.h"

namespace practice {

bool vPYIUpdate2(Context& ctx, std::string_view, std::string_view, std::string_view, std::string_view, double, int) {
  ctx.notifier.debug("vPYIUpdate2 is not built yet");
  return false;
}

}  // namespace practice
