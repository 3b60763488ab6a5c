/*
 * Reads the rate from a location's defaults row, turns it into a fraction and derives the factor
 * from that.
 */
#include "practice/gst.h"

#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"

namespace practice {

double gstFraction(double storedRate) {
  if (!(storedRate > 0)) return 0;
  // A stored 10 gives 0.10, but a stored 1 stays 1, which is 100 per cent.
  return storedRate > 1 ? storedRate / 100 : storedRate;
}

double vgstrate(Context& ctx, std::string_view location) {
  const auto selection = runtime::keepSelection(ctx);
  const auto position = runtime::keepPosition(ctx, "de");
  const bool opened = runtime::vdefaultopen(ctx, location);
  const double rate = gstFraction(ctx.session.area("de").number("gstrate"));
  runtime::vdefaultclose(ctx, opened);
  return rate;
}

double gstFactor(Context& ctx, std::string_view location) {
  const double rate = vgstrate(ctx, location);
  // At 0.10 the factor is 11, so a GST of 10 leads to 110.
  return rate > 0 ? (1 + rate) / rate : 0;
}

}  // namespace practice
