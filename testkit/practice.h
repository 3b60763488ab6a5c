// A practice's program folder for a test, with the tables and rows that the test asks for.
//
//   testkit::Practice practice({.tables = {"vAccItem", "vCode"}, .locations = {"NTH", "STH"}});
//   practice.setSwitch("AppSyncBill", "NTH");
//   practice.add("vAccount", {{"location", "NTH"}, {"accnum", "A0000001"}, {"refnum", 12},
//                             {"accdate", "2026-03-07"}, {"pamount", 110.50}, {"lupload", true}});
//   ... run the code under test in practice.folder() ...
//   EXPECT_EQ(practice.row("vAccount", {{"accnum", "A0000001"}})["sendcount"], 1);
//
// Wherever values are given, to be written or to be matched, two short forms hold: a number for a character field is
// right-aligned in it, as references are; and a date or date-time may be a text, "2026-03-07" or "2026-03-07 14:05:09".
// A field that the table lacks, or a text too long for its field, is an exception.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/indexes.h"
#include "testkit/temp_dir.h"
#include "xbase/row.h"

namespace xb {
class WorkArea;
}

namespace testkit {

// A patient, consult or job number as it is stored: right-aligned in 7 characters.
std::string reference(int number);
xb::Date date(std::string_view text);          // "2026-03-07"
xb::DateTime dateTime(std::string_view text);  // "2026-03-07 14:05:09"

// A copy of one row. Character fields come without their trailing blanks.
class Record {
 public:
  explicit Record(const xb::WorkArea& area);

  uint32_t recno() const { return recno_; }
  bool deleted() const { return deleted_; }
  const xb::Value& operator[](std::string_view field) const;
  // How the row differs from the values, for a failure message; empty when it holds them all.
  std::string differences(const xb::FieldValues& expected) const;

  // The fields that are not empty.
  friend std::ostream& operator<<(std::ostream& out, const Record& record);

 private:
  size_t indexOf(std::string_view field) const;

  uint32_t recno_;
  bool deleted_;
  std::vector<xb::Field> fields_;
  std::vector<xb::Value> values_;
};

struct PracticeOptions {
  std::vector<std::string> tables;  // beside vDefault and vIX, which every practice gets
  // One vDefault row each. A practice whose locations have codes gets a vLoc.ini.
  std::vector<std::string> locations = {""};
  std::string company;
  std::string country = "AUS";
  std::string ini;               // the text of Quorlex.ini
  std::filesystem::path folder;  // where to build; when empty, a temporary folder that goes with the object
};

// For PracticeOptions::tables: every standard and release table.
std::vector<std::string> allTables();

// The vDefault rows have the site identifiers A1-B2, A1-B3 and so on, the store name "Test Optical", a GST rate of
// 10 (per cent, as the main program stores it), one banking stream, and every counter at 0.
//
// No table is open between calls. A call opens its table shared, as another workstation would: it works while the code
// under test has the table open, but cannot change a row that that code holds locked.
class Practice {
 public:
  explicit Practice(const PracticeOptions& options = {});
  // A practice that is there already, the demo practice for one.
  static Practice at(const std::filesystem::path& folder) { return Practice(folder, {}); }

  const std::filesystem::path& folder() const { return folder_; }

  // --- Tables ---

  // Makes a table of schema/ in data\, with its tags, unless it is there.
  void create(std::string_view table);
  // Makes a free table like `table` elsewhere ("data\\NTH\\vRecall"); the other calls take that path as its name.
  void createAt(std::string_view table, std::string_view path);

  // --- Rows. `where` selects the rows that are not deleted and hold all its values. ---

  // These two make the table when it is missing. Gives the record number.
  uint32_t add(std::string_view table, const xb::FieldValues& values);
  void addAll(std::string_view table, const std::vector<xb::FieldValues>& rows);
  // These two throw when no row is selected.
  void update(std::string_view table, const xb::FieldValues& where, const xb::FieldValues& values);
  void markDeleted(std::string_view table, const xb::FieldValues& where);

  // In record order.
  std::vector<Record> rows(std::string_view table, const xb::FieldValues& where = {}) const;
  std::vector<Record> rowsWithDeleted(std::string_view table) const;
  // Throws unless exactly one row is selected.
  Record row(std::string_view table, const xb::FieldValues& where = {}) const;
  // One field of the selected rows.
  std::vector<xb::Value> column(std::string_view table, std::string_view field,
                                const xb::FieldValues& where = {}) const;

  // --- Settings: the vIX row of a name and location is made or changed. ---

  void setSwitch(std::string_view name, std::string_view location = "", bool on = true);
  void setOption(std::string_view name, std::string_view value, std::string_view location = "");

  // --- Other files, by Windows-style paths below the folder ---

  std::filesystem::path path(std::string_view name) const;
  bool exists(std::string_view name) const;
  void writeFile(std::string_view name, std::string_view contents = "");  // makes the folders it needs
  std::string readFile(std::string_view name) const;                      // empty when it is missing

 private:
  Practice(std::filesystem::path folder, schema::PracticeTraits traits)
      : folder_(std::move(folder)), traits_(std::move(traits)) {}

  void setSetting(std::string_view name, std::string_view location, const xb::FieldValue& value);

  std::optional<TempDir> temporary_;
  std::filesystem::path folder_;
  schema::PracticeTraits traits_;
};

}  // namespace testkit
