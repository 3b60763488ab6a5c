#include "import/frame.h"

#include "link/log.h"
#include "link/run_settings.h"
#include "runtime/context.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"

namespace importer {

using runtime::Context;

void vWriteLog3(Context& ctx, const Kind& kind, std::string_view text) {
  connector::vwritetessorlog(ctx, text, kind.log);
}

bool FindLocation(Context& ctx, std::string_view location) {
  runtime::vopendb(ctx, "DE");
  const runtime::OnExit position = runtime::keepPosition(ctx, "de");
  return runtime::locateLocation(ctx.session.current(), location);
}

bool passesGates(Context& ctx, const Kind& kind, const std::string& location) {
  if (const char* marker = connector::findLockMarker(ctx)) {
    if (kind.markerText) vWriteLog3(ctx, kind, kind.markerText(marker));
    return false;
  }
  if (kind.ownSwitch) return runtime::switchIsOn(ctx, kind.syncSwitch, location);
  if (ctx.flocation_ && (xb::isBlank(location) || !FindLocation(ctx, location))) {
    vWriteLog3(ctx, kind, "Cannot find the quorlex store location code for '" + location + "'");
    return false;
  }
  return runtime::switchIsOnAnywhere(ctx, kind.syncSwitch);
}

bool ProcessFile(Context& ctx, const Kind& kind, const std::string&, const std::string&) {
  connector::vDebugLog2(ctx, "the " + std::string(kind.name) + " import is not built yet");
  return true;
}

}  // namespace importer
