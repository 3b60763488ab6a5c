// The database updater schemup: run once after a release has been copied into the program folder, while the main
// program is closed everywhere. It tests that it has the database alone, backs up and swaps program files, brings
// every standard table to the release's structure, runs the reindex program, the data migrations and the one-time
// repairs, stamps the version and installs the release files.
#pragma once

#include "runtime/errors.h"
#include "updater/steps.h"

namespace updater {

// The one-time switch at a position (from 1) of the flag field of the first vDefault row: true when it holds the
// value already. Opens vDefault through the table opener.
bool vDEFlagCheck(runtime::Context& ctx, int position, char value);
// Writes the value into that position, the rest of the field unchanged.
void vDEFlagSet(runtime::Context& ctx, int position, char value);
// Runs a one-time step unless its switch is set, and sets the switch once the step has come to its end, so that a
// step that fails part-way runs again at the next update.
void runOnce(runtime::Context& ctx, RunState& run, int position, char value, const Step& step);

// The whole run. False when it ended early (another workstation, a table to restore, no reindex program) or when a
// table could not be brought to the standard.
bool runUpdate(runtime::Context& ctx, RunState& run, const Steps& steps = standardSteps());

// The program's main procedure: no words; progress on the standard output.
bool schemupMain(runtime::Context& ctx, runtime::Words words);

// Its command line and what it does.
inline constexpr char kSchemupUsage[] =
    "schemup\n"
    "Brings the practice's database to this release, once the release has been copied into the program folder and "
    "while no workstation has the database open: the structure of every table against vwStru.dbf, two reindex runs "
    "(the reindex program must be in the program folder as sorvek.exe), the data migrations, the version stamp and "
    "the release's program files. It takes no words. Its progress goes to the standard output and to schemup.txt in "
    "the program folder. Exit codes: 0 every step came through; 1 it stopped early (the database in use, a reindex "
    "run that failed, no sorvek.exe), a table could not be brought to the structure, or a step did not run; 2 an "
    "error ended it, or a wrong word.";

}  // namespace updater
