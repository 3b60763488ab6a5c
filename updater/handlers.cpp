/*
 * Decides, for an error raised during the update, whether the run goes on or ends with a notice to
 * the user. DBExclError serves the exclusive test and ErrReport the start-up; both remove the
 * process lock file first, whatever the error. They report back through RunState, in `ferror`,
 * `nchange` and `freopen`. Errors that neither lets through end in endWithNotice, which does not
 * return.
 */
#include "updater/handlers.h"

#include <cstdio>

#include "runtime/context_core.h"
#include "runtime/errors.h"

namespace updater {
namespace {

using runtime::Context;
using runtime::RunError;

constexpr char kProcessLock[] = "QuorlexProcessLock.txt";

std::string versionWithFourDecimals(double version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", version);
  return text;
}

[[noreturn]] void endWithNotice(Context& ctx, const RunState& run, const RunError& error) {
  // The notice comes first, as nothing runs after qkuspend. The handler is then taken off, so that
  // an error while the run ends is not handed to it again.
  ctx.notifier.alarm(fatalNotice(run, error), "Notice");
  ctx.errorHandler = nullptr;
  runtime::qkuspend();
}

}  // namespace

// The text argument has no effect, and the result is true even when the file is missing or cannot
// be removed.
bool DeleteLogFile(Context& ctx, const std::string&) {
  std::error_code ignored;
  if (ctx.fileExists(kProcessLock)) std::filesystem::remove(ctx.path(kProcessLock), ignored);
  return true;
}

std::string fatalNotice(const RunState& run, const RunError& error) {
  return "Please report the following message to TESSOR on (02) 5550 1234.\r"
         "Do not use Quorlex until the problem is fixed.\r"
         "Version:  " +
         versionWithFourDecimals(run.nversion) +
         "\r"
         "Program:  Schemup - " +
         run.handlerFile +
         "\r"
         "Line No:  " +
         std::to_string(error.line) +
         "\r"
         "Message:  " +
         error.message + "   (" + std::to_string(error.number) +
         ")\r"
         "1.  Please press F2 to close this message screen.\r"
         "2.  Exit out of Quorlex (by clicking onto File at the top menu and Exit).\r"
         "3.  Shut down and Restart Windows.\r"
         "4.  Index Quorlex at the main computer (Fileserver).";
}

xb::Recovery DBExclError(Context& ctx, RunState& run, const RunError& error) {
  DeleteLogFile(ctx, "error");
  // Stands before `ferror` is set, so a missing index does not count as a failed test. The errors
  // let through below do set it.
  if (error.number == xb::err::StructuralCdxMissing) return xb::Recovery::GoOn;
  run.ferror = true;
  switch (error.number) {
    case 1520:
    case xb::err::LetThrough:
      return xb::Recovery::GoOn;
    case xb::err::FileAccessDenied:
      ctx.notifier.alarm(std::string(12, ' ') +
                             "Please close Quorlex in All Workstations first before trying to apply Quorlex update !" +
                             std::string(20, ' '),
                         "Quorlex Update");
      return xb::Recovery::GoOn;
    default: {
      // The file name is cleared in a copy, so the notice names no file while the caller's state
      // keeps it.
      RunState unnamed = run;
      unnamed.handlerFile.clear();
      endWithNotice(ctx, unnamed, error);
    }
  }
}

xb::Recovery ErrReport(Context& ctx, RunState& run, const RunError& error) {
  DeleteLogFile(ctx);
  switch (error.number) {
    case xb::err::LetThrough:
    case 125:
    case 1520:
      return xb::Recovery::GoOn;
    case 0:
    case xb::err::VariableNotFound:
      run.show(run.handlerFile + " " + error.message + " " + std::to_string(error.number));
      return xb::Recovery::GoOn;
    case xb::err::StructuralCdxMissing:
      if (run.handlerEcho) run.show("Indexes are corrupted for " + run.handlerFile);
      ++run.nchange;
      // A missing index does not set `ferror` here; it is counted in `nchange` and noted in
      // `freopen`, and the run goes on.
      run.freopen = true;
      return xb::Recovery::GoOn;
    default:
      run.ferror = true;
      endWithNotice(ctx, run, error);
  }
}

runtime::ErrorHandler exclusiveTestHandler(RunState& run) {
  // The state is held by reference, so `run` must outlive the handler. The same goes for
  // startUpHandler.
  return [&run](Context& ctx, const RunError& error) { return DBExclError(ctx, run, error); };
}

runtime::ErrorHandler startUpHandler(RunState& run) {
  return [&run](Context& ctx, const RunError& error) { return ErrReport(ctx, run, error); };
}

}  // namespace updater
