// The rebuild of every selected table's tags by the practice's index definitions (schema/indexes.h).
#pragma once

#include "reindex/state.h"
#include "schema/indexes.h"

namespace reindex {

// The traits that decide the few conditional tags: the configuration's company and the practice's country.
schema::PracticeTraits practiceOf(const Run& run);

// Runs every block of the rebuild that the selection takes, and those of every run; logs "SorvekX Completed".
// Each table's new tags are built into a new index file that takes the old one's place when all are built.
void SorvekXX(Run& run);

// One block, for a table that is open exclusively under `alias`.
void rebuildTable(Run& run, const schema::ReindexBlock& block, const std::string& alias);

}  // namespace reindex
