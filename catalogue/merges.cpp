/*
 * Brings each catalogue table into line with its staging table. A constant of type Merge describes
 * each merge, and `run` hands it to Merging, which reads the staging rows and then the catalogue
 * rows in scope into memory by key. An entry whose key is held rewrites that key's first row if
 * anything differs, an entry with a new key is appended, and rows whose key did not come are
 * marked deleted, apart from those the Merge protects. The deletions rely on flags set while
 * writing, so these steps cannot change places. Afterwards both tables are left in the order of
 * the catalogue's tag, if it has one.
 */
#include "catalogue/merges.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "link/log.h"
#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/text.h"
#include "xbase/session.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

using runtime::Context;

struct KeyPart {
  const char* field;
  bool upper;  // compared in capitals
};

// The texts of the entry's fields as WorkArea::text gives them, each field's column found once: the names are the
// search texts' own, written in the code.
class EntryFields {
 public:
  explicit EntryFields(const xb::WorkArea& entry) : entry_(entry) {}

  // The cache compares the pointers, not the letters. That holds for literals, which stay at one
  // address; a name built at run time in a reused buffer could find another field's column. The
  // same literal at a second address only costs one more search.
  std::string text(const char* field) {
    const xb::Column* column = nullptr;
    for (const auto& [name, found] : columns_) {
      if (name == field) column = found;
    }
    if (!column) {
      column = &entry_.column(field);
      columns_.emplace_back(field, column);
    }
    if (column->inMemoFile() || column->kind() != xb::Value::Kind::Text) return entry_.text(field);
    const xb::Row row = entry_.row();
    return row.isNull(*column) ? std::string() : std::string(row.chars(*column));
  }

 private:
  const xb::WorkArea& entry_;
  std::vector<std::pair<const char*, const xb::Column*>> columns_;
};

using SearchText = std::string (*)(EntryFields& entry);

struct Merge {
  const char* staging;
  const char* catalogue;
  std::vector<KeyPart> key;  // its first part is the one that begins with "_"
  bool perLocation;          // the key goes on with the location code, and the rows belong to it
  const char* tag;           // the catalogue's, for the order it is left in; empty for none
  bool keepsUnderscore;      // rows whose key begins with "_" stay when the file lacks them
  SearchText searchText;     // written into `searchfld`; none for the validation catalogues
  bool byClass = false;      // only the codes of the file's class go: those beginning with "_", or the others
};

bool beginsWithUnderscore(std::string_view text) { return text.starts_with('_'); }

std::string text(EntryFields& entry, const char* field) { return entry.text(field); }

std::string lensText(EntryFields& entry) {
  return practice::searchTextOf({text(entry, "supdesc"), text(entry, "lcsup"), text(entry, "supplier"),
                                 text(entry, "lencode"), text(entry, "lenssize"), text(entry, "rindex")});
}

std::string frameText(EntryFields& entry) {
  // Sizes "52" and "18" give "52-18"; with both blank the text is a lone "-".
  const std::string size =
      std::string(platform::trim(entry.text("size1"))) + "-" + std::string(platform::trim(entry.text("size2")));
  return practice::searchTextOf({text(entry, "istockcode"), text(entry, "supplier"), text(entry, "framenum"),
                                 text(entry, "manufact"), text(entry, "model"), text(entry, "supbarcode"),
                                 text(entry, "fcolour"), size});
}

std::string contactLensText(EntryFields& entry) {
  return practice::searchTextOf({text(entry, "supcode"), text(entry, "cldesc"), text(entry, "supplier"),
                                 text(entry, "clcode"), text(entry, "power"), text(entry, "watercont"),
                                 text(entry, "brand")});
}

std::string accessoryText(EntryFields& entry) {
  return practice::searchTextOf({text(entry, "supcode"), text(entry, "desc"), text(entry, "supplier"),
                                 text(entry, "prodcode"), text(entry, "group")});
}

std::vector<KeyPart> allUpper(std::initializer_list<const char*> fields) {
  std::vector<KeyPart> parts;
  for (const char* field : fields) parts.push_back({field, true});
  return parts;
}

std::vector<KeyPart> asStored(std::initializer_list<const char*> fields) {
  std::vector<KeyPart> parts;
  for (const char* field : fields) parts.push_back({field, false});
  return parts;
}

const Merge kRxRanges{"vrxrangeSr", "vrxrangeTr", allUpper({"prod_cd", "rxrg_phys_", "supplier"}), false, "MainTag",
                      false,        nullptr};
const Merge kStockRanges{"vStkRangSr", "vStkRangTr", allUpper({"prod_cd", "lerg_phys_", "lerg_sph_m", "supplier"}),
                         false,        "MainTag",    false,
                         nullptr};
// These two have no tag: the supplier alone is compared without regard to case.
const Merge kVaCompatibility{"vvacompaSr", "vvacompaTr", {{"prod_cd", false}, {"supplier", true}}, false, "",
                             false,        nullptr};
const Merge kPersonalised{"vPersonpSr", "vPersonpTr", {{"process_co", false}, {"fieldname", false}, {"supplier", true}},
                          false,        "",           false,
                          nullptr};
const Merge kContactLensRanges{"vClRangesr", "vClRangetr", allUpper({"supvarcode", "supcode"}), false, "SCVarSup",
                               false,        nullptr};
// Keys compared as stored: "ab1" and "AB1" are two entries here, where a merge built with allUpper
// would take them for one.
const Merge kCompatibility{
    "VCOMPATIBILITYS", "VCOMPATIBILITYT", asStored({"connectpk1", "connectpk2"}), false, "ConPK1", false, nullptr};
const Merge kRequirements{"VREQUIREMENTS", "VREQUIREMENTT", asStored({"connect_pk", "required_g"}), false, "ConReq",
                          false,           nullptr};
const Merge kMemberships{"VGMEMBERSHIPS", "VGMEMBERSHIPT", asStored({"connect_pk", "group_code"}), false, "ConGrp",
                         false,           nullptr};
const Merge kParameters{"VPARAMETERS", "VPARAMETERT", asStored({"group_code", "parameter"}), false, "GroupPar",
                        false,         nullptr};
const Merge kWholesale{"vWholeSales", "vWholeSalet", asStored({"code"}), false, "code", false, nullptr};
const Merge kLenses{"vLenDatasr", "vLenDatatr", allUpper({"optidirpk", "supplier"}), false, "MainTag", true, lensText};
const Merge kFrames{"vmframes", "vmframet", allUpper({"sckey"}), true, "SCKeyLoc", true, frameText};
const Merge kContactLenses{"vmcls", "vmclt", allUpper({"sckey"}), false, "SCKey", true, contactLensText};
const Merge kAccessories{"vmsundrys", "vmsundryt", allUpper({"sckey"}), true, "SCKEYLOC", false, accessoryText};
// With byClass, a file of "_" codes leaves the other codes alone and the other way round, so the
// two kinds can come in separate files.
const Merge kAvailability{"vStockAvails", "vStockAvailt", allUpper({"code"}), true, "codeLoc", false, nullptr, true};

// Where the same field lies in the staging row and in the catalogue row.
struct Pair {
  const xb::Column* from;
  const xb::Column* to;
  // False when type or length differ or the catalogue's field is a memo. The raw bytes are not
  // compared then, and a merge with even one such pair rewrites the rows of its entries on every
  // run, as `holds` never says yes.
  bool sameStorage;
};

// Does one merge and is good for a single run, because entryOrder moves the entries out. It keeps
// a reference to the Merge and pointers to the columns, so both must outlive it.
class Merging {
 public:
  Merging(Context& ctx, const Merge& merge, const std::string& location)
      : ctx_(ctx),
        merge_(merge),
        staging_(ctx.session.area(xb::lower(merge.staging))),
        catalogue_(runtime::selectTable(ctx, merge.catalogue, xb::lower(merge.catalogue))),
        place_(merge.perLocation ? runtime::padToField(catalogue_, "location", location) : std::string()) {
    for (const xb::Column& from : staging_.columns()) {
      // The location is left out because `write` sets it from `place_`, whatever the staging row
      // says.
      if (from.inMemoFile() || (merge.perLocation && xb::upper(from.name) == "LOCATION")) continue;
      if (!catalogue_.hasField(from.name)) continue;
      const xb::Column& to = catalogue_.column(from.name);
      pairs_.push_back({&from, &to, from.type == to.type && from.length == to.length && !to.inMemoFile()});
    }
    // Keys are built from raw field contents, padding included, so a key field needs the same
    // width in both tables: "AB " from three characters never equals "AB   " from five.
    for (const KeyPart& part : merge.key) keyColumns_.push_back({&staging_.column(part.field), part.upper});
    for (const KeyPart& part : merge.key) catalogueKeyColumns_.push_back({&catalogue_.column(part.field), part.upper});
    allUpper_ = std::ranges::all_of(merge.key, &KeyPart::upper);
    if (merge.searchText) searchColumn_ = &catalogue_.column("searchfld");
    if (merge.perLocation) locationColumn_ = &catalogue_.column("location");
  }

  void run() {
    readEntries();
    // Without this return an empty file would have every unprotected row in scope deleted, and
    // readCatalogue could look for the smallest key of nothing.
    if (entryAt_.empty()) {
      links::vWriteLog2(ctx_,
                        std::string("No entries to merge into ") + merge_.catalogue + ": its rows stay as they are");
      return;
    }
    readCatalogue();
    for (const Entry& entry : entryOrder()) write(entry);
    deleteTheRest();
  }

  void leaveInTagOrder() {
    if (!*merge_.tag) return;
    // Set only at the end, since both reading loops need record order.
    staging_.setOrder(merge_.tag);
    catalogue_.setOrder(merge_.tag);
  }

 private:
  struct KeyColumn {
    const xb::Column* column;
    bool upper;
  };
  // A key of the file and the staging row of its last entry.
  struct Entry {
    std::string key;
    uint32_t recno;
  };
  // A key of the catalogue's scope: its first row, whether the file has it, and whether it begins with "_".
  struct HeldKey {
    // Of the rows sharing a key only this one is rewritten. With the key in rows 5 and 9, an entry
    // updates row 5 and leaves 9 as it is; without an entry both are deleted, unless the Merge
    // protects them.
    uint32_t first;
    bool entered, underscore;
    std::string key;
  };

  std::string keyOf(const xb::Row& row, const std::vector<KeyColumn>& columns) const {
    std::string key;
    if (allUpper_) {
      for (const KeyColumn& part : columns) key += row.raw(*part.column);
      // The location comes from `place_` for both tables. With a key field of five characters and
      // location "003", "ab1" becomes "AB1  003".
      if (merge_.perLocation) key += place_;
      return xb::upper(key);
    }
    for (const auto& [column, upper] : columns) {
      const std::string_view bytes = row.raw(*column);
      key += upper ? xb::upper(bytes) : std::string(bytes);
    }
    return merge_.perLocation ? key + xb::upper(place_) : key;
  }

  // The last entry of each key, and the keys in the order of their first entries.
  void readEntries() {
    staging_.setOrder({});
    entryAt_.reserve(staging_.reccount());
    for (staging_.goTop(); !staging_.eof(); staging_.skip()) {
      const xb::Row row = staging_.row();
      if (row.deleted()) continue;
      std::string key = keyOf(row, keyColumns_);
      // Keys A, B, A in rows 1, 2, 3 give the entries A with row 3 and B with row 2: the later row
      // wins but keeps the earlier place. try_emplace copies the key here, so it can still be
      // moved into `entries_` below.
      const auto [at, added] = entryAt_.try_emplace(key, entries_.size());
      if (added) {
        entries_.push_back({std::move(key), row.recno()});
      } else {
        entries_[at->second].recno = row.recno();
      }
    }
  }

  // Tagged catalogues are written in key order, as their tag gives it; the others in the file's order.
  std::vector<Entry> entryOrder() {
    std::vector<Entry> entries = std::move(entries_);
    // The sort decides only where new rows land in the table; held rows keep their record numbers.
    if (*merge_.tag) std::ranges::sort(entries, {}, &Entry::key);
    return entries;
  }

  bool ofTheFilesClass(const std::string& key) const { return beginsWithUnderscore(key) == underscoreClass_; }

  void readCatalogue() {
    if (merge_.byClass) {
      // The smallest key speaks for the file. Digits and capitals sort before "_", so with "_A1"
      // and "B2" the smallest is "B2" and the file counts as one of other codes; underscore rows
      // it lacks then stay.
      const auto first = std::min_element(entryAt_.begin(), entryAt_.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
      underscoreClass_ = beginsWithUnderscore(first->first);
    }
    catalogue_.setOrder({});
    rowAt_.reserve(catalogue_.reccount());
    for (catalogue_.goTop(); !catalogue_.eof(); catalogue_.skip()) {
      const xb::Row row = catalogue_.row();
      // Deleted rows and those of other locations never enter the maps, so they are neither
      // rewritten nor deleted. An entry whose key is held only by a deleted row is appended anew.
      if (row.deleted() || (locationColumn_ && row.raw(*locationColumn_) != place_)) continue;
      std::string key = keyOf(row, catalogueKeyColumns_);
      const auto [at, added] = rowAt_.try_emplace(key, static_cast<uint32_t>(held_.size()));
      // Braces are evaluated from left to right, so the underscore test sees the key before it is
      // moved away.
      if (added) held_.push_back({row.recno(), false, beginsWithUnderscore(key), std::move(key)});
      rows_.push_back({row.recno(), at->second});
    }
  }

  // Whether the catalogue row holds the entry's values already.
  bool holds(const xb::Row& entry, const xb::Row& row, const std::string& searchText) const {
    for (const Pair& pair : pairs_) {
      if (!pair.sameStorage || entry.raw(*pair.from) != row.raw(*pair.to)) return false;
    }
    if (locationColumn_ && row.raw(*locationColumn_) != place_) return false;
    return !searchColumn_ || row.raw(*searchColumn_) == searchText;
  }

  void write(const Entry& entry) {
    // Must come first: entryFields_ reads whatever row the staging pointer is on.
    staging_.goTo(entry.recno);
    const std::string searchText =
        searchColumn_ ? runtime::xpad(merge_.searchText(entryFields_), searchColumn_->length) : std::string();
    const auto found = rowAt_.find(entry.key);
    if (found != rowAt_.end()) {
      // Marked before the comparison, or an unchanged row, which returns early, would be deleted
      // by deleteTheRest.
      held_[found->second].entered = true;
      catalogue_.goTo(held_[found->second].first);
      if (holds(staging_.row(), catalogue_.row(), searchText)) return;
    }
    xb::FieldValues values;
    for (const Pair& pair : pairs_) values.push_back({pair.to->name, staging_.get(pair.from->name)});
    if (locationColumn_) values.push_back({"location", place_});
    if (searchColumn_) values.push_back({"searchfld", searchText});
    if (found != rowAt_.end()) {
      catalogue_.replace(values);
    } else {
      catalogue_.append(values);
      catalogue_.unlock();
    }
  }

  void deleteTheRest() {
    // Goes over rows, not keys, so all duplicates of a missing key go. `key` is the place in
    // `held_`, not the text.
    for (const auto& [recno, key] : rows_) {
      const HeldKey& held = held_[key];
      if (held.entered) continue;
      if (merge_.keepsUnderscore && held.underscore) continue;
      // For a file of "_" codes, a missing "_X2" is deleted while "A5" stays.
      if (merge_.byClass && !ofTheFilesClass(held.key)) continue;
      catalogue_.goTo(recno);
      catalogue_.markDeleted();
    }
  }

  Context& ctx_;
  const Merge& merge_;
  xb::WorkArea& staging_;
  xb::WorkArea& catalogue_;
  // Members are initialised in the order of declaration: this one needs `staging_` and `place_`
  // needs `catalogue_`, so those two must stay above.
  EntryFields entryFields_{staging_};
  std::string place_;
  std::vector<Pair> pairs_;
  std::vector<KeyColumn> keyColumns_, catalogueKeyColumns_;
  const xb::Column* searchColumn_ = nullptr;
  const xb::Column* locationColumn_ = nullptr;
  std::unordered_map<std::string, size_t> entryAt_;  // key: its place in entries_
  std::vector<Entry> entries_;                        // in the order of the keys' first entries
  std::unordered_map<std::string, uint32_t> rowAt_;  // key: its place in held_
  std::vector<HeldKey> held_;
  std::vector<std::pair<uint32_t, uint32_t>> rows_;  // each row of the scope and its key's place in held_
  bool underscoreClass_ = false;
  bool allUpper_ = false;  // the whole key is compared in capitals
};

// For a merge with perLocation the location must be given; the default would be padded to blanks
// and put the rows without a location in scope.
void run(Context& ctx, const Merge& merge, const std::string& location = {}) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  Merging merging(ctx, merge, location);
  // Declared after `merging`, so it runs while that still exists, and before the selection is
  // restored. It also runs when the file was empty.
  const runtime::OnExit order(ctx, [&] { merging.leaveInTagOrder(); });
  merging.run();
}

}  // namespace

void UpdateRXData(Context& ctx) { run(ctx, kRxRanges); }

// The one merge that turns an error into a logged line and a false result; in the others it goes
// on to the caller.
bool UpdateSTKData(Context& ctx) {
  const auto error = runtime::guarded(ctx, [&] { run(ctx, kStockRanges); });
  if (error) links::vWriteLog2(ctx, "error" + error->message);
  return !error;
}

void UpdateVAData(Context& ctx) { run(ctx, kVaCompatibility); }
void UpdatePEData(Context& ctx) { run(ctx, kPersonalised); }
void UpdateCLRangeData(Context& ctx, const std::string&) { run(ctx, kContactLensRanges); }
void UpdateCMData(Context& ctx) { run(ctx, kCompatibility); }
void UpdateREData(Context& ctx) { run(ctx, kRequirements); }
void UpdateMBData(Context& ctx) { run(ctx, kMemberships); }
void UpdatePAData(Context& ctx) { run(ctx, kParameters); }
void UpdatePKData(Context& ctx) { run(ctx, kWholesale); }
void UpdateMSLensData(Context& ctx) { run(ctx, kLenses); }
void UpdateMSFrameData(Context& ctx, const std::string& location) { run(ctx, kFrames, location); }
void UpdateMSCLData(Context& ctx) { run(ctx, kContactLenses); }
void UpdateMSACCData(Context& ctx, const std::string& location) { run(ctx, kAccessories, location); }

void UpdateSAData(Context& ctx, const std::string& location) {
  // A file without lines changes nothing, without a word: the list comes with every run.
  if (ctx.session.area(xb::lower(kAvailability.staging)).reccount() == 0) return;
  run(ctx, kAvailability, location);
}

}  // namespace catalogue
