// A resync of all kinds over a large practice, against a plain scan of the same tables by the engine that makes the
// same changes, one replace a marked row, without locks.
#include <random>
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "connector/resyncs.h"
#include "platform/json.h"
#include "schema/indexes.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"
#include "xbase/session.h"

namespace {

using bench::secondsOf;

// Every refnum in the other tables is drawn from 1 to this number, so it belongs to a patient row,
// deleted or not.
constexpr int kPatients = 100000;

struct Generated {
  const char* table;
  // The field that takes the running number, 1 to rows, as text.
  const char* number;
  const char* cloudId;  // empty: none
  int rows;
};
// A million rows beside the patients. Every job has its extension row.
constexpr Generated kTables[] = {{"vConsult", "conrefnum", "contuloid", 250000},
                                 {"vSpec", "jobnum", "", 150000},
                                 {"vSpec1", "jobnum", "tulojobid", 150000},
                                 {"vc6Order", "o6jobnum", "ocontuloid", 50000},
                                 {"vAccount", "accnum", "tulobillid", 200000},
                                 {"vPayment", "payref", "tulopayid", 100000},
                                 {"vCSale", "reciptno", "tulobillid", 30000},
                                 {"vBBPay", "billno", "", 20000},
                                 {"wDocument", "descptn", "", 50000}};

// Rows go in with the tags dropped, which are built again at the end.
class Filler {
 public:
  Filler(xb::Session& session, std::string_view table) : fill_(session, table), area_(fill_.area()) {}

  bool has(const char* field) const { return area_.hasField(field); }
  void add(const xb::FieldValues& values) { area_.append(values); }

 private:
  // Must stay declared before area_, which is a reference obtained from it in the constructor.
  bench::BulkFill fill_;
  xb::WorkArea& area_;
};

// One of three records was created in the cloud, one of four waits, one of twenty is deleted.
struct Data {
  Data() {
    std::vector<std::string> tables = {"VPatient"};
    for (const Generated& table : kTables) tables.push_back(table.table);
    testkit::Practice practice({.tables = tables, .folder = folder.path()});
    xb::Session session(folder.path());
    session.settings().searchPath = {"data"};
    // The fixed seed repeats the same practice on every run. All draws come from this one
    // sequence, so an added or removed draw changes every row after it.
    std::mt19937 random(25);
    // Adds the upload state to a row. A waiting row gets a sendcount of 0, 1 or 2, any other gets
    // 0; acked is true for two of three, and only where the table has the field.
    const auto state = [&](xb::FieldValues& values, const Filler& filler) {
      const bool waiting = random() % 4 == 0;
      values.push_back({"lupload", waiting});
      values.push_back({"sendcount", waiting ? static_cast<int>(random() % 3) : 0});
      if (filler.has("acked")) values.push_back({"acked", random() % 3 > 0});
    };
    // Opens the table under an alias of its own, so that it can be closed by that name whatever
    // the table is called.
    const auto deleteSome = [&](xb::Session& s, const std::string& table) {
      xb::WorkArea& area = s.use(table, {.alias = "deleting"});
      for (area.goTop(); !area.eof(); area.skip()) {
        if (random() % 20 == 0) area.markDeleted();
      }
      s.close("deleting");
    };
    {
      Filler patients(session, "VPatient");
      for (int n = 1; n <= kPatients; ++n) {
        xb::FieldValues values = {{"refnum", testkit::reference(n)}};
        if (random() % 3 == 0) values.push_back({"tulopatid", "patient-" + std::to_string(n)});
        state(values, patients);
        patients.add(values);
      }
    }
    // Comes after the block above, whose end finishes the fill, so the table is not opened again
    // while its tags are dropped.
    deleteSome(session, "VPatient");
    for (const Generated& table : kTables) {
      {
        Filler records(session, table.table);
        const std::string_view name = table.table;
        for (int n = 1; n <= table.rows; ++n) {
          // Odd numbers go to NTH and even ones to STH. vSpec and vSpec1 both run from 1 to
          // 150,000, so job n and its extension n get the same location and jobnum, and the seek
          // in markPlainly can pair them.
          xb::FieldValues values = {{"location", n % 2 ? "NTH" : "STH"}, {table.number, std::to_string(n)}};
          if (records.has("refnum")) values.push_back({"refnum", testkit::reference(1 + random() % kPatients)});
          // An empty cloudId stops the test at its first character, so no field with an empty name
          // is ever added.
          if (*table.cloudId && random() % 3 == 0) values.push_back({table.cloudId, "cloud-" + std::to_string(n)});
          if (name == "wDocument") values.push_back({"type", random() % 10 == 0 ? "SMS" : "Letter"});
          // The extension rows carry no upload state, only acked; the state of a job is on its
          // vSpec row.
          if (name != "vSpec1") state(values, records);
          if (name == "vSpec1" && random() % 3 == 0) values.push_back({"acked", true});
          records.add(values);
        }
      }
      // Extensions are left undeleted, so that each job keeps its row.
      if (std::string_view(table.table) != "vSpec1") deleteSome(session, table.table);
    }
  }

  testkit::TempDir folder;
};

struct Marking {
  const char* table;
  // Empty: every undeleted row is marked. Otherwise only rows where this field is blank are.
  const char* cloudId;
  bool acked;
};
constexpr Marking kMarked[] = {{"VPatient", "", true},
                               {"vc6Order", "ocontuloid", true},
                               {"vConsult", "contuloid", true},
                               {"vAccount", "tulobillid", true},
                               {"vPayment", "tulopayid", true},
                               {"vCSale", "tulobillid", true},
                               {"vBBPay", "", true}};

// The same changes by the engine alone: each table read in record order, each marked row replaced once.
int64_t markPlainly(xb::Session& session) {
  // Counts replaces, not records: a job adds two when its extension is changed with it.
  int64_t changed = 0;
  const xb::FieldValues full = {{"lupload", true}, {"sendcount", 1}, {"acked", false}};
  // Leaves acked out, for vSpec and wDocument; the acked of a job is cleared on its vSpec1 row.
  const xb::FieldValues upload = {{"lupload", true}, {"sendcount", 1}};
  for (const Marking& kind : kMarked) {
    xb::WorkArea& area = session.use(kind.table, {.alias = "plain"});
    for (area.goTop(); !area.eof(); area.skip()) {
      if (area.deleted() || (*kind.cloudId && !area.trimmed(kind.cloudId).empty())) continue;
      area.replace(full);
      ++changed;
    }
    session.close("plain");
  }
  xb::WorkArea& jobs = session.use("vSpec", {.alias = "plain"});
  // The order is set because seek looks its key up in the current one.
  xb::WorkArea& extensions = session.use("vSpec1", {.alias = "extension", .order = "locjob"});
  for (jobs.goTop(); !jobs.eof(); jobs.skip()) {
    if (jobs.deleted()) continue;
    // An extension with a cloud id leaves the job alone; one without gets acked cleared and the
    // job is marked; a job with no extension is marked by itself.
    if (extensions.seek(jobs.text("location") + jobs.text("jobnum"))) {
      if (!extensions.trimmed("tulojobid").empty()) continue;
      extensions.replace("acked", false);
      ++changed;
    }
    jobs.replace(upload);
    ++changed;
  }
  session.close("plain");
  session.close("extension");
  xb::WorkArea& documents = session.use("wDocument", {.alias = "plain"});
  for (documents.goTop(); !documents.eof(); documents.skip()) {
    // The generated rows are SMS or Letter, so about one in ten is passed over here.
    if (documents.deleted() || documents.trimmed("type") == "SMS" || documents.trimmed("type") == "Letter5") continue;
    documents.replace(upload);
    ++changed;
  }
  session.close("plain");
  return changed;
}

void ResyncAllAgainstPlainScan(benchmark::State& state) {
  // Static, so the practice is made once even if the benchmark function is entered again.
  static Data data;
  testkit::TestProgram program(data.folder.path());
  xb::Session plain(data.folder.path());
  plain.settings().searchPath = {"data"};
  // Declared out here because it is read after the comparison; it then holds the answer of the
  // last resync.
  std::string reply;
  const auto ours = [&] { return secondsOf([&] { connector::SyncAll(program.ctx, "bench", reply); }); };
  const auto peer = [&] {
    return secondsOf([&] {
      // Later rounds change as many rows as the first, since no test in markPlainly looks at
      // lupload, sendcount or acked. A count of zero therefore means that the data is not as
      // expected.
      if (markPlainly(plain) == 0) throw std::logic_error("the plain scan changed nothing");
    });
  };
  bench::compare(state, 2, ours, peer);

  const platform::Json answer = platform::Json::parse(reply);
  // A resync that skipped locked rows did less work than the scan, so its time would not count.
  if (answer.text("failure_count") != "0") throw std::logic_error("the resync missed locks: " + reply);
  state.counters["total_count"] = std::stod(answer.text("total_count"));
}
RATIO_BENCHMARK(ResyncAllAgainstPlainScan, 3);

}  // namespace
