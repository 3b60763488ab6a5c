// The patient, appointment and consult record repairs: keys and names of patient-history rows, the derived data of
// every patient, appointments without a key, and the short consults of an older release turned into spectacle
// sections.
#pragma once

#include <cstdint>

#include "updater/run_state.h"

namespace updater {

// History keys and names, and for every patient the mobile number, the phone list, the flag row with its flags and
// counters, and the drawing and letter marks.
void upPatCode(runtime::Context& ctx, RunState& run);
// The next primary key from the first vDefault row (0 counts as 1), without a lock: the updater has the tables alone.
// vDefault stays open when it was.
int64_t xPkeyGet(runtime::Context& ctx);
// Gives appointments without a key a key of their location.
void verifyap(runtime::Context& ctx, RunState& run);
// The short consults of an older release become spectacle-section rows; run while data\vcShort.dbf is there.
void vCShortConv(runtime::Context& ctx, RunState& run);
// Appends the section row of the short consult on which `sc` stands to `vcsp`.
void vCShortConv1(runtime::Context& ctx);

}  // namespace updater
