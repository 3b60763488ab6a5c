#include "catalogue/marks.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "link/log.h"
#include "link/supplier_dates.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "xbase/session.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

using runtime::Context;
using Texts = std::unordered_set<std::string>;

constexpr double kLockSeconds = 3;

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

bool beginsWithUnderscore(std::string_view key) { return key.starts_with('_'); }

// Opens a practice table through its code and gives it in record order.
xb::WorkArea& practiceTable(Context& ctx, const char* code) {
  runtime::vopendb(ctx, code);
  xb::WorkArea& area = ctx.session.area(xb::lower(code));
  area.setOrder({});
  return area;
}

xb::WorkArea& catalogueTable(Context& ctx, const char* table) {
  xb::WorkArea& area = runtime::selectTable(ctx, table, xb::lower(table));
  area.setOrder({});
  return area;
}

// Calls for each row that is not deleted, with the pointer on it.
void forEachRow(xb::WorkArea& area, const std::function<void()>& each) {
  for (area.goTop(); !area.eof(); area.skip()) {
    if (!area.deleted()) each();
  }
}

// The keys of a practice table's tag on the upper-cased fields, sckey and location for one.
Texts tagKeys(xb::WorkArea& area, std::initializer_list<const char*> fields) {
  Texts keys;
  forEachRow(area, [&] {
    std::string key;
    for (const char* field : fields) key += area.text(field);
    keys.insert(xb::upper(key));
  });
  return keys;
}

// A catalogue row's values looked up in such a tag: each padded or cut to the practice table's field.
std::string lookupKey(const xb::WorkArea& practice, std::initializer_list<std::pair<const char*, std::string>> parts) {
  std::string key;
  for (const auto& [field, value] : parts) key += runtime::padToField(practice, field, value);
  return xb::upper(key);
}

// The trimmed values of one field of the codes of a group.
Texts ofGroup(xb::WorkArea& codes, std::string_view group, const char* field) {
  const std::string wanted = runtime::padToField(codes, "group", group);
  Texts values;
  forEachRow(codes, [&] {
    if (codes.text("group") == wanted) values.insert(trimmed(codes.text(field)));
  });
  return values;
}

struct CodesOfGroup {
  Texts keys;      // xfield4: the catalogue key that a code stands for
  Texts norvaids;  // xfield2
};

CodesOfGroup codesOfGroup(xb::WorkArea& codes, std::string_view group) {
  return {ofGroup(codes, group, "xfield4"), ofGroup(codes, group, "xfield2")};
}

bool standsFor(const CodesOfGroup& codes, const std::string& key, const std::string& norvaid) {
  return codes.keys.contains(key) || codes.norvaids.contains(norvaid);
}

void mark(xb::WorkArea& catalogue, const char* field, bool known) {
  const char* const value = known ? "No" : "Yes";
  if (trimmed(catalogue.text(field)) != value) catalogue.replace(field, value);
}

// Every row of every location: known when its key is held by a row of the practice table of the same location.
void markByKeyAndLocation(Context& ctx, const char* code, const char* table, const char* field, bool skipUnderscore) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& practice = practiceTable(ctx, code);
  const Texts keys = tagKeys(practice, {"sckey", "location"});
  xb::WorkArea& catalogue = catalogueTable(ctx, table);
  forEachRow(catalogue, [&] {
    const std::string key = catalogue.text("sckey");
    if (skipUnderscore && beginsWithUnderscore(key)) return;
    const std::string location = catalogue.text("location");
    mark(catalogue, field,
         !xb::isBlank(key) && keys.contains(lookupKey(practice, {{"sckey", key}, {"location", location}})));
  });
}

}  // namespace

void UpdateVLensData(Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& codes = practiceTable(ctx, "CO");
  const CodesOfGroup supplementary = codesOfGroup(codes, "LE");
  xb::WorkArea& lenses = practiceTable(ctx, "LC");
  const Texts keys = tagKeys(lenses, {"optidirpk"});
  // Lens codes without a key stand for a row of their supplier with the same value in one of these fields.
  constexpr const char* kLooseFields[] = {"lcsup", "supdesc", "lencode", "norvaid"};
  std::set<std::tuple<std::string, size_t, std::string>> loose;
  forEachRow(lenses, [&] {
    if (!xb::isBlank(lenses.text("optidirpk"))) return;
    for (size_t field = 0; field < std::size(kLooseFields); ++field) {
      loose.insert({lenses.text("supplier"), field, trimmed(lenses.text(kLooseFields[field]))});
    }
  });

  xb::WorkArea& catalogue = catalogueTable(ctx, "vLenDatatr");
  forEachRow(catalogue, [&] {
    const std::string key = catalogue.text("optidirpk");
    if (beginsWithUnderscore(key)) return;
    bool known = false;
    if (xb::isBlank(key)) {
      known = false;
    } else if (trimmed(catalogue.text("lensgroup")) == "SUPPL") {
      known = standsFor(supplementary, trimmed(key), trimmed(catalogue.text("norvaid")));
    } else if (keys.contains(lookupKey(lenses, {{"optidirpk", key}}))) {
      known = true;
    } else {
      const std::string supplier = runtime::padToField(lenses, "supplier", catalogue.text("supplier"));
      for (size_t field = 0; field < std::size(kLooseFields) && !known; ++field) {
        const std::string value = trimmed(catalogue.text(kLooseFields[field]));
        known = !value.empty() && loose.contains({supplier, field, value});
      }
    }
    mark(catalogue, "isnewlens", known);
  });
}

void UpdateVCLData(Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& codes = practiceTable(ctx, "CO");
  const CodesOfGroup featured = codesOfGroup(codes, "CU");
  const CodesOfGroup plain = codesOfGroup(codes, "CO");
  xb::WorkArea& lenses = practiceTable(ctx, "CL");
  const Texts keys = tagKeys(lenses, {"sckey", "location"});
  // The codes without a key lie in their tag by location and then as they were added. A catalogue row is walked
  // through them from the first of its own location to the end of them.
  std::vector<std::tuple<std::string, uint32_t, std::string>> keyless;
  forEachRow(lenses, [&] {
    if (xb::isBlank(lenses.text("sckey"))) {
      keyless.push_back({xb::upper(lenses.text("location")), lenses.recno(), trimmed(lenses.text("norvaid"))});
    }
  });
  std::sort(keyless.begin(), keyless.end());
  std::map<std::string, Texts> fromLocation;  // the norvaids met on the walk from each location's first code
  Texts met;
  for (auto code = keyless.rbegin(); code != keyless.rend(); ++code) {
    met.insert(std::get<2>(*code));
    if (std::next(code) == keyless.rend() || std::get<0>(*std::next(code)) != std::get<0>(*code)) {
      fromLocation[std::get<0>(*code)] = met;
    }
  }

  xb::WorkArea& catalogue = catalogueTable(ctx, "vmclt");
  forEachRow(catalogue, [&] {
    const std::string key = catalogue.text("sckey");
    const std::string type = trimmed(catalogue.text("protype"));
    if (beginsWithUnderscore(key) || (type != "CONTACT_LENS" && type != "CONTACT_LENS_EXTRA")) return;
    const std::string norvaid = trimmed(catalogue.text("norvaid"));
    bool known = false;
    if (type == "CONTACT_LENS") {
      const std::string location = catalogue.text("location");
      known = !xb::isBlank(key) && keys.contains(lookupKey(lenses, {{"sckey", key}, {"location", location}}));
      const auto walk = fromLocation.find(xb::upper(runtime::padToField(lenses, "location", location)));
      if (!known && !norvaid.empty() && walk != fromLocation.end()) known = walk->second.contains(norvaid);
    } else if (!xb::isBlank(key)) {
      const bool feature =
          catalogue.text("ftint") == "Y" || catalogue.text("fopaque") == "Y" || catalogue.text("fenhance") == "Y";
      known = standsFor(feature ? featured : plain, trimmed(key), norvaid);
    }
    mark(catalogue, "isnewcl", known);
  });
}

void UpdateVFrameData(Context& ctx, const std::string&) {
  markByKeyAndLocation(ctx, "FR", "vmframet", "isnewfr", true);
}

void UpdateVACCData(Context& ctx, const std::string&) {
  markByKeyAndLocation(ctx, "PR", "vmsundryt", "isnewacc", false);
}

void UpdateSupplierLensDate(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& catalogue = catalogueTable(ctx, "vLenDatatr");
  std::map<std::string, std::string> newest;
  forEachRow(catalogue, [&] {
    std::string& kept = newest[catalogue.text("supplier")];
    kept = std::max(kept, trimmed(catalogue.text("suputdate")));
  });

  xb::WorkArea& labs = catalogueTable(ctx, "vlabconfig");
  const runtime::OnExit position = runtime::keepPosition(ctx, "vlabconfig");
  const std::string place = runtime::padToField(labs, "location", location);
  for (const auto& [supplier, date] : newest) {
    const std::string code = runtime::padToField(labs, "supcode", supplier);
    const auto ofSupplier = [&] { return labs.text("location") == place && labs.text("supcode") == code; };
    if (!labs.locate(ofSupplier)) continue;
    if (!runtime::xlock(ctx, kLockSeconds, {}, "vlabconfig")) {
      links::vWriteLog2(ctx, "Cannot update vlabconfig table");
      continue;
    }
    const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
    const xb::Date newestDate = date.empty() ? xb::Date{} : links::ConvertStrToDate(ctx, date);
    for (bool found = true; found; found = labs.locateNext(ofSupplier)) labs.replace("lensmxdate", newestDate);
  }
}

}  // namespace catalogue
