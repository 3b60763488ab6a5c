// The short codes of the standard practice tables. A table's alias is its code in lower case.
#pragma once

#include <span>
#include <string_view>

namespace runtime {

struct TableCode {
  enum Trait : unsigned {
    OrderOnEveryCall = 1,  // not only when the table is opened
    OpensAgain = 2,        // the file may be open under another alias too
    DefaultMode = 4,       // opened exclusively in a program whose default that is
    StaysOpen = 8,         // the opener never reports that it opened the table
    KeepsPointer = 16,     // a location given to the opener does not move the pointer
  };

  // Where the opener finds the table's file.
  enum class Place : unsigned char {
    Table,               // `table`
    OwnFileFirst,        // `file` when the practice has it, else `table`
    LocationFolder,      // `table` in the current location's folder, where there is one
    MadeLocationFolder,  // the same, the folder made when missing, else `file`; kept in Context::sinitvar_
  };

  // What the opener does on every call, once the table is selected.
  enum class Row : unsigned char {
    None,           // nothing
    Location,       // finds the given location's row, when one is given or the practice has several locations
    LocationOrNew,  // the same, and adds the location's claim-service row when there is none
    CardTerminal,   // adds the default card-terminal row to an empty table, finds the current location's
    Mail,           // the mail settings of the current location (runtime/mail_settings.h)
  };

  std::string_view code;
  std::string_view table;  // empty: the code only selects an alias that is open
  std::string_view order = {};
  unsigned traits = 0;
  Place place = Place::Table;
  Row row = Row::None;
  std::string_view file = {};  // a path in the program folder, for the places that name one

  bool has(Trait trait) const { return traits & trait; }
};

std::span<const TableCode> tableCodes();

// By its code in capitals; null when there is no such code.
const TableCode* findTableCode(std::string_view code);

}  // namespace runtime
