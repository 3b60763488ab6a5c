/*
 * Decides how a failing table operation goes on, and words the reports of errors. A handler either
 * retries, which counts, refreshes the open tables and pauses, or passes over the error, or ends
 * the program through qkerrormsg. The counters live in the Context and are never reset here, so
 * their limits hold across operations, not for each one. Report lines are parted by "\r".
 */
#include "runtime/handlers.h"
#include "runtime/configuration.h"

#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace runtime {
namespace {

using std::to_string;
using xb::Recovery;

// With the counter starting at 0, the 20th file-in-use error is still retried and the 21st goes to
// qkerrormsg.
constexpr int kFileRetries = 20;
constexpr int kAliasRetries = 10;

bool isHarmless(const RunError& error) {
  return error.number == xb::err::Ignorable || error.number == xb::err::LetThrough;
}

// Both kinds count on naliasretry_, so they share one allowance of ten: six missing aliases leave
// four retries for denied accesses.
bool isAliasOrAccessError(const RunError& error) {
  return error.number == xb::err::AliasNotFound || error.number == xb::err::FileAccessDenied;
}

// Counts a retry, shows the count after `label` and lets the operation start again from what is on disk.
Recovery retry(Context& ctx, int& counter, const std::string& label) {
  ctx.notifier.show(label + to_string(++counter));
  // Each refresh has its own guard, so one table that fails does not keep the others from being
  // refreshed. The guard also makes onEngineError raise instead of calling the handler again from
  // within itself. The errors are dropped, since the retried operation will meet a lasting one.
  for (const std::string& alias : ctx.session.aliases()) guarded(ctx, [&] { ctx.session.area(alias).refresh(); });
  vretryerror(ctx);
  ctx.clock.sleep(kRetryPause);
  return Recovery::Retry;
}

// The operation is passed over, and ferror_ is what tells the code after it that it did not
// succeed.
Recovery giveUp(Context& ctx) {
  ctx.ferror_ = true;
  return Recovery::GoOn;
}

std::string heading(const RunError& error) {
  return "Prog=" + error.procedure + "\rLine=" + xb::str(error.line) + "\rError No=" + xb::str(error.number) +
         "\rMsg=" + error.message + "\r";
}

// The levels we know of: the program's entry and the procedure that failed.
std::string callStack(const Context& ctx, const RunError& error) {
  std::string lines;
  int level = 0;
  const auto add = [&](int line, const std::string& procedure, const std::filesystem::path& source) {
    lines += "\r" + xb::str(++level, 4) + " " + xb::str(line, 8) + "  " + ctx.sprog_ + " " + procedure + " " +
             source.filename().string();
  };
  const std::string entrySource = std::filesystem::path(ctx.entry.source).filename().string();
  // An error without a place of its own is given that of the entry, and would be listed twice.
  // File names are compared without folders, because locate keeps only the name. An entry line of
  // 0 means that no entry is known, and the error's place is then the sole level.
  const bool atEntry = error.line == ctx.entry.line && error.source == entrySource;
  if (ctx.entry.line != 0) add(ctx.entry.line, ctx.entry.procedure, ctx.entry.source);
  if (!atEntry || ctx.entry.line == 0) add(error.line, error.procedure, error.source);
  return lines;
}

std::string timeStamp(const Context& ctx) {
  using std::chrono::milliseconds;
  // One instant serves both the clock time and the fraction, so the hundredths belong to the
  // second shown.
  const Clock::Instant moment = ctx.clock.instant();
  const xb::DateTime now = ctx.clock.localTime(moment);
  // 5678 ms leave 678 after the remainder and 67 after the division; 5045 ms give 4, padded to
  // "04".
  const auto hundredths = std::chrono::floor<milliseconds>(moment.time_since_epoch()).count() % 1000 / 10;
  return xb::dtoc(now.date(), ctx.session.settings().dates) + " - " + vttoc(now) + "." + xpadzero(hundredths, 2);
}

// The message and the user's text, without the engine's filler for an error that code threw itself.
std::string messagePart(const RunError& error) {
  // Blank text and the engine's filler both count as nothing told. With neither a message nor a
  // user's text the result is empty, without the label.
  const auto told = [](const std::string& text) { return !xb::isBlank(text) && text != "User Thrown Error ."; };
  if (!told(error.message) && !told(error.userValue)) return {};
  return "Error message : " + (told(error.message) ? error.message : "") +
         (told(error.userValue) ? vlb() + error.userValue : "");
}

}  // namespace

Recovery qkErrorX(Context& ctx, const RunError& error) {
  if (error.number == xb::err::FileInUse && ctx.nfileretry_ < kFileRetries) {
    return retry(ctx, ctx.nfileretry_, " nFileRetry_=");
  }
  // qkerrormsg comes back only for VariableNotFound, which is then passed over like the harmless
  // errors. For others its ProgramEnd leaves this function too.
  if (!isHarmless(error)) qkerrormsg(ctx, error);
  return Recovery::GoOn;
}

Recovery qkErrorXX(Context& ctx, const RunError& error) {
  // An alias or access error whose retries are used up gets no message here; ferror_ alone records
  // it.
  if (!isAliasOrAccessError(error)) {
    ctx.notifier.show(heading(error) + callStack(ctx, error), "qkErrorXX()");
  } else if (ctx.naliasretry_ < kAliasRetries) {
    return retry(ctx, ctx.naliasretry_, " Error=13, nAliasRetry_ =");
  }
  return giveUp(ctx);
}

Recovery qkOpenDBError(Context& ctx, const RunError& error) {
  // Cleared before any decision, so no descriptor from an earlier open remains, whichever way the
  // error goes.
  ctx.nerrorfile = platform::Descriptor();
  if (!isAliasOrAccessError(error)) return qkErrorXX(ctx, error);
  // Error 13 on its third retry shows " qkOpenDBError=13, nAliasRetry_ =3".
  const std::string label = "=" + to_string(error.number) + ", nAliasRetry_ =";
  if (ctx.naliasretry_ < kAliasRetries) return retry(ctx, ctx.naliasretry_, " qkOpenDBError" + label);
  ctx.notifier.show(" qkOpenDBError(MAX) " + label + to_string(ctx.naliasretry_));
  return giveUp(ctx);
}

void qkerrormsg(Context& ctx, const RunError& error) {
  const std::string text =
      heading(error) + "Version=" + ctx.sversion_ + "\r" + timeStamp(ctx) + "\r" + callStack(ctx, error);
  if (error.number == xb::err::VariableNotFound) return ctx.notifier.show(text, "Error");
  // The program ends here: what ended it goes where an operator looks, with the file that the engine worked on.
  ctx.notifier.alarm(text, "Error");
  if (!error.details.empty()) ctx.notifier.alarm(causeOf(error));
  // Throws ProgramEnd, which guards do not catch, so even a call inside a guarded block ends in
  // runMain, where the tables are closed.
  qkuspend();
}

void vretryerror(Context& ctx) {
  if (!ctx.vqmenu_) return;
  // The last two counters belong to the configuration object and show as 0 while there is none.
  const int filecorrupt = ctx.oquorlex_ ? ctx.oquorlex_->filecorrupt : 0;
  const int filenameerr = ctx.oquorlex_ ? ctx.oquorlex_->filenameerr : 0;
  ctx.vqmenu_ = "F=" + to_string(ctx.nfileretry_) + " R=" + to_string(ctx.nrecinuseretry_) +
                " A=" + to_string(ctx.naliasretry_) + " N=" + to_string(ctx.nnetretry_) +
                " FC=" + to_string(filecorrupt) + " 2005=" + to_string(filenameerr);
}

void qkcatcherror(Context& ctx, const RunError& error, const std::string& caller) {
  const std::string text = caller + " ( " + ctx.sprog_ + " )\r Prog = " + error.procedure +
                           "\r line = " + to_string(error.line) + "\r Error = " + to_string(error.number) +
                           "\r Msg = " + error.message;
  // Logged before it is shown, so the record exists by the time the user sees the message.
  if (ctx.oquorlex_) ctx.oquorlex_->LogMsg("ERROR ---->" + text, 1);
  ctx.notifier.show(text, error.procedure);
}

void verrormsgbox(Context& ctx, const std::string& programName, const RunError& error, bool toLog) {
  const std::string text = programName + "\r    Error : " + xb::str(error.number) +
                           "\r    LineNo : " + xb::str(error.line) + "\r    Message : " + error.message +
                           "\r    Procedure : " + error.procedure + "\r    Details : " + error.details +
                           "\r    StackLevel : " + xb::str(error.stackLevel) +
                           "\r    Contents : " + error.lineContents + "\r    UserValue : " + error.userValue;
  // The user gets the full text only when it is not logged; otherwise the log takes it and one
  // short line is shown.
  if (!toLog) {
    ctx.notifier.show(text);
  } else if (ctx.oquorlex_) {
    ctx.oquorlex_->LogMsg("ERROR  " + text, 1);
    ctx.notifier.show(programName + " " + error.procedure + "line= " + to_string(error.line) +
                      " error=" + to_string(error.number) + "-" + error.message);
  }
}

std::string verrorinfo(const Context& ctx, const RunError& error, bool force, xb::Where at) {
  // An error nested in this one replaces it entirely: place, contents and message are then those
  // of the inner error.
  const RunError& told = error.userError ? *error.userError : error;
  std::string file, procedure, line;
  if (force || ctx.fileExists("QEV.SHOWLOG")) {
    // This is the file that asked for the text, taken from `at`; the procedure and line below come
    // from the error itself.
    file = "File Path : " + std::filesystem::path(at.source).filename().string() + vlb();
    if (!told.procedure.empty()) procedure = "Procedure : " + told.procedure + "(" + to_string(told.line) + ")";
    if (!told.lineContents.empty()) line = "inLine : " + told.lineContents;
  }
  return vconcat(ctx.session.settings().dates, vlb(), {file, procedure, line, messagePart(told)});
}

void xerror(Context& ctx, const std::string& text, const std::string& title) { ctx.notifier.show(text, title); }

}  // namespace runtime
