/*
 * Copies the key fields of four tables into memory and answers lookups by location, reference or
 * job from there, so that a pass over a table need only go back to the rows in doubt. read()
 * checks the tags and widths of the tables and then loads them, and chain() hashes the rows into
 * chains that the lookups walk through firstOf(). ViewInUse hands out the run's shared view or one
 * of its own, and forEachRow() drives a pass. The `stale` flag ties them together: once it is set,
 * fresh() offers no view and the pass goes on against the table.
 */
#include "reindex/consult_view.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "reindex/consult_checks.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "xbase/text.h"
#include "xbase/work_area.h"

namespace reindex {
namespace {

using runtime::Context;

// The fields read of each table; an empty name is a field the table does not have.
struct Source {
  const char* table;
  const char* reference;
  const char* type;
  const char* bill;
  const char* jobLocation;
  const char* job;
  const char* date;
  // The tags whose order the finders and the duplicate checks follow, with their keys.
  std::vector<std::pair<const char*, const char*>> tags;
};

// The order is that of ViewTable, whose values index both this array and tables_. An entry out of
// place would be loaded and chained as another table.
const Source kSources[] = {
    {"vConsult",
     "conrefnum",
     "type",
     "billno",
     "",
     "",
     "date",
     {{"locconref", "location+conrefnum"}, {"vcconref", "conrefnum"}}},
    {"vConSpec", "conrefnum", "", "billno", "", "", "condate", {{"vcspconref", "conrefnum"}}},
    {"vc6Con",
     "c6conref",
     "",
     "c6billno",
     "c6jobloc",
     "c6jobnum",
     "condate",
     {{"vcconref", "c6conref"}, {"locconref", "location+c6conref"}, {"c6jobnum", "c6jobnum"}}},
    {"vc6Order", "o6jobnum", "", "", "", "", "rxdate", {{"o6jobnum", "o6jobnum"}, {"locjobnum", "location+o6jobnum"}}},
};

// Makes names and key expressions comparable whatever their case and blanks: "Location +
// ConRefNum" becomes "location+conrefnum". The tags in kSources must therefore be written in lower
// case without blanks.
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Every tag the answers rest on orders by the bytes of its key, with every row in it.
bool plainTags(const xb::WorkArea& area, const Source& source) {
  const std::vector<xb::TagDefinition> tags = area.tags();
  for (const auto& wanted : source.tags) {
    const std::string_view key = wanted.second;
    const auto tag = std::find_if(tags.begin(), tags.end(),
                                  [&](const xb::TagDefinition& t) { return folded(t.name) == wanted.first; });
    // A filter or a unique tag can leave rows out, a descending one turns the order round, and a
    // collation other than machine need not compare bytes. The chains reproduce none of this, so
    // one such tag rules out the view. An empty collation counts as machine.
    if (tag == tags.end() || folded(tag->key) != key || !tag->filter.empty() || tag->descending || tag->unique ||
        tag->candidate || !(tag->collation.empty() || folded(tag->collation) == "machine")) {
      return false;
    }
  }
  return true;
}

// What the tables have to share, since a key taken from one is looked up in another byte by byte.
// An unset value means no table has been seen yet; the first one sets it.
struct Widths {
  std::optional<uint32_t> location, reference, patient;
  std::optional<uint8_t> codePage;
  // False when a width differs from one seen before.
  bool agree(std::optional<uint32_t>& seen, uint32_t width) {
    if (seen && *seen != width) return false;
    seen = width;
    return true;
  }
};

}  // namespace

std::unique_ptr<ConsultView> ConsultView::read(Context& ctx) {
  auto view = std::make_unique<ConsultView>();
  Widths widths;
  bool usable = true;
  xb::Settings& settings = ctx.session.settings();
  const bool wasHiding = settings.hideDeleted;
  settings.hideDeleted = true;
  // The tables are looked at first and read only when all four can be read so.
  for (int pass = 0; pass < 8 && usable; ++pass) {
    // Passes 0 to 3 only check the tables; passes 4 to 7 check them again, as each is opened anew,
    // and load them. Pass 6, for example, loads table 2, the contact-lens consults.
    const int at = pass % 4;
    const bool readRows = pass >= 4;
    if (at == 0) widths = {};
    const Source& source = kSources[at];
    Table& table = view->tables_[at];
    const std::optional<runtime::RunError> error = runtime::guarded(ctx, [&] {
      xb::WorkArea& area =
          ctx.session.use(source.table, {.alias = "consultview", .mode = xb::OpenMode::Shared, .again = true});
      const auto columnOf = [&](const char* field) { return *field ? &area.column(field) : nullptr; };
      // location, reference, patient, type, bill, job location, job; the first two side by side in `bytes`.
      const xb::Column* columns[] = {columnOf("location"),  columnOf(source.reference), columnOf("refnum"),
                                     columnOf(source.type), columnOf(source.bill),      columnOf(source.jobLocation),
                                     columnOf(source.job)};
      // Keys are compared as the bytes of fixed-width text.
      const auto plainText = [](const xb::Column* column) {
        return !column || (column->type == 'C' && column->nullBit < 0 && column->lengthBit < 0);
      };
      const auto length = [](const xb::Column* column) { return column ? static_cast<uint32_t>(column->length) : 0u; };
      // A location of 3 bytes and a reference of at most 12 fill at most the 15 bytes that keyOf()
      // can hold. A field the table lacks has width 0 and passes the text test.
      usable = plainTags(area, source) && plainText(columns[0]) && plainText(columns[1]) && plainText(columns[5]) &&
               plainText(columns[6]) && length(columns[0]) == 3 && length(columns[1]) <= 12 &&
               widths.agree(widths.location, length(columns[0])) &&
               widths.agree(widths.reference, length(columns[1])) && widths.agree(widths.patient, length(columns[2])) &&
               (!widths.codePage || *widths.codePage == area.codePageMark());
      widths.codePage = area.codePageMark();
      if (columns[6]) {
        usable = usable && widths.agree(widths.location, length(columns[5])) &&
                 widths.agree(widths.reference, length(columns[6]));
      }
      const xb::Column& dateColumn = area.column(source.date);
      usable = usable && dateColumn.type == 'D';
      if (usable && readRows) {
        size_t rowBytes = 0;
        for (const xb::Column* column : columns) rowBytes += length(column);
        // Taken once, because it fixes the size of the buffer: the string_views of the rows point
        // into it, so it must not grow afterwards. The loop stops at the same count, which keeps
        // `out` inside. 1,000 records of 40 bytes reserve 40,000.
        const uint32_t capacity = area.reccount();
        // Rows another workstation adds while the view is read are left to the checks' scans of the tables.
        table.bytes.assign(static_cast<size_t>(capacity) * rowBytes, ' ');
        table.rows.reserve(capacity);
        char* out = table.bytes.data();
        area.setOrder("");
        for (area.goTop(); !area.eof() && table.rows.size() < capacity; area.skip()) {
          const xb::Row record = area.row();
          if (record.deleted()) continue;
          std::string_view fields[7];
          for (int field = 0; field < 7; ++field) {
            const xb::Column* column = columns[field];
            if (!column || record.isNull(*column)) continue;
            const std::string_view value = record.chars(*column);
            std::copy(value.begin(), value.end(), out);
            fields[field] = {out, value.size()};
            out += column->length;
          }
          table.rows.push_back({.recno = record.recno(),
                                .date = record.isNull(dateColumn) ? 0 : record.date(dateColumn).jd,
                                .location = fields[0],
                                .reference = fields[1],
                                .patient = fields[2],
                                .type = fields[3],
                                .bill = fields[4],
                                .jobLocation = fields[5],
                                .job = fields[6]});
        }
      }
      ctx.session.close("consultview");
    });
    // An error can come before the close above, so the alias is closed here. One failing table
    // makes the whole view unusable.
    if (error) {
      usable = false;
      if (ctx.session.used("consultview")) ctx.session.close("consultview");
    }
    if (usable && readRows) chain(table, at == static_cast<int>(ViewTable::Spectacle));
  }
  settings.hideDeleted = wasHiding;
  if (!usable) return nullptr;
  return view;
}

// Packs the parts into 16 bytes: the text first, zeros after it, and the length in the last byte.
// "001" and "ABC" give six bytes of text and a 6 at the end, so a short text cannot equal a longer
// one ending in zeros. There is no separator between the parts, so keys match reliably only if the
// widths agree.
ConsultView::Key ConsultView::keyOf(std::string_view first, std::string_view second) {
  Key key;
  const size_t size = first.size() + second.size();
  // One byte of the high word of a row's key is a length of at most 15, so that word is never all
  // ones and a search for this key finds nothing.
  if (size > 15) {
    key.high = UINT64_MAX;  // no row has such a key
    return key;
  }
  char bytes[16] = {};
  std::copy(first.begin(), first.end(), bytes);
  std::copy(second.begin(), second.end(), bytes + first.size());
  bytes[15] = static_cast<char>(size);
  std::memcpy(&key.low, bytes, 8);
  std::memcpy(&key.high, bytes + 8, 8);
  return key;
}

namespace {

// The shift brings upper bits down, as the mask keeps only the low ones. The mask must be one less
// than a power of two.
size_t slotOf(uint64_t low, uint64_t high, size_t mask) {
  const uint64_t mixed = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL);
  return static_cast<size_t>(mixed ^ (mixed >> 29)) & mask;
}

}  // namespace

// Goes from slot to slot, round the end of the table, until it meets the key or an empty slot.
// chain() leaves at least half the slots empty, so the search ends. A chain not yet built has no
// slots; firstOf() keeps it out.
uint32_t ConsultView::Chain::first(const Key& key) const {
  const size_t mask = slots.size() - 1;
  for (size_t at = slotOf(key.low, key.high, mask); slots[at].row != kNone; at = (at + 1) & mask) {
    if (slots[at].key == key) return slots[at].row;
  }
  return kNone;
}

bool ConsultView::Chain::linkFirst(uint32_t row, const Key& key) {
  const size_t mask = slots.size() - 1;
  size_t at = slotOf(key.low, key.high, mask);
  for (; slots[at].row != kNone; at = (at + 1) & mask) {
    if (!(slots[at].key == key)) continue;
    // The newcomer becomes the head and the former head its successor: rows 5 and then 2 of one
    // key leave the slot at 2 and next[2] at 5.
    next[row] = slots[at].row;
    slots[at].row = row;
    return true;
  }
  slots[at] = {key, row};
  return false;
}

void ConsultView::chain(Table& table, bool spectacles) {
  const size_t count = table.rows.size();
  // A power of two, for the mask, and at least twice the rows: 8 rows get 16 slots, 9 rows get 32.
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  const bool jobs = !table.rows.empty() && !table.rows.front().job.empty();
  for (Chain* c : {&table.byKey, &table.byReference, &table.byJob}) {
    // An unused chain keeps an empty `next`, by which firstOf() knows to answer null at once.
    const bool used = c == &table.byKey || (c == &table.byReference && !spectacles) || (c == &table.byJob && jobs);
    c->slots.assign(used ? slots : 16, {});
    c->next.assign(used ? count : 0, kNone);
  }
  // From the last row back, so that each chain runs in record order.
  for (size_t at = count; at-- > 0;) {
    const ViewRow& row = table.rows[at];
    const auto index = static_cast<uint32_t>(at);
    if (table.byKey.linkFirst(index, keyOf(row.location, row.reference))) table.shared = true;
    if (!spectacles) table.byReference.linkFirst(index, keyOf(row.reference));
    if (jobs) table.byJob.linkFirst(index, keyOf(row.job));
  }
}

template <class Wanted>
const ViewRow* ConsultView::firstOf(const Table& table, const Chain& c, const Key& key, Wanted wanted) const {
  if (c.next.empty()) return nullptr;
  for (uint32_t at = c.first(key); at != kNone; at = c.next[at]) {
    if (wanted(table.rows[at])) return &table.rows[at];
  }
  return nullptr;
}

const ViewRow* ConsultView::index(std::string_view location, std::string_view reference) const {
  const Table& table = tables_[static_cast<int>(ViewTable::Index)];
  return firstOf(table, table.byKey, keyOf(location, reference), [](const ViewRow&) { return true; });
}

const ViewRow* ConsultView::spectacle(std::string_view location, std::string_view reference) const {
  const Table& table = tables_[static_cast<int>(ViewTable::Spectacle)];
  return firstOf(table, table.byKey, keyOf(location, reference), [](const ViewRow&) { return true; });
}

// Searches by reference alone and tests the location on the way, so a blank location accepts the
// first row of the reference. needsIndex counts only when a location is given. The location must
// carry its padding, as it is compared with the whole field.
const ViewRow* ConsultView::contactLens(std::string_view location, std::string_view reference, bool needsIndex) const {
  const Table& table = tables_[static_cast<int>(ViewTable::ContactLens)];
  const bool anyLocation = xb::isBlank(location);
  return firstOf(table, table.byReference, keyOf(reference), [&](const ViewRow& row) {
    if (anyLocation) return true;
    return row.location == location && (!needsIndex || index(location, reference));
  });
}

bool ConsultView::contactLensJob(std::string_view location, std::string_view job) const {
  const Table& table = tables_[static_cast<int>(ViewTable::ContactLens)];
  const bool anyLocation = xb::isBlank(location);
  return firstOf(table, table.byJob, keyOf(job),
                 [&](const ViewRow& row) { return anyLocation || row.jobLocation == location; }) != nullptr;
}

const ViewRow* ConsultView::order(std::string_view location, std::string_view reference, bool multiLocation) const {
  const Table& table = tables_[static_cast<int>(ViewTable::Order)];
  const bool anyLocation = xb::isBlank(location) || !multiLocation;
  return firstOf(table, table.byReference, keyOf(reference),
                 [&](const ViewRow& row) { return anyLocation || row.location == location; });
}

std::vector<const ViewRow*> ConsultView::indexRows(std::string_view reference) const {
  const Table& table = tables_[static_cast<int>(ViewTable::Index)];
  std::vector<const ViewRow*> rows;
  // The test collects each row and refuses it, so the walk covers the whole chain. The pointers
  // lead into the view's rows and do not outlive a renew().
  firstOf(table, table.byReference, keyOf(reference), [&](const ViewRow& row) {
    rows.push_back(&row);
    return false;
  });
  return rows;
}

bool ConsultView::renew(Context& ctx) {
  // The new view is complete before it replaces the old one, so a failed read changes nothing
  // here. The move also brings in a cleared `stale`.
  std::unique_ptr<ConsultView> again = read(ctx);
  if (!again) return false;
  *this = std::move(*again);
  return true;
}

// A failed read leaves view_ null and a failed renew leaves it stale; fresh() answers null for
// both, so neither result is checked. A view read here is not stored in the run and goes with this
// object.
ViewInUse::ViewInUse(Run& run, bool renew) : run_(run), view_(run.consults) {
  if (!view_) {
    view_ = ConsultView::read(run.ctx);
  } else if (renew && view_->stale) {
    view_->renew(run.ctx);
  }
}

ConsultView* ViewInUse::fresh() const {
  if (!view_ || view_->stale) return nullptr;
  // The view holds no deleted rows: a check that sees them goes to the tables, and may change them.
  if (!run_.ctx.session.settings().hideDeleted) {
    // The flag sits in the view itself, so the other holders of a shared view lose it too.
    view_->stale = true;
    return nullptr;
  }
  return view_.get();
}

namespace {

// forEachRow's scan from the row `from` on.
void visitFrom(xb::WorkArea& area, uint32_t from, const std::function<void()>& visit) {
  area.setOrder("");
  // Covers an empty table and a last row already passed; the area is left at its end, as after a
  // full scan.
  if (from > area.reccount()) {
    area.goEnd();
    return;
  }
  area.goTo(from);
  if (area.deleted()) area.skip();  // a fresh view is only used while deleted rows are hidden
  for (; !area.eof(); area.skip()) {
    const uint32_t at = area.recno();
    visit();
    // The visit may have set a tag or moved the record pointer, and skip() would then go on from
    // the wrong place.
    if (!area.order().empty()) area.setOrder("");
    if (area.recno() != at || area.eof()) area.goTo(at);
  }
}

}  // namespace

void forEachRow(ConsultView* view, ViewTable table, xb::WorkArea& area,
                const std::function<bool(const ViewRow&)>& sound, const std::function<void()>& visit) {
  if (!view || view->stale) {
    forEachRow(area, visit);
    return;
  }
  area.setOrder("");
  uint32_t next = 1;  // the first row not yet passed
  for (const ViewRow& row : view->rows(table)) {
    // Ends the loop after a visit, with `next` just past the visited row. If the view holds rows
    // 1, 2 and 4 and row 2 is not sound, `next` is 3 and visitFrom() carries on from there.
    if (view->stale) break;
    next = row.recno + 1;
    if (sound(row)) continue;
    area.goTo(row.recno);
    if (area.deleted()) continue;
    // Set before the visit, so that a check asking fresh() during it is sent to the tables.
    view->stale = true;
    visit();
    if (!area.order().empty()) area.setOrder("");
  }
  visitFrom(area, next, visit);
}

}  // namespace reindex
