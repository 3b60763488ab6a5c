// The four tables of the consult references read into memory in one pass each: per row the record number and the
// few fields the weekly checks compare, with the finders' answers kept as maps. The checks pass over the rows that
// the view finds sound without reading them again; a row that may need a repair is read afresh from its table and
// checked there as before. After such a row the view no longer stands for the tables: it is stale, and the checks go
// on against the tables themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reindex/state.h"

namespace xb {
class WorkArea;
}

namespace reindex {

enum class ViewTable { Index, Spectacle, ContactLens, Order };

// The fields as the table holds them, padding kept; valid while the view lives.
struct ViewRow {
  uint32_t recno = 0;
  int32_t date = 0;  // the date of the index row, the consult or the prescription
  std::string_view location;
  std::string_view reference;  // conrefnum, c6conref or o6jobnum
  std::string_view patient;
  std::string_view type;  // the index row's
  std::string_view bill;  // the index row's, the spectacle consult's or the contact-lens consult's
  std::string_view jobLocation, job;  // the contact-lens consult's order
};

class ConsultView {
 public:
  // Null when a table cannot be read so, e.g. its tags or field widths are not those the finders' answers assume.
  static std::unique_ptr<ConsultView> read(runtime::Context& ctx);
  // Reads the tables again; false, leaving the view stale, when they cannot be read so.
  bool renew(runtime::Context& ctx);

  const std::vector<ViewRow>& rows(ViewTable table) const { return tables_[static_cast<int>(table)].rows; }
  // True when two rows of the table share location and reference.
  bool sharesKeys(ViewTable table) const { return tables_[static_cast<int>(table)].shared; }

  // What the finders would find; null for nothing.
  const ViewRow* index(std::string_view location, std::string_view reference) const;      // vvclocate
  const ViewRow* spectacle(std::string_view location, std::string_view reference) const;  // vvcsplocate
  const ViewRow* contactLens(std::string_view location, std::string_view reference,
                             bool needsIndex) const;                                        // vc6locate
  bool contactLensJob(std::string_view location, std::string_view job) const;              // vc6joblocate
  const ViewRow* order(std::string_view location, std::string_view reference, bool multiLocation) const;  // vo6locate
  // The index rows of the reference at any location, in record order.
  std::vector<const ViewRow*> indexRows(std::string_view reference) const;

  bool stale = false;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Up to 15 bytes of key and their count, as two words.
  struct Key {
    uint64_t low = 0, high = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  static Key keyOf(std::string_view first, std::string_view second = {});
  // The rows that share a key, in record order: from an open-addressed table of the first of each key, then from each
  // the next.
  struct Chain {
    struct Slot {
      Key key;
      uint32_t row = kNone;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> next;
    uint32_t first(const Key& key) const;
    // Links the row in before the rows of its key seen so far; true when there were some.
    bool linkFirst(uint32_t row, const Key& key);
  };
  struct Table {
    std::vector<char> bytes;  // the fields of every row; a move keeps them where they are
    std::vector<ViewRow> rows;
    Chain byKey;        // location and reference
    Chain byReference;  // reference alone
    Chain byJob;        // the contact-lens consult's order
    bool shared = false;
  };
  // Spectacle consults are found by location and reference only.
  static void chain(Table& table, bool spectacles);
  template <class Wanted>
  const ViewRow* firstOf(const Table& table, const Chain& chain, const Key& key, Wanted wanted) const;

  Table tables_[4];
};

// The view that the run's checks share, else one read for the length of a single check. `renew` reads the shared
// view again when it has gone stale: for a check that starts a pass over the tables, while no other holds its rows.
class ViewInUse {
 public:
  explicit ViewInUse(Run& run, bool renew = false);
  // The view while it stands for the tables and the rows hidden are the deleted ones; else null.
  ConsultView* fresh() const;

 private:
  Run& run_;
  std::shared_ptr<ConsultView> view_;
};

// Visits the rows of the area as forEachRow does. A row that `sound` finds needs nothing is passed over; the others
// are read afresh and visited, which makes the view stale. Without a fresh view, every row is visited.
void forEachRow(ConsultView* view, ViewTable table, xb::WorkArea& area,
                const std::function<bool(const ViewRow&)>& sound, const std::function<void()>& visit);

}  // namespace reindex
