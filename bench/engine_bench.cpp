// The table engine on a million rows, and on four million for the scans and seeks, against a plain
// read, SQLite and cp.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>

#include "bench/ratio.h"
#include "testkit/capture.h"
#include "testkit/temp_dir.h"
#include "xbase/session.h"

namespace {

namespace fs = std::filesystem;
using bench::secondsOf;

constexpr int kRows = 1000000, kManyRows = 4000000;
const xb::OpenOptions kExclusive{.mode = xb::OpenMode::Exclusive};
const xb::TagDefinition kNameTag{"name", "UPPER(surname+given)"};
const xb::TagDefinition kBalanceTag{"balance", "balance"};
// SQLite uses an index on an expression only for a query with the same expression, so this text
// and the WHERE of the seeks must change together.
constexpr const char* kNameIndex = "CREATE INDEX IF NOT EXISTS name ON people(upper(surname || given))";

// Owns one connection. The statements it prepares must be gone before it is, because sqlite3_close
// refuses to close a connection that still has some.
class Database {
 public:
  explicit Database(const fs::path& path) { check(sqlite3_open(path.c_str(), &handle_)); }
  ~Database() { sqlite3_close(handle_); }

  using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;
  Statement prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr));
    return {statement, sqlite3_finalize};
  }
  void run(const char* sql) { check(sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr)); }

 private:
  // Accepts SQLITE_OK only, so the result of a step, which is a row or done on success, must not
  // be passed to it.
  void check(int status) {
    if (status != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(handle_));
  }
  sqlite3* handle_ = nullptr;
};

// Each syllable is a consonant and a vowel, and the first letter becomes a capital, so at least
// one syllable is needed. The name is padded to the 20 characters of its field: two syllables may
// give "Bado" and 16 spaces.
std::string inventName(std::mt19937& random, int syllables) {
  std::string name;
  for (int i = 0; i < syllables; ++i) name += {"bdfghklmnprstvw"[random() % 15], "aeiou"[random() % 5]};
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  name.resize(20, ' ');
  return name;
}

// The same patient-like rows as the table "people", as "noted" with a memo on every row and
// every tenth row deleted (with `noted` only), and in SQLite.
struct Data {
  Data(int rows, bool withNoted) {
    xb::Structure structure{{{"refnum", 'C', 7},
                             {"surname", 'C', 20},
                             {"given", 'C', 20},
                             {"street", 'C', 40},
                             {"suburb", 'C', 30},
                             {"email", 'C', 60},
                             {"mobile", 'C', 15},
                             {"born", 'D'},
                             {"balance", 'N', 10, 2},
                             {"visits", 'I'},
                             {"modified", 'T'},
                             {"lupload", 'L'}}};
    xb::Session session(folder.path());
    xb::WorkArea& people = session.create("people", structure);
    // Added after "people" was created, so only "noted" has the memo field.
    structure.fields.push_back({"notes", 'M'});
    xb::WorkArea* noted = withNoted ? &session.create("noted", structure) : nullptr;
    // The BEGIN at the end opens the transaction for all the inserts below, up to the COMMIT after
    // the loop.
    database.run(
        "CREATE TABLE people(refnum, surname, given, street, suburb, email, mobile, born, balance, visits,"
        " modified, lupload); BEGIN");
    const Database::Statement insert = database.prepare("INSERT INTO people VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");

    // A fixed seed, so every run of the program invents the same names.
    std::mt19937 random(1);
    for (int i = 0; i < rows; ++i) {
      const std::string surname = inventName(random, 2 + i % 3), given = inventName(random, 2);
      const xb::Date born{static_cast<int32_t>(2425000 + random() % 30000)};
      xb::FieldValues row{{"refnum", xb::str(i, 7)},
                          {"surname", surname},
                          {"given", given},
                          {"street", "12 Station Street"},
                          {"suburb", "Northfield"},
                          {"email", "someone@example.test"},
                          {"mobile", "0400 000 000"},
                          {"born", born},
                          {"balance", random() % 200000 / 100.0},
                          {"visits", i % 40},
                          {"modified", xb::DateTime::of(born, 9, i % 60)},
                          {"lupload", i % 7 == 0}};
      people.append(row);
      // Parameters go by position, so the fields of the row must stay in the order of SQLite's
      // columns. The memo is added to the row only after this.
      for (int k = 0; k < std::ssize(row); ++k) bind(insert.get(), k + 1, row[k].value);
      sqlite3_step(insert.get());
      sqlite3_reset(insert.get());
      if (noted) {
        row.push_back({"notes", std::string(20 + random() % 150, 'n')});
        noted->append(row);
        // Applies to the row just appended. In a million rows this marks 100000, which gives the
        // pack something to remove.
        if (i % 10 == 0) noted->markDeleted();
      }
      // The same 40 characters that the tag and SQLite's index compute for the row, as both names
      // are padded already.
      keys.push_back(xb::upper(surname + given));
    }
    database.run("COMMIT");
    // Puts the lookups in an order unrelated to that of the rows, so neither side gains from
    // reading its table in sequence.
    std::shuffle(keys.begin(), keys.end(), random);
    people.flush();
    // "people" is left without tags here; the benchmarks that need one create it themselves.
    if (!noted) return;
    for (const xb::TagDefinition& tag : {kNameTag,
                                         kBalanceTag,
                                         {"refnum", "refnum"},
                                         {"born", "DTOS(born)"},
                                         xb::TagDefinition{"waiting", "refnum", "lupload"}}) {
      session.createTag(*noted, tag);
    }
    noted->flush();
  }

  // Text is bound without a copy, so the value must live until the statement has been stepped.
  // Everything else goes in as one double.
  static void bind(sqlite3_stmt* statement, int index, const xb::Value& value) {
    if (value.isText()) {
      sqlite3_bind_text(statement, index, value.text().c_str(), -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_double(statement, index, value.number() + value.date().jd + value.logical());
    }
  }

  testkit::TempDir folder;
  Database database{folder.path() / "people.sqlite"};
  std::vector<std::string> keys;
};

// The million rows, with "noted"; or `rows` of "people" alone.
Data& data(int rows = kRows) {
  static std::map<int, std::unique_ptr<Data>> made;
  std::unique_ptr<Data>& found = made[rows];
  if (!found) found = std::make_unique<Data>(rows, rows == kRows);
  return *found;
}

int rowsOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Decodes a field by its type and hands the result to DoNotOptimize, without which the compiler
// could drop a read whose value nobody uses.
void readField(const xb::Row& row, const xb::Column& column) {
  switch (column.type) {
    case 'C':
      return benchmark::DoNotOptimize(row.chars(column));
    case 'D':
      return benchmark::DoNotOptimize(row.date(column));
    case 'T':
      return benchmark::DoNotOptimize(row.dateTime(column));
    case 'L':
      return benchmark::DoNotOptimize(row.logical(column));
    default:
      return benchmark::DoNotOptimize(row.number(column));
  }
}

void ScanAgainstPlainRead(benchmark::State& state) {
  xb::Session session(data(rowsOf(state)).folder.path());
  xb::WorkArea& people = session.use("people");
  const std::vector<xb::Column>& columns = people.columns();
  // Goes through the table without an index order and decodes every field of every row, while the
  // peer only moves the bytes of the file.
  const auto scan = [&] {
    for (people.goTop(); !people.eof(); people.skip()) {
      const xb::Row row = people.row();
      for (const xb::Column& column : columns) readField(row, column);
    }
  };
  // The system's own reads, whatever route the engine's reads take.
  const auto plainRead = [&] {
    const int file = ::open(people.path().c_str(), O_RDONLY);
    if (file < 0) throw std::runtime_error("cannot open " + people.path().string());
    std::string piece(128 * 1024, '\0');
    // Steps by the full size of the piece. After the short read at the end of the file the next
    // offset lies beyond it, so pread returns 0 and the loop stops.
    for (off_t offset = 0; ::pread(file, piece.data(), piece.size(), offset) > 0;) offset += std::ssize(piece);
    ::close(file);
  };
  bench::compare(
      state, 2, [&] { return secondsOf(scan); }, [&] { return secondsOf(plainRead); });
}
RATIO_BENCHMARK(ScanAgainstPlainRead, 10)->ArgName("rows")->Arg(kRows)->Arg(kManyRows);

// Times one index build on each side. The old tags and the old index are removed before each clock
// starts, so every run builds from nothing.
void compareBuilds(benchmark::State& state, const xb::TagDefinition& tag, const char* createIndex) {
  xb::Session session(data().folder.path());
  xb::WorkArea& people = session.use("people", kExclusive);
  const auto ours = [&] {
    session.deleteAllTags(people);
    return secondsOf([&] {
      session.createTag(people, tag);
      people.flush();  // SQLite's commit waits for the disk too
    });
  };
  const auto peer = [&] {
    // The index is dropped by the tag's name, so createIndex must use that same name. Otherwise
    // the index would remain, and a CREATE INDEX IF NOT EXISTS would do nothing and look very
    // fast.
    data().database.run(("DROP INDEX IF EXISTS " + tag.name).c_str());
    return secondsOf([&] { data().database.run(createIndex); });
  };
  bench::compare(state, 0.5, ours, peer);
}

void CharacterTagAgainstSqlite(benchmark::State& state) { compareBuilds(state, kNameTag, kNameIndex); }
RATIO_BENCHMARK(CharacterTagAgainstSqlite, 3);

void NumericTagAgainstSqlite(benchmark::State& state) {
  compareBuilds(state, kBalanceTag, "CREATE INDEX balance ON people(balance)");
}
RATIO_BENCHMARK(NumericTagAgainstSqlite, 3);

// Every key of the rows once, in a shuffled order, through the tag "name".
class Seeker {
 public:
  // Creating the tag needs the table exclusively. It is then closed and opened again without that
  // mode, so the seeks run on a table that others may use too.
  explicit Seeker(Data& rows) : rows_(rows), session_(rows.folder.path()) {
    session_.createTag(session_.use("people", kExclusive), kNameTag);
    session_.closeAll();
    people_ = &session_.use("people", {.order = "name"});
  }

  double seconds() {
    return secondsOf([&] {
      // Every key was taken from a row, so a seek that fails means a broken index and ends the
      // benchmark.
      for (const std::string& key : rows_.keys) {
        if (!people_->seek(key)) throw std::runtime_error("not found: " + key);
      }
    });
  }
  // Divides by the number of keys, which makes tables of different sizes comparable.
  double perSeek() { return seconds() / static_cast<double>(rows_.keys.size()); }

 private:
  Data& rows_;
  xb::Session session_;
  xb::WorkArea* people_ = nullptr;
};

// Both sides fetch the row, and both let other processes write between two lookups. SQLite has
// the whole of a gigabyte for its cache and maps as much of its file.
void SeeksAgainstSqlite(benchmark::State& state) {
  Data& rows = data(rowsOf(state));
  Seeker seeker(rows);
  rows.database.run(kNameIndex);
  // A connection of its own, because both settings below hold only for the connection that makes
  // them. A negative cache size is in KiB, so 1048576 is one gigabyte, the same as the mapped
  // bytes.
  Database tuned{rows.folder.path() / "people.sqlite"};
  tuned.run("PRAGMA cache_size = -1048576; PRAGMA mmap_size = 1073741824");
  // Two rows can have the same invented name, so LIMIT 1 ends the search at the first, as a seek
  // does.
  const auto query = tuned.prepare("SELECT * FROM people WHERE upper(surname || given) = ? LIMIT 1");
  const auto lookups = [&] {
    for (const std::string& key : rows.keys) {
      sqlite3_bind_text(query.get(), 1, key.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(query.get()) != SQLITE_ROW) throw std::runtime_error("not found: " + key);
      // Ends the read that the step began, and with it the lock that would keep writers out.
      sqlite3_reset(query.get());
    }
  };
  bench::compare(state, 0.3, [&] { return seeker.seconds(); }, [&] { return secondsOf(lookups); });
}
RATIO_BENCHMARK(SeeksAgainstSqlite, 2)->ArgName("rows")->Arg(kRows)->Arg(kManyRows);

// A seek into four million rows against one into a million, each over every key of its table.
// The times are those of one seek (peer_ms the million's).
void SeeksAtScale(benchmark::State& state) {
  // Both tables are built and get their tag before anything is timed.
  Seeker many(data(kManyRows)), fewer(data(kRows));
  bench::compare(state, 1.3, [&] { return many.perSeek(); }, [&] { return fewer.perSeek(); });
}
RATIO_BENCHMARK(SeeksAtScale, 2)->Unit(benchmark::kMicrosecond);

// A pack waits until its new files are on the disk, and cp does not; with the argument 1 it is made to.
void PackAgainstCp(benchmark::State& state) {
  // The folder that copy fills and pack then works on. A pack uses up its copy, as the deleted
  // rows are gone afterwards, so each pack needs a copy made before it.
  std::optional<testkit::TempDir> copies;
  const auto flushCopies = [&] { testkit::capture({"sync", "noted.dbf", "noted.fpt", "noted.cdx"}, copies->path()); };
  const auto copy = [&] {
    copies.emplace();
    return secondsOf([&] {
      // Without --reflink=never, a file system that can share blocks would let cp finish without
      // copying any data.
      testkit::capture({"cp", "--reflink=never", "noted.dbf", "noted.fpt", "noted.cdx", copies->path()},
                       data().folder.path());
      if (state.range(0)) flushCopies();
    });
  };
  const auto pack = [&] {
    // Before the clock starts, so the pack does not also pay for writing cp's data to the disk.
    flushCopies();
    xb::Session session(copies->path());
    xb::WorkArea& noted = session.use("noted", kExclusive);
    return secondsOf([&] { session.pack(noted); });
  };
  bench::compare(state, 4, pack, copy);
}
RATIO_BENCHMARK(PackAgainstCp, 3)->ArgName("cp_syncs")->Arg(0)->Arg(1);

}  // namespace
