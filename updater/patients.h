// The patient, appointment and consult record repairs: appointments without a key, and the short consults of an
// older release turned into spectacle sections.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// Gives appointments without a key a key of their location.
void verifyap(runtime::Context& ctx, RunState& run);
// The short consults of an older release become spectacle-section rows; run while data\vcShort.dbf is there.
void vCShortConv(runtime::Context& ctx, RunState& run);

}  // namespace updater
