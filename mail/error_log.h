// The error handler of the library's callers: it passes over harmless errors, retries file-name errors for a short
// window, and reports the rest in ErrorLog.txt, which it mails to the maker's support address.
//
//   const runtime::HandlerInForce reporting(ctx, [](runtime::Context& c, const runtime::RunError& e) {
//     return mail::qkerror4(c, e);
//   });
#pragma once

#include <string>

#include "runtime/run_error.h"
#include "xbase/settings.h"

namespace mail {

// The file-name error that the handler retries for a while.
inline constexpr int kFileNameError = 2005;

// Handles one run-time error. GoOn for an error it passes over, Retry while the window for file-name errors is open,
// and Raise after it reported the error: the failing operation is then abandoned, up to the caller's guard.
// `fileName` names the table of an index error; `suspend` is taken and has no effect.
xb::Recovery qkerror4(runtime::Context& ctx, const runtime::RunError& error, const std::string& fileName = {},
                      bool echo = true, bool suspend = true);

// Writes ErrorLog.txt (under a name of its own first, then renamed into place) and mails it. The call stack in the
// log runs from the program's entry through the failing procedure and `at` to this one.
void qkErrorEMail(runtime::Context& ctx, const runtime::RunError& error, xb::Where at = xb::Where::current());

// Mails an error file to the support address, with "Error.txt", its copy, as the body. True when it was sent.
bool qkEmailErrorLog2(runtime::Context& ctx, const std::string& errorFile, const std::string& program = {});

struct TradeInfo {
  std::string tradeName, phone, siteReference;
};

// The practice's details of the location from vDefault, opened a second time under an alias of its own. A table
// with one row gives that row for every location, and a location without details gives the first row's. An error
// leaves what was not filled yet empty.
TradeInfo vtradeinfo(runtime::Context& ctx, const std::string& location);

}  // namespace mail
