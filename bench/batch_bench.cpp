// The upload steps of a pass over 300 waiting records of each kind, against bare posts of the same requests on a
// connection of their own. The cloud and its object store answer after 2 ms, as a near cloud does, or at once.
#include <stdexcept>
#include <thread>

#include "bench/ratio.h"
#include "connector/upload_batches.h"
#include "link/run_settings.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/fake_object_store.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"

namespace {

constexpr int kRecords = 300;
// The tables whose rows uploadAll marks as waiting again before each round. VPatient is not among
// them.
const std::vector<std::string> kTables = {"vConsult", "vSpec", "vc6Order", "vAccount", "wDocument"};

std::string number(int n) { return testkit::reference(n); }

// Adds record n to every table under the same reference, so each consultation, job, bill and
// document belongs to patient n.
void addRecords(testkit::Practice& practice) {
  std::vector<xb::FieldValues> patients, consults, jobs, contactLensJobs, bills, documents;
  for (int n = 1; n <= kRecords; ++n) {
    patients.push_back({{"refnum", n}, {"location", "NTH"}, {"tulopatid", "patient-" + std::to_string(n)}});
    // Odd records are of NTH and even ones of STH, 150 each. The lambda below takes its fields by
    // value and puts these two behind them.
    const xb::FieldValues record = {{"location", n % 2 ? "NTH" : "STH"}, {"refnum", n}};
    auto with = [&](xb::FieldValues more) {
      more.insert(more.end(), record.begin(), record.end());
      return more;
    };
    consults.push_back(with({{"conrefnum", number(n)}, {"date", "2026-03-07"}, {"type", "Cnslt"}}));
    jobs.push_back(with({{"jobnum", number(n)}, {"orderdate", "2026-03-07"}, {"totprice", 420.0}}));
    contactLensJobs.push_back(with({{"o6jobnum", number(n)}, {"rxdate", "2026-03-07"}}));
    // The reference's first character becomes "0" and an "A" goes in front, so a bill number is
    // one character longer than the reference.
    bills.push_back(with({{"accnum", "A" + std::string(number(n)).replace(0, 1, "0")}, {"pamount", 110.5}}));
    const std::string file = "D" + std::to_string(n) + ".PDF";
    documents.push_back(
        with({{"pkey", n}, {"type", "Drawing"}, {"descptn", "Retina photo"}, {"filename", file}, {"filesize", 2048}}));
    // The file must have the name and the 2048 bytes that its wDocument row states.
    practice.writeFile("Documents\\Drawings\\" + file, std::string(2048, 'x'));
  }
  practice.addAll("VPatient", patients);
  practice.addAll("vConsult", consults);
  practice.addAll("vSpec", jobs);
  practice.addAll("vc6Order", contactLensJobs);
  practice.addAll("vAccount", bills);
  practice.addAll("wDocument", documents);
}

class Pass {
 public:
  explicit Pass(std::chrono::milliseconds delay) : delay_(delay) {
    links::applyRunSettings(ctx_);
    // Assigned after the run settings, so that nothing they set can replace the fake cloud's own
    // client settings.
    ctx_.installation().http = cloud_.clientSettings();
    for (const char* name : {"AppSyncPat", "AppSyncJob", "AppSyncBill", "AppSyncDoc"}) practice_.setSwitch(name, "NTH");
    practice_.setOption("AppURL", cloud_.url("/api"));
    practice_.setOption("AppToken", "secret");
    practice_.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    addRecords(practice_);
    // The general answer: an empty one, after the delay. The sleep is in the handler, so the
    // client waits for it as for a distant server.
    cloud_.answerWith("", [this](const testkit::CloudRequest&) {
      std::this_thread::sleep_for(delay_);
      return testkit::CloudAnswer();
    });
    // A document needs a form for the object store first. Its key is made of the first 12
    // characters of the request's body.
    cloud_.answerWith("/prepare_upload/", [this](const testkit::CloudRequest& request) {
      std::this_thread::sleep_for(delay_);
      return testkit::CloudAnswer{.body = store_.presignedForm("documents/" + request.body.substr(0, 12), "f-1")};
    });
    store_.delayAnswers(delay);

    // A first round gives the requests, and leaves both clients connected.
    uploadAll();
    // Copies a recorded request into one that can be sent again. It has to be a copy, because
    // every later uploadAll clears the cloud's records. Only the four headers named here are
    // carried over; the rest is left to the client.
    const auto add = [&](const testkit::CloudRequest& seen, const std::string& url) {
      platform::HttpRequest request{.method = platform::HttpRequest::Method::Post, .url = url, .body = seen.body};
      for (const platform::FormPart& part : seen.form) request.form.push_back(part);
      for (const char* name : {"Accept", "Authorization", "User-Agent", "Connection"}) {
        if (!seen.header(name).empty()) request.headers.push_back({name, seen.header(name)});
      }
      bare_.push_back(std::move(request));
    };
    for (const testkit::CloudRequest& seen : cloud_.requests()) add(seen, cloud_.url(seen.path));
    for (const testkit::CloudRequest& seen : store_.requests()) add(seen, store_.url());
    // One request for each row of the five tables and 600 more, as documents also pass through the
    // prepared form and the object store: 5 * 300 + 2 * 300 = 2100. A smaller number would make
    // the peer's work lighter than that of the steps.
    if (bare_.size() != kTables.size() * kRecords + 2 * kRecords) throw std::runtime_error("not every record went");
    postAll();
  }

  // Returns the seconds of the steps alone. Marking the rows, removing the syncwell folder and
  // clearing the records come before the clock starts, and without the marks a second round would
  // find its records already sent.
  double uploadAll() {
    for (const std::string& table : kTables) practice_.update(table, {}, {{"lupload", true}, {"sendcount", 0}});
    std::filesystem::remove_all(practice_.path("syncwell"));
    cloud_.clearRequests();
    return bench::secondsOf([&] {
      using namespace connector;
      // The payment steps run too, though their three tables are empty here, so they cost only
      // their search for waiting rows.
      for (const auto step : {UploadPatientFile, UploadConsultFile, UploadSpecJobFile, UploadCLJobFile, UploadBillFile,
                              UploadPaymentFile, UploadCashPaymentFile, UploadBatchPaymentFile, UploadDocumentFile}) {
        step(ctx_, "NTH");
      }
    });
  }

  // Sends one request after another, so with answers after 2 ms the 2100 posts take at least 4.2
  // seconds. A refusal throws, since a quick failure must not count as a fast post.
  double postAll() {
    return bench::secondsOf([&] {
      for (const platform::HttpRequest& request : bare_) {
        if (!client_->send(request).is2xx()) throw std::runtime_error("a bare post was not accepted");
      }
    });
  }

 private:
  // The order of the members matters: the store is built on the cloud, the program on the
  // practice's folder, and the context is a reference into the program.
  const std::chrono::milliseconds delay_;
  testkit::FakeCloud cloud_;
  testkit::FakeObjectStore store_{cloud_};
  testkit::Practice practice_{
      {.tables = {"vConsult", "vConSpec", "vConSpec1", "vc6Con",      "vKRead",   "vTPres",   "vc6Order", "vClCode",
                  "vSupplir", "vSpec",    "vSpec1",    "vSpecStatus", "vAccount", "vAccItem", "vCode",    "vDoctor",
                  "VPatient", "vsftpcfg", "wDocument", "vPayment",    "vCSale",   "vBBPay"},
       .locations = {"NTH", "STH"}}};
  testkit::TestProgram program_{practice_.folder()};
  runtime::Context& ctx_ = program_.ctx;
  std::unique_ptr<platform::HttpClient> client_ = platform::makeHttpClient(cloud_.clientSettings());
  std::vector<platform::HttpRequest> bare_;
};

void UploadStepsWith2msAnswers(benchmark::State& state) {
  Pass pass(std::chrono::milliseconds(2));
  bench::compare(
      state, 1.3, [&] { return pass.uploadAll(); }, [&] { return pass.postAll(); });
}
RATIO_BENCHMARK(UploadStepsWith2msAnswers, 3);

// Only for the record: no target.
void UploadStepsWithoutDelay(benchmark::State& state) {
  Pass pass(std::chrono::milliseconds(0));
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // The peer's round is summed apart and is not part of the iteration time, which is set from
    // the upload alone.
    peer += pass.postAll();
    const double seconds = pass.uploadAll();
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  state.counters["peer_ms"] = peer * 1000 / static_cast<double>(state.iterations());
  // The ratio of the two sums, which is also that of the means, as both sides run once in each
  // iteration.
  state.counters["ratio_no_target"] = ours / peer;
}
RATIO_BENCHMARK(UploadStepsWithoutDelay, 3);

}  // namespace
