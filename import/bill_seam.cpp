// Bill creation for imported consults. It stands on the practice's billing rules (adding bill items, recalculating
// balances, bulk-bill batch numbers), which are not built yet; until they are, it says so and fails, so that a
// consult that calls for bills stays queued and is billed once they exist.
#include "import/consult_steps.h"
#include "runtime/context_core.h"

namespace importer {

bool createbill(runtime::Context& ctx, std::string_view, std::string_view, std::string_view, xb::Date,
                std::string_view) {
  ctx.notifier.debug("createbill is not built yet");
  return false;
}

}  // namespace importer
