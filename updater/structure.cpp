/*
 * Brings the practice's tables to a standard structure that is itself kept as rows of a table.
 * vUpdateX reads those rows into a Standard and takes the tables one by one: ChkTable opens a
 * table and reports whether work is needed, then ModTable rebuilds an existing file or NewTable
 * creates an absent one. These steps share the alias kCheckAlias, so one must close its table
 * before the next opens, and they name the current file in run.handlerFile for the error handler.
 * A failure is collected in run.failures while the pass goes on, and retireTheStandard renames the
 * standard only when that list is empty.
 */
#include "updater/structure.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/tables.h"
#include "updater/handlers.h"
#include "xbase/indexless_open.h"
#include "xbase/listing.h"
#include "xbase/session.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr const char* kLogFolders[] = {"xLog", "LogB", "LogH"};
// ChkTable leaves the tags of these tables in place when it strips the others in the data folder.
constexpr const char* kKeptIndex[] = {"VCOMPATIBILITYT", "VCOMPATIBILITYS"};
// ModTable returns early for these, though ChkTable still compares them and reports a difference.
constexpr const char* kNeverRebuilt[] = {"VCODE52K", "VDOCUMENT"};
// For these, rebuiltStructure carries fields that the standard lacks over into the new structure.
constexpr const char* kKeptFields[] = {"VCONSPEC", "VCONSULT", "VC6ORDER", "VPATHIST"};
// Only in these fields does a width above the standard count as a difference; elsewhere a wider
// field is accepted.
constexpr const char* kKeyFields[] = {"PKEY", "LOCATION"};
// These tables also have copies in a folder for each location below the data folder, which are
// checked after the main one.
constexpr const char* kPerLocation[] = {"VRECALL", "VNEWSLET"};
constexpr char kCheckAlias[] = "chk";

template <size_t N>
bool listed(const char* const (&names)[N], std::string_view name) {
  // The comparison is exact and the lists are in capitals, so a caller must pass the name in
  // capitals and trimmed.
  return std::ranges::find(names, name) != std::end(names);
}

std::string upperTrimmed(std::string_view text) { return xb::upper(std::string(platform::trim(text))); }

std::string twoDecimals(int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(width));
  return text;
}

std::string logical(bool value) { return value ? ".T." : ".F."; }

// Only these types can be widened or narrowed. For the others the width follows from the type, so
// a difference in width is not weighed as a loss.
bool hasVariableWidth(char type) { return type == 'C' || type == 'V' || type == 'Q' || type == 'N' || type == 'F'; }

// Opens a table of the pass exclusively; one whose structural index is missing or unusable opens without it.
xb::WorkArea& openForPass(Context& ctx, RunState& run, const std::string& path) {
  // The flag speaks for the table opened last, so it is cleared first; ChkTable reads it right
  // after the open to decide whether the tags must go.
  run.freopen = false;
  const auto [area, indexError] = xb::useWithOrWithoutIndex(
      ctx.session, path, {.alias = kCheckAlias, .mode = xb::OpenMode::Exclusive}, xb::kIndexOpenErrors);
  // A missing index file counts as a change of its own, even if the fields turn out to match.
  if (indexError == xb::err::StructuralCdxMissing) ++run.nchange;
  if (indexError != 0) run.freopen = true;
  return area;
}

std::string joined(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool tableFileExists(const Context& ctx, const std::string& folder, const std::string& name) {
  return ctx.fileExists(joined(folder, name) + ".dbf");
}

// The first difference of the table's fields from the standard's, as the line that shows it; empty when they match.
std::string firstDifference(const StandardTable& standard, const xb::Structure& actual, const std::string& shownName,
                            const std::string& name) {
  const std::vector<xb::Field>& expected = standard.structure.fields;
  // The same line is shown for too few fields as for too many. A standard whose rows for this
  // table were not consecutive never counts as matching, whatever the fields are.
  if (expected.size() != actual.fields.size() || !standard.consecutive) return shownName + " contains extra fields";
  // Fields are compared by position, so the same fields in another order count as different names.
  for (size_t i = 0; i < expected.size(); ++i) {
    const xb::Field& want = expected[i];
    const xb::Field& have = actual.fields[i];
    const std::string wantName = upperTrimmed(want.name), haveName = upperTrimmed(have.name);
    const auto line = [&](const std::string& wanted, const std::string& had, const char* what) {
      return name + " " + wantName + " " + wanted + " " + had + " " + what;
    };
    if (wantName != haveName) return name + " " + wantName + " " + haveName + " field name different";
    if (xb::upper(std::string(1, want.type)) != std::string(1, have.type)) {
      return line(std::string(1, want.type), std::string(1, have.type), "field type different");
    }
    // With a standard width of 7, a NAME field of 10 passes but a PKEY of 10 does not; with a
    // standard width of 10, any field of 7 differs.
    if ((have.length > want.length && listed(kKeyFields, haveName)) || want.length > have.length) {
      return line(std::to_string(want.length), std::to_string(have.length), "field len different");
    }
    if (want.decimals != have.decimals) {
      return line(std::to_string(want.decimals), std::to_string(have.decimals), "field dec different");
    }
    if (want.nullable != have.nullable)
      return line(logical(want.nullable), logical(have.nullable), "Null allow is different");
    if (want.binary != have.binary) return line(logical(want.binary), logical(have.binary), "field NOCP different");
  }
  return {};
}

// The standard's structure for a rebuild; the four kept-field tables keep their own fields and widths as well.
xb::Structure rebuiltStructure(Context& ctx, const StandardTable& standard, const xb::Structure& old,
                               const std::string& name) {
  xb::Structure target = standard.structure;
  // Every other table gets exactly the standard, so its extra fields and greater widths are lost
  // in the rebuild; checkRows logs the values that go.
  if (!listed(kKeptFields, name)) return target;
  // While this file is there, the wider fields of the kept-field tables are cut to the standard
  // too. Their extra fields are still carried over.
  const bool cutToStandard = ctx.fileExists("ZOBECONVERSION.TXT");
  for (const xb::Field& field : old.fields) {
    const std::string fieldName = upperTrimmed(field.name);
    auto same =
        std::ranges::find_if(target.fields, [&](const xb::Field& f) { return upperTrimmed(f.name) == fieldName; });
    if (same == target.fields.end()) {
      logStep(ctx, "ModTable() : field added " + name + "." + fieldName);
      // Extra fields go behind those of the standard, in the order they had in the old table.
      target.fields.push_back(
          {.name = field.name, .type = field.type, .length = field.length, .decimals = field.decimals});
    } else if (same->length < field.length && same->type == field.type && hasVariableWidth(field.type)) {
      if (cutToStandard) {
        logStep(ctx, "ModTable() : DB field larger than standard " + name + "." + fieldName + " " +
                         twoDecimals(field.length) + " instead of " + twoDecimals(same->length));
      } else {
        logStep(ctx, "ModTable() : DB field lengthen " + name + "." + fieldName + " " + twoDecimals(same->length) +
                         " to " + twoDecimals(field.length));
        // The wider of the two widths wins: standard 10 and table 15 give 15, so no text is cut.
        same->length = field.length;
      }
    }
  }
  return target;
}

// Reads every row once, marked ones too: a memo that cannot be read stops the rebuild before anything changes. Logs
// each populated field that the new structure drops or narrows, with the number of values that go.
void checkRows(Context& ctx, xb::WorkArea& area, const std::vector<xb::Field>& target, const std::string& name) {
  struct Loss {
    // This points into the columns of the open table, so the list is of use only while that table
    // stays open.
    const xb::Column* column;
    int newWidth;  // 0: the field goes
    int values = 0;
  };
  std::vector<Loss> losses;
  std::vector<const xb::Column*> memos;
  for (const xb::Column& column : area.columns()) {
    // Memo columns are collected whether or not they stay in the new structure, since each of them
    // is read in the row loop.
    if (column.inMemoFile()) memos.push_back(&column);
    const auto same =
        std::ranges::find_if(target, [&](const xb::Field& f) { return upperTrimmed(f.name) == column.name; });
    if (same == target.end()) {
      losses.push_back({&column, 0});
    } else if (same->type == column.type && hasVariableWidth(column.type) && same->length < column.length) {
      losses.push_back({&column, same->length});
    }
  }
  const uint32_t rows = area.reccount();
  // Going by record number reaches every row regardless of any index order.
  for (uint32_t recno = 1; recno <= rows; ++recno) {
    area.goTo(recno);
    const xb::Row row = area.row();
    // The value is thrown away; the read is done only so that a broken memo raises its error here.
    for (const xb::Column* memo : memos) (void)row.memo(*memo);
    for (Loss& loss : losses) {
      // A dropped field counts each value that is not empty. A narrowed one counts only text that
      // does not fit once trimmed: from 10 to 7, "ABCDEFGH" counts and "ABC" does not.
      if (loss.newWidth == 0) {
        if (!row.value(*loss.column).empty()) ++loss.values;
      } else if (platform::trim(row.chars(*loss.column)).size() > static_cast<size_t>(loss.newWidth)) {
        ++loss.values;
      }
    }
  }
  for (const Loss& loss : losses) {
    if (loss.values == 0) continue;
    const std::string field = name + "." + loss.column->name;
    logStep(ctx, loss.newWidth == 0
                     ? "ModTable() : field dropped " + field + ", " + std::to_string(loss.values) + " values lost"
                     : "ModTable() : field narrowed " + field + " " + std::to_string(loss.column->length) + " to " +
                           std::to_string(loss.newWidth) + ", " + std::to_string(loss.values) + " values cut");
  }
}

// A work table of the program folder, made afresh from a structure listing.
void writeWorkListing(Context& ctx, const std::string& name, const xb::Structure& structure) {
  // Both files of the former work table are removed first, the memo file included, so that no old
  // memo file stays beside a new table. A failed removal is ignored here.
  for (const char* extension : {".dbf", ".fpt"}) {
    std::error_code ignored;
    if (ctx.fileExists(name + extension)) fs::remove(ctx.path(name + extension), ignored);
  }
  xb::writeListing(ctx.session, ctx.path(name).string(), structure, "zzwork");
  ctx.session.close("zzwork");
}

std::vector<std::string> locationsOfPractice(Context& ctx) {
  // The setting is noted before vDefault is opened and put back before the return, so the caller's
  // view of marked rows stays the same.
  const bool hideDeleted = ctx.session.settings().hideDeleted;
  const runtime::HandlerInForce kept(ctx, ctx.errorHandler);
  const bool opened = runtime::vopendb(ctx, "DE");
  std::vector<std::string> locations;
  xb::WorkArea& de = ctx.session.area("de");
  for (de.goTop(); !de.eof(); de.skip()) {
    const std::string location(platform::trim(de.text("location")));
    // Several rows may name the same location; each name is taken once and empty ones are passed
    // over, so no folder is handled twice.
    if (!location.empty() && std::ranges::find(locations, location) == locations.end()) locations.push_back(location);
  }
  std::ranges::sort(locations);
  // The table is closed only if this call opened it; otherwise it belongs to the caller.
  if (opened) runtime::vclosedb(ctx, "de");
  ctx.session.settings().hideDeleted = hideDeleted;
  return locations;
}

void recordFailure(Context& ctx, RunState& run, const std::string& where, const runtime::RunError& error) {
  const std::string line = where + ": " + runtime::causeOf(error);
  run.failures.push_back(line);
  // The failed step may have left its table open under the shared alias, which the next table
  // needs.
  ctx.session.close(kCheckAlias);
  logStep(ctx, "Structure not updated: " + line);
  run.show("Structure not updated: " + line);
}

// The change-log folders that the program folder has, each with its save folder.
std::vector<std::string> changeLogFolders(Context& ctx) {
  std::vector<std::string> folders;
  for (const char* folder : kLogFolders) {
    if (!fs::is_directory(ctx.path(folder))) continue;
    folders.push_back(ctx.path(folder).filename().string());
    // The save folder is made here, before any table is checked.
    platform::makeFolders(ctx.folder(), std::string(folder) + "\\save");
  }
  return folders;
}

// vDefault opened once and closed, under the start-up handler for its name.
void openDefaultsOnce(Context& ctx, RunState& run) {
  // Both fields are set before the open because the handler in force was built from this same
  // `run`.
  run.handlerFile = "vDefault";
  run.handlerEcho = true;
  xb::useWithOrWithoutIndex(ctx.session, "data\\vDefault", {.alias = "de"});
  ctx.session.close("de");
}

// False, with the message, when a standard table is missing from data\ while data\save\ has it: a new empty table
// would hide the copy that is to be restored.
bool savedCopiesAreInPlace(Context& ctx, RunState& run, const Standard& standard) {
  for (const StandardTable& table : standard.tables()) {
    if (!isTableIdentifier(table.name) || !isConsidered(table.name)) continue;
    // Only a table that is absent from data but present in the save folder stops the update. One
    // that is absent from both is simply new and is created later.
    if (tableFileExists(ctx, "data", table.name) || !tableFileExists(ctx, "data\\save", table.name)) continue;
    const std::string text = "Table " + table.name +
                             " is missing from data\\ but its copy is in data\\save\\. "
                             "Restore it from there before the update is run again.";
    logStep(ctx, text);
    ctx.notifier.show(text, "Quorlex Update");
    run.show(text);
    // The first such table ends the search, and as this runs before the loop over the tables, no
    // structure has been changed yet.
    return false;
  }
  return true;
}

// One check, rebuild or creation under its own guard: a failure is recorded and the pass goes on.
void guardedTableStep(Context& ctx, RunState& run, const std::string& where, const std::function<void()>& step) {
  if (auto failure = runtime::guarded(ctx, step)) recordFailure(ctx, run, where, *failure);
}

// One table of the standard: its change-log copies, the data folder's table, and the locations' copies of the tables
// that have them.
void bringTableToTheStandard(Context& ctx, RunState& run, const Standard& standard, const std::string& name,
                             const std::vector<std::string>& logFolders) {
  // The name is about to become part of file paths, so anything but letters, digits and
  // underscores is refused. It is recorded as a failure, which also keeps the standard from being
  // retired.
  if (!isTableIdentifier(name)) {
    run.failures.push_back("'" + name + "': not a table name");
    logStep(ctx, "Structure not updated: '" + name + "' is not a table name");
    return;
  }
  for (const std::string& folder : logFolders) {
    guardedTableStep(ctx, run, joined(folder, name), [&] {
      // ChkTable answers true for an absent file as well, so the second test is needed: a
      // change-log copy that does not exist is not created.
      if (ChkTable(ctx, run, standard, name, folder, false) && tableFileExists(ctx, folder, name)) {
        run.show("Need to modfy table in " + folder + "\\ " + name);
        ModTable(ctx, run, standard, name, folder);
      }
    });
  }
  guardedTableStep(ctx, run, joined("data", name), [&] {
    // The folder name "DATA" has a meaning for ChkTable, which strips the tags only there.
    if (ChkTable(ctx, run, standard, name, "DATA", true)) {
      ++run.nchange;
      // A true answer covers two cases, which the file itself tells apart: a table that differs is
      // rebuilt, an absent one is created.
      if (tableFileExists(ctx, "data", name)) {
        run.show("Need to modfy table " + name);
        ModTable(ctx, run, standard, name, "Data");
      } else {
        run.show("New table " + name);
        NewTable(ctx, run, standard, name);
      }
    }
    run.show("");
  });
  if (!listed(kPerLocation, upperTrimmed(name))) return;
  for (const std::string& location : locationsOfPractice(ctx)) {
    // A location is text from a table row and becomes a folder name here, so one that is not a
    // plain name is skipped.
    if (!platform::isPlainFileName(location)) continue;
    const std::string folder = "Data\\" + location;
    guardedTableStep(ctx, run, joined(folder, name), [&] {
      // Existence is tested first, so a location without its own copy is passed over without a
      // message. The longer folder name keeps ChkTable from removing the tags of these copies.
      if (tableFileExists(ctx, folder, name) && ChkTable(ctx, run, standard, name, "DATA\\" + location, true)) {
        ++run.nchange;
        run.show("Need to modfy table " + name);
        ModTable(ctx, run, standard, name, folder);
        run.show("");
      }
    });
  }
}

// The standard becomes vwStru.old, unless a table failed: then the next update checks again.
void retireTheStandard(Context& ctx, RunState& run, const std::string& standardName) {
  if (run.failures.empty()) {
    std::error_code ignored;
    if (ctx.fileExists("vwStru.old")) fs::remove(ctx.path("vwStru.old"), ignored);
    // This form of rename throws on failure, so a standard that could not be renamed does not pass
    // unnoticed.
    fs::rename(ctx.path(standardName), ctx.folder() / "vwStru.old");
  } else {
    logStep(ctx, "vwStru.dbf keeps its name: " + std::to_string(run.failures.size()) +
                     " table(s) could not be brought to the standard");
    run.show(std::to_string(run.failures.size()) + " table(s) could not be brought to the standard; " + standardName +
             " keeps its name, so the next update checks the structures again");
  }
  run.show("");
  run.show(std::to_string(run.nchange) + " table has been changed");
  run.show("");
}

}  // namespace

Standard Standard::read(xb::WorkArea& rows) {
  // The map gathers the rows of a table even when they are scattered, and puts the finished list
  // in order of name.
  std::map<std::string, StandardTable> byName;
  std::string previous;
  // A listing may lack some columns; these three readers then give an empty text, 0 or false
  // instead of an error.
  const auto text = [&](const char* column) {
    return rows.hasField(column) ? std::string(platform::trim(rows.get(column).text())) : std::string();
  };
  const auto whole = [&](const char* column) {
    // The number is held within a thousand million either way before it is converted, so that an
    // absurd value cannot overflow an int.
    return rows.hasField(column) ? platform::wholeNumber<int>(std::clamp(rows.get(column).number(), -1e9, 1e9)) : 0;
  };
  const auto logical = [&](const char* column) { return rows.hasField(column) && rows.get(column).logical(); };
  for (rows.goTop(); !rows.eof(); rows.skip()) {
    const std::string name(platform::trim(rows.text("file")));
    auto [entry, added] = byName.try_emplace(name);
    StandardTable& table = entry->second;
    if (added) {
      table.name = name;
    } else if (previous != name) {
      // Rows for A, A, B, A mark A as not consecutive, because its last row follows one of B. The
      // field is still added to A.
      table.consecutive = false;
    }
    previous = name;
    // Defaults, rules and triggers are kept as text; nothing here ever runs them.
    table.structure.fields.push_back({.name = text("field_name"),
                                      .type = text("field_type").empty() ? ' ' : text("field_type")[0],
                                      .length = whole("field_len"),
                                      .decimals = whole("field_dec"),
                                      .nullable = logical("field_null"),
                                      .binary = logical("field_nocp"),
                                      .autoNext = whole("field_next"),
                                      .autoStep = whole("field_step"),
                                      .defaultValue = text("field_defa"),
                                      .rule = text("field_rule"),
                                      .ruleText = text("field_err")});
    xb::Structure& structure = table.structure;
    for (const auto& [column, member] :
         {std::pair{"table_rule", &xb::Structure::rule}, std::pair{"table_err", &xb::Structure::ruleText},
          std::pair{"table_name", &xb::Structure::longName}, std::pair{"ins_trig", &xb::Structure::insertTrigger},
          std::pair{"upd_trig", &xb::Structure::updateTrigger}, std::pair{"del_trig", &xb::Structure::deleteTrigger},
          std::pair{"table_cmt", &xb::Structure::comment}}) {
      // The table's own properties may stand on any of its rows; the first text that is not empty
      // wins and later rows do not replace it.
      if ((structure.*member).empty()) structure.*member = text(column);
    }
  }
  Standard standard;
  for (auto& [name, table] : byName) standard.tables_.push_back(std::move(table));
  return standard;
}

const StandardTable* Standard::find(std::string_view name) const {
  const std::string_view wanted = platform::trim(name);
  for (const StandardTable& table : tables_) {
    // Upper and lower case are told apart here, and only the name asked for is trimmed. The
    // pointer leads into this Standard and is valid only as long as that lives.
    if (table.name == wanted) return &table;
  }
  return nullptr;
}

bool isTableIdentifier(std::string_view name) {
  // The cast matters because passing a negative char to isalpha is undefined. Requiring a letter
  // first and no dots or backslashes means that the name cannot lead to another folder.
  if (name.empty() || name.size() > 128 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool isConsidered(std::string_view name) {
  // Only names starting with V, W or X take part, in either case. The standard's own table is left
  // out, as it is open during the pass and would otherwise be checked against itself.
  const std::string upper = upperTrimmed(name);
  return !upper.empty() && (upper[0] == 'V' || upper[0] == 'W' || upper[0] == 'X') &&
         upper != xb::upper(fs::path(kStandardName).stem().string());
}

bool ChkTable(Context& ctx, RunState& run, const Standard& standard, const std::string& name, const std::string& folder,
              bool echo) {
  // A false answer here means only that the table takes no part, not that it was compared.
  if (!isConsidered(name)) return false;
  const std::string upper = upperTrimmed(name);
  const std::string file = name + ".dbf";
  if (!tableFileExists(ctx, folder, name)) {
    if (echo) run.show("Table " + file + " not in the current directory");
    return true;
  }
  // The handler's file name is set before the open, so that an error in it is reported for this
  // table and not the one before.
  run.handlerFile = file;
  run.handlerEcho = false;
  run.show("USE '" + joined(folder, name) + "'");
  xb::WorkArea& area = openForPass(ctx, run, joined(folder, name));
  // The tags of the data folder's tables go; the reindex run builds them all again from their definitions.
  if (xb::upper(folder) == "DATA" && !listed(kKeptIndex, upper) && (!area.tags().empty() || run.freopen)) {
    ctx.session.deleteAllTags(area);
  }
  // The structure is held by value, so the table can be closed before the comparison and its alias
  // is free for ModTable.
  const xb::Structure actual = ctx.session.structureOf(area);
  ctx.session.close(kCheckAlias);

  // A name that the standard lacks is compared with a structure without fields, which differs from
  // a table that has fields.
  static const StandardTable kNoRows;
  const StandardTable* expected = standard.find(name);
  const std::string difference = firstDifference(expected ? *expected : kNoRows, actual, joined(folder, name), name);
  if (difference.empty()) return false;
  run.show(difference);
  return true;
}

void ModTable(Context& ctx, RunState& run, const Standard& standard, const std::string& name,
              const std::string& folder) {
  logStep(ctx, "ModTable() : FileName=" + std::string(platform::trim(name)) + " sDir=" + folder);
  const std::string upper = upperTrimmed(name);
  run.show("ModTable " + upper);
  if (listed(kNeverRebuilt, upper)) return;
  const StandardTable* table = standard.find(name);
  if (!table) return;

  run.handlerFile = name + ".dbf";
  xb::WorkArea& area = openForPass(ctx, run, joined(folder, name));
  // The old structure is needed twice: for the fields to keep, and for the work listing written
  // before the rebuild.
  const xb::Structure old = ctx.session.structureOf(area);
  xb::Structure target = rebuiltStructure(ctx, *table, old, upper);
  target.fields = xb::normalised(target.fields);  // a field that no table can have stops here, before any change
  // This runs while the table is still untouched, so an unreadable memo leaves the original as it
  // was and guardedTableStep records the failure.
  checkRows(ctx, area, target.fields, upper);

  // The last copy before the rebuild, which the next rebuild of the table replaces.
  platform::makeFolders(ctx.folder(), folder + "\\save");
  // The copy is named after the file that was actually opened, and it must be complete before the
  // rebuild replaces that file.
  ctx.session.copyTable(area, joined(folder, "save\\" + area.path().stem().string()));
  writeWorkListing(ctx, "zzTable", target);
  writeWorkListing(ctx, "ZZStru2", old);

  // New files under a temporary name, every row appended (marked ones keep their mark), then swapped in.
  const uint32_t rows = area.reccount();
  ctx.session.rebuild(area, target);
  ctx.session.close(kCheckAlias);
  logStep(ctx, "ModTable() : " + upper + " rebuilt in " + folder + " with " + std::to_string(rows) + " rows");
}

void NewTable(Context& ctx, RunState& run, const Standard& standard, const std::string& name) {
  const StandardTable* table = standard.find(name);
  if (!table) return;
  run.handlerFile = name + ".dbf";
  // Working on a copy leaves the shared standard unchanged when the fields are normalised.
  xb::Structure structure = table->structure;
  structure.fields = xb::normalised(structure.fields);
  // The table is always made in the data folder, with its file name in lower case, and it has no
  // rows yet.
  ctx.session.create("data\\" + xb::lower(std::string(platform::trim(name))), structure, kCheckAlias);
  ctx.session.close(kCheckAlias);
  logStep(ctx, "NewTable() : " + upperTrimmed(name) + " created");
}

bool vUpdateX(Context& ctx, RunState& run, const std::string& standardName) {
  const std::vector<std::string> logFolders = changeLogFolders(ctx);
  // Tables are opened exclusively from here on, which would fail for one that is still open
  // elsewhere in the session.
  ctx.session.closeAll();
  // The handler stays in force until this function returns, by whichever way.
  const runtime::HandlerInForce reporting(ctx, startUpHandler(run));
  openDefaultsOnce(ctx, run);

  run.show("Checking structure for the Quorlex database, please wait");
  run.show("");
  run.handlerFile = standardName;
  run.handlerEcho = false;
  const Standard standard =
      Standard::read(ctx.session.use(standardName, {.alias = "fs", .mode = xb::OpenMode::Exclusive}));
  if (!savedCopiesAreInPlace(ctx, run, standard)) {
    ctx.session.close("fs");
    // The standard keeps its name here, so the next update meets the same check again.
    return false;
  }
  for (const StandardTable& table : standard.tables()) {
    if (isConsidered(table.name)) bringTableToTheStandard(ctx, run, standard, table.name, logFolders);
  }
  // The standard stays open during the whole loop and must be closed before it is renamed, since
  // Windows does not normally rename a file that is open.
  ctx.session.close("fs");
  retireTheStandard(ctx, run, standardName);
  // True says that the pass reached its end; tables that failed are found in run.failures.
  return true;
}

}  // namespace updater
