// One batch of bills to the fake cloud over HTTPS, against bare posts of the same bodies on a connection of their own.
#include <stdexcept>

#include "bench/ratio.h"
#include "export/bill.h"
#include "link/run_settings.h"
#include "runtime/encryption.h"
#include "runtime/text.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"

namespace {

constexpr int kBills = 300;
constexpr int kItemsPerBill = 2;

std::string billNumber(int bill) { return "A" + runtime::xpadzero(bill, 7); }

void addBills(testkit::Practice& practice) {
  std::vector<xb::FieldValues> patients, bills, items;
  for (int n = 1; n <= kBills; ++n) {
    patients.push_back({{"refnum", n}, {"tulopatid", "patient-" + std::to_string(n)}});
    bills.push_back({{"location", "NTH"},
                     {"accnum", billNumber(n)},
                     {"refnum", n},
                     {"accdate", "2026-03-07"},
                     {"pamount", 110.5},
                     {"optom", "JD"},
                     {"saleby", "JD"},
                     {"salegroup", "PAIR"}});
    for (int line = 1; line <= kItemsPerBill; ++line) {
      items.push_back({{"location", "NTH"}, {"accnum", billNumber(n)}, {"ipos", line}, {"itemamt", 55.25}});
    }
  }
  practice.addAll("VPatient", patients);
  practice.addAll("vAccount", bills);
  practice.addAll("vAccItem", items);
  practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}});
  practice.add("vCode", {{"group", "JS"}, {"code", "PAIR"}, {"descptn", "Spectacles"}});
}

class Batch {
 public:
  Batch() {
    connector::applyRunSettings(ctx_);
    ctx_.installation().key = std::string(64, '7');
    ctx_.installation().http = cloud_.clientSettings();
    practice_.setSwitch("AppSyncBill", "NTH");
    practice_.setOption("AppURL", runtime::TessorEncryptString(ctx_, "AppURL" + cloud_.url("/api")));
    practice_.setOption("AppToken", runtime::TessorEncryptString(ctx_, "AppTokensecret"));
    practice_.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    addBills(practice_);

    // A first round gives the bodies, and leaves both clients connected.
    exportAll();
    for (const testkit::CloudRequest& seen : cloud_.requests()) {
      bare_.push_back({.method = platform::HttpRequest::Method::Post,
                       .url = cloud_.url(seen.path),
                       .headers = {{"Accept", "application/json"}, {"Authorization", "Token secret"}},
                       .body = seen.body});
    }
    postAll();
  }

  double exportAll() {
    practice_.update("vAccount", {}, {{"lupload", true}, {"sendcount", 0}});
    std::filesystem::remove_all(practice_.path("syncwell"));
    return secondsForAll(
        [&](int n) { return exporter::exportBill(ctx_, billNumber(n), "NTH") == exporter::Outcome::Sent; });
  }

  double postAll() {
    return secondsForAll([&](int n) { return client_->send(bare_[n - 1]).is2xx(); });
  }

 private:
  double secondsForAll(const std::function<bool(int bill)>& send) {
    cloud_.clearRequests();
    return bench::secondsOf([&] {
      for (int n = 1; n <= kBills; ++n) {
        if (!send(n)) throw std::runtime_error("bill " + billNumber(n) + " was not accepted");
      }
    });
  }

  testkit::FakeCloud cloud_;
  testkit::Practice practice_{{.locations = {"NTH", "STH"}}};
  testkit::TestProgram program_{practice_.folder()};
  runtime::Context& ctx_ = program_.ctx;
  std::unique_ptr<platform::HttpClient> client_ = platform::makeHttpClient(cloud_.clientSettings());
  std::vector<platform::HttpRequest> bare_;
};

void ExportBills(benchmark::State& state) {
  Batch batch;
  bench::compare(
      state, 2.0, [&] { return batch.exportAll(); }, [&] { return batch.postAll(); });
}
RATIO_BENCHMARK(ExportBills, 20);

}  // namespace
