// The rebuild of a practice's largest tables against SQLite creating the same indexes over the same rows, and the
// pack against a plain copy of the files. The practice is small enough to be made in well under a minute: 300,000
// bill items and 30,000 patients.
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "bench/ratio.h"
#include "schema/indexes.h"
#include "schema/tables.h"
#include "testkit/temp_dir.h"
#include "xbase/session.h"

namespace {

namespace fs = std::filesystem;

// Three items share an account number and every twentieth row is marked deleted, so this count
// gives 100,000 accounts and 15,000 deleted rows.
constexpr int kItems = 300000;

void check(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases the message; a null message becomes a fixed
    // word.
    const std::string text = message ? message : "sqlite";
    sqlite3_free(message);
    throw std::runtime_error(text + ": " + sql);
  }
}

// The tag's fields joined as one SQLite expression; the functions only name the fields.
std::string sqliteKey(const std::string& key, const std::vector<std::string>& fields) {
  std::string columns;
  for (const std::string& field : fields) {
    // The search is case-sensitive and the fields are lower case, so a key must name its fields in
    // lower case to have them found. The columns come out in the order of the table's fields,
    // whatever their order in the key.
    if (key.find(field) == std::string::npos) continue;
    columns += (columns.empty() ? "" : ", ") + field;
  }
  // A key that names none of the fields falls back to the first column, so that CREATE INDEX still
  // gets a column list.
  return columns.empty() ? fields.front() : columns;
}

struct Data {
  // Fills the table and the SQLite database in one loop from the same values, so both sides index
  // equal rows.
  Data() {
    xb::Session session(folder.path());
    const schema::TableDefinition& definition = schema::table("vAccItem");
    xb::WorkArea& items = session.create("vaccitem", definition.structure);
    sqlite3_open((folder.path() / "items.sqlite").c_str(), &db);
    std::string columns;
    for (const xb::Field& field : definition.structure.fields) {
      fields.push_back(xb::lower(field.name));
      columns += (columns.empty() ? "" : ", ") + fields.back();
    }
    // The transaction opened here spans the whole load, up to the COMMIT after the loop; without
    // it each insert would be committed on its own.
    check(db, "CREATE TABLE vaccitem(" + columns + "); BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vaccitem(location, accnum, ipos, billing, code, ref, transid) "
                           "VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
    // A fixed seed gives the same rows on every run, which keeps the ratios comparable.
    std::mt19937 random(1);
    for (int i = 0; i < kItems; ++i) {
      // Items 0, 1 and 2 become A1000000 with ipos 1, 2 and 3; item 3 starts A1000001.
      const std::string accnum = "A" + std::to_string(1000000 + i / 3);
      const std::string code = std::to_string(10000 + random() % 5000);
      const std::string billing = std::to_string(100000 + random() % 900000);
      const std::string ref = std::to_string(random() % 100000);
      const std::string transid = std::to_string(random());
      items.append({{"location", "NTH"}, {"accnum", accnum}, {"ipos", i % 3 + 1}, {"billing", billing},
                    {"code", code}, {"ref", ref}, {"transid", transid}});
      // Only the table's row is marked; SQLite still gets all 300,000.
      if (i % 20 == 0) items.markDeleted();
      // The literal outlives the statement and needs no copy, while the strings below end with
      // this turn of the loop and are copied by SQLITE_TRANSIENT.
      sqlite3_bind_text(insert, 1, "NTH", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, accnum.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, i % 3 + 1);
      sqlite3_bind_text(insert, 4, billing.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 7, transid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, "COMMIT");
    session.replaceTags(items, schema::tagsOf("vAccItem"), false);
    items.flush();
  }
  // Runs before the members are destroyed, so the database is closed while its folder still
  // exists.
  ~Data() { sqlite3_close(db); }

  testkit::TempDir folder;
  sqlite3* db = nullptr;
  std::vector<std::string> fields;
};

// Built on the first call and shared by both benchmarks, which call it before they measure, so the
// filling is never timed.
Data& data() {
  static Data made;
  return made;
}

// Every tag of the bill items, against SQLite's CREATE INDEX on the same fields.
void RebuildTags(benchmark::State& state) {
  Data& d = data();
  const std::vector<xb::TagDefinition> tags = schema::tagsOf("vAccItem");
  bench::compare(
      state, 0.5,
      [&] {
        // Opening the session and the table stays outside secondsOf; only the rebuild is timed.
        xb::Session session(d.folder.path());
        xb::WorkArea& items = session.use("vaccitem", {.mode = xb::OpenMode::Exclusive});
        return bench::secondsOf([&] { session.replaceTags(items, tags, false); });
      },
      [&] {
        // The drops count as part of the rebuild. Each round after the first finds the indexes of
        // the one before, and IF EXISTS covers the first.
        return bench::secondsOf([&] {
          for (const xb::TagDefinition& tag : tags) {
            check(d.db, "DROP INDEX IF EXISTS i_" + tag.name);
          }
          for (const xb::TagDefinition& tag : tags) {
            check(d.db, "CREATE INDEX i_" + tag.name + " ON vaccitem(" + sqliteKey(tag.key, d.fields) + ")");
          }
        });
      });
}

// A pack of a table whose rows are all there, with every tag, against a copy of its files.
void Pack(benchmark::State& state) {
  Data& d = data();
  const fs::path table = d.folder.path() / "vaccitem.dbf";
  bench::compare(
      state, 4,
      [&] {
        xb::Session session(d.folder.path());
        xb::WorkArea& items = session.use("vaccitem", {.mode = xb::OpenMode::Exclusive});
        return bench::secondsOf([&] { session.pack(items); });
      },
      [&] {
        return bench::secondsOf([&] {
          for (const char* extension : {".dbf", ".cdx"}) {
            // A fresh copy for each turn, as replace_extension changes the path in place. The
            // copies are copy.dbf and copy.cdx, overwritten in later rounds.
            fs::path from = table;
            from.replace_extension(extension);
            fs::copy_file(from, d.folder.path() / (std::string("copy") + extension),
                          fs::copy_options::overwrite_existing);
          }
        });
      });
}

RATIO_BENCHMARK(RebuildTags, 3);
RATIO_BENCHMARK(Pack, 3);

}  // namespace
