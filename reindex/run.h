// The reindex program sorvek: one run keeps the connector out, checks every table, rebuilds the index tags of the
// selected tables, runs the weekly checks when they are due and clears away old exchange files.
#pragma once

#include "runtime/errors.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace reindex {

// A whole run with up to four words: the table selection, "PACK", "NO" (no consult-reference checks) and "YES" (no
// compatibility tables). Gives the run's status and never ends the caller's process: kSucceeded, kFailed when the
// connector kept it out or a damaged table stopped it before the rebuild, kEndedByError when a handler ended it.
// Every table is closed afterwards.
runtime::ExitCode sorvekRun(runtime::Context& ctx, runtime::Words words);

// The program's main procedure (programs/sorvek.cpp). False for the stops that sorvekRun gives as kFailed.
bool sorvekMain(runtime::Context& ctx, runtime::Words words);

// Its command line and what it does.
inline constexpr char kSorvekUsage[] =
    "sorvek [TABLES [PACK [NO [YES]]]]\n"
    "Checks every table of the practice and rebuilds the index tags of the selected ones, while the practice is "
    "closed. TABLES selects the blocks whose codes it holds (ALL, the default, selects every one); PACK also packs "
    "the tables whose packing is optional; NO leaves out the weekly consult checks and repairs; YES leaves out the "
    "lens-compatibility tables. A running connector is waited for once. The run's log is Index.Log in the program "
    "folder. Exit codes: 0 done; 1 kept out by a running connector, or stopped by a damaged table before the "
    "rebuild; 2 an error ended it, or a wrong word.";

}  // namespace reindex
