// The weekly checks of the consult references: the allocator of the reindex program, the consult index against the
// spectacle consults, contact-lens consults and orders, and the reset of the counters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reindex/state.h"
#include "xbase/value.h"

namespace xb {
class WorkArea;
}

namespace reindex {

// Lines of a check: always on the screen, and in Index.Log unless the log is null.
struct CheckLog {
  Run& run;
  IndexLog* log;
  void line(const std::string& text) const;
};

// "location-reference", both at their full widths.
std::string joined(std::string_view location, std::string_view reference);
// A date as the lines give it: day/month/four-digit year.
std::string logDate(xb::Date date);

// Visits every row that is not deleted, in record order, by record number, so that the finders a visit calls may
// move and order the table as they please. A row deleted on the way is passed over.
void forEachRow(xb::WorkArea& area, const std::function<void()>& visit);

// The groups of index rows that share location and reference, each in the order of tag `locconref`.
std::vector<std::vector<uint32_t>> duplicateIndexRows(xb::WorkArea& vc);
// The row of a group that stays: the first that the cloud knows (it has a cloud identifier), else the first.
uint32_t keptIndexRow(xb::WorkArea& vc, const std::vector<uint32_t>& group);
// Deletes every row of the group but the one that stays.
void deleteAllButKept(xb::WorkArea& vc, const std::vector<uint32_t>& group);

// A new consult reference of the kind ("", "C6" or "O6") that is free at the location, from the location's counter
// (the first row's with the multi-doctor switch on). Empty when the run has failed (ferror_) or none was to be had.
std::string vNxtConRef(Run& run, std::string_view kind, std::string_view location);

// Deletes duplicate and empty index rows, reconciles the orders with the index, deletes the index rows without their
// record (when repairing) and gives every order that needs one its index row.
void vcCheck(Run& run, bool repair, IndexLog* log);
// One order (the current row of `o6`) against the index: true when nothing had to be added for it.
bool O6Check3(Run& run, std::string_view location, std::string_view reference, IndexLog* log);
// Gives every spectacle and contact-lens consult its index row and aligns their bill numbers.
void vConCheck(Run& run);
// When a counter has passed the highest reference, sets every location's counter above its highest reference.
bool vConRefCheck(Run& run);
// The highest reference below the limit that the location's rows hold in the four tables; 0 for none.
int64_t vConRefCheckX(Run& run, std::string_view location);

}  // namespace reindex
