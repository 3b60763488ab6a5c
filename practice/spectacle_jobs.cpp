/*
 * Answers yes-or-no questions about a spectacle job, from a status passed in or from the row on
 * which `dp` stands. Statuses go through words::key before they are compared with fixed lists, and
 * `dp` is read only when the status has passed and the caller asked for the frame-or-lens test.
 */
#include "practice/spectacle_jobs.h"

#include "practice/words.h"
#include "runtime/context_core.h"

namespace practice {

using words::isOneOf;

namespace {

// A lone "-" in the frame number counts as no frame.
bool hasFrame(const xb::WorkArea& dp) {
  const std::string frame = dp.trimmed("framenum");
  return !frame.empty() && frame != "-";
}

bool hasLens(const xb::WorkArea& dp) { return !dp.trimmed("rlentype").empty() || !dp.trimmed("llentype").empty(); }

}  // namespace

bool vDPJobHaveLens(Context& ctx) { return hasLens(ctx.session.area("dp")); }

bool vDPJobHaveFrameAndLens(Context& ctx) {
  const xb::WorkArea& dp = ctx.session.area("dp");
  return hasFrame(dp) && hasLens(dp);
}

bool vDPJobHaveFrameOrLens(Context& ctx) {
  const xb::WorkArea& dp = ctx.session.area("dp");
  return hasFrame(dp) || hasLens(dp);
}

bool vSpChkStatus(Context& ctx, std::string_view status, bool checkFrameOrLens) {
  const std::string wanted = words::key(status);
  if (words::trimView(ctx.scountry_).empty() && wanted == "PSG-NC") return false;
  if (isOneOf(wanted, {"CANCEL", "DISMANT", "PICKFR", "QUOTED", "WAITDEP"})) return false;
  return !checkFrameOrLens || vDPJobHaveFrameOrLens(ctx);
}

// Wider than vSpChkStatus: "WAITDEP" and "PICKFR" pass here.
bool vDpStatusJob(std::string_view status) { return !isOneOf(words::key(status), {"QUOTED", "CANCEL", "DISMANT"}); }

// Unlike vSpChkStatus, this turns down "REPAIR" and "PENDING", and lets "PSG-NC" through whatever
// the country.
bool vspecstatus(Context& ctx, std::string_view status, bool checkFrameOrLens) {
  if (words::isOneOf(words::key(status), {"QUOTED", "CANCEL", "WAITDEP", "REPAIR", "PENDING", "PICKFR", "DISMANT"})) {
    return false;
  }
  return !checkFrameOrLens || vDPJobHaveFrameOrLens(ctx);
}

}  // namespace practice
