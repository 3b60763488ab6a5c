// The error handlers a program can put in force, and the routines that report an error.
#pragma once

#include <string>

#include "runtime/run_error.h"
#include "xbase/error.h"

namespace runtime {

class Context;

// --- Handlers ---

// The general handler. Retries the first 20 file-in-use errors of the run, passes over Ignorable and LetThrough, and
// hands everything else to qkerrormsg.
xb::Recovery qkErrorX(Context& ctx, const RunError& error);

// Offered to the main program. Both retry the first 10 missing aliases and denied accesses of the run and pass over
// every other error with `ferror_` set; neither ends the program.
xb::Recovery qkErrorXX(Context& ctx, const RunError& error);
xb::Recovery qkOpenDBError(Context& ctx, const RunError& error);

// --- Reports ---

// Shows the error and ends the program; returns only for error 12.
void qkerrormsg(Context& ctx, const RunError& error);

// Shows the retry counters in the caption of the main program's menu, where there is one.
void vretryerror(Context& ctx);

// Reports an error that a guard of `caller` caught, to the configuration object's log too when there is one.
void qkcatcherror(Context& ctx, const RunError& error, const std::string& caller);

// Reports every field of a caught error. With `toLog`, nothing happens without the configuration object.
void verrormsgbox(Context& ctx, const std::string& programName, const RunError& error, bool toLog = false);

// A text for the user; it names the place of the error only with `force` or while the file QEV.SHOWLOG exists.
std::string verrorinfo(const Context& ctx, const RunError& error, bool force = false,
                       xb::Where at = xb::Where::current());

void xerror(Context& ctx, const std::string& text, const std::string& title = "Error");

// What the F1 key runs when it is switched off.
inline bool xdonothing() { return true; }

}  // namespace runtime
