/*
 * Marks stored records so that they count as due for upload again, and answers each command with a
 * JSON message of counts; nothing is sent from here. For most kinds a constant rule says which
 * rows to take and which fields to set, and one shared routine scans the table, judges each row
 * from a small state and changes it under its own lock. Spectacle jobs take a path of their own,
 * because part of their state is in a second table. The two combined commands run the seven single
 * ones in turn and add up their replies.
 */
#include "connector/resyncs.h"

#include <charconv>
#include <chrono>
#include <functional>
#include <span>
#include <unordered_set>

#include "link/log.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace connector {
namespace {

using platform::Json;
using runtime::Context;

constexpr double kLockSeconds = 3;
constexpr std::chrono::milliseconds kLockPause{100};

constexpr char kUploadFlagBusy[] = " is used by another user, cannot update the upload flag";
constexpr char kSendCountBusy[] = " is used by another user, cannot update the send count";
constexpr char kAckedFlagBusy[] = " is used by another user, cannot update the acked flag";

// A kind of record that the cloud keeps, and how a log line names one.
struct Kind {
  std::string_view table;
  std::string_view text;
  std::string_view place;  // the location that goes before the number; empty when the number is enough
  std::string_view number;
  std::string_view cloudId;  // filled for a record created in the cloud; empty when the kind has none
  bool acked = true;         // whether the kind has its own acknowledgement
  bool typed = false;        // whether some types of the kind are never sent (documents)
};

constexpr Kind kPatient{"VPatient", "patient record", "", "refnum", "tulopatid"};
constexpr Kind kSpecJob{"vSpec", "Spec job record", "location", "jobnum", "", false};
constexpr Kind kContactLensJob{"vc6Order", "CL job record", "location", "o6jobnum", "ocontuloid"};
constexpr Kind kConsult{"vConsult", "Consult record", "location", "conrefnum", "contuloid"};
constexpr Kind kBill{"vAccount", "account record", "", "accnum", "tulobillid"};
constexpr Kind kPayment{"vPayment", "payment record", "", "payref", "tulopayid"};
constexpr Kind kCashPayment{"vCSale", "cash payment record", "", "reciptno", "tulobillid"};
constexpr Kind kBatchPayment{"vBBPay", "batch payment record", "", "billno", ""};
constexpr Kind kDocument{"wDocument", "document record", "", "descptn", "", false, true};

// What a row says of its upload. A blank acknowledgement is no acknowledgement.
struct State {
  bool lupload = false;
  double sendcount = 0;
  bool acked = false;
  // True by default, so that a kind without a cloud identifier column passes the tests for a
  // missing identifier.
  bool withoutCloudId = true;
  bool neverSent = false;  // a type that the cloud does not take

  // A count of 1 is what a resync sets, so a row just marked is not yet retried; one still flagged
  // for upload with a count of 3 is.
  bool retried() const { return lupload && sendcount > 1; }
  // A row without an acknowledgement qualifies whatever its count, so a row that a full resync has
  // just marked is taken again by an error resync until it is acknowledged.
  bool resend() const { return retried() || !acked; }
};

// Together with equal_to<> this lets the set be searched with a string_view, without building a
// string for each row scanned.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// Patient references as stored, padded.
using Patients = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct Tally {
  int64_t total = 0, failures = 0;
};

// A table opened on its own for one resync, read in record order and closed again. Its rows are changed one at a
// time, each under its own lock.
class Scan {
 public:
  // `alias_` has to stay declared before `area_`, because members are built in that order and the
  // table is opened under the alias. "VPatient" becomes "qxresyncvpatient"; two scans of one table
  // alive together would share that name, and the destructor closes by it.
  Scan(Context& ctx, std::string_view table, const std::string& order = {})
      : ctx_(ctx),
        alias_("qxresync" + platform::lower(table)),
        area_(ctx.session.use(table, {.alias = alias_, .mode = xb::OpenMode::Shared, .order = order, .again = true})) {}
  ~Scan() { ctx_.session.close(alias_); }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  xb::WorkArea& area() { return area_; }

  // Every row that is not deleted.
  template <class Visit>
  void forEach(Visit&& visit) {
    // skip() moves on from wherever the area stands, so a visitor may change the current row but
    // must leave the area on it.
    for (area_.goTop(); !area_.eof(); area_.skip()) {
      const xb::Row row = area_.row();
      if (!row.deleted()) visit(row);
    }
  }

  // Changes the current row under its lock; false, with the row unchanged, when the lock does not come.
  bool change(const xb::FieldValues& values) {
    if (!runtime::xlock(ctx_, kLockSeconds, {}, alias_)) return false;
    // Made only after the lock has come; its destructor releases the lock even if the replace
    // throws.
    const Unlock unlock{area_};
    area_.replace(values);
    return true;
  }

  // The table lock, waited for like a row's.
  bool lockTable() {
    if (area_.lockFile()) return true;
    // After the first try come up to 30 pauses of 100 ms, each followed by another try, which
    // makes 3 seconds. Only the pauses are counted, not the time the tries take. On true the lock
    // is still held, and the caller must release it.
    for (std::chrono::milliseconds waited{0}; waited < std::chrono::duration<double>(kLockSeconds);
         waited += kLockPause) {
      ctx_.clock.sleep(kLockPause);
      if (area_.lockFile()) return true;
    }
    return false;
  }

  struct Unlock {
    xb::WorkArea& area;
    ~Unlock() { area.unlock(); }
  };

 private:
  Context& ctx_;
  std::string alias_;
  xb::WorkArea& area_;
};

// The fields of a kind that the resyncs read.
class Columns {
 public:
  // Columns are looked up once, before the scan, and kept as references into the area, so the area
  // must outlive this object. A null pointer stands for a field that the kind does not have.
  Columns(const xb::WorkArea& area, const Kind& kind)
      : lupload_(area.column("lupload")),
        sendcount_(area.column("sendcount")),
        acked_(kind.acked ? &area.column("acked") : nullptr),
        cloudId_(kind.cloudId.empty() ? nullptr : &area.column(kind.cloudId)),
        type_(kind.typed ? &area.column("type") : nullptr),
        refnum_(area.hasField("refnum") ? &area.column("refnum") : nullptr) {}

  // Fields that the kind lacks keep the defaults of State: not acknowledged, no cloud identifier,
  // and of a type that is sent.
  State state(const xb::Row& row) const {
    State state{.lupload = row.logical(lupload_), .sendcount = row.number(sendcount_)};
    if (acked_) state.acked = row.logical(*acked_);
    if (cloudId_) state.withoutCloudId = platform::trim(row.chars(*cloudId_)).empty();
    if (type_) {
      const std::string_view type = platform::trim(row.chars(*type_));
      state.neverSent = type == "SMS" || type == "Letter5";
    }
    return state;
  }

  // Neither side is trimmed, so a match needs `refnum` to have the same width in both tables. A
  // table without that field matches no patient.
  bool ofPatientIn(const xb::Row& row, const Patients& patients) const {
    return refnum_ && patients.contains(row.chars(*refnum_));
  }

 private:
  const xb::Column& lupload_;
  const xb::Column& sendcount_;
  const xb::Column* acked_;
  const xb::Column* cloudId_;
  const xb::Column* type_;
  const xb::Column* refnum_;
};

// Reads the references in one pass, leaving out deleted patients. The scan closes its table on
// return, before the caller opens its own.
Patients patientsThatExist(Context& ctx) {
  Scan scan(ctx, kPatient.table);
  const xb::Column& refnum = scan.area().column("refnum");
  Patients patients;
  scan.forEach([&](const xb::Row& row) { patients.emplace(row.chars(refnum)); });
  return patients;
}

// The log line of a row whose lock did not come, the scan standing on it.
void logBusy(Context& ctx, const Kind& kind, const xb::WorkArea& area, std::string_view busy) {
  std::string text(kind.text);
  if (!kind.place.empty()) text += area.trimmed(kind.place) + " ";
  links::vWriteLog2(ctx, text + area.trimmed(kind.number) + std::string(busy));
}

// In run() the rule only chooses the wording of the log line, since `picks` selects the rows; in
// specJobs() it decides the selection and the counting as well.
enum class Rule { All, Resend };

// A count of 1 starts the row afresh, because retried() needs more than 1. Clearing `acked` makes
// the row wait for a new acknowledgement.
const xb::FieldValues kFullMarks = {{"lupload", true}, {"sendcount", 1}, {"acked", false}};
// For tables whose kind has no `acked` field of its own: documents and spectacle jobs.
const xb::FieldValues kUploadMarks = {{"lupload", true}, {"sendcount", 1}};
// Enough for retried documents, which are picked only when `lupload` is already set.
const xb::FieldValues kSendCountMark = {{"sendcount", 1}};

// One resync of one kind: which rows it takes and what it sets on them.
struct Resync {
  // Kind and marks are held by reference, so they must live as long as the rule; the ones used
  // here are constants of this namespace.
  const Kind& kind;
  Rule rule;
  bool (*picks)(const State&);
  const xb::FieldValues& marks;
  // Whether the total is every row of an existing patient, picked or not, rather than the rows picked.
  bool totalOfPatientsRows = false;
};

bool everyRow(const State&) { return true; }
bool withoutCloudId(const State& state) { return state.withoutCloudId; }
bool resendWithoutCloudId(const State& state) { return state.withoutCloudId && state.resend(); }
// Wider than the rule of the other kinds: a patient without a cloud identifier is taken even when
// acknowledged, and one with an identifier is taken when it needs sending again.
bool patientToResend(const State& state) { return state.withoutCloudId || state.resend(); }
bool documentToSend(const State& state) { return !state.neverSent; }
// Uses retried() rather than resend(): documents have no acknowledgement, so resend() would hold
// for every one of them.
bool documentRetried(const State& state) { return !state.neverSent && state.retried(); }

const Resync kPatientAll{kPatient, Rule::All, everyRow, kFullMarks};
const Resync kPatientErrors{kPatient, Rule::Resend, patientToResend, kFullMarks};
// Rows that already have a cloud identifier are left alone but still counted. With 10 rows of
// existing patients, 4 of them without an identifier, 4 are marked and the total is 10.
const Resync kContactLensJobAll{kContactLensJob, Rule::All, withoutCloudId, kFullMarks, true};
const Resync kContactLensJobErrors{kContactLensJob, Rule::Resend, resendWithoutCloudId, kFullMarks};
const Resync kConsultAll{kConsult, Rule::All, withoutCloudId, kFullMarks, true};
const Resync kConsultErrors{kConsult, Rule::Resend, resendWithoutCloudId, kFullMarks};
const Resync kBillAll{kBill, Rule::All, withoutCloudId, kFullMarks};
const Resync kBillErrors{kBill, Rule::Resend, resendWithoutCloudId, kFullMarks};
const Resync kPaymentAll[] = {{kPayment, Rule::All, withoutCloudId, kFullMarks},
                              {kCashPayment, Rule::All, withoutCloudId, kFullMarks},
                              {kBatchPayment, Rule::All, everyRow, kFullMarks}};
// Batch payments have no cloud identifier, so for them this test comes down to resend() alone.
const Resync kPaymentErrors[] = {{kPayment, Rule::Resend, resendWithoutCloudId, kFullMarks},
                                 {kCashPayment, Rule::Resend, resendWithoutCloudId, kFullMarks},
                                 {kBatchPayment, Rule::Resend, resendWithoutCloudId, kFullMarks}};
const Resync kDocumentAll{kDocument, Rule::All, documentToSend, kUploadMarks};
const Resync kDocumentErrors{kDocument, Rule::Resend, documentRetried, kSendCountMark};

void run(Context& ctx, const Resync& resync, Tally& tally) {
  // Declared first and therefore undone last, after the scan has closed its table.
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  Patients patients;
  if (resync.totalOfPatientsRows) patients = patientsThatExist(ctx);
  Scan scan(ctx, resync.kind.table);
  const Columns columns(scan.area(), resync.kind);
  scan.forEach([&](const xb::Row& row) {
    // Counting and picking are separate here: a row whose patient no longer exists is not counted,
    // yet it is still marked if the rule picks it.
    if (resync.totalOfPatientsRows && columns.ofPatientIn(row, patients)) ++tally.total;
    if (!resync.picks(columns.state(row))) return;
    if (!resync.totalOfPatientsRows) ++tally.total;
    // A row whose lock does not come is counted and logged, and the scan goes on with the next
    // one.
    if (scan.change(resync.marks)) return;
    ++tally.failures;
    logBusy(ctx, resync.kind, scan.area(), resync.rule == Rule::All ? kUploadFlagBusy : kSendCountBusy);
  });
}

// Finding no rows is a success too: the answer is "True" with a total of 0.
void answer(const std::string& commandId, const Tally& tally, std::string& reply) {
  CreateReturnMessage(commandId, tally.total, tally.failures, tally.failures == 0 ? "True" : "False", reply);
}

// One tally runs through all the tables, so payments of 5, 3 and 2 rows give a single reply with a
// total of 10.
void runAndAnswer(Context& ctx, std::span<const Resync> resyncs, const std::string& commandId, std::string& reply) {
  Tally tally;
  for (const Resync& resync : resyncs) run(ctx, resync, tally);
  answer(commandId, tally, reply);
}

void runAndAnswer(Context& ctx, const Resync& resync, const std::string& commandId, std::string& reply) {
  runAndAnswer(ctx, std::span(&resync, 1), commandId, reply);
}

// --- Spectacle jobs, whose cloud identifier and acknowledgement are in vspec1 ---

// The vspec1 rows by location and job number.
class Extensions {
 public:
  explicit Extensions(Context& ctx) : scan_(ctx, "vSpec1", "locjob") {}

  enum class Found { Existing, Appended, NotAppended };

  // Stands on the job's row. One that is missing is appended under the table lock, after looking again, so that a
  // run beside this one adds no second; when that lock does not come the job stays without one.
  Found find(const xb::Row& job, const xb::Column& location, const xb::Column& jobnum) {
    // Both parts keep their padding, so that the joined key is unambiguous. Trimmed, location "1"
    // with job "12" and location "11" with job "2" would both give "112".
    const std::string place(job.chars(location)), number(job.chars(jobnum));
    xb::WorkArea& rows = scan_.area();
    // Looked up without a lock first, so that the table is locked only for a job that has no row
    // yet.
    if (rows.seek(place + number)) return Found::Existing;
    if (!scan_.lockTable()) return Found::NotAppended;
    const Scan::Unlock unlock{rows};
    if (rows.seek(place + number)) return Found::Existing;
    rows.append({{"location", place}, {"jobnum", number}});
    return Found::Appended;
  }

  // This, acked() and clearAcked() work on the row that find() stood on, so they must not be used
  // after NotAppended.
  std::string cloudId() { return scan_.area().trimmed("tulojobid"); }
  bool acked() { return scan_.area().logical("acked"); }
  bool clearAcked() { return scan_.change({{"acked", false}}); }

 private:
  Scan scan_;
};

// Walks the jobs and looks up the vspec1 row of each, because the choice needs fields of both.
// Under All the total is every job of an existing patient; under Resend it is the jobs picked. A
// job that already has a cloud identifier is never marked.
void specJobs(Context& ctx, Rule rule, Tally& tally) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  Patients patients;
  if (rule == Rule::All) patients = patientsThatExist(ctx);
  Scan jobs(ctx, kSpecJob.table);
  Extensions extensions(ctx);
  const Columns columns(jobs.area(), kSpecJob);
  const xb::Column& location = jobs.area().column("location");
  const xb::Column& jobnum = jobs.area().column("jobnum");
  const auto fail = [&](std::string_view busy) {
    ++tally.failures;
    logBusy(ctx, kSpecJob, jobs.area(), busy);
  };
  jobs.forEach([&](const xb::Row& row) {
    // Only the upload flag and the count come from the job itself. The identifier and the
    // acknowledgement start as missing, which also holds for a vspec1 row just appended.
    State state = columns.state(row);
    if (rule == Rule::All && columns.ofPatientIn(row, patients)) ++tally.total;
    const std::string_view busy = rule == Rule::All ? kAckedFlagBusy : kSendCountBusy;
    switch (extensions.find(row, location, jobnum)) {
      case Extensions::Found::Existing:
        state.withoutCloudId = extensions.cloudId().empty();
        state.acked = extensions.acked();
        // The acknowledgement is cleared only in a full resync. An error resync leaves it, so an
        // acknowledged job with a count of 3 goes back to 1 and is not picked again until the
        // count rises.
        if (rule == Rule::All && state.withoutCloudId && !extensions.clearAcked()) fail(busy);
        break;
      case Extensions::Found::NotAppended:
        // The failure is recorded but the job is not skipped: it goes on as one without identifier
        // or acknowledgement, and its own row is still marked.
        fail(busy);
        break;
      case Extensions::Found::Appended:
        break;
    }
    if (!state.withoutCloudId) return;
    if (rule == Rule::Resend) {
      // Tested after the lookup, since resend() depends on the acknowledgement read from vspec1.
      if (!state.resend()) return;
      ++tally.total;
    }
    if (!jobs.change(kUploadMarks)) fail(rule == Rule::All ? kUploadFlagBusy : kSendCountBusy);
  });
}

void specJobsAndAnswer(Context& ctx, Rule rule, const std::string& commandId, std::string& reply) {
  Tally tally;
  specJobs(ctx, rule, tally);
  answer(commandId, tally, reply);
}

// --- All seven ---

using Procedure = void (*)(Context&, const std::string&, std::string&);

void runSeven(Context& ctx, std::span<const Procedure> procedures, const std::string& commandId, std::string& reply) {
  std::string success = "True";
  int64_t total = 0, successCount = 0, failures = 0;
  // Each procedure writes an ordinary reply, which is read back and added to the sums. An
  // exception from one leaves the later ones unrun and `reply` unwritten, while rows already
  // marked stay marked.
  for (const Procedure procedure : procedures) {
    std::string one;
    procedure(ctx, commandId, one);
    ReadReturnMessage(one, success, total, successCount, failures);
  }
  CreateReturnMessage(commandId, total, failures, success, reply);
}

// The counts travel as text. Text that does not start with a number, or a number too large for 64
// bits, gives 0, because from_chars then leaves the value as it was.
int64_t wholeNumber(const Json& reply, std::string_view member) {
  const std::string text = reply.text(member);
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

void SyncPatientAll(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kPatientAll, id, reply);
}
void SyncPatientErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kPatientErrors, id, reply);
}
void SyncSpecJobAll(Context& ctx, const std::string& id, std::string& reply) {
  specJobsAndAnswer(ctx, Rule::All, id, reply);
}
void SyncSpecJobErrors(Context& ctx, const std::string& id, std::string& reply) {
  specJobsAndAnswer(ctx, Rule::Resend, id, reply);
}
void SyncCLJobAll(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kContactLensJobAll, id, reply);
}
void SyncCLJobErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kContactLensJobErrors, id, reply);
}
void SyncConsultAll(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kConsultAll, id, reply);
}
void SyncConsultErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kConsultErrors, id, reply);
}
void SyncBillingAll(Context& ctx, const std::string& id, std::string& reply) { runAndAnswer(ctx, kBillAll, id, reply); }
void SyncBillingErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kBillErrors, id, reply);
}
void SyncPaymentAll(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kPaymentAll, id, reply);
}
void SyncPaymentErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kPaymentErrors, id, reply);
}
void SyncDocumentAll(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kDocumentAll, id, reply);
}
void SyncDocumentErrors(Context& ctx, const std::string& id, std::string& reply) {
  runAndAnswer(ctx, kDocumentErrors, id, reply);
}

// The kinds run one after another in the order listed, and the caller gets one reply under its own
// command number.
void SyncAll(Context& ctx, const std::string& id, std::string& reply) {
  static constexpr Procedure kSeven[] = {SyncPatientAll, SyncSpecJobAll, SyncCLJobAll,   SyncConsultAll,
                                         SyncBillingAll, SyncPaymentAll, SyncDocumentAll};
  runSeven(ctx, kSeven, id, reply);
}

void SyncErrors(Context& ctx, const std::string& id, std::string& reply) {
  static constexpr Procedure kSeven[] = {SyncPatientErrors, SyncSpecJobErrors, SyncCLJobErrors,   SyncConsultErrors,
                                         SyncBillingErrors, SyncPaymentErrors, SyncDocumentErrors};
  runSeven(ctx, kSeven, id, reply);
}

// The success count is derived, not passed: a total of 10 with 2 failures gives "8". `success` is
// written as given, and ReadReturnMessage compares it with "False" exactly, so its spelling
// matters.
void CreateReturnMessage(const std::string& commandId, int64_t total, int64_t failures, const std::string& success,
                         std::string& reply) {
  Json message = Json::object();
  message.append("id", std::string(platform::trim(commandId)));
  message.append("success", success);
  message.append("success_count", std::to_string(total - failures));
  message.append("failure_count", std::to_string(failures));
  message.append("total_count", std::to_string(total));
  reply = message.indented();
}

// Adds to the caller's sums instead of setting them, so they must start at zero. `reply` is
// emptied in every case, even when it cannot be parsed.
void ReadReturnMessage(std::string& reply, std::string& success, int64_t& total, int64_t& successCount,
                       int64_t& failures) {
  const std::string text = std::exchange(reply, {});
  Json message;
  try {
    message = Json::parse(text);
  } catch (const platform::JsonError&) {
    // A reply that is not JSON changes neither the sums nor `success`.
    return;
  }
  total += wholeNumber(message, "total_count");
  successCount += wholeNumber(message, "success_count");
  failures += wholeNumber(message, "failure_count");
  // Only ever lowered, never set back to "True", so one failed part makes the combined answer
  // "False" whatever follows it.
  if (message.text("success") == "False") success = "False";
}

}  // namespace connector
