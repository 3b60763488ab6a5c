// Tests of spectacle jobs: their statuses, and the frame and lenses of the job on which `dp` stands.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

bool vDPJobHaveLens(Context& ctx);

bool vDPJobHaveFrameAndLens(Context& ctx);

bool vDPJobHaveFrameOrLens(Context& ctx);

// An open job: none of "CANCEL", "DISMANT", "PICKFR", "QUOTED" and "WAITDEP" ("PSG-NC" neither, in a practice
// without a country); with `checkFrameOrLens`, one that has a frame or a lens.
bool vSpChkStatus(Context& ctx, std::string_view status, bool checkFrameOrLens = false);

// Not "QUOTED", "CANCEL" or "DISMANT".
bool vDpStatusJob(std::string_view status);

// An open spectacle job: none of "QUOTED", "CANCEL", "WAITDEP", "REPAIR", "PENDING", "PICKFR" and "DISMANT"; with
// `checkFrameOrLens`, one that has a frame or a lens.
bool vspecstatus(Context& ctx, std::string_view status, bool checkFrameOrLens = false);

}  // namespace practice
