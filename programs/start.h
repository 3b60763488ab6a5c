// How every program starts.
#pragma once

#include <functional>

#include "xbase/error.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace programs {

// Runs a main procedure in a context on the real clock and environment, and gives the process's exit code.
//   QUORLEX_FOLDER  the practice's program folder; without it, the folder that the program itself lies in
//   QUORLEX_ECHO    when set and not empty, messages are printed to the standard error as well as logged
int start(const std::function<bool(runtime::Context&)>& mainProcedure, xb::Where at = xb::Where::current());

}  // namespace programs
