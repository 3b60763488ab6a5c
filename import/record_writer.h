// Writes a record that came from the cloud into a row of a practice table, field by field, through the kind's
// field-to-key table. The caller finds or makes the row and stands on it; the writer fills it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "xbase/value.h"
#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// The JSON key of a field, from its prefixed lower-case name ("vcsp_condate"). Empty for a field that is not written.
using KeyOf = std::function<std::string(std::string_view prefixedName)>;

// Character fields that do not take their key's text, by prefixed name: the value to write, or nothing to keep
// what the field holds. The values are in the table's character set.
using SpecialFields = std::map<std::string, std::optional<std::string>, std::less<>>;

struct RowTarget {
  std::string_view alias;
  std::string_view prefix;
  const KeyOf& keyOf;
  SpecialFields special = {};
  std::string arrayPath = {};  // "bill_details[0]." for a child row: its keys are read under it
};

// Writes every field of the current row of the alias, under the row's lock (3 seconds). False when the lock did not
// come: then nothing was written, and the record must not count as applied.
bool writeRecordRow(runtime::Context& ctx, const platform::Json& record, const RowTarget& target);

// What writeRecordRow would fail on, said for a log line with the record's key, its value and the field; nothing when
// every value fits. Neither the row nor its lock is touched, so a record can be checked whole before any row is made.
std::optional<std::string> unfitValue(runtime::Context& ctx, const platform::Json& record, const RowTarget& target);

// The first of the values that a row of the area cannot take (a number too wide for its field), by its field's name;
// nothing when every value fits. No row is touched.
std::optional<std::string> unfitField(const xb::WorkArea& area, const xb::FieldValues& values);

// What a key's text makes of a field of the table, by the field's type; nothing for a type that no record fills.
// Character texts come as UTF-8 and are cut to the field; a memo's "BASE64:" text is decoded.
std::optional<xb::Value> fieldValue(const xb::WorkArea& area, const xb::Column& column, const std::string& text);

// The texts of date, date-time and number fields are read by runtime/outside_text.h.

// The practice's bytes of a text that came as UTF-8, cut to the width of the field (a memo has none).
std::string fieldText(const xb::WorkArea& area, std::string_view field, std::string_view utf8);

// A top-level key of the record trimmed and right-aligned in 7 characters, as patient references are stored.
std::string recordReference(const platform::Json& record, std::string_view key);

}  // namespace importer
