// The check that the component suite is usable. Here its functions come from linked libraries (TLS, HTTP, SSH), which
// need no registration and for which none can be made.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/libraries.h"

namespace runtime {

class Context;

// True when the libraries start. A failure is shown unless `silent`.
bool checkregisterdll(Context& ctx, bool silent = false,
                      const std::function<std::optional<std::string>()>& unusableLibrary = platform::unusableLibrary);

// Starts nothing: for a file that exists the start result is 31 (no application for it), and that failure is shown
// unless `silent`. No result when there is no such file.
std::optional<int> REGISTER(Context& ctx, bool unregister = false, const std::string& file = {}, bool silent = false);

// What a start result of 32 or less means.
std::string_view describeStartResult(int result);

}  // namespace runtime
