// The structure pass: every standard table brought to the structure standard that a release ships (vwStru.dbf),
// keeping its rows.
//
//   vUpdateX      the pass over every table of the standard
//   ChkTable      one table against the standard: true when it must be rebuilt or created
//   ModTable      rebuilds one table to the standard, with all its rows
//   NewTable      creates a table that the data folder lacks
//
// Every table is checked, rebuilt or created on its own: an engine failure on one is recorded in RunState::failures
// and the pass goes on with the next. The standard is renamed to vwStru.old only when no table failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updater/run_state.h"
#include "xbase/structure.h"

namespace xb {
class WorkArea;
}

namespace updater {

// One table of the standard, with the fields of its rows in their stored order.
struct StandardTable {
  std::string name;  // trimmed, as the rows give it
  xb::Structure structure;
  bool consecutive = true;  // whether its rows stand together
};

class Standard {
 public:
  // The rows of the open structure table, grouped by table; the tables in ascending order of their names.
  static Standard read(xb::WorkArea& rows);

  const std::vector<StandardTable>& tables() const { return tables_; }
  // Trailing blanks aside, the name must match exactly; nothing when the standard has no rows for it.
  const StandardTable* find(std::string_view name) const;

 private:
  std::vector<StandardTable> tables_;
};

// Whether the standard's name can become a file name: letters, digits and "_", beginning with a letter.
bool isTableIdentifier(std::string_view name);

// Whether the pass looks at a table of that name at all: it begins with V, W or X and is not the standard itself.
bool isConsidered(std::string_view name);

bool ChkTable(runtime::Context& ctx, RunState& run, const Standard& standard, const std::string& name,
              const std::string& folder, bool echo);
void ModTable(runtime::Context& ctx, RunState& run, const Standard& standard, const std::string& name,
              const std::string& folder);
void NewTable(runtime::Context& ctx, RunState& run, const Standard& standard, const std::string& name);

// False when the run must stop before anything has changed: a standard table is missing from the data folder while
// its save folder holds the last copy, which a new empty table would hide.
bool vUpdateX(runtime::Context& ctx, RunState& run, const std::string& standardName = kStandardName);

}  // namespace updater
