#include "connector/upload_batches.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "connector/heartbeat.h"
#include "export/bill.h"
#include "export/cl_job.h"
#include "export/consult.h"
#include "export/document.h"
#include "export/patient.h"
#include "export/payment.h"
#include "export/spec_job.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"

namespace connector {
namespace {

using exporter::Outcome;
using runtime::Context;
using runtime::OnExit;

constexpr int kDefaultBatchSize = 300;
constexpr int kMostAttempts = 3;
constexpr std::chrono::seconds kDocumentTime{60};

// A record picked for a batch: its location and the values of its kind's key fields, as texts.
struct Waiting {
  std::string location;
  std::vector<std::string> keys;
  double attempts = 0;
  std::vector<std::string> order;  // numbers right-aligned, so that texts compare as the numbers do
};

using Exporter = std::function<Outcome(Context&, const Waiting&)>;

// A number field's value as the batch read it; a text that is no number gives 0, which finds nothing.
int wholeNumber(const std::string& text) {
  int number = 0;
  const std::string_view digits = platform::trim(text);
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}

struct Batch {
  std::string_view code;               // of the table opener
  std::vector<std::string_view> keys;  // what the exporter is given, and after the location the batch's order
  bool byLocation = true;              // the order begins with the location
  bool knownPatients = true;           // only records whose patient the cloud knows
  std::string_view blankField = {};    // a field that must be blank
  Exporter send;
  std::string_view copyFolder = {};  // below syncwell; none for no clean-up
  std::string_view copies = "*.json";
  bool patientFlag = false;  // the batch's failure goes into `lerror`
  std::optional<std::chrono::seconds> timeLimit = {};
};

// The kinds.
const Batch kPatients{
    .code = "VP",
    .keys = {"refnum"},
    .byLocation = false,
    .knownPatients = false,
    // Not a deletion; the batch's patient copies are deleted after an accepted post too.
    .send =
        [](Context& ctx, const Waiting& w) {
          return exporter::exportPatient(ctx, w.location, w.keys[0], {.deletion = false, .deletesCopy = true});
        },
    .patientFlag = true,
};
const Batch kConsults{
    .code = "VC",
    .keys = {"conrefnum"},
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportConsult(ctx, w.keys[0], w.location); },
    .copyFolder = "consult",
};
const Batch kSpecJobs{
    .code = "DP",
    .keys = {"jobnum"},
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportSpecJob(ctx, w.keys[0], w.location); },
    .copyFolder = "specJob",
};
const Batch kClJobs{
    .code = "O6",
    .keys = {"o6jobnum"},
    .blankField = "ocontuloid",
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportClJob(ctx, w.keys[0], w.location); },
    .copyFolder = "clJob",
    .copies = "clJob*.json",
};
const Batch kBills{
    .code = "VA",
    .keys = {"accnum"},
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportBill(ctx, w.keys[0], w.location); },
    .copyFolder = "billing",
};
const Batch kPayments{
    .code = "PY",
    .keys = {"payref"},
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportPayment(ctx, w.keys[0], w.location); },
    .copyFolder = "payment",
};
const Batch kCashPayments{
    .code = "CS",
    .keys = {"reciptno"},
    .knownPatients = false,
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportCashSalePayment(ctx, w.keys[0], w.location); },
    .copyFolder = "cashpayment",
};
const Batch kBatchPayments{
    .code = "BP",
    .keys = {"billno", "payno"},
    .knownPatients = false,
    .send =
        [](Context& ctx, const Waiting& w) {
          return exporter::exportBulkBillPayment(ctx, w.keys[0], wholeNumber(w.keys[1]), w.location);
        },
    .copyFolder = "batchpayment",
};
const Batch kDocuments{
    .code = "WDOCUMENT",
    .keys = {"pkey"},
    .send = [](Context& ctx, const Waiting& w) { return exporter::exportDocument(ctx, w.keys[0], w.location); },
    .copyFolder = "document",
    .timeLimit = kDocumentTime,
};

// The value as the exporter takes it, and as the order compares it.
std::pair<std::string, std::string> keyTexts(const xb::WorkArea& table, std::string_view field) {
  if (table.column(field).type != 'N') {
    std::string text = table.text(field);
    return {text, text};
  }
  const auto whole = platform::wholeNumber<long long>(table.number(field));
  std::string given = std::to_string(whole);
  return {given, std::string(20 - std::min<size_t>(20, given.size()), ' ') + given};
}

bool patientKnown(xb::WorkArea& patients, const std::string& reference) {
  return patients.seek(reference) && !platform::trim(patients.text("tulopatid")).empty();
}

// Reads the whole table in its record order: the waiting rows, with the fewest attempts first, at most `limit`.
std::vector<Waiting> selectWaiting(Context& ctx, const Batch& batch, int limit, xb::WorkArea* patients) {
  runtime::vopendb(ctx, batch.code);
  xb::WorkArea& table = ctx.session.current();
  const OnExit position = runtime::keepPosition(ctx, table.alias());
  table.setOrder("");

  std::vector<Waiting> waiting;
  for (table.goTop(); !table.eof(); table.skip()) {
    if (!table.logical("lupload")) continue;
    const double attempts = table.number("sendcount");
    if (attempts >= kMostAttempts) continue;
    if (!batch.blankField.empty() && !platform::trim(table.text(batch.blankField)).empty()) continue;
    if (patients != nullptr && !patientKnown(*patients, table.text("refnum"))) continue;
    Waiting record{.location = table.text("location"), .attempts = attempts};
    if (batch.byLocation) record.order.push_back(record.location);
    for (const std::string_view field : batch.keys) {
      auto [given, ordered] = keyTexts(table, field);
      record.keys.push_back(std::move(given));
      record.order.push_back(std::move(ordered));
    }
    waiting.push_back(std::move(record));
  }
  const auto before = [](const Waiting& a, const Waiting& b) {
    return std::tie(a.attempts, a.order) < std::tie(b.attempts, b.order);
  };
  const auto end = waiting.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(waiting));
  std::partial_sort(waiting.begin(), end, waiting.end(), before);
  waiting.erase(end, waiting.end());
  return waiting;
}

std::vector<Waiting> selectWaiting(Context& ctx, const Batch& batch, int limit) {
  const OnExit selection = runtime::keepSelection(ctx);
  if (!batch.knownPatients) return selectWaiting(ctx, batch, limit, nullptr);
  runtime::vopendb(ctx, "VP");
  xb::WorkArea& patients = ctx.session.current();
  const OnExit position = runtime::keepPosition(ctx, patients.alias());
  patients.setOrder("vprefnum");
  return selectWaiting(ctx, batch, limit, &patients);
}

// The copies of the location's folder, not of its subfolders.
void deleteCopies(Context& ctx, const Batch& batch, const std::string& location) {
  const std::string folder = runtime::folderOfLocation("syncwell\\" + std::string(batch.copyFolder) + "\\", location);
  for (const platform::FileInfo& copy : platform::listFiles(ctx.path(folder), batch.copies)) {
    std::error_code ignored;
    if (!copy.isFolder) std::filesystem::remove(copy.path, ignored);
  }
}

void runBatch(Context& ctx, const Batch& batch, const std::string& location) {
  const std::vector<Waiting> waiting = selectWaiting(ctx, batch, batchSize(ctx, location));
  const auto started = ctx.clock.instant();
  bool succeeded = false;
  bool failed = false;
  for (const Waiting& record : waiting) {
    if (batch.timeLimit && ctx.clock.instant() - started > *batch.timeLimit) break;
    // A skipped record still waits: it is neither a success nor a failure.
    switch (batch.send(ctx, record)) {
      case Outcome::Sent:
      case Outcome::NothingToSend:
        succeeded = true;
        break;
      case Outcome::Failed:
        failed = true;
        break;
      case Outcome::Skipped:
        break;
    }
  }
  if (batch.patientFlag) links::setOnEverySftpRow(ctx, {"lerror", failed});
  if (succeeded && !batch.copyFolder.empty()) deleteCopies(ctx, batch, location);
}

}  // namespace

int batchSize(Context& ctx, const std::string& location) {
  const OnExit selection = runtime::keepSelection(ctx);
  if (!runtime::vixfind2(ctx, "BatchSize", location)) return kDefaultBatchSize;
  const std::optional<uint64_t> size = runtime::readWholeNumber(ctx.session.current().text("option1"));
  // Anything but a positive whole number is taken as no setting.
  if (!size || *size == 0 || !std::in_range<int>(*size)) return kDefaultBatchSize;
  return static_cast<int>(*size);
}

void UploadPatientFile(Context& ctx, const std::string& location) { runBatch(ctx, kPatients, location); }
void UploadConsultFile(Context& ctx, const std::string& location) { runBatch(ctx, kConsults, location); }
void UploadSpecJobFile(Context& ctx, const std::string& location) { runBatch(ctx, kSpecJobs, location); }
void UploadCLJobFile(Context& ctx, const std::string& location) { runBatch(ctx, kClJobs, location); }
void UploadBillFile(Context& ctx, const std::string& location) { runBatch(ctx, kBills, location); }
void UploadPaymentFile(Context& ctx, const std::string& location) { runBatch(ctx, kPayments, location); }
void UploadCashPaymentFile(Context& ctx, const std::string& location) { runBatch(ctx, kCashPayments, location); }
void UploadBatchPaymentFile(Context& ctx, const std::string& location) { runBatch(ctx, kBatchPayments, location); }
void UploadDocumentFile(Context& ctx, const std::string& location) { runBatch(ctx, kDocuments, location); }

void CheckTuloId(Context& ctx, const std::string& location) {
  const OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "VP");
  xb::WorkArea& patients = ctx.session.current();
  const OnExit position = runtime::keepPosition(ctx, patients.alias());
  patients.setOrder("");
  std::map<std::string, int> holders;
  for (patients.goTop(); !patients.eof(); patients.skip()) {
    const std::string identifier(platform::trimRight(patients.text("tulopatid")));
    if (!platform::trim(identifier).empty()) ++holders[identifier];
  }
  const auto duplicated = std::ranges::count_if(holders, [](const auto& holder) { return holder.second > 1; });
  if (duplicated == 0) return;
  const std::filesystem::path folder = platform::makeFolders(ctx.folder(), patientErrorFolder(location));
  platform::replaceFile(folder / "TuloIdDuplicate.txt", std::to_string(duplicated) + " Tulo Id duplicated ");
}

}  // namespace connector
