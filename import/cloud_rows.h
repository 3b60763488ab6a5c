// The rows of a bill, counter sale or payment that came from the cloud: the header, found by its cloud identifier
// and made only once however many processes apply the record, and the lines, one per position, which the record's
// array of elements brings in line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"
#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// Stands the table on the first row whose `field` (through the tag of the same name) holds the identifier, trimmed.
// False for a blank identifier, which no row is looked up by.
bool seekCloudRow(xb::WorkArea& area, std::string_view field, std::string_view cloudId);

enum class Made { Created, Existing, Busy };

// With the table locked, so that no other process makes the row meanwhile: stands on the identifier's row when
// there is one by now (Existing), or appends a row of `values` and stands on it (Created). Busy when the table's lock
// did not come within 5 seconds; nothing was written then.
Made createCloudRow(runtime::Context& ctx, xb::WorkArea& area, std::string_view field, std::string_view cloudId,
                    const xb::FieldValues& values);

enum class Header { Existing, Created, NoNumber, Busy };

// Stands the table on the header of the identifier: the one it has, or a new row of the values that `newRow` gives
// once it has taken the header's number (nothing when no number came: NoNumber). Busy as for createCloudRow.
Header cloudHeader(runtime::Context& ctx, xb::WorkArea& area, std::string_view field, std::string_view cloudId,
                   const std::function<std::optional<xb::FieldValues>()>& newRow);

// The lines of one header: those of the table `area` whose key on `tag` begins with `keyPrefix` (location and
// number) and ends with the position as STR(position, width).
struct LineSet {
  xb::WorkArea& area;
  std::string_view tag;
  std::string_view numberField;  // the header's number in the line, after `location`
  std::string keyPrefix;
  int width;
};

struct LineWriter {
  // Appends a new line at the position and stands on it.
  std::function<void(int position)> append;
  // Writes the element into the line on which the area stands; false when its lock did not come.
  std::function<bool(size_t element)> write;
};

// Writes each element, in array order, over the line at its position, or into a new line where there is none. Then,
// from the highest position sent plus one (or position 1 for no element, when `fromFirstWhenEmpty`), deletes the
// line at each following position until a position has none. False at the first line whose lock did not come within
// 3 seconds: the lines after it are left as they were.
bool syncLines(runtime::Context& ctx, const LineSet& lines, const std::vector<int>& positions, const LineWriter& writer,
               bool fromFirstWhenEmpty);

// Deletes every line of the set, each under its own lock; false when one's lock did not come within 3 seconds.
bool deleteLines(runtime::Context& ctx, const LineSet& lines);

// The whole number that a position's text holds (0 for none).
int positionOf(std::string_view text);

}  // namespace importer
