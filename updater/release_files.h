// The program files of a release: the backup of the main program, the swaps of program files, and the files that
// the release brings in etc\ and Documents\LetterInsert\Template\.
#pragma once

#include <string>

#include "updater/steps.h"

namespace updater {

// "backup\v", today as YYYYMMDD, the first number from 1 to 10000 that no backup of today has, ".exe".
std::string QX480BackupName(runtime::Context& ctx);

// Replaces a file of the program folder by a copy of another: the copy is written beside it under a temporary name
// and renamed over it once it is whole, so the old file stays until then.
void replaceWithCopy(runtime::Context& ctx, const std::string& source, const std::string& target);

// Installs the release files that came with the update. True.
bool vFileUpdate(runtime::Context& ctx, RunState& run, const Steps& steps);

}  // namespace updater
