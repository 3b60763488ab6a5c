// How every program starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "xbase/error.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace programs {

// A program's main procedure: a library function, so that another program can run it in its own process.
// False: the program failed (exit code 1).
using MainProcedure = std::function<bool(runtime::Context&, runtime::Words)>;

// The words of a command line, without the program's name.
std::vector<std::string> commandWords(int argc, const char* const* argv);

// Runs a main procedure with its words in a context on the real clock and environment, and gives the process's
// exit code. Before anything is opened: "--help" or "-h" among the words prints `usage` (the program's paragraph from
// its main procedure's header; the environment follows it) on the standard output and ends with 0; any other word
// that begins with "-" prints it on the standard error and ends with 2.
//   QUORLEX_FOLDER  the practice's program folder; without it, the folder that the program itself lies in, which must
//                   then hold the practice's data folder
//   QUORLEX_ECHO    when set and not empty, messages are printed to the standard error as well as logged
// What ends a run, or the reason that it did nothing, goes to the standard error in any case.
int start(runtime::Words words, const MainProcedure& mainProcedure, std::string_view usage,
          xb::Where at = xb::Where::current());

}  // namespace programs
