// A lens catalogue of 200,000 entries brought up to date by the next month's file (a tenth of the entries changed, one
// in a hundred gone and as many new), against SQLite importing the same file into a table with a unique index and
// upserting it into the catalogue table.
#include <sqlite3.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "bench/ratio.h"
#include "bench/sqlite_database.h"
#include "catalogue/header_maps.h"
#include "catalogue/loaders.h"
#include "link/run_settings.h"
#include "platform/csv.h"
#include "platform/files.h"
#include "testkit/practice.h"
#include "testkit/supplier_files.h"
#include "testkit/test_program.h"

namespace {

using bench::secondsOf;

constexpr int kEntries = 200000;
constexpr char kFile[] = "master_data.csv";

// Every line gets its newline back, also a last one that had none, so lines can be joined in any
// choice. An entry must not contain a line break, or it would count as two.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// This month's file and the next one: the same header and most of the same entries.
struct Files {
  Files() {
    const std::vector<std::string> first = linesOf(testkit::supplierFile(kFile, {.rows = kEntries}));
    const std::vector<std::string> changed = linesOf(testkit::supplierFile(kFile, {.rows = kEntries, .version = 2}));
    const std::vector<std::string> added =
        linesOf(testkit::supplierFile(kFile, {.rows = kEntries / 100, .firstEntry = kEntries + 1}));
    for (const std::string& line : first) thisMonth += line;
    for (size_t line = 0; line < first.size(); ++line) {
      if (line % 100 == 50) continue;
      nextMonth += line % 10 == 5 ? changed[line] : first[line];
    }
    // Starts at 1 to leave out the second header. The 2000 new entries make up for those dropped,
    // so both months have the same length.
    for (size_t line = 1; line < added.size(); ++line) nextMonth += added[line];
  }
  std::string thisMonth, nextMonth;
};

using bench::Database;

// SQLite's side: the catalogue's fields, its staging table and the statements of a load.
class SqliteCatalogue {
 public:
  explicit SqliteCatalogue(const std::filesystem::path& path) : database_(path) {
    for (const catalogue::HeaderPair& pair : catalogue::headerMapNamed("GetLensDataFieldName").pairs) {
      fields_ += (fields_.empty() ? "" : ",") + std::string(pair.field);
    }
    database_.run("CREATE TABLE staging(" + fields_ + ")");
    // The key ignores case, as the index is on the upper case of both fields. The upsert in load
    // must name the same two expressions, or SQLite finds no unique index for its conflict clause.
    database_.run("CREATE UNIQUE INDEX staging_key ON staging(upper(optidirpk), upper(supplier))");
    database_.run("CREATE TABLE lenses(" + fields_ + ", searchfld, isnewlens)");
    database_.run("CREATE UNIQUE INDEX lenses_key ON lenses(upper(optidirpk), upper(supplier))");
  }

  // Takes the file's columns by their headers, as the loader does, and merges them by key.
  void load(const std::filesystem::path& file) {
    // One transaction covers the whole load, from emptying the staging table to removing old
    // entries.
    database_.run("BEGIN");
    database_.run("DELETE FROM staging");
    // The 30 marks must equal the number of titles that the header map knows. With any other
    // number SQLite refuses to prepare the insert.
    std::string marks;
    for (size_t i = 0; i < 30; ++i) marks += i ? ",?" : "?";
    // Empty until the header has been read, because its column list depends on the titles found
    // there.
    Database::Statement insert(nullptr, sqlite3_finalize);
    bool header = true;
    std::vector<int> columnOf;
    platform::CsvStream stream([&](platform::CsvRow& line) {
      if (header) {
        std::string named;
        for (const std::string& title : line) {
          const std::string field = catalogue::GetLensDataFieldName(title);
          // A title without a field gets -1 and its cells are skipped. Parameters are counted over
          // the known columns only: with known, unknown, known titles, the cells 0 and 2 go to
          // parameters 1 and 2.
          columnOf.push_back(field.empty() ? -1 : static_cast<int>(columnOf.size()));
          if (!field.empty()) named += (named.empty() ? "" : ",") + field;
        }
        // OR REPLACE means that of two lines with the same key the later one stays.
        insert = database_.prepare("INSERT OR REPLACE INTO staging(" + named + ") VALUES(" + marks + ")");
        header = false;
        return;
      }
      int parameter = 0;
      for (size_t column = 0; column < line.size() && column < columnOf.size(); ++column) {
        if (columnOf[column] >= 0) {
          sqlite3_bind_text(insert.get(), ++parameter, line[column].c_str(), -1, SQLITE_TRANSIENT);
        }
      }
      database_.check(sqlite3_step(insert.get()));
      sqlite3_reset(insert.get());
    });
    stream.feed(platform::readFile(file));
    stream.finish();
    // Entries without a key go before the merge, so that none of them reaches the catalogue.
    database_.run("DELETE FROM staging WHERE trim(optidirpk) = ''");
    std::string updates;
    for (const catalogue::HeaderPair& pair : catalogue::headerMapNamed("GetLensDataFieldName").pairs) {
      updates += (updates.empty() ? "" : ",") + std::string(pair.field) + "=excluded." + pair.field;
    }
    // SQLite needs the WHERE true: without it the parser could take the ON of the conflict clause
    // for a join's. The search text is computed here for new entries and taken over from excluded
    // for those already there.
    database_.run("INSERT INTO lenses(" + fields_ + ", searchfld) SELECT " + fields_ +
                  ", upper(supdesc || ' ' || lcsup || ' ' || supplier || ' ' || lencode || ' ' || lenssize || ' ' || "
                  "rindex) FROM staging WHERE true ON CONFLICT(upper(optidirpk), upper(supplier)) DO UPDATE SET " +
                  updates + ", searchfld=excluded.searchfld");
    // Removes what the file no longer has, except entries whose key starts with an underscore.
    // Going to the next month this takes the 2000 dropped entries, and going back the 2000 added
    // ones.
    database_.run(
        "DELETE FROM lenses WHERE substr(optidirpk, 1, 1) <> '_' AND NOT EXISTS (SELECT 1 FROM staging WHERE "
        "upper(staging.optidirpk) = upper(lenses.optidirpk) AND upper(staging.supplier) = upper(lenses.supplier))");
    database_.run("COMMIT");
  }

 private:
  Database database_;
  std::string fields_;
};

void LensCatalogueAgainstSqlite(benchmark::State& state) {
  // Kept for the whole process, so the texts are generated once even if the function is called
  // again.
  static const Files files;
  testkit::TempDir folder;
  testkit::Practice practice(
      {.tables = {"vLenDatasr", "vLenDatatr", "vLenCode", "vCode", "vlabconfig", "vTesProduct", "vTesComputer"},
       .folder = folder.path()});
  // Half of the 2000 own lenses carry a supplier key and half have none. The highest number asked
  // for is 1999 * 37 = 73963, well inside the catalogue.
  for (int code = 1; code <= 2000; ++code) {
    practice.add("vLenCode", {{"lencode", "L" + std::to_string(code)},
                              {"optidirpk", code % 2 ? testkit::supplierKey(kFile, code * 37) : ""},
                              {"supplier", "ESS"},
                              {"supdesc", "Own lens " + std::to_string(code)}});
  }
  practice.add("vlabconfig", {{"supcode", "ESS"}});
  practice.writeFile("this.csv", files.thisMonth);
  practice.writeFile("next.csv", files.nextMonth);
  testkit::TestProgram program(folder.path());
  links::applyRunSettings(program.ctx);
  SqliteCatalogue peerCatalogue(folder.path() / "catalogue.sqlite");

  // Both start from this month's catalogue, and each turn goes to the other month.
  if (!catalogue::SetupMasterLensData(program.ctx, "   ", "this.csv")) throw std::runtime_error("the load failed");
  peerCatalogue.load(folder.path() / "this.csv");
  // Each side counts its own turns, so it always loads the month it does not hold, however the
  // runs of the two are mixed. Turn 0 loads next.csv and turn 1 this.csv.
  int turn = 0, peerTurn = 0;
  const auto ours = [&] {
    const char* file = turn++ % 2 ? "this.csv" : "next.csv";
    return secondsOf([&] {
      if (!catalogue::SetupMasterLensData(program.ctx, "   ", file)) throw std::runtime_error("the load failed");
    });
  };
  const auto peer = [&] {
    const char* file = peerTurn++ % 2 ? "this.csv" : "next.csv";
    return secondsOf([&] { peerCatalogue.load(folder.path() / file); });
  };
  bench::compare(state, 1, ours, peer);
}
RATIO_BENCHMARK(LensCatalogueAgainstSqlite, 4);

}  // namespace
