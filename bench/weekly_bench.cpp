// The weekly checks and repairs of the reindex program over a large sound practice, against a plain engine scan of
// the tables they go through: 100,000 patients, 400,000 consults with their spectacle sections and index rows, and
// 100,000 contact-lens orders with theirs.
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "reindex/state.h"
#include "reindex/weekly.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"
#include "xbase/session.h"

namespace {

using bench::secondsOf;

constexpr int kPatients = 100000;
constexpr int kConsults = 400000;
// Orders are numbered on from the consults, 400,001 to 500,000, so that both kinds can share
// conrefnum in vConsult without a clash.
constexpr int kOrders = 100000;

constexpr const char* kScanned[] = {"VPatient", "vConsult", "vConSpec", "vc6Con", "vc6Order", "vDefault",
                                    "vBBill",   "vCode",    "vBanking", "vHOClaim", "vHicPay", "vFrame",
                                    "vFrBrand", "vLenCode"};

// Spreads the dates over 2020 to 2025. The day stays within 1 to 28 and so exists in every month:
// 13 gives 14 February 2021.
xb::Date dateOf(int n) { return xb::Date::fromYmd(2020 + n % 6, 1 + n % 12, 1 + n % 28); }

struct Data {
  Data() {
    std::vector<std::string> tables = {"VPatient", "vConsult", "vConSpec", "vc6Con",   "vc6Order", "vBBill",
                                       "vCode",    "vBanking", "vHOClaim", "vHicPay",  "vFrame",   "vFrBrand",
                                       "vLenCode", "vAppoint", "vRestock", "vPayItem", "vvLog"};
    testkit::Practice practice({.tables = tables, .folder = folder.path()});
    // Sets conref1 to 500,001, the first number that the rows below leave free.
    practice.update("vDefault", {}, {{"conref1", kConsults + kOrders + 1}});
    xb::Session session(folder.path());
    session.settings().searchPath = {"data"};
    // Consult 1 goes to patient 2 and consult 100,000 to patient 1. Over the full ranges each
    // patient gets four consults and one order.
    const auto patientOf = [](int n) { return testkit::reference(1 + n % kPatients); };
    {
      // Each fill has its own block, so it is finished before the next table is filled and before
      // runWeekly opens them all.
      bench::BulkFill patients(session, "VPatient");
      for (int n = 1; n <= kPatients; ++n) patients.area().append({{"refnum", testkit::reference(n)}});
    }
    {
      bench::BulkFill sections(session, "vConSpec");
      for (int n = 1; n <= kConsults; ++n) {
        sections.area().append({{"conrefnum", testkit::reference(n)},
                                {"refnum", patientOf(n)},
                                {"condate", dateOf(n)},
                                {"billno", "A" + std::to_string(n)}});
      }
    }
    {
      bench::BulkFill orders(session, "vc6Order");
      for (int n = kConsults + 1; n <= kConsults + kOrders; ++n) {
        orders.area().append({{"o6jobnum", testkit::reference(n)}, {"refnum", patientOf(n)}, {"rxdate", dateOf(n)}});
      }
    }
    {
      // One row for each section and each order. The patient, date and bill number come from the
      // same formulas as above, so the rows agree and the checks find a sound practice. Orders
      // have the type CL and no bill number.
      bench::BulkFill index(session, "vConsult");
      for (int n = 1; n <= kConsults + kOrders; ++n) {
        index.area().append({{"conrefnum", testkit::reference(n)},
                             {"refnum", patientOf(n)},
                             {"type", n <= kConsults ? "Cnslt" : "CL"},
                             {"date", dateOf(n)},
                             {"billno", n <= kConsults ? "A" + std::to_string(n) : ""}});
      }
    }
    // The runs measured are those over a practice that the checks have seen before, as a weekly run finds it.
    runWeekly();
  }

  // Makes a new program and context for each run, so nothing carries over between rounds but the
  // files in the folder.
  void runWeekly() const {
    testkit::TestProgram program(folder.path());
    runtime::Context& ctx = program.ctx;
    ctx.session.settings().hideDeleted = true;
    ctx.session.settings().exclusive = true;
    ctx.slocation_ = "   ";
    ctx.sprog_ = ctx.userid_ = "Sorvek";
    reindex::Run run(ctx, reindex::CommandWords{});
    // A run that stopped early would look fast, so it ends the benchmark instead of being
    // measured.
    if (!reindex::runWeeklySteps(run)) throw std::runtime_error("the weekly steps did not all run");
  }

  testkit::TempDir folder;
};

// The first call fills the practice and makes the first weekly run, both before anything is timed.
Data& data() {
  static Data built;
  return built;
}

void scan(const std::filesystem::path& folder) {
  xb::Session session(folder);
  // The same setting as in runWeekly, so both sides pass over deleted rows.
  session.settings().hideDeleted = true;
  session.settings().searchPath = {"data"};
  size_t rows = 0;
  for (const char* table : kScanned) {
    xb::WorkArea& area = session.use(table);
    // Adds up the text lengths of the first column, so rows is a number of characters. Using the
    // text makes the scan read a field of each row.
    for (area.goTop(); !area.eof(); area.skip()) rows += area.text(area.columns().front().name).size();
  }
  // Nothing read means that the tables were empty or not the ones filled, and the ratio would mean
  // nothing.
  if (rows == 0) throw std::logic_error("no rows");
}

void WeeklyChecksAgainstAScan(benchmark::State& state) {
  const Data& built = data();
  const auto ours = [&] { return secondsOf([&] { built.runWeekly(); }); };
  const auto peer = [&] { return secondsOf([&] { scan(built.folder.path()); }); };
  bench::compare(state, 3, ours, peer);
}
RATIO_BENCHMARK(WeeklyChecksAgainstAScan, 1);

}  // namespace
