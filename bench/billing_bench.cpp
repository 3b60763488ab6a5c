// The billing verification run over a large practice, against a plain scan of the same tables that writes each row
// the run writes once; and the recalculation of one patient after an import.
#include <fstream>
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "practice/verification.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"
#include "xbase/session.h"

namespace {

using bench::secondsOf;

constexpr int kPatients = 100000;
constexpr int kBills = 250000;  // four lines each: a million bill lines
constexpr int kPayments = 300000;

// The tables whose rows a run over a sound practice changes (every bill and payment is split and marked for upload
// again, every patient marked), and those it reads, writing rows with what they hold.
constexpr const char* kChanged[] = {"vAccount", "vPayment", "VPatient"};
constexpr const char* kRead[] = {"vAccItem", "vPayItem", "VPatFlag"};

std::string numbered(char letter, int number) {
  const std::string digits = std::to_string(number);
  return letter + std::string(7 - digits.size(), '0') + digits;
}

// Every patient has a flag row. Patient n has the bills n, n + 100000 and (for the first half) n + 200000, dated over
// six years; a bill is a consultation, a frame and a lens with GST, and a direct payment on every fifth bill or a
// refund on every fiftieth. Payment k pays bill k (the last 50000 pay a second time), partly.
struct Data {
  Data() {
    std::vector<std::string> tables = {"vAccount", "vAccItem", "vPayment", "vPayItem", "VPatient", "VPatFlag",
                                       "vCode",    "vItem",    "vClCode",  "vFrame",   "vProduct", "vBBPay"};
    testkit::Practice practice({.tables = tables, .folder = folder.path()});
    practice.add("vCode", {{"group", "CT"}, {"code", "10918"}});
    practice.add("vFrame", {{"framenum", "FR1"}});
    xb::Session session(folder.path());
    session.settings().searchPath = {"data"};
    const auto patientOf = [](int bill) { return 1 + bill % kPatients; };
    const auto dateOf = [](int bill) { return xb::Date::fromYmd(2020 + bill % 6, 1 + bill % 12, 1 + bill % 28); };
    {
      bench::BulkFill patients(session, "VPatient");
      for (int n = 1; n <= kPatients; ++n) {
        patients.area().append({{"refnum", testkit::reference(n)}, {"surname", "Patient " + std::to_string(n)}});
      }
    }
    {
      bench::BulkFill flags(session, "VPatFlag");
      for (int n = 1; n <= kPatients + 1; ++n) flags.area().append({{"refnum", testkit::reference(n)}});
    }
    {
      bench::BulkFill bills(session, "vAccount");
      for (int bill = 0; bill < kBills; ++bill) {
        bills.area().append({{"accnum", numbered('A', bill + 1)},
                             {"acctype", "A"},
                             {"refnum", testkit::reference(patientOf(bill))},
                             {"accdate", dateOf(bill)},
                             {"status", bill % 97 == 0 ? "D" : ""}});
      }
    }
    {
      bench::BulkFill lines(session, "vAccItem");
      for (int bill = 0; bill < kBills; ++bill) {
        const std::string number = numbered('A', bill + 1);
        const auto line = [&](int position, const char* paidBy, const char* code, const char* item, double amount,
                              double gst) {
          lines.area().append({{"accnum", number},
                               {"ipos", position},
                               {"paidby", paidBy},
                               {"code", code},
                               {"itemcode", item},
                               {"itemamt", amount},
                               {"taxamt", gst}});
        };
        line(1, "P", "", "10918", 85, 0);
        line(2, "PF", "FR1", "", 220, 20);
        line(3, "PL", "", "SV1", 300, 27.2727);
        if (bill % 50 == 0) {
          line(4, "RF", "", "", 40, 0);
        } else if (bill % 5 == 0) {
          line(4, "PY", "", "", -100, 0);
        } else {
          line(4, "P", "", "", 10, 0.9091);
        }
      }
    }
    {
      bench::BulkFill payments(session, "vPayment");
      bench::BulkFill rows(session, "vPayItem");
      for (int k = 0; k < kPayments; ++k) {
        const int bill = k % kBills;
        const std::string number = numbered('P', k + 1);
        payments.area().append({{"payref", number},
                                {"acctype", "A"},
                                {"refnum", testkit::reference(patientOf(bill))},
                                {"payamt", -200},
                                {"gstpay", 1}});
        rows.area().append({{"paynum", number}, {"accnum", numbered('A', bill + 1)}, {"payamt", -200}, {"ipos", 1}});
      }
    }
    // A patient with 50 bills, for the recalculation after an import.
    {
      xb::WorkArea& bills = session.use("data\\vAccount");
      xb::WorkArea& lines = session.use("data\\vAccItem");
      for (int n = 0; n < 50; ++n) {
        const std::string number = numbered('B', n + 1);
        bills.append({{"accnum", number},
                      {"acctype", "A"},
                      {"refnum", testkit::reference(kPatients + 1)},
                      {"accdate", xb::Date::fromYmd(2026, 1 + n % 12, 1 + n % 28)}});
        lines.append({{"accnum", number}, {"ipos", 1}, {"paidby", "P"}, {"itemcode", "10918"}, {"itemamt", 85}});
        lines.append({{"accnum", number}, {"ipos", 2}, {"paidby", "PF"}, {"code", "FR1"}, {"itemamt", 120}});
      }
      session.closeAll();
    }
    // The runs measured are those over a practice that has been verified before, as a repair run finds it.
    testkit::TestProgram program(folder.path());
    program.ctx.session.settings().hideDeleted = true;
    if (!practice::verifybp(program.ctx, false)) throw std::runtime_error("the first verification did not run");
  }

  testkit::TempDir folder;
};

Data& data() {
  static Data built;
  return built;
}

// One pass over every row of the tables, as a plain engine scan reads them, writing each row that the run changes
// once.
void scanAndWriteOnce(const std::filesystem::path& folder) {
  xb::Session session(folder);
  session.settings().hideDeleted = true;
  double sum = 0;
  for (const char* table : kRead) {
    xb::WorkArea& area = session.use(std::string("data\\") + table);
    for (area.goTop(); !area.eof(); area.skip()) sum += area.number("modkey");
  }
  for (const char* table : kChanged) {
    xb::WorkArea& area = session.use(std::string("data\\") + table);
    for (area.goTop(); !area.eof(); area.skip()) {
      sum += area.number("modkey");
      area.replace("modkey", area.number("modkey") + 1);
    }
  }
  if (sum < 0) throw std::logic_error("a negative count of writes");
}

void VerifyBillingAgainstAScan(benchmark::State& state) {
  const std::filesystem::path folder = data().folder.path();
  const auto ours = [&] {
    testkit::TestProgram program(folder);
    program.ctx.session.settings().hideDeleted = true;
    return secondsOf([&] {
      if (!practice::verifybp(program.ctx, false)) throw std::runtime_error("the verification did not run");
    });
  };
  const auto peer = [&] { return secondsOf([&] { scanAndWriteOnce(folder); }); };
  bench::compare(state, 4, ours, peer);
}
RATIO_BENCHMARK(VerifyBillingAgainstAScan, 1);

// The read system calls that the process has made.
uint64_t readCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

void RecalculateOnePatientOf50Bills(benchmark::State& state) {
  const std::filesystem::path folder = data().folder.path();
  testkit::TestProgram program(folder);
  program.ctx.session.settings().hideDeleted = true;
  const std::string patient = testkit::reference(kPatients + 1);
  practice::vrecalbalance(program.ctx, patient);  // the tables are open and their pages read once
  uint64_t reads = 0;
  for (auto _ : state) {
    const uint64_t before = readCalls();
    practice::vrecalbalance(program.ctx, patient);
    reads += readCalls() - before;
  }
  state.counters["reads"] = static_cast<double>(reads) / static_cast<double>(state.iterations());
}
BENCHMARK(RecalculateOnePatientOf50Bills)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
