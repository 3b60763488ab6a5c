// Rows as JSON members. Texts stay in the tables' code page, and the tables must be open in the kind's orders.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "export/kind.h"
#include "platform/json.h"
#include "xbase/session.h"

namespace exporter {

// The key of a field, which may be named in any letter case; for one without, the prefix and its name in lower case.
std::string GetJsonFieldName(const RowFormat& format, std::string_view field);

// The description of a code; nothing when the table does not hold the code.
std::optional<std::string> describe(xb::Session& session, const CodeTable& codes, const std::string& code);

// The descriptions that one record has looked up, so that each code is sought once a record.
class Descriptions {
 public:
  std::optional<std::string> describe(xb::Session& session, const CodeTable& codes, const std::string& code);

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> known_;
};

// Sets a member for each field of the table's current row, in field order. A member that exists keeps its place and
// takes the new value, unless the format adds every member anew.
// The descriptions come from `known` when it is given.
void CreateContent(xb::Session& session, const RowFormat& format, platform::Json& object,
                   Descriptions* known = nullptr);

// Adds the array of the rows that belong to the record's current row; nothing when there is none.
void addChildRows(xb::Session& session, const ChildRows& children, const xb::WorkArea& record, platform::Json& object,
                  Descriptions* known = nullptr);

}  // namespace exporter
