/*
 * Finds or makes a header row by its cloud identifier, and brings the lines under a header in step
 * with an array of elements. cloudHeader seeks without a lock first, asks for a new row's values
 * only on a miss, and passes them to createCloudRow, which seeks again under the table lock before
 * it appends. syncLines and deleteLines reach the lines through the tag and key prefix of a
 * LineSet. The functions work by moving the record pointer of the caller's work area, so a write
 * or deletion acts on the row where the area then stands.
 */
#include "import/cloud_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/text.h"
#include "runtime/clock.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace importer {
namespace {

using runtime::Context;

constexpr std::chrono::milliseconds kTableLockWait{5000};
constexpr double kLineLockSeconds = 3;

std::string lineKey(const LineSet& lines, int position) { return lines.keyPrefix + xb::str(position, lines.width); }

// Stands on the line at the position; false when there is none.
bool seekLine(const LineSet& lines, int position) {
  lines.area.setOrder(lines.tag);
  return lines.area.seek(lineKey(lines, position));
}

bool deleteCurrent(Context& ctx, xb::WorkArea& area) {
  if (!runtime::xlock(ctx, kLineLockSeconds, {}, area.alias())) return false;
  area.markDeleted();
  area.unlock();
  return true;
}

}  // namespace

bool seekCloudRow(xb::WorkArea& area, std::string_view field, std::string_view cloudId) {
  const std::string_view identifier = platform::trim(cloudId);
  if (identifier.empty()) return false;
  area.setOrder(field);
  return area.seek(runtime::padToField(area, field, identifier));
}

Made createCloudRow(Context& ctx, xb::WorkArea& area, std::string_view field, std::string_view cloudId,
                    const xb::FieldValues& values) {
  // Counts only the pauses, not the time spent inside lockFile, and tries the lock once more after
  // the last pause before giving up.
  for (std::chrono::milliseconds waited{0}; !area.lockFile(); waited += runtime::kRetryPause) {
    if (waited >= kTableLockWait) return Made::Busy;
    ctx.clock.sleep(runtime::kRetryPause);
  }
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });
  // Another process may have made the row since it was last looked for.
  area.refresh();
  if (seekCloudRow(area, field, cloudId)) return Made::Existing;
  area.append(values);
  area.flush();
  return Made::Created;
}

Header cloudHeader(Context& ctx, xb::WorkArea& area, std::string_view field, std::string_view cloudId,
                   const std::function<std::optional<xb::FieldValues>()>& newRow) {
  if (seekCloudRow(area, field, cloudId)) return Header::Existing;
  // Runs outside the table lock, so taking a number does not keep other processes waiting for the
  // table.
  const std::optional<xb::FieldValues> values = newRow();
  if (!values) return Header::NoNumber;
  switch (createCloudRow(ctx, area, field, cloudId, *values)) {
    case Made::Created:
      return Header::Created;
    case Made::Existing:
      return Header::Existing;
    case Made::Busy:
      break;
  }
  return Header::Busy;
}

bool syncLines(Context& ctx, const LineSet& lines, const std::vector<int>& positions, const LineWriter& writer,
               bool fromFirstWhenEmpty) {
  for (size_t element = 0; element < positions.size(); ++element) {
    if (!seekLine(lines, positions[element])) writer.append(positions[element]);
    if (!writer.write(element)) return false;
  }
  if (positions.empty() && !fromFirstWhenEmpty) return true;
  // After the highest position sent: a record whose elements are out of order keeps the lines it sends.
  const int last = positions.empty() ? 0 : *std::ranges::max_element(positions);
  for (int position = last + 1; seekLine(lines, position); ++position) {
    if (!deleteCurrent(ctx, lines.area)) return false;
  }
  return true;
}

bool deleteLines(Context& ctx, const LineSet& lines) {
  xb::WorkArea& area = lines.area;
  area.setOrder(lines.tag);
  // Record numbers are gathered before anything is deleted, so that skip does not have to move on
  // from a row just marked deleted.
  std::vector<uint32_t> rows;
  for (area.seekPrefix(lines.keyPrefix);
       !area.eof() && area.text("location") + area.text(lines.numberField) == lines.keyPrefix; area.skip()) {
    rows.push_back(area.recno());
  }
  for (const uint32_t row : rows) {
    area.goTo(row);
    if (!deleteCurrent(ctx, area)) return false;
  }
  return true;
}

int positionOf(std::string_view text) {
  // Far beyond any position a line can hold, and within what an int holds.
  constexpr double kFarthest = 1e6;
  const double number = runtime::readNumber(text);
  if (!std::isfinite(number)) return 0;
  // The clamp comes before the cast because converting a double outside the range of int is
  // undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 1000000.
  return static_cast<int>(std::trunc(std::clamp(number, -kFarthest, kFarthest)));
}

}  // namespace importer
