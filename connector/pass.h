// The connector program's main procedure.
#pragma once

#include "connector/steps.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// One pass over every location, unless a marker file forbids it. False only when the component check fails.
// An error outside the step guards ends the program and leaves SyncwellProcessLock.txt behind.
bool syncwell(runtime::Context& ctx, const Steps& steps = {});

}  // namespace connector
