// The description of a record kind: everything about its export but the order of its checks.
#pragma once

#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace exporter {

// A field name in lower case, and the JSON key under which the field travels.
using KeyTable = std::unordered_map<std::string_view, std::string_view>;

// A table that describes codes. The description is its fields, each trimmed, joined by a blank.
struct CodeTable {
  std::string_view alias;
  std::string_view group;  // when there is one, it is sought with the code in capitals after it
  bool capitals = false;   // the code is sought in capitals also without a group
  std::vector<std::string_view> fields;
};

// A member that goes before that of a character field, when the field holds a code that is found.
struct Lookup {
  std::string_view member;
  CodeTable table;
  bool repeats = false;  // added anew even when the record has the member already
};

// Memos that travel as "BASE64:" and the Base64 text of their trimmed text in UTF-8.
struct Encoded {
  std::unordered_set<std::string_view> keys;
  bool whenEmpty = false;  // an empty one travels as "BASE64:"; otherwise it is left out
};

// How the fields of a table's row become members.
struct RowFormat {
  std::string_view alias;
  const KeyTable& keys;
  std::string_view prefix = {};  // goes before the name of a field that has no key
  // All by key. A key may have several lookups, which run in their order.
  std::unordered_set<std::string_view> skipped = {};
  std::multimap<std::string_view, Lookup> lookups = {};
  Encoded encoded = {};
  bool appendsAll = false;  // every member is added anew at the end, none set where it stands
};

// The rows of another table that belong to the record, as an array member.
struct ChildRows {
  struct Link {
    std::string_view field, recordField;
  };

  std::string_view array;
  RowFormat format;
  std::vector<Link> links;       // the character fields with which the key of the table's order begins
  std::vector<Link> alike = {};  // fields of any type that must also hold the record's values
};

struct Kind {
  struct Table {
    std::string_view code, order;
    std::string_view file = {};  // a table without a short code, opened shared under the code as its alias
    bool keepsPosition = true;   // gets its order and row back when the export ends
  };

  std::string_view syncSwitch;  // must be on for some location; none to test when empty
  std::string_view endpoint;
  std::string_view recordType;
  std::string_view copyFolder;  // below syncwell
  std::string_view copyPrefix;
  std::string_view log;
  std::string_view errorFlag;  // a field of vsftpcfg
  std::vector<Table> tables;   // all that the export reads
  RowFormat record;            // the row that has `lupload`, `sendcount` and `modified`
  std::vector<ChildRows> children;
  bool fourDigitYears = true;  // for the export's own work, its log entries included
};

}  // namespace exporter
