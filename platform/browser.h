// Opening an address in the user's web browser.
#pragma once

#include <iosfwd>
#include <string>

namespace platform {

// With a display, starts the desktop's opener of addresses and gives whether it started. Without one, prints the
// address to `out` for the user to open by hand, and gives true. The address is never given to a shell.
bool openBrowser(const std::string& url, bool hasDisplay, std::ostream& out);

}  // namespace platform
