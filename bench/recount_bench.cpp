// The heartbeat's recount of a large practice, against SQLite making the same 27 counts of the same rows.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "bench/sqlite_database.h"
#include "connector/heartbeat.h"
#include "schema/indexes.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"
#include "xbase/session.h"
#include "xbase/text.h"

namespace {

using bench::secondsOf;

constexpr int kPatients = 100000;

// How the million rows beside the patients are shared out. A job has its extension row.
struct CountedTable {
  const char* name;
  int rows;
  bool acked;  // whether the counts look at its acknowledgement
  bool refnum = true;
};
constexpr CountedTable kTables[] = {{"vConsult", 250000, true}, {"vSpec", 150000, false},
                                    {"vSpec1", 150000, true, false},  {"vc6Order", 50000, true},
                                    {"vAccount", 200000, true}, {"vPayment", 150000, true},
                                    {"wDocument", 50000, false}};

using bench::Database;

// One row as both sides hold it. A blank logical is null in SQLite.
struct Generated {
  std::string refnum, tulopatid;
  bool lupload = false;
  int sendcount = 0;
  std::optional<bool> acked;
  bool deleted = false;
};

// The rows of a table go to the practice with its tags dropped, which are built again at the end.
class Filler {
 public:
  Filler(xb::Session& session, Database& database, std::string_view table)
      : fill_(session, table),
        area_(fill_.area()),
        insert_(database.prepare("INSERT INTO " + std::string(table) + " VALUES(?,?,?,?,?,?)")) {}

  void add(const Generated& row) {
    xb::FieldValues values;
    const auto put = [&](const char* field, const xb::Value& value) {
      if (std::ranges::find(area_.columns(), xb::upper(field), &xb::Column::name) != area_.columns().end()) {
        values.push_back({field, value});
      }
    };
    put("refnum", row.refnum);
    put("lupload", row.lupload);
    put("sendcount", row.sendcount);
    if (!row.tulopatid.empty()) put("tulopatid", row.tulopatid);
    if (row.acked) put("acked", *row.acked);
    area_.append(values);
    if (row.deleted) area_.markDeleted();

    sqlite3_stmt* insert = insert_.get();
    sqlite3_bind_text(insert, 1, row.refnum.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, row.tulopatid.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, row.lupload);
    sqlite3_bind_int(insert, 4, row.sendcount);
    if (row.acked) {
      sqlite3_bind_int(insert, 5, *row.acked);
    } else {
      sqlite3_bind_null(insert, 5);
    }
    sqlite3_bind_int(insert, 6, row.deleted);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }

 private:
  bench::BulkFill fill_;
  xb::WorkArea& area_;
  Database::Statement insert_;
};

// One of twenty rows is deleted; one of forty rows of the other tables belongs to a patient that is not there.
struct Data {
  Data() {
    std::vector<std::string> tables = {"vinstrument", "VPatient"};
    for (const CountedTable& table : kTables) tables.push_back(table.name);
    testkit::Practice practice({.tables = tables, .folder = folder.path()});

    for (const std::string& table : tables) {
      if (table != "vinstrument") {
        database.run("CREATE TABLE " + table + "(refnum, tulopatid, lupload, sendcount, acked, deleted)");
      }
    }
    database.run("BEGIN");
    xb::Session session(folder.path());
    session.settings().searchPath = {"data"};
    std::mt19937 random(19);
    const auto state = [&](Generated& row) {
      row.lupload = random() % 4 == 0;
      row.sendcount = row.lupload && random() % 3 == 0 ? 1 + random() % 3 : 0;
      const unsigned acked = random() % 10;
      if (acked > 0) row.acked = acked > 2;
      row.deleted = random() % 20 == 0;
    };
    {
      Filler patients(session, database, "VPatient");
      for (int n = 1; n <= kPatients; ++n) {
        Generated row{.refnum = testkit::reference(n)};
        if (random() % 3 > 0) row.tulopatid = "patient-" + std::to_string(n);
        state(row);
        patients.add(row);
      }
    }
    for (const CountedTable& table : kTables) {
      Filler records(session, database, table.name);
      for (int n = 0; n < table.rows; ++n) {
        const bool stranger = random() % 40 == 0;
        Generated row;
        if (table.refnum) row.refnum = testkit::reference(stranger ? kPatients + 1 + n : 1 + random() % kPatients);
        state(row);
        records.add(row);
      }
    }
    database.run("COMMIT");
    for (const std::string& table : tables) {
      if (table != "vinstrument") database.run("CREATE INDEX " + table + "_refnum ON " + table + "(refnum)");
    }
    database.run("ANALYZE");
  }

  testkit::TempDir folder;
  Database database{folder.path() / "practice.sqlite"};
};

// The same counts in SQL: the rows of patients that exist, deleted rows left out, a blank acknowledgement not false.
std::vector<int64_t> countInSqlite(Database& database) {
  // Of the forms tried (EXISTS, IN, a join with the distinct references), IN is SQLite's quickest.
  const std::string patientExists = " WHERE NOT deleted AND refnum IN (SELECT refnum FROM VPatient WHERE NOT deleted)";
  const auto tally = [&](const std::string& table, bool acked) {
    return "SELECT count(*), total(NOT lupload), total(lupload AND sendcount > 0)" +
           std::string(acked ? ", total(acked = 0)" : "") + " FROM " + table + patientExists;
  };
  std::vector<std::string> queries = {
      "SELECT count(*), total(tulopatid <> ''), total(NOT lupload), total(lupload AND sendcount > 0)"
      " FROM VPatient WHERE NOT deleted",
      "SELECT total(acked = 0) FROM vSpec1 WHERE NOT deleted"};
  for (const CountedTable& table : kTables) {
    if (std::string_view(table.name) != "vSpec1") queries.push_back(tally(table.name, table.acked));
  }
  std::vector<int64_t> counts;
  for (const std::string& sql : queries) {
    const Database::Statement query = database.prepare(sql);
    if (sqlite3_step(query.get()) != SQLITE_ROW) throw std::runtime_error("no answer to " + sql);
    for (int column = 0; column < sqlite3_column_count(query.get()); ++column) {
      counts.push_back(sqlite3_column_int64(query.get(), column));
    }
  }
  if (counts.size() != 27) throw std::logic_error("SQLite made " + std::to_string(counts.size()) + " counts");
  return counts;
}

// The counter fields in the order in which countInSqlite gives them.
constexpr const char* kCounterFields[] = {
    "tolpat",  "toltulo",  "patcomp", "patre",    "specack", "tolcon", "concomp", "conre",  "conack",
    "tolspec", "speccomp", "specre",  "tolcl",    "clcomp",  "clre",   "clack",   "tolbill", "billcomp",
    "billre",  "billack",  "tolpay",  "paycomp",  "payre",   "payack", "toldoc",  "doccomp", "docre"};

void RecountAgainstSqlite(benchmark::State& state) {
  static Data data;
  testkit::TestProgram program(data.folder.path());
  runtime::Context& ctx = program.ctx;
  std::vector<int64_t> peerCounts;
  const auto ours = [&] {
    program.clock.sleep(std::chrono::hours(5));  // the last count is too old: it is made again
    return secondsOf([&] {
      if (!connector::CalculateCounts(ctx)) throw std::runtime_error("the counts were left out");
    });
  };
  const auto peer = [&] { return secondsOf([&] { peerCounts = countInSqlite(data.database); }); };
  bench::compare(state, 1, ours, peer);

  // Both sides must have counted the same: a ratio of different work would mean nothing.
  ctx.session.closeAll();
  xb::Session session(data.folder.path());
  const xb::WorkArea& counters = session.use("data\\vinstrument");
  for (size_t at = 0; at < std::size(kCounterFields); ++at) {
    if (counters.number(kCounterFields[at]) != static_cast<double>(peerCounts[at])) {
      throw std::logic_error(std::string(kCounterFields[at]) + " differs from SQLite's count");
    }
  }
}
RATIO_BENCHMARK(RecountAgainstSqlite, 5);

}  // namespace
