// The reindex program's run, as another program calls it in its own process.
#pragma once

#include "runtime/errors.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace reindex {

runtime::ExitCode sorvekRun(runtime::Context& ctx, runtime::Words words);

}  // namespace reindex
