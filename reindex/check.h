// The table check that comes before a rebuild, the removal of duplicate bill items, and the run's error handlers.
#pragma once

#include <string>
#include <string_view>

#include "reindex/state.h"
#include "runtime/run_error.h"
#include "xbase/settings.h"

namespace reindex {

// --- Handlers. Those that end the program do it through runtime::qkuspend; the run removes its marker on the way.

// The table-check handler, bound to run.boundFile.
xb::Recovery xDbfError(Run& run, const runtime::RunError& error);
// Between the phases of the run.
xb::Recovery errorHandler(Run& run, const runtime::RunError& error);
// While the tags are rebuilt.
xb::Recovery qkError(Run& run, const runtime::RunError& error);
// While the maintenance repairs run.
xb::Recovery qkErrorXX1(Run& run, const runtime::RunError& error);

// Puts xDbfError in force for the table, until the next bind or the end of the run.
void bindTableCheck(Run& run, std::string_view fileName);

// Opens a table of data\ exclusively under the handler in force and gives its alias, or nothing when the open failed
// and the handler went on. A table whose index file is missing opens without it. After the repair tool ran, the
// table is opened once more.
std::optional<std::string> openChecked(Run& run, std::string_view fileName);

// The run reads vDefault through the table opener before its table check, and the opener cannot open a table whose
// index file is missing: such a vDefault is opened without it and indexed again, as the bill items are.
void mendDefaultsIndex(Run& run);

// Deletes all but the first of the bill items that share location, bill number and position and agree in every
// amount and code; logs their count.
void RemoveDuplicateAccItems(Run& run);

// Open-tests one table of data\ by its file name; damage marks the run (ctx.ferror_).
void xDbCheck(Run& run, std::string_view fileName);

// Every data\v*.dbf, then every data\x*.dbf, in name order.
void checkAllTables(Run& run);

}  // namespace reindex
