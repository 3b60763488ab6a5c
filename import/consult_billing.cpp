// The billing of consults confirmed in the cloud: once per consult and payer, under a claim in vlockBill that keeps
// the connector processes of other workstations from billing the same consult at the same time.
#include <algorithm>
#include <tuple>

#include "import/consult_steps.h"
#include "import/kinds.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace importer {
namespace {

using runtime::Context;

constexpr char kClaimTable[] = "data\\vlockbill";
constexpr char kClaimAlias[] = "vlockbill";
constexpr int64_t kClaimSeconds = 300;
constexpr double kClaimTableSeconds = 4;

void log(Context& ctx, const std::string& text) { vWriteLog3(ctx, kConsultKind, text); }

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

struct Payer {
  std::string_view code;
  const std::string& items;
};

std::vector<Payer> payersOf(const ConsultItems& items) {
  return {{"M ", items.medicare}, {"P ", items.patient}, {"V ", items.veterans}};
}

bool billable(const ImportedConsult& consult, const ConsultItems& items) {
  const std::string status = trimmed(consult.record.text("billing_status"));
  if (status != "CONFIRMED" && status != "FINAL") return false;
  for (const Payer& payer : payersOf(items)) {
    if (!trimmed(payer.items).empty()) return true;
  }
  return false;
}

// Whether bills are still to be made: for a consult whose section holds no bill number, or one whose billing from
// the cloud has begun (a bill number in the section is of a bill made here) while a payer that the record bills has
// no bill there yet. A consult that the practice billed itself is left alone.
bool billsOutstanding(Context& ctx, const ImportedConsult& consult, const ConsultItems& items) {
  runtime::vopendb(ctx, "VCSP");
  xb::WorkArea& sections = ctx.session.area("vcsp");
  sections.setOrder("vcspconref");
  const std::string key = runtime::padToField(sections, "conrefnum", consult.reference);
  for (sections.seek(key); !sections.eof() && sections.text("conrefnum") == key; sections.skip()) {
    if (sections.text("location") != consult.location) continue;
    std::string rest = sections.trimmed("billno");
    if (rest.empty()) return true;
    runtime::vopendb(ctx, "VA");
    runtime::vopendb(ctx, "VI");
    xb::WorkArea& bills = ctx.session.area("va");
    xb::WorkArea& lines = ctx.session.area("vi");
    bills.setOrder("locaccnum");
    lines.setOrder("locviaccno");
    std::vector<std::string> billed;  // the payers of the bills made here
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string bill = trimmed(rest.substr(0, comma));
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      const std::string billKey = consult.location + runtime::padToField(bills, "accnum", bill);
      if (bills.seek(billKey) && bills.trimmed("crtws") == "Tulo" && bills.trimmed("jobtype") == "SpecC" &&
          lines.seekPrefix(billKey)) {
        billed.push_back(lines.text("paidby"));
      }
    }
    if (billed.empty()) return false;
    for (const Payer& payer : payersOf(items)) {
      if (!trimmed(payer.items).empty() && std::ranges::find(billed, payer.code) == billed.end()) return true;
    }
    return false;
  }
  return true;  // no section: createbill tells
}

std::string outcomeText(BillOutcome outcome) {
  switch (outcome) {
    case BillOutcome::NoConsult:
      return "the consult or its spectacle section was not found";
    case BillOutcome::NoNumber:
      return "no bill number was to be had";
    case BillOutcome::NotWrittenBack:
      return "the bill number could not be written into the consult";
    default:
      return {};
  }
}

}  // namespace

bool xUseExclusive(Context& ctx, double seconds, std::string_view table, const std::string& status) {
  const platform::Clock::Ticks started = ctx.clock.ticks();
  const auto allowed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
  const std::string alias = xb::lower(table.substr(table.find_last_of("\\/") + 1));
  bool opened = false;
  while (!opened && ctx.clock.ticks() - started <= allowed) {
    if (!status.empty()) ctx.notifier.show(status);
    // A refused open is the answer, not an error.
    std::ignore = runtime::guarded(ctx, [&] {
      ctx.session.use(table, {.alias = alias, .mode = xb::OpenMode::Exclusive});
      opened = true;
    });
    ctx.clock.sleep(runtime::kRetryPause);
  }
  return opened;
}

bool BillInProcess(Context& ctx, std::string_view cloudId) {
  bool granted = false;
  // An error while claiming refuses the claim, unless it was granted already.
  std::ignore = runtime::guarded(ctx, [&] {
    runtime::vclosedb(ctx, kClaimAlias);
    if (!xUseExclusive(ctx, kClaimTableSeconds, kClaimTable)) return;
    const runtime::OnExit close(ctx, [&] { runtime::vclosedb(ctx, kClaimAlias); });
    xb::WorkArea& claims = ctx.session.area(kClaimAlias);
    claims.setOrder("contuloid");
    const xb::DateTime now = ctx.clock.now();
    if (!claims.seek(runtime::padToField(claims, "contuloid", trimmed(cloudId)))) {
      claims.append({{"contuloid", trimmed(cloudId)}, {"createdate", now}});
      granted = true;
    } else if (now.secondsSince(claims.dateTime("createdate")) > kClaimSeconds) {
      claims.replace("createdate", now);
      granted = true;
    }
  });
  return !granted;
}

void RemoveBillInProcess(Context& ctx, std::string_view cloudId) {
  const auto error = runtime::guarded(ctx, [&] {
    const runtime::OnExit close(ctx, [&] { runtime::vclosedb(ctx, kClaimAlias); });
    xb::WorkArea& claims = runtime::selectTable(ctx, kClaimTable, kClaimAlias);
    claims.setOrder("contuloid");
    if (claims.seek(runtime::padToField(claims, "contuloid", trimmed(cloudId)))) claims.markDeleted();
  });
  // The claim then keeps other processes off the consult until it goes stale.
  if (error) log(ctx, "Cannot release the billing claim of the consult '" + trimmed(cloudId) + "': " + error->message);
}

bool PostConsultStatus(Context& ctx, std::string_view location, std::string_view cloudId) {
  if (runtime::GetJsonAppURL(ctx, location).empty() || runtime::GetJsonToken(ctx, location).empty()) return false;
  platform::Json message = platform::Json::object();
  message.append("consult_id", platform::Json(trimmed(cloudId)));
  return runtime::cloudPost(ctx, location, "consult_record/update_billing", message.compact(),
                            [&](const std::string& text) { log(ctx, text); },
                            {.rejected = "Failed to post the billing update of the consult ",
                             .noAnswer = "Failed to connect to the server for the billing update "});
}

bool BillConfirmedConsult(Context& ctx, const ImportedConsult& consult, const ConsultItems& items) {
  if (!billable(consult, items) || !billsOutstanding(ctx, consult, items)) return true;
  const std::string cloudId = trimmed(consult.cloudId);
  if (BillInProcess(ctx, consult.cloudId)) {
    log(ctx, "The billing of the consult '" + cloudId + "' is held by another process; it is billed in a later pass");
    return false;
  }
  // Another process may have billed it while this one waited for the claim.
  if (!billsOutstanding(ctx, consult, items)) return true;

  const xb::Date consultDate = runtime::GetDateValue(consult.record.text("consult_date"));
  bool keepClaim = false;
  std::string failure;
  const auto error = runtime::guarded(ctx, [&] {
    for (const Payer& payer : payersOf(items)) {
      const BillOutcome outcome = createbill(ctx, payer.code, consult.cloudId, payer.items, consultDate, consult.optom);
      if (outcome == BillOutcome::NothingToBill || outcome == BillOutcome::Billed) continue;
      failure = outcomeText(outcome);
      // The bill exists: the claim keeps other processes from making a second one until its number is written.
      keepClaim = outcome == BillOutcome::NotWrittenBack;
      return;
    }
  });
  if (error) failure = error->message;
  if (!failure.empty()) {
    if (!keepClaim) RemoveBillInProcess(ctx, consult.cloudId);
    log(ctx, "Failed to create the bills of the consult '" + cloudId + "' (" + failure +
                 "); the consult is applied again in a later pass");
    return false;
  }
  PostConsultStatus(ctx, consult.served, consult.cloudId);
  return true;
}

}  // namespace importer
