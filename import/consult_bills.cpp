// The bills of imported consults: one consultation bill per payer, priced from the fee items, tied to the payer's
// bulk-bill batch, its number written into the consult and its spectacle section, and the patient's balance.
#include <cmath>

#include "export/consult.h"
#include "import/consult_steps.h"
#include "platform/text.h"
#include "practice/balances.h"
#include "practice/bulk_bills.h"
#include "practice/consult_index.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace importer {
namespace {

using runtime::Context;

constexpr double kRowLockSeconds = 3;
// Written into crtws of each new bill and, together with kConsultJob, matched by existingBill and
// by billsOutstanding, which spells out both values itself. A change made in one place only would
// leave bills made here unrecognised.
constexpr char kBillCreator[] = "Tulo";
constexpr char kConsultJob[] = "SpecC";

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// The field of the bill that takes the total of the payer's bill.
std::string_view amountField(std::string_view payer) {
  // The codes are two characters with a trailing space; a bare "M" would match neither test and
  // fall through to pamount.
  if (payer == "M ") return "mamount";
  if (payer == "V ") return "bamount";
  return "pamount";
}

// `vcsp` on the consult's spectacle section: the first of the reference at the consult's location, or of any
// location for a consult without one.
bool seekSection(Context& ctx, std::string_view location, std::string_view reference) {
  runtime::vopendb(ctx, "VCSP");
  xb::WorkArea& sections = ctx.session.area("vcsp");
  sections.setOrder("vcspconref");
  const std::string key = runtime::padToField(sections, "conrefnum", reference);
  // Rows of several locations can share a reference, so the tag is walked until the location fits
  // too. On true, vcsp stays on the matching row, which createbill reads and writeBack writes.
  for (sections.seek(key); !sections.eof() && sections.text("conrefnum") == key; sections.skip()) {
    if (xb::isBlank(location) || sections.text("location") == runtime::xpad(location, 3)) return true;
  }
  return false;
}

std::vector<std::string> listEntries(std::string_view text, char separator) {
  std::vector<std::string> entries;
  // "A1, A2," gives A1 and A2, as the trailing comma leaves nothing to read. An empty entry
  // between two commas is kept as an empty string.
  std::string rest = trimmed(text);
  while (!rest.empty()) {
    const size_t at = rest.find(separator);
    entries.push_back(trimmed(rest.substr(0, at)));
    rest = at == std::string::npos ? std::string() : trimmed(rest.substr(at + 1));
  }
  return entries;
}

// Whether the section's bill numbers hold the bill.
bool writtenBack(const xb::WorkArea& sections, std::string_view bill) {
  for (const std::string& number : listEntries(sections.text("billno"), ',')) {
    if (number == bill) return true;
  }
  return false;
}

// The number of the payer's bill made for the consult, found among the patient's bills; empty for none.
std::string existingBill(Context& ctx, std::string_view location, std::string_view reference,
                         std::string_view patient, std::string_view payer) {
  runtime::vopendb(ctx, "VA");
  runtime::vopendb(ctx, "VI");
  xb::WorkArea& bills = ctx.session.area("va");
  xb::WorkArea& lines = ctx.session.area("vi");
  bills.setOrder("refnum");
  lines.setOrder("locviaccno");
  const std::string key = runtime::padToField(bills, "refnum", patient);
  for (bills.seek(key); !bills.eof() && bills.text("refnum") == key; bills.skip()) {
    if (bills.trimmed("acctype") != "A" || bills.text("location") != runtime::xpad(location, 3) ||
        bills.text("jobnum") != runtime::padToField(bills, "jobnum", reference) ||
        bills.trimmed("jobtype") != kConsultJob || bills.trimmed("crtws") != kBillCreator ||
        !practice::vvastatus(bills.text("status"))) {
      continue;
    }
    // The payer is read from the bill's first line, because the tests above cannot tell the bills
    // of two payers for one consult apart. A bill without lines does not match.
    if (lines.seekPrefix(bills.text("location") + bills.text("accnum")) && lines.text("paidby") == payer) {
      return bills.trimmed("accnum");
    }
  }
  return {};
}

// Writes the bill number into the consult and its section, both or neither: the section's row is locked first.
bool writeBack(Context& ctx, std::string_view location, std::string_view reference, const std::string& bill) {
  xb::WorkArea& sections = ctx.session.area("vcsp");
  if (writtenBack(sections, bill)) return true;
  if (!runtime::xlock(ctx, kRowLockSeconds, {}, "vcsp")) return false;
  const runtime::OnExit unlock(ctx, [&] { sections.unlock(); });
  // The consult is written while the section's lock is held; when this fails, the section has not
  // been changed yet.
  if (!vVCSetBillno(ctx, location, reference, bill)) return false;
  const std::string held = sections.trimmed("billno");
  // The section keeps the full list: A0000001 followed by A0000002 becomes "A0000001,A0000002",
  // the form that listEntries and billsOutstanding split.
  sections.replace("billno", runtime::padToField(sections, "billno", held.empty() ? bill : held + "," + bill));
  return true;
}

// The consult's tables as the call leaves them: bills, lines, payments and the consult closed, no lock held.
void finish(Context& ctx) {
  practice::vvapyclose(ctx);
  runtime::vclosedb(ctx, "vc");
  ctx.session.unlockAll();
  runtime::qkflush(ctx);
}

}  // namespace

std::string vGetItemOne1(std::string_view list, std::string& first) {
  // The list is copied first, so the caller may overwrite the string it passed. "101, 102" sets
  // first to 101 and returns 102; "102" alone returns an empty string, which ends the loop in
  // vItemAdd1.
  const std::string rest = trimmed(list);
  const size_t comma = rest.find(',');
  first = trimmed(rest.substr(0, comma));
  return comma == std::string::npos ? std::string() : trimmed(rest.substr(comma + 1));
}

double vVpBalance1(Context& ctx, std::string_view patient, std::string_view, std::string_view location) {
  if (!practice::vvpfset(ctx, patient, location)) return 0;
  return ctx.session.area("vpf").number("conbal");
}

// Draws numbers until one is free, then appends the bill and leaves va standing on it. createbill
// relies on that position to add the amounts, and unlocks the area afterwards. An empty result
// means that vnxtnum gave 0 and no row was appended.
std::string vBPNewVA1(Context& ctx, std::string_view type, std::string_view location, std::string_view patient,
                      int64_t& modkey, xb::Date serviceDate) {
  const std::string place = runtime::xpad(location, 3);
  runtime::vopendb(ctx, "VA");
  xb::WorkArea& bills = ctx.session.area("va");
  std::string bill;
  for (;;) {
    const int64_t number = runtime::vnxtnum(ctx, "VA", nullptr, place);
    if (number == 0) return {};
    bill = std::string(type) + runtime::xpadzero(number, 7);
    bills.setOrder(xb::isBlank(place) ? "vaaccnum" : "locaccnum");
    const std::string key = runtime::padToField(bills, "accnum", bill);
    bool used = false;
    if (xb::isBlank(place)) {
      used = bills.seek(key);
    } else {
      // A row with the same number but another account type does not count as used, so the rows of
      // the key are walked rather than only sought.
      for (bills.seek(place + key); !bills.eof() && bills.text("location") == place && bills.text("accnum") == key;
           bills.skip()) {
        if (bills.trimmed("acctype") == type) used = true;
      }
    }
    if (!used) break;
  }
  const double opening = vVpBalance1(ctx, patient, type, place);
  modkey = 0;
  // qkappend is given no area, so va has to be the selected one once the balance has been looked
  // up.
  ctx.session.select("va");
  runtime::qkappend(ctx);
  bills.replace({{"location", place},
                 {"accnum", bill},
                 {"acctype", std::string(type)},
                 {"refnum", std::string(patient)},
                 {"accdate", ctx.clock.today()},
                 {"servicedat", serviceDate},
                 {"created", ctx.clock.now()},
                 {"crtws", kBillCreator},
                 {"status", "E"},
                 {"openbal", opening},
                 {"modkey", 0},
                 {"lupload", true},
                 {"sendcount", 0},
                 {"acked", false},
                 {"modiid", bills.number("modiid") + 1}});
  return bill;
}

// Adds one line per entry of the list and returns the sum of the fees, with the tax contained in
// them in gst. The sum already includes that tax, so the two must not be added together.
double vItemAdd1(Context& ctx, std::string_view location, std::string_view bill, std::string_view payer,
                 std::string_view items, std::string_view batch, double& gst) {
  const std::string group = practice::vaitemalias(ctx, payer);
  runtime::vopendb(ctx, "IT");
  xb::WorkArea& fees = ctx.session.area("it");
  fees.setOrder("item");
  std::string prefix;
  if (payer == "M ") {
    const bool opened = runtime::vdefaultopen(ctx, location);
    prefix = xb::upper(ctx.session.area("de").trimmed("medicare")) + " - ";
    runtime::vdefaultclose(ctx, opened);
  }
  double total = 0;
  gst = 0;
  int line = 0;
  std::string rest(items), entry;
  while (!trimmed(rest).empty()) {
    rest = vGetItemOne1(rest, entry);
    // An entry without a fee row keeps these blank and zero values: it still gets a line, but adds
    // nothing to the total or the tax.
    std::string description;
    double amount = 0, rate = 0;
    if (fees.seek(xb::upper(group + runtime::padToField(fees, "itemno", entry)))) {
      description = prefix + (prefix.empty() ? fees.text("descptn") : fees.trimmed("descptn"));
      amount = fees.number("amount");
      rate = fees.number("taxpc");
    }
    // The fee includes its tax, so a fee of 110 at a rate of 10 holds 110 * 10 / 110 = 10. A rate
    // of 0 gives 0.
    const double lineGst = amount * rate / (100 + rate);
    gst += lineGst;
    total += amount;
    ctx.session.select("vi");
    line = practice::vviitemadd(ctx, location, bill, line, payer, {}, entry,
                                runtime::padToField(ctx.session.area("vi"), "itemdesc", description), 1, amount, rate,
                                lineGst, batch);
  }
  return total;
}

bool vVCSetBillno(Context& ctx, std::string_view location, std::string_view reference, std::string_view bill) {
  // Noted before vvcopen, so that vc is closed on leaving only when this call opened it; a caller
  // that had it open keeps it, under its former order.
  const bool opened = !ctx.session.used("vc");
  if (!practice::vvcopen(ctx)) return false;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& consults = ctx.session.area("vc");
  const std::string order = consults.order();
  const runtime::OnExit restore(ctx, [&] {
    consults.setOrder(order);
    if (opened) runtime::vclosedb(ctx, "vc");
  });
  consults.setOrder("locconref");
  if (!consults.seek(runtime::xpad(location, 3) + runtime::padToField(consults, "conrefnum", reference))) return false;
  if (!runtime::xlock(ctx, kRowLockSeconds, {}, "vc")) return false;
  {
    const runtime::OnExit unlock(ctx, [&] { consults.unlock(); });
    // Unlike the section, the consult spells out only its first number: A0000001 becomes
    // "A0000001..." when a second bill is made.
    const std::string held = consults.trimmed("billno");
    consults.replace({{"billno", runtime::padToField(consults, "billno", held.empty() ? bill : held + "...")},
                      {"modified", ctx.clock.now()},
                      {"lupload", true},
                      {"sendcount", 0},
                      {"acked", false},
                      {"modiid", consults.number("modiid") + 1}});
  }
  exporter::consultjson(ctx, reference, location);
  return true;
}

// Makes the bill of one payer, or finishes one left by an earlier pass. NoNumber means that no
// bill row was made; NotWrittenBack means that the bill exists but its number could not be
// written, which BillConfirmedConsult answers by keeping its claim.
BillOutcome createbill(Context& ctx, std::string_view payer, std::string_view cloudId, std::string_view items,
                       xb::Date serviceDate, std::string_view) {
  if (trimmed(items).empty()) return BillOutcome::NothingToBill;
  const std::string keptLocation = ctx.slocation_;
  const runtime::OnExit restore(ctx, [&] { ctx.slocation_ = keptLocation; });

  if (!practice::vvcopen(ctx, "contuloid")) return BillOutcome::NoConsult;
  xb::WorkArea& consults = ctx.session.area("vc");
  if (!consults.seek(runtime::padToField(consults, "contuloid", trimmed(cloudId)))) return BillOutcome::NoConsult;
  const std::string location = consults.text("location");
  const std::string reference = consults.text("conrefnum");
  if (!seekSection(ctx, location, reference)) return BillOutcome::NoConsult;
  xb::WorkArea& sections = ctx.session.area("vcsp");
  const std::string optom = sections.text("optom");
  const std::string patient = sections.text("refnum");

  // Set up after restore and so run before it: the tables are closed and unlocked first, then
  // slocation_ gets its value back.
  const runtime::OnExit close(ctx, [&] { finish(ctx); });
  std::string bill = existingBill(ctx, location, reference, patient, payer);
  if (bill.empty()) {
    int64_t modkey = 0;
    bill = vBPNewVA1(ctx, "A", location, patient, modkey, serviceDate);
    if (bill.empty()) return BillOutcome::NoNumber;
    xb::WorkArea& bills = ctx.session.area("va");
    bills.replace("optom", optom);
    const std::string batch = payer == "P " ? std::string() : practice::getbulkb(ctx, location, payer);
    double gst = 0;
    const double total = vItemAdd1(ctx, location, bill, payer, items, batch, gst);
    // jobnum and jobtype go in only after the lines, so existingBill recognises a bill only once
    // it has been priced. The total goes both into the payer's own field and into confee.
    bills.replace({{"taxamt", gst},
                   {"lupload", true},
                   {"sendcount", 0},
                   {"acked", false},
                   {"modiid", bills.number("modiid") + 1},
                   {"saleby", optom},
                   {std::string(amountField(payer)), total},
                   {"confee", total},
                   {"jobnum", reference},
                   {"jobtype", kConsultJob}});
    bills.unlock();
  }
  // writeBack works on the row where vcsp stands, so the section is sought again after the calls
  // that made the bill.
  if (!seekSection(ctx, location, reference)) return BillOutcome::NoConsult;
  if (!writeBack(ctx, location, reference, bill)) return BillOutcome::NotWrittenBack;

  // Reached only with the number written back. After NotWrittenBack these steps wait for a pass
  // that finds the bill again and gets this far.
  practice::vbppay(ctx, patient, "A");
  if (practice::vvalocate(ctx, location, bill)) runtime::qklog(ctx, "vAccount", location, "va");
  return BillOutcome::Billed;
}

}  // namespace importer
