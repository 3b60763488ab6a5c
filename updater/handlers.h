// The updater's start-up error handlers and its marker file.
#pragma once

#include <string>

#include "runtime/run_error.h"
#include "updater/run_state.h"
#include "xbase/settings.h"

namespace updater {

// Deletes the main program's updating marker QuorlexProcessLock.txt when it is there. The reason changes nothing.
bool DeleteLogFile(runtime::Context& ctx, const std::string& reason = {});

// The handler of the exclusive-use test and the container open. Sets `ferror` for every error that must end the run;
// on a table that another workstation holds it says so in a message box first.
xb::Recovery DBExclError(runtime::Context& ctx, RunState& run, const runtime::RunError& error);

// The handler of the rest of the start and of the structure pass, for the table file `run.handlerFile`. Passes over
// what does no harm, counts a missing structural index, and ends the program with the fatal notice on anything else.
xb::Recovery ErrReport(runtime::Context& ctx, RunState& run, const runtime::RunError& error);

// The two as handlers for runtime::HandlerInForce.
runtime::ErrorHandler exclusiveTestHandler(RunState& run);
runtime::ErrorHandler startUpHandler(RunState& run);

// The notice that asks the practice to call for help, before the program ends.
std::string fatalNotice(const RunState& run, const runtime::RunError& error);

}  // namespace updater
