// The connector program's main procedure.
#pragma once

#include "connector/steps.h"
#include "runtime/errors.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// One pass over every location, unless a marker file forbids it. False only when the component check fails.
// An error outside the step guards ends the program and leaves SyncwellProcessLock.txt behind.
bool syncwell(runtime::Context& ctx, const Steps& steps = {});

// The program's main procedure. It takes no words: any word, "--help" too, ends it with its usage before anything
// is opened.
bool syncwellMain(runtime::Context& ctx, runtime::Words words);

}  // namespace connector
