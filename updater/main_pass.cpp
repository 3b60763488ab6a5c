#include "updater/main_pass.h"

namespace updater {

using runtime::Context;

void UpDBF(Context& ctx, RunState& run) { notBuilt(ctx, run, "UpDBF"); }

}  // namespace updater
