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

// The program's main procedure. It takes no words: any word ends it with its usage before anything is opened.
bool syncwellMain(runtime::Context& ctx, runtime::Words words);

// Its command line and what it does.
inline constexpr char kSyncwellUsage[] =
    "syncwell\n"
    "Makes one pass of the cloud connector over the practice's locations: the lab-order exchange with the transfer "
    "server, the records to and from the cloud, the cloud's server commands and the heartbeat. It takes no words. It "
    "logs to log\\SyncwellLog.txt and the other files of log\\ in the program folder. Exit codes: 0 done, or kept "
    "out by syncwell.dis or a marker file; 1 the component check failed; 2 an error ended it, or a wrong word.";

}  // namespace connector
