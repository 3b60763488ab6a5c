/*
 * Derives search texts, the drug search table and per-supplier catalogue dates from tables of the
 * practice, and hides older contact-lens codes. The search-text entry points go through rebuildAll
 * or rebuildOne, which open a table, build each visited row's text and hand it to storeSearchText.
 * The supplier side works in stages: vupdatescdate fills `maxupdate`, vinitialscimport copies that
 * into an empty `maximport`, and both look up types in kCatalogues. The guards that put selection,
 * row and order back run in reverse order of their declaration, so the selection taken first is
 * restored last.
 */
#include "practice/catalogue_upkeep.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace practice {
namespace {

using runtime::Context;

constexpr double kLockSeconds = 3;

// Stores the text in `searchfld` of the current row unless it holds it already; a row whose lock does not come keeps
// its text.
void storeSearchText(Context& ctx, xb::WorkArea& area, const std::string& text) {
  // The text is put into the field's form before the comparison, so that an unchanged row is
  // neither locked nor written.
  const std::string fitted = runtime::padToField(area, "searchfld", text);
  if (platform::trim(area.text("searchfld")) == platform::trim(fitted)) return;
  if (!runtime::xlock(ctx, kLockSeconds, {}, area.alias())) return;
  // Declared only after the lock has come, so a failed attempt releases nothing; the destructor
  // gives the lock up even when the replace throws.
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });
  area.replace("searchfld", std::string(platform::trim(fitted)));
}

using SearchText = std::function<std::string(const xb::WorkArea&)>;

// Walks the whole table and hands each row to storeSearchText with the text that `build` makes of
// it. The result is true even when some rows were passed over because of their locks.
bool rebuildAll(Context& ctx, const char* code, const SearchText& build) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, code);
  xb::WorkArea& area = ctx.session.area(xb::lower(code));
  const runtime::OnExit position = runtime::keepPosition(ctx, area.alias());
  // With no order active, writing `searchfld` cannot move a row within the sequence being walked,
  // which could otherwise skip rows or meet them twice.
  area.setOrder("");
  for (area.goTop(); !area.eof(); area.skip()) storeSearchText(ctx, area, build(area));
  return true;
}

// Finds the row through `tag` with the key padded to the width of `field` and upper-cased, so the
// tag must be built on upper-cased codes. A code that is not found changes nothing and still gives
// true; with duplicate codes only the row that the seek lands on is rebuilt.
bool rebuildOne(Context& ctx, const char* code, const char* tag, const char* field, std::string_view key,
                const SearchText& build) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, code);
  xb::WorkArea& area = ctx.session.area(xb::lower(code));
  // Must come before setOrder and seek, since it remembers the order and row that they change.
  const runtime::OnExit position = runtime::keepPosition(ctx, area.alias());
  area.setOrder(tag);
  if (area.seek(xb::Value(xb::upper(runtime::padToField(area, field, key))))) storeSearchText(ctx, area, build(area));
  return true;
}

// The greatest date text of each supplier of a catalogue source.
std::map<std::string, std::string> newestDates(Context& ctx, const char* table, const char* field) {
  xb::WorkArea& source = runtime::selectTable(ctx, table, xb::lower(table));
  const runtime::OnExit position = runtime::keepPosition(ctx, source.alias());
  source.setOrder("");
  std::map<std::string, std::string> newest;
  for (source.goTop(); !source.eof(); source.skip()) {
    // The dates are compared as text, which matches date order only while the year comes first and
    // the separators agree: "2024-03-05" is greater than "2023-12-31".
    const std::string date(platform::trim(source.text(field)));
    // A supplier met for the first time starts with an empty text, which is less than every other,
    // so its first date replaces it. A supplier without a single date stays in the map with an
    // empty text.
    std::string& kept = newest[source.text("supplier")];
    kept = std::max(kept, date);
  }
  return newest;
}

// Ties a product type, as it is written in `ptype` of vTesProduct, to the source table that has
// its dates and to the practice table that has its rows.
struct Catalogue {
  const char* productType;
  const char* source;
  const char* dateField;
  const char* code;      // the practice catalogue
  const char* cloudKey;  // its field of the cloud catalogue key
};

// A new type needs only a row here: vupdatescdate runs through the table, and vinitialscimport
// searches it by productType.
constexpr Catalogue kCatalogues[] = {
    {"Lens", "vLenDatatr", "suputdate", "LC", "optidirpk"},
    {"CLLens", "vmclt", "supdate", "CL", "sckey"},
    {"Frame", "vmframet", "modified", "FR", "sckey"},
};

// Counts the rows of the open table that stand for the supplier and pass the test.
int countRows(xb::WorkArea& area, const std::string& supplier, const std::function<bool()>& test) {
  // The test gets no argument: it reads the area's current row, which this loop moves. `supplier`
  // must already be padded to the field, because the comparison is with the untrimmed text.
  // Afterwards the area stands at its end, so callers must position it again.
  int count = 0;
  for (area.goTop(); !area.eof(); area.skip()) {
    if (area.text("supplier") == supplier && test()) ++count;
  }
  return count;
}

// Compares the whole trimmed status, upper and lower case included, so "approved" does not count.
bool isApproved(const xb::WorkArea& lab) { return lab.trimmed("agstatus") == "Approved"; }

}  // namespace

// The flag, and not a test for an empty `text`, decides on the blank, so an empty first part also
// leaves one. "ab ", "" and "c" give "AB  C" with two blanks, and "" and "c" give " C".
std::string searchTextOf(std::initializer_list<std::string> parts) {
  std::string text;
  bool first = true;
  for (const std::string& part : parts) {
    if (!first) text += ' ';
    text += platform::trim(part);
    first = false;
  }
  return xb::upper(text);
}

// The alias order puts `invdesc` in front and moves `lcsup` before `supdesc`; the rest follows in
// the same sequence. The refractive number is turned into text first, because searchTextOf takes
// only strings.
std::string lensSearchText(const xb::WorkArea& lens, bool aliasOrder) {
  const std::string index = runtime::qknum2str(lens.get("rindex"), 2);
  if (aliasOrder) {
    return searchTextOf({lens.text("invdesc"), lens.text("lcsup"), lens.text("supdesc"), lens.text("supplier"),
                         lens.text("lencode"), lens.text("lenssize"), index});
  }
  return searchTextOf({lens.text("supdesc"), lens.text("lcsup"), lens.text("supplier"), lens.text("lencode"),
                       lens.text("lenssize"), index});
}

std::string frameSearchText(const xb::WorkArea& frame) {
  return searchTextOf({frame.text("istockcode"), frame.text("supplier"), frame.text("framenum"), frame.text("manufact"),
                       frame.text("model"), frame.text("supbarcode"), frame.text("fcolour"), frame.text("size")});
}

std::string contactLensSearchText(const xb::WorkArea& lens) {
  return searchTextOf({lens.text("supcode"), lens.text("cldesc"), lens.text("supplier"), lens.text("clcode"),
                       lens.text("power"), runtime::qknum2str(lens.get("watercont"), 1), lens.text("brand")});
}

std::string accessorySearchText(const xb::WorkArea& product) {
  return searchTextOf({product.text("supbarcode"), product.text("desc"), product.text("supplier"),
                       product.text("prodcode"), product.text("group")});
}

// The lambda is needed because a default argument is lost when a function is stored in SearchText,
// which passes one argument.
bool vupdlenssearchfld(Context& ctx) {
  return rebuildAll(ctx, "LC", [](const xb::WorkArea& lens) { return lensSearchText(lens); });
}

bool vupdframesearchfld(Context& ctx) { return rebuildAll(ctx, "FR", frameSearchText); }

bool vupdcontactlenssearchfld(Context& ctx) { return rebuildAll(ctx, "CL", contactLensSearchText); }

bool vupdaccessorysearchfld(Context& ctx) { return rebuildAll(ctx, "PR", accessorySearchText); }

// The row's own `isalias` chooses the order of the parts, read only once the seek has found the
// row.
bool UpdateSearchfldForLens(Context& ctx, std::string_view lensCode) {
  return rebuildOne(ctx, "LC", "LENCODE", "lencode", platform::trim(lensCode),
                    [](const xb::WorkArea& lens) { return lensSearchText(lens, lens.logical("isalias")); });
}

bool UpdateSearchfldForContactLens(Context& ctx, std::string_view code, std::string_view) {
  return rebuildOne(ctx, "CL", "clcode", "clcode", code, contactLensSearchText);
}

bool UpdateSearchfldForAccessory(Context& ctx, std::string_view code, std::string_view) {
  return rebuildOne(ctx, "PR", "product", "prodcode", code, accessorySearchText);
}

void updatedrugcodes(Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& drugs = runtime::selectTable(ctx, "vpbsdrugs", "vpbsdrugs");
  xb::WorkArea& search = runtime::selectTable(ctx, "vpbsdrugt", "vpbsdrugt");
  // Closes both tables before the guard above puts the selection back, and does so on an exception
  // too.
  const runtime::OnExit close(ctx, [&] {
    ctx.session.close("vpbsdrugs");
    ctx.session.close("vpbsdrugt");
  });
  search.setOrder("");
  // The old rows must be marked before any row is appended, or this walk would mark the new ones
  // as well.
  for (search.goTop(); !search.eof(); search.skip()) search.markDeleted();
  drugs.setOrder("");
  for (drugs.goTop(); !drugs.eof(); drugs.skip()) {
    // Brand and description are joined by one blank and, unlike the texts of searchTextOf, keep
    // their case.
    const std::string text =
        std::string(platform::trim(drugs.text("brand"))) + " " + std::string(platform::trim(drugs.text("descptn")));
    search.append({{"descptn", drugs.text("descptn")},
                   {"brand", drugs.text("brand")},
                   {"item_code", drugs.text("item_code")},
                   {"active_ing", drugs.text("active_ing")},
                   {"searchfld", runtime::padToField(search, "searchfld", text)}});
    search.unlock();
  }
}

// Reads the date by fixed places: "2024-03-05T10:00" gives year 2024, month 3 and day 5.
// "5/03/2024" is too short, and "2024-03/05" mixes its separators, so both give the empty date.
xb::Date GetDateValue(std::string_view text) {
  const std::string trimmed(platform::trim(text));
  if (trimmed.empty()) return {};
  // The length check guards all later indexing, which reaches place 9. A shorter text gets 0 as
  // separator and returns before place 7 is read.
  const char separator = trimmed.size() >= 10 ? trimmed[4] : 0;
  if ((separator != '-' && separator != '/') || trimmed[7] != separator) return {};
  // Gives -1 at the first character that is not a digit, a value that digits cannot form. Four
  // places are the longest read, so the number stays at 9999 or less.
  const auto digits = [&](size_t from, size_t count) {
    int number = 0;
    for (size_t at = from; at < from + count; ++at) {
      if (trimmed[at] < '0' || trimmed[at] > '9') return -1;
      number = number * 10 + (trimmed[at] - '0');
    }
    return number;
  };
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (year < 0 || month < 0 || day < 0) return {};
  // Only the form has been checked so far; whether month and day exist in the calendar is left to
  // fromYmd.
  return xb::Date::fromYmd(year, month, day);
}

void vupdatescdate(Context& ctx, std::string_view productType) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  for (const Catalogue& catalogue : kCatalogues) {
    if (!productType.empty() && platform::trim(productType) != catalogue.productType) continue;
    // The source is read completely before vTesProduct is selected, so one pass over it serves
    // every supplier.
    const std::map<std::string, std::string> newest = newestDates(ctx, catalogue.source, catalogue.dateField);
    xb::WorkArea& dates = runtime::selectTable(ctx, "vTesProduct", "vtesproduct");
    const runtime::OnExit position = runtime::keepPosition(ctx, "vtesproduct");
    dates.setOrder("");
    for (const auto& [supplier, date] : newest) {
      // The supplier comes at the width of the source's field and must be brought to that of
      // `supcode` to match there.
      const std::string code = runtime::padToField(dates, "supcode", supplier);
      const bool found = dates.locate(
          [&] { return dates.text("supcode") == code && dates.trimmed("ptype") == catalogue.productType; });
      if (!found) {
        dates.append({{"supcode", code}, {"ptype", std::string(catalogue.productType)}});
        dates.unlock();
      }
      // The area stands on the right row either way, located or just appended. A date text that
      // GetDateValue cannot read stores an empty date.
      dates.replace("maxupdate", GetDateValue(date));
    }
  }
}

void vinitialscimport(Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& labs = runtime::selectTable(ctx, "vlabconfig", "vlabconfig");
  const runtime::OnExit labPosition = runtime::keepPosition(ctx, "vlabconfig");
  xb::WorkArea& dates = runtime::selectTable(ctx, "vTesProduct", "vtesproduct");
  const runtime::OnExit datePosition = runtime::keepPosition(ctx, "vtesproduct");
  labs.setOrder("");
  dates.setOrder("");
  for (labs.goTop(); !labs.eof(); labs.skip()) {
    if (!isApproved(labs)) continue;
    const std::string supplier = labs.text("supcode");
    for (dates.goTop(); !dates.eof(); dates.skip()) {
      // Only rows without an import date qualify, so a seeded row is left alone by later runs; one
      // whose `maxupdate` is empty stays open for the next.
      if (dates.text("supcode") != supplier || !dates.date("maximport").empty()) continue;
      const std::string type = dates.trimmed("ptype");
      const auto catalogue =
          std::ranges::find_if(kCatalogues, [&](const Catalogue& one) { return type == one.productType; });
      if (catalogue == std::end(kCatalogues)) continue;
      runtime::vopendb(ctx, catalogue->code);
      xb::WorkArea& rows = ctx.session.area(xb::lower(catalogue->code));
      const runtime::OnExit position = runtime::keepPosition(ctx, rows.alias());
      const std::string key = catalogue->cloudKey;
      // Without a single row carrying the cloud key nothing of this type has arrived for the
      // supplier, so the date is not seeded.
      if (countRows(rows, runtime::padToField(rows, "supplier", supplier),
                    [&] { return !xb::isBlank(rows.text(key)); }) == 0) {
        continue;
      }
      // The area is named because opening the catalogue may have changed the selection. A lock
      // that does not come leaves the row for a later run.
      if (!runtime::xlock(ctx, kLockSeconds, {}, "vtesproduct")) continue;
      const runtime::OnExit unlock(ctx, [&] { dates.unlock(); });
      dates.replace("maximport", dates.date("maxupdate"));
    }
  }
}

void vdisablelegacy(Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& labs = runtime::selectTable(ctx, "vlabconfig", "vlabconfig");
  const runtime::OnExit labPosition = runtime::keepPosition(ctx, "vlabconfig");
  runtime::vopendb(ctx, "CL");
  xb::WorkArea& codes = ctx.session.area("cl");
  const runtime::OnExit codePosition = runtime::keepPosition(ctx, "cl");
  codes.setOrder("");
  labs.setOrder("");
  for (labs.goTop(); !labs.eof(); labs.skip()) {
    if (!isApproved(labs) || !labs.logical("isdisleg")) continue;
    const std::string supplier = runtime::padToField(codes, "supplier", labs.text("supcode"));
    // Reads the current row of `codes`, so it serves both as a test for countRows and in the
    // hiding loop. A hidden row no longer passes it.
    const auto legacy = [&] { return xb::isBlank(codes.text("sckey")) && codes.text("picklist") != "N"; };
    // Both counts come before the copy. The first keeps a supplier without cloud codes from losing
    // its whole pick list, the second avoids a copy file when nothing is left to hide.
    if (countRows(codes, supplier, [&] { return !xb::isBlank(codes.text("sckey")); }) == 0) continue;
    if (countRows(codes, supplier, legacy) == 0) continue;

    std::string stamp = xb::ttoc(ctx.clock.now(), ctx.session.settings().dates);
    // Colons and slashes cannot stand in a Windows file name: a stamp "05/03/2024 10:15:00"
    // becomes "05_03_2024_10_15_00".
    std::ranges::replace_if(
        stamp, [](char c) { return c == ':' || c == '/' || c == ' '; }, '_');
    platform::makeFolders(ctx.folder(), "syncwell\\data\\");
    // A second lab of the same second, or a run of the same second, gets a number of its own.
    std::string name = "syncwell\\data\\vclcode_" + stamp;
    for (int number = 2; ctx.fileExists(name + ".dbf"); ++number) {
      name = "syncwell\\data\\vclcode_" + stamp + "_" + std::to_string(number);
    }
    const std::string backup = ctx.path(name + ".dbf").string();
    {
      // The copy is finished and closed before the first row is changed, so an exception here
      // leaves the codes as they were. Closing also frees the alias for the next lab.
      xb::WorkArea& copy = ctx.session.createFree(backup, ctx.session.structureOf(codes), "vclcode_copy");
      const runtime::OnExit close(ctx, [&] { ctx.session.close("vclcode_copy"); });
      ctx.session.appendFrom(copy, codes);
    }
    // countRows left the area at its end, so the walk starts again at the top.
    for (codes.goTop(); !codes.eof(); codes.skip()) {
      if (codes.text("supplier") == supplier && legacy()) codes.replace({{"picklist", "N"}, {"picklistl", false}});
    }
  }
}

}  // namespace practice
