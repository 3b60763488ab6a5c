// What a table is made of: its fields, what its container keeps about it, its index tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xb {

struct Field {
  std::string name;  // in capitals when read from a table; the long name for a member of a container
  char type = 'C';   // C V Q N F I Y B D T L M G W
  int length = 0;    // may be left 0 for the types of a fixed size
  int decimals = 0;
  bool nullable = false;
  bool binary = false;  // NOCPTRANS; only of C, V and M
  int32_t autoNext = 0;
  int autoStep = 0;  // not 0: an auto-increment field (type I)
  // Kept in the container as text and never run.
  std::string defaultValue, rule, ruleText;

  friend bool operator==(const Field&, const Field&) = default;
};

// The fields as a table will have them: names in capitals, fixed sizes filled in.
// Error 1712 for a field that no table can have.
std::vector<Field> normalised(std::vector<Field> fields);

struct Structure {
  std::vector<Field> fields;
  // Kept in the container; empty for a free table.
  std::string longName, rule, ruleText, insertTrigger, updateTrigger, deleteTrigger, comment;

  friend bool operator==(const Structure&, const Structure&) = default;
};

struct TagDefinition {
  std::string name;
  std::string key;
  std::string filter;  // the FOR expression; empty for none
  bool descending = false;
  bool unique = false;     // only the first row of each key is in the tag
  bool candidate = false;  // a second row with the same key is refused
  std::string collation;   // empty or "MACHINE", or "GENERAL"; a tag on a key that is no text is always MACHINE

  friend bool operator==(const TagDefinition&, const TagDefinition&) = default;
};

}  // namespace xb
