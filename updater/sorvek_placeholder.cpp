// Stands in for the reindex program until it is linked in.
#include "reindex/run.h"
#include "runtime/context.h"

namespace reindex {

runtime::ExitCode sorvekRun(runtime::Context& ctx, runtime::Words) {
  ctx.notifier.debug("sorvek is not built yet");
  return runtime::kSucceeded;
}

}  // namespace reindex
