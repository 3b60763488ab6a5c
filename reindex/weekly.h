// The weekly steps of a run and the clean-up of the connector's old exchange files.
#pragma once

#include "reindex/state.h"

namespace reindex {

// True when the weekly steps are due: more than seven days after the date in vvLog, or no date there.
bool vLastIndexDateCheck(Run& run);
// Stores today as the date of the last weekly steps.
void vLastIndexDateUpdate(Run& run);

// The consult-reference checks (unless the run's third word is "NO") and the maintenance repairs. True when every
// one of them ran to its end; only then is the date of the weekly steps stored.
bool runWeeklySteps(Run& run);

// Deletes the exchange files of every location that are older than 42 days, when the folder syncwell exists.
bool DeleteOrderJsonFile(Run& run);
bool DeleteOrderJsonFileJob(Run& run, std::string_view location = {}, std::string_view kind = "order");
bool DeleteArchiveFiles(Run& run, std::string_view location = {}, std::string_view kind = "patient");

}  // namespace reindex
