// The run-time error model.
//
// Inside a guarded block a failure travels to that guard. Elsewhere the handler in force (Context::errorHandler) runs
// in place of a failing table operation and has it retried, passed over, or ends the program. Any other exception can
// be neither retried nor passed over: outside a guard it reaches the handler in runMain, and the program ends.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/run_error.h"
#include "xbase/error.h"

namespace runtime {

class Context;

// On its way from qkuspend to runMain. Not a std::exception, so that no guard stops it; never write catch (...).
struct ProgramEnd {};

// Ends the program at once; runMain closes its tables and files.
[[noreturn]] void qkuspend();

// Runs a block and gives the error that ended it, if one did. The handler in force does not see that error.
// A failure that does not know where it was raised is given the place of the guard.
std::optional<RunError> guarded(Context& ctx, const std::function<void()>& block, xb::Where at = xb::Where::current());

// Puts a handler in force for a scope, and the one it replaced back however the scope is left.
//   const HandlerInForce rebuilding(ctx, rebuildError);
class HandlerInForce {
 public:
  HandlerInForce(Context& ctx, ErrorHandler handler);
  HandlerInForce(const HandlerInForce&) = delete;
  HandlerInForce& operator=(const HandlerInForce&) = delete;
  ~HandlerInForce();

 private:
  Context& ctx_;
  ErrorHandler previous_;
};

// The words after a program's name on its command line.
using Words = std::span<const std::string>;

// How a program is called: "usage: ", its paragraph (the command line first), and the environment it reads.
std::string usageText(std::string_view usage);

// Tells the usage on the standard error and ends the program like qkuspend.
[[noreturn]] void endWithUsage(std::string_view usage);

enum ExitCode { kSucceeded = 0, kFailed = 1, kEndedByError = 2 };

// Runs a program's main procedure and then closes every table, however it ended.
ExitCode runMain(Context& ctx, const std::function<bool()>& main, xb::Where at = xb::Where::current());

// The reason of an error and the file that the engine worked on, for a log line after a message of the system's own.
std::string causeOf(const RunError& error);

// The error hook of the context's data session.
xb::Recovery onEngineError(Context& ctx, const xb::Error& error);

}  // namespace runtime
