/*
 * Finds the marker file that keeps the connector out, and sets the session options its work runs
 * under.
 */
#include "link/run_settings.h"

#include "runtime/context_core.h"

namespace links {

const char* findLockMarker(const runtime::Context& ctx) {
  for (const char* marker : kLockMarkers) {
    if (ctx.fileExists(marker)) return marker;
  }
  return nullptr;
}

void applyRunSettings(runtime::Context& ctx) {
  xb::Settings& settings = ctx.session.settings();
  settings.searchPath = {"Data", "Reports", "Forms", "Graphics"};
  settings.hideDeleted = true;
  settings.exclusive = false;
  settings.exact = true;
  settings.near = false;
  // The rollover moves with the clock: in 2026 it is 2026 - 2000 + 5 = 31.
  settings.dates = {.order = xb::DateOrder::Dmy, .rollover = ctx.clock.today().ymd().year - 2000 + 5};
}

}  // namespace links
