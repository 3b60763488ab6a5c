#include "runtime/errors.h"

#include <iostream>
#include <utility>

#include "runtime/context_core.h"
#include "runtime/failure.h"
#include "runtime/handlers.h"
#include "runtime/installation.h"

namespace runtime {
namespace {

// Fills in where an error was raised. A lambda has no name of its own and goes by that of its source file.
void locate(RunError& error, const xb::Where& at) {
  const std::filesystem::path source = at.source;
  error.line = at.line;
  error.source = source.filename();
  error.procedure = std::string_view(at.procedure).starts_with("operator()") ? source.stem().string() : at.procedure;
}

// The engine gives an error its place when it asks the error hook about it.
const xb::Error* seenByHook(const std::exception& failure) {
  const auto* error = dynamic_cast<const xb::Error*>(&failure);
  return error && error->where().line != 0 ? error : nullptr;
}

RunError describe(const Context& ctx, const std::exception& failure, const xb::Where& fallback) {
  RunError error{.number = kOtherError, .message = failure.what(), .stackLevel = ctx.guardDepth + 1};
  if (const auto* engine = dynamic_cast<const xb::Error*>(&failure)) {
    error.number = engine->number();
    error.message = engine->message();
    error.details = engine->file();
    error.lineContents = engine->operation();
  }
  if (const auto* own = dynamic_cast<const Failure*>(&failure)) {
    locate(error, own->where());
  } else {
    const xb::Error* placed = seenByHook(failure);
    locate(error, placed ? placed->where() : fallback);
  }
  return error;
}

xb::Recovery askHandler(Context& ctx, const RunError& error) {
  const ErrorHandler handler = ctx.errorHandler;  // a copy: the handler may install another
  return handler ? handler(ctx, error) : xb::Recovery::Raise;
}

// There is nothing left to go on with, so the error is reported even when the handler would pass over it.
ExitCode runToItsEnd(Context& ctx, const std::function<bool()>& main) {
  try {
    return main() ? kSucceeded : kFailed;
  } catch (const std::exception& failure) {
    const RunError error = describe(ctx, failure, ctx.entry);
    if (!seenByHook(failure)) askHandler(ctx, error);
    qkerrormsg(ctx, error);
    return kEndedByError;
  }
}

class GuardInForce {
 public:
  explicit GuardInForce(Context& ctx) : depth_(ctx.guardDepth) { ++depth_; }
  GuardInForce(const GuardInForce&) = delete;
  ~GuardInForce() { --depth_; }

 private:
  int& depth_;
};

}  // namespace

void qkuspend() { throw ProgramEnd(); }

std::string usageText(std::string_view usage) {
  return "usage: " + std::string(usage) + "\n" + kInstallationUsage + "\n";
}

void endWithUsage(std::string_view usage) {
  std::cerr << usageText(usage);
  qkuspend();
}

std::optional<RunError> guarded(Context& ctx, const std::function<void()>& block, xb::Where at) {
  const GuardInForce guard(ctx);
  try {
    block();
    return std::nullopt;
  } catch (const std::exception& failure) {
    return describe(ctx, failure, at);
  }
}

HandlerInForce::HandlerInForce(Context& ctx, ErrorHandler handler)
    : ctx_(ctx), previous_(std::exchange(ctx.errorHandler, std::move(handler))) {}

HandlerInForce::~HandlerInForce() { ctx_.errorHandler = std::move(previous_); }

ExitCode runMain(Context& ctx, const std::function<bool()>& main, xb::Where at) {
  ctx.entry = at;
  ExitCode code;
  try {
    code = runToItsEnd(ctx, main);
  } catch (const ProgramEnd&) {
    code = kEndedByError;
  }
  ctx.session.closeAll();
  ctx.session.closeContainer();
  return code;
}

std::string causeOf(const RunError& error) {
  return error.details.empty() ? error.message : error.message + " (" + error.details + ")";
}

xb::Recovery onEngineError(Context& ctx, const xb::Error& error) {
  if (ctx.guardDepth > 0) return xb::Recovery::Raise;
  return askHandler(ctx, describe(ctx, error, ctx.entry));
}

}  // namespace runtime
