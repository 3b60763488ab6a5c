// Batches of records of each kind to the fake cloud over HTTPS, against bare posts of the same bodies on a connection
// of their own, with and without a cloud that takes 2 ms for each answer.
#include <stdexcept>

#include "bench/ratio.h"
#include "export/bill.h"
#include "export/patient.h"
#include "export/payment.h"
#include "link/run_settings.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "runtime/text.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"

namespace {

using namespace std::chrono_literals;

// Records count from 1 up to this number both in addRecords and in secondsForAll, so each number
// that is sent has its row.
constexpr int kRecords = 300;
constexpr int kItemsPerRecord = 2;
// The local work that a record may take beyond its post.
constexpr double kLocalSecondsPerRecord = 0.15e-3;

// The rows and the calls that export them build their keys here, with A for bills, P for payments
// and C for cash sales, so the two sides agree.
std::string numbered(const char* letter, int n) { return letter + runtime::xpadzero(n, 7); }
// A hundred payments to a batch.
std::string batchNumber(int n) { return runtime::xpadzero(40 + n / 100, 6); }

// Right-aligns the number in seven characters, so 42 becomes five spaces and then 42. It must have
// at most seven digits, because the subtraction is unsigned and would wrap.
std::string patientNumber(int n) {
  const std::string digits = std::to_string(n);
  return std::string(7 - digits.size(), ' ') + digits;
}

// Every kind's rows, and the patients and codes that they refer to.
void addRecords(testkit::Practice& practice) {
  std::vector<xb::FieldValues> patients, flags, history, bills, items, payments, allocations, sales, saleItems, batch;
  for (int n = 1; n <= kRecords; ++n) {
    const std::string patient = patientNumber(n);
    patients.push_back({{"location", "NTH"},
                        {"refnum", patient},
                        {"surname", "Smith"},
                        {"given_name", "Ann"},
                        {"birthday", "1980-02-29"},
                        {"medicexp", "03/27"},
                        {"hfund", "MBF"},
                        {"optom", "JD"},
                        {"note", "Pays in cash"},
                        {"tulopatid", "patient-" + std::to_string(n)}});
    flags.push_back({{"location", "NTH"}, {"refnum", patient}, {"balance", 12.5}, {"instype1", "Glasses"}});
    for (const char* type : {"H", "C", "N"})
      history.push_back({{"phrefnum", patient}, {"phtype", type}, {"phcode", "GL"}, {"note", "A note"}});
    // The amount is the sum of the bill's two items of 55.25, and the payment with the same n is
    // for the same 110.5. The cash sale's 9 is likewise two lines of 4.5. A change to
    // kItemsPerRecord or to a line's price has to keep these sums.
    bills.push_back({{"location", "NTH"},
                     {"accnum", numbered("A", n)},
                     {"refnum", patient},
                     {"accdate", "2026-03-07"},
                     {"pamount", 110.5},
                     {"optom", "JD"},
                     {"saleby", "JD"},
                     {"salegroup", "PAIR"}});
    payments.push_back({{"location", "NTH"},
                        {"payref", numbered("P", n)},
                        {"refnum", patient},
                        {"paydate", "2026-03-07"},
                        {"payamt", 110.5},
                        {"optom", "JD"}});
    sales.push_back({{"location", "NTH"}, {"reciptno", numbered("C", n)}, {"saledate", "2026-03-07"}, {"amount", 9}});
    // Batch and payment number together identify the row: n = 99 gives batch 40 with payno 99, n =
    // 100 gives batch 41 with payno 0, and n = 300 is alone in batch 43. kBatchPayments derives
    // the pair in the same way.
    batch.push_back(
        {{"location", "NTH"}, {"billno", batchNumber(n)}, {"payno", n % 100}, {"payamt", 40}, {"optom", "JD"}});
    for (int line = 1; line <= kItemsPerRecord; ++line) {
      items.push_back({{"location", "NTH"}, {"accnum", numbered("A", n)}, {"ipos", line}, {"itemamt", 55.25}});
      allocations.push_back(
          {{"location", "NTH"}, {"paynum", numbered("P", n)}, {"ipos", line}, {"accnum", numbered("A", n)}});
      saleItems.push_back({{"location", "NTH"}, {"receiptno", numbered("C", n)}, {"pos", line}, {"price", 4.5}});
    }
  }
  practice.addAll("VPatient", patients);
  practice.addAll("VPatFlag", flags);
  practice.addAll("vPatHist", history);
  practice.addAll("vAccount", bills);
  practice.addAll("vAccItem", items);
  practice.addAll("vPayment", payments);
  practice.addAll("vPayItem", allocations);
  practice.addAll("vCSale", sales);
  practice.addAll("vCSItem", saleItems);
  practice.addAll("vBBPay", batch);
  practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}});
  // These are the codes that the rows above use: salegroup PAIR, hfund MBF and phcode GL.
  practice.addAll("vCode", {{{"group", "JS"}, {"code", "PAIR"}, {"descptn", "Spectacles"}},
                            {{"group", "HF"}, {"code", "MBF"}, {"descptn", "Medibank"}},
                            {{"group", "PH"}, {"code", "GL"}, {"descptn", "Glaucoma"}}});
}

// Ties the table whose upload marks exportAll resets to the call that exports record n of it. The
// table's name also goes into the error when a record fails.
struct KindUnderTest {
  const char* table;
  std::function<exporter::Outcome(runtime::Context&, int n)> send;
};

const KindUnderTest kBills{
    "vAccount", [](runtime::Context& ctx, int n) { return exporter::exportBill(ctx, numbered("A", n), "NTH"); }};
const KindUnderTest kPayments{
    "vPayment", [](runtime::Context& ctx, int n) { return exporter::exportPayment(ctx, numbered("P", n), "NTH"); }};
const KindUnderTest kCashSales{"vCSale", [](runtime::Context& ctx, int n) {
                                 return exporter::exportCashSalePayment(ctx, numbered("C", n), "NTH");
                               }};
const KindUnderTest kBatchPayments{"vBBPay", [](runtime::Context& ctx, int n) {
                                     return exporter::exportBulkBillPayment(ctx, batchNumber(n), n % 100, "NTH");
                                   }};
// The number is passed without the padding of patientNumber: record 42 is asked for as plain 42,
// while its row holds the padded form.
const KindUnderTest kPatients{
    "VPatient", [](runtime::Context& ctx, int n) { return exporter::exportPatient(ctx, "NTH", std::to_string(n)); }};

// Holds a fake cloud, a filled practice and two ways to send the same bodies: exportAll through
// the exporter and postAll through a bare client. The constructor runs both once, so the setup and
// first connections fall outside the measured turns.
class Batch {
 public:
  Batch(const KindUnderTest& kind, std::chrono::microseconds delay) : kind_(kind), cloud_({.answerDelay = delay}) {
    links::applyRunSettings(ctx_);
    ctx_.installation().key = std::string(64, '7');
    ctx_.installation().http = cloud_.clientSettings();
    practice_.setSwitch("AppSyncBill", "NTH");
    // The option's own name is put before its value in the text that is encrypted, here and for
    // AppToken.
    practice_.setOption("AppURL", runtime::TessorEncryptString(ctx_, "AppURL" + cloud_.url("/api")));
    practice_.setOption("AppToken", runtime::TessorEncryptString(ctx_, "AppTokensecret"));
    practice_.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    addRecords(practice_);

    // A first round gives the bodies, and leaves both clients connected.
    exportAll();
    // The list holds just the round above, since secondsForAll clears it before sending. It has to
    // be read before postAll, which clears it again.
    for (const testkit::CloudRequest& seen : cloud_.requests()) {
      bare_.push_back({.method = platform::HttpRequest::Method::Post,
                       .url = cloud_.url(seen.path),
                       .headers = {{"Accept", "application/json"}, {"Authorization", "Token secret"}},
                       .body = seen.body});
    }
    postAll();
  }

  // Puts the upload marks back and removes the syncwell folder, so that a round does not start
  // from what the last one left. Both happen before the clock starts.
  double exportAll() {
    practice_.update(kind_.table, {}, {{"lupload", true}, {"sendcount", 0}});
    std::filesystem::remove_all(practice_.path("syncwell"));
    return secondsForAll([&](int n) { return kind_.send(ctx_, n) == exporter::Outcome::Sent; });
  }

  // Replays the captured posts in the order in which the cloud saw them. Records count from 1 and
  // the vector from 0, hence n - 1; at() throws if fewer posts were captured than there are
  // records.
  double postAll() {
    return secondsForAll([&](int n) { return client_->send(bare_.at(n - 1)).is2xx(); });
  }

 private:
  // Times one pass over the records, one after another. The first failure throws and ends the
  // benchmark, so a round that skipped work can't pass for a fast one.
  double secondsForAll(const std::function<bool(int record)>& send) {
    cloud_.clearRequests();
    return bench::secondsOf([&] {
      for (int n = 1; n <= kRecords; ++n) {
        if (!send(n)) throw std::runtime_error(std::string(kind_.table) + " record " + std::to_string(n) + " failed");
      }
    });
  }

  // Only a reference is kept, so the kind must outlive the batch; the constants above do.
  const KindUnderTest& kind_;
  testkit::FakeCloud cloud_;
  testkit::Practice practice_{{.tables = testkit::allTables(), .locations = {"NTH", "STH"}}};
  // Members are initialised in the order of their declaration: the program needs the practice's
  // folder, ctx_ refers into the program, and client_ needs the cloud's settings. Keep that order.
  testkit::TestProgram program_{practice_.folder()};
  runtime::Context& ctx_ = program_.ctx;
  std::unique_ptr<platform::HttpClient> client_ = platform::makeHttpClient(cloud_.clientSettings());
  std::vector<platform::HttpRequest> bare_;
};

// Without delay the target is the local work allowed per record; with it, 1.1 times the bare posts.
void exportBatch(benchmark::State& state, const KindUnderTest& kind) {
  const std::chrono::milliseconds delay(state.range(0));
  Batch batch(kind, delay);
  const auto ours = [&] { return batch.exportAll(); };
  const auto peer = [&] { return batch.postAll(); };
  if (delay.count() > 0) {
    // With 2 ms for each answer, 300 posts wait at least 600 ms, so a tenth more leaves about 60
    // ms, or 0.2 ms a record.
    bench::compare(state, 1.1, ours, peer);
  } else {
    // The allowance is 300 * 0.15 ms = 45 ms. If the bare posts took 90 ms, the target would be 1
    // + 45 / 90 = 1.5.
    bench::compareWithAllowance(state, kRecords * kLocalSecondsPerRecord, kRecords, ours, peer);
  }
}

void ExportBills(benchmark::State& state) { exportBatch(state, kBills); }
void ExportPayments(benchmark::State& state) { exportBatch(state, kPayments); }
void ExportCashSales(benchmark::State& state) { exportBatch(state, kCashSales); }
void ExportBatchPayments(benchmark::State& state) { exportBatch(state, kBatchPayments); }
void ExportPatients(benchmark::State& state) { exportBatch(state, kPatients); }

// Ten turns for each delay, and each delay builds a Batch of its own.
RATIO_BENCHMARK(ExportBills, 10)->ArgName("delay_ms")->Arg(0)->Arg(2);
RATIO_BENCHMARK(ExportPayments, 10)->ArgName("delay_ms")->Arg(0)->Arg(2);
RATIO_BENCHMARK(ExportCashSales, 10)->ArgName("delay_ms")->Arg(0)->Arg(2);
RATIO_BENCHMARK(ExportBatchPayments, 10)->ArgName("delay_ms")->Arg(0)->Arg(2);
RATIO_BENCHMARK(ExportPatients, 10)->ArgName("delay_ms")->Arg(0)->Arg(2);

}  // namespace
