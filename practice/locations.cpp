/*
 * Looks up facts about a location, either an active settings row or the suburb of its defaults
 * row, while a keepSelection guard is held until the function returns.
 */
#include "practice/locations.h"

#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"

namespace practice {

using runtime::padToField;
using runtime::selectTable;

bool IsSyncwell(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& cfg = selectTable(ctx, "vsftpcfg", "vsftpcfg");
  const std::string wanted = padToField(cfg, "location", ctx.slocation_);
  return cfg.locate([&] { return cfg.text("location") == wanted && cfg.trimmed("status") == "ACTIVE"; });
}

std::string vLocationDesc(Context& ctx, std::string_view location) {
  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx, location);
  // The suburb is copied into a string before vdefaultclose, since the row may be gone afterwards.
  std::string suburb = ctx.session.area("de").trimmed("suburb");
  runtime::vdefaultclose(ctx, opened);
  return suburb;
}

}  // namespace practice
