// What the migrations share: their tables opened for a step, the comparison of two rows by content, and key counters
// raised above the keys in use. Rows they delete are kept by kept_rows.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}

namespace updater {

// Opens the table under the alias (closing that alias first), deleted rows hidden, in the order given (record order
// when empty), and stands on its first row.
xb::WorkArea& openForStep(runtime::Context& ctx, std::string_view table, std::string_view alias, bool exclusive,
                          std::string_view order = {});

// The fields of the table as a free table has them: without the defaults and rules that its container keeps.
xb::Structure freeStructureOf(const xb::WorkArea& area);

// The values of the current row, field by field.
xb::FieldValues rowValues(const xb::WorkArea& area);

// Whether the current row holds the values in every field but those named.
bool sameContent(const xb::WorkArea& area, const xb::FieldValues& other, const std::vector<std::string>& except = {});

// Writes to the current row those of the values that differ from what it holds (texts without their trailing blanks,
// numbers at the field's decimals), in one change; nothing when none does. True when it wrote.
bool replaceChanged(xb::WorkArea& area, xb::FieldValues values);
// Whether the current row's field holds the value as replaceChanged compares them.
bool holdsValue(const xb::WorkArea& area, const xb::FieldValue& value);
// The same of a row's field found before.
bool holdsValue(const xb::Row& row, const xb::Column& field, const xb::Value& value);
// Whether replaceChanged would write any of the values.
bool wouldChange(const xb::WorkArea& area, const xb::FieldValues& values);

// Raises the counter field of the first vDefault row above `largest` when it stands at or below it, so that the
// numbers it hands out next are new.
void raiseCounterAbove(runtime::Context& ctx, std::string_view field, int64_t largest);

// Whether the tag orders the rows by the bytes of the key expression given, every row in it: then a seek of a key finds
// the first row, in record order, whose key holds those bytes, and a table read once can stand in for the seeks.
bool orderedByBytes(const xb::WorkArea& area, std::string_view tag, std::string_view key);

// The number of a key that is stored as text, right-aligned; 0 for one that is no whole number.
int64_t keyNumber(std::string_view text);

// A number as text of that width, right-aligned.
std::string rightAligned(int64_t number, int width);

}  // namespace updater
