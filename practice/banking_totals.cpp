/*
 * Adds up what was received under one banking number by payment method and, when asked, lists the
 * receipts in `pa`. vbanktot sets up a PeriodWalk and hands it to the walks over counter sales,
 * bill items, payments, bulk bills and petty cash, which share its filters and totals. For a
 * receipt, a walk puts `pa` on a new or joined line with paReplace2, then BAPaidType adds the
 * amount to the totals and that line, so `pa` must not move in between. The result is stored in
 * the `ba` row, or compared with it.
 */
#include "practice/banking_totals.h"

#include <cmath>
#include <set>

#include "practice/amounts.h"
#include "practice/caller_locks.h"
#include "practice/codes.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "practice/row_fields.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;

namespace {

constexpr double kPeriodLockSeconds = 3;
// A consultation total above this is replaced by 0 in vbanktot.
constexpr double kTopConsultFee = 999999.99;

// Together with lastDay this makes a range so wide that the banking number alone decides which
// receipts belong to the period.
xb::Date firstDay() { return xb::Date::fromYmd(1, 1, 1); }
xb::Date lastDay() { return xb::Date::fromYmd(2888, 12, 31); }

bool within(const PeriodWalk& walk, xb::Date date) { return date >= walk.start && date <= walk.end; }

// The table by its short code, on the first row of the period's number in its banking-number tag; false when it has
// none.
xb::WorkArea& byNumber(Context& ctx, std::string_view code, const std::string& alias, std::string_view tag,
                       const PeriodWalk& walk, std::string& key, std::string_view field = "bankingno") {
  // `key` comes back padded to the field's width, so the walks can compare it with each row to see
  // where the number's rows end.
  runtime::vopendb(ctx, code);
  xb::WorkArea& area = ctx.session.area(alias);
  area.setOrder(tag);
  key = padToField(area, field, walk.number);
  // Past the last row, a walk's first eof test ends it with nothing counted.
  if (!area.seek(key)) area.goEnd();
  return area;
}

std::string first(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

bool blank(std::string_view text) { return words::trimView(text).empty(); }

// The banking list's order key of a cheque line.
std::string chequeKey(const xb::WorkArea& pa, std::string_view method, std::string_view number, std::string_view drawer,
                      std::string_view bank, std::string_view branch) {
  // Method, number and three characters each of drawer, bank and branch, in capitals: a drawer
  // "Smithson" enters as "SMI". The key has to match the order `pa` is in, which findChequeLine
  // uses as it finds it.
  return xb::upper(runtime::xpad(method, 7) + padToField(pa, "checknum", number) + runtime::xpad(first(drawer, 3), 3) +
                   runtime::xpad(first(bank, 3), 3) + runtime::xpad(first(branch, 3), 3));
}

// Whether the banking list has the line of that cheque, and stands on it.
bool findChequeLine(Context& ctx, const std::string& key) {
  xb::WorkArea& pa = ctx.session.area("pa");
  return pa.seek(key);
}

ChequeDetails chequeOnRow(const xb::WorkArea& ch) {
  return {ch.text("checknum"), ch.text("drawer"), ch.text("bank"),
          ch.text("branch"),   ch.text("bsb"),    ch.text("accountno")};
}

// For a cheque receipt of a bill or payment: whether it joins an existing line of the list (standing on it).
// A cheque without a number, or without drawer, bank and branch, is a cheque of its own.
bool joinsChequeLine(Context& ctx, const ChequeDetails& cheque) {
  if (blank(cheque.number)) return false;
  if (blank(first(cheque.drawer, 5)) && blank(first(cheque.bank, 5)) && blank(first(cheque.branch, 5))) return false;
  const xb::WorkArea& pa = ctx.session.area("pa");
  return findChequeLine(ctx, chequeKey(pa, "CHEQUE ", cheque.number, cheque.drawer, cheque.bank, cheque.branch));
}

std::string patientName(const xb::WorkArea& vp) { return vp.trimmed("surname") + ", " + vp.trimmed("given_name"); }

std::string deletedPatient(std::string_view reference) {
  return "Deleted Patient P#(" + std::string(words::trimView(reference)) + ")";
}

void missingCheque(Context& ctx, std::string_view patient, std::string_view reference) {
  if (!vpatset(ctx, patient)) return;
  ctx.notifier.show("Cheque for " + patientName(ctx.session.area("vp")) + " missing details '" +
                        std::string(words::trimView(reference)) + "'",
                    "Error");
}

void setLine(Context& ctx, const xb::FieldValues& values) {
  xb::WorkArea& pa = ctx.session.area("pa");
  xb::FieldValues cut = values;
  // Texts are fitted to their field's width in a copy; numbers and dates go in as given.
  for (auto& [field, value] : cut) {
    if (value.isText()) value = padToField(pa, field, value.text());
  }
  pa.replace(cut);
}

}  // namespace

// A method found in the "CE" code list is counted as VISA, any other as itself.
std::string vCCardCheck(Context& ctx, std::string_view method) {
  return vcodevalid(ctx, "CE", method) ? "VISA" : std::string(method);
}

// The amount enters the totals in any case; the line is touched only with `addToLine`, when `pa`
// must already stand on it.
void BAPaidType(Context& ctx, PeriodWalk& walk, std::string_view method, double amount, bool addToLine, double gst,
                double taxable, double untaxable) {
  std::string counted = words::key(method);
  // The code lookup is done once per method in a run, and its result is kept in `walk.methods`.
  if (auto known = walk.methods.find(counted); known != walk.methods.end()) {
    counted = known->second;
  } else {
    const std::string as = words::key(vCCardCheck(ctx, counted));
    walk.methods.emplace(counted, as);
    counted = as;
  }
  BankingTotals& totals = walk.totals;
  // Cards are listed with EFTPOS in group D when they are banked by transfer, otherwise in group
  // C.
  const char* card = walk.cardsByTransfer ? "D" : "C";
  const char* group = "X";
  if (counted == "CASH") {
    group = "A";
    totals.cash += amount;
  } else if (counted == "CHEQUE") {
    group = "B";
    totals.cheque += amount;
  } else if (counted == "BANKCRD") {
    group = card;
    totals.bankcard += amount;
  } else if (counted == "MASTER") {
    group = card;
    totals.master += amount;
  } else if (counted == "VISA") {
    group = card;
    totals.visa += amount;
  } else if (counted == "EFTPOS") {
    group = "D";
    totals.eftpos += amount;
  } else if (counted == "AX") {
    // AX and DC are part of `eftpos` as well as totals of their own: 100 by AX raises both
    // `eftpos` and `ax` by 100, so a sum of the two would count it twice.
    group = "E";
    totals.eftpos += amount;
    totals.ax += amount;
  } else if (counted == "DC") {
    group = "F";
    totals.eftpos += amount;
    totals.dc += amount;
  } else if (counted == "DDEP") {
    group = "w";
    totals.directDeposit += amount;
  } else {
    // An unknown method counts as direct deposit but keeps group X.
    totals.directDeposit += amount;
  }
  totals.gst += gst;
  totals.taxable += taxable;
  totals.untaxable += untaxable;
  if (!addToLine) return;
  const xb::WorkArea& pa = ctx.session.area("pa");
  // Amounts are added to what the line holds, since several receipts may share a cheque: 30
  // joining a line of 70 makes 100. The method is stored as given, not as counted.
  setLine(ctx, {{"group", group},
                {"amount", pa.number("amount") + amount},
                {"gst", pa.number("gst") + gst},
                {"taxamt1", pa.number("taxamt1") + taxable},
                {"untaxamt1", pa.number("untaxamt1") + untaxable},
                {"paidby", std::string(method)}});
}

// The group written here is provisional for receipts, as BAPaidType then sets the one for the
// payment method; petty cash keeps its "Z". Amounts are not touched, so a joined line keeps its
// sum while its receipt number, patient and payee become those of the latest receipt.
void paReplace2(Context& ctx, bool append, const ListLine& line) {
  xb::WorkArea& pa = ctx.session.area("pa");
  if (append) pa.append();
  std::string payee = line.payee;
  if (ctx.fdebug_ && ctx.flocation_) payee += " [" + line.location + "]";
  setLine(ctx, {{"location", line.location},
                {"group", line.group},
                {"reciptno", line.receipt},
                {"refnum", line.patient},
                {"date", line.date},
                {"clrdate", line.clearingDate},
                {"payee", payee},
                {"transtype", line.transactionType},
                {"bankingno", xb::val(line.bankingNumber)}});
}

// All six fields are written, so details left empty clear what a joined line had.
void PACheque(Context& ctx, const ChequeDetails& cheque) {
  setLine(ctx, {{"checknum", cheque.number},
                {"drawer", cheque.drawer},
                {"bank", cheque.bank},
                {"branch", cheque.branch},
                {"bsb", cheque.bsb},
                {"accountno", cheque.account}});
}

// The count of cheques rises only when lines are made. Each counter sale cheque gets a line of its
// own and is not joined to another.
int vBTotCS(Context& ctx, PeriodWalk& walk) {
  const auto selection = runtime::keepSelection(ctx);
  std::string key;
  xb::WorkArea& cs = byNumber(ctx, "CS", "cs", "csbankno", walk, key);
  const RowField number(cs, "bankingno"), location(cs, "location"), date(cs, "saledate"), status(cs, "status"),
      paidBy(cs, "paidby"), amount(cs, "amount"), gst(cs, "taxamt"), taxable(cs, "taxamt1"), untaxable(cs, "untaxamt1");
  int cheques = 0;
  // The rows are in order of banking number, so the first one with another number ends the walk.
  for (; !cs.eof() && number.text() == key; cs.skip()) {
    if (!vlocationsame(ctx, location.text(), walk.location) || !within(walk, date.date()) ||
        !vcsstatus(status.text())) {
      continue;
    }
    const std::string method(paidBy.text());
    if (walk.addLines) {
      std::string payee = "Counter Sale";
      if (words::key(method) == "EFTPOS" && !cs.trimmed("cardno").empty()) payee = cs.trimmed("cardno") + " - " + payee;
      paReplace2(ctx, true,
                 {cs.text("location"), "", cs.text("reciptno"), "", cs.date("saledate"), cs.date("clrdate"), payee,
                  "CS", walk.number});
      if (words::key(method) == "CHEQUE") {
        ++cheques;
        if (vchqlocate(ctx, cs.text("location"), cs.text("reciptno"), "00")) {
          PACheque(ctx, chequeOnRow(ctx.session.area("ch")));
        } else {
          PACheque(ctx, {.drawer = "Unknown"});
        }
      }
    }
    BAPaidType(ctx, walk, method, amount.number(), walk.addLines, gst.number(), taxable.number(), untaxable.number());
  }
  return cheques;
}

// Walks the bill items banked under the number and finds each item's bill, whose date, stream and
// status decide whether the item counts. Item amounts are negative for money received, so their
// sign is turned for the totals.
int vBTotVA(Context& ctx, PeriodWalk& walk) {
  const auto selection = runtime::keepSelection(ctx);
  std::string key;
  xb::WorkArea& vi = byNumber(ctx, "VI", "vi", "vibbill", walk, key, "billing");
  // A bill with two payment items, such as cash and a card, must add its `conpay` only once.
  std::set<std::string> consultCounted;
  int cheques = 0;
  for (; !vi.eof() && vi.text("billing") == key; vi.skip()) {
    const std::string location = vi.text("location");
    const std::string bill = vi.text("accnum");
    if (!vlocationsame(ctx, location, walk.location) || !vvalocate(ctx, location, bill)) continue;
    const xb::WorkArea& va = ctx.session.area("va");
    if (!within(walk, va.date("accdate")) || words::key(va.text("acctype")) != words::key(walk.stream) ||
        !vvastatus(va.text("status"))) {
      continue;
    }
    const std::string code = vi.text("itemcode");
    const bool refund = words::key(vi.text("paidby")) == "RF";
    const bool cheque = words::beginsWith(xb::upper(code), "CHEQUE ");
    // A refund by cheque enters neither the list nor the totals.
    if (refund && cheque) continue;
    const double directPayment = va.number("ppayment");
    if (directPayment != 0 && consultCounted.insert(bill).second) walk.totals.consultFee += va.number("conpay");

    const double amount = vi.number("itemamt");
    if (walk.addLines) {
      bool joins = false;
      bool newCheque = false;
      ChequeDetails details;
      bool haveDetails = false;
      if (cheque) {
        if (vchqlocate(ctx, location, bill, xb::str(vi.number("ipos"), 2))) {
          details = chequeOnRow(ctx.session.area("ch"));
          haveDetails = true;
          joins = joinsChequeLine(ctx, details);
        } else {
          missingCheque(ctx, va.text("refnum"), bill);
        }
        // A cheque whose details were not found cannot be joined, so it also counts as a new one.
        newCheque = !joins;
      }
      if (newCheque) ++cheques;
      std::string payee;
      if (vpatset(ctx, va.text("refnum"))) {
        payee = patientName(ctx.session.area("vp"));
        if (words::key(code) == "EFTPOS") {
          // Text after the word in the description leads the payee: "EFTPOS 1234" gives "1234 - "
          // and the patient's name.
          const std::string description = xb::upper(vi.text("itemdesc"));
          const size_t word = description.find("EFTPOS");
          if (word != std::string::npos) {
            const std::string rest(words::trimView(description.substr(word + 6)));
            if (!rest.empty()) payee = rest + " - " + payee;
          }
        }
      } else {
        payee = deletedPatient(va.text("refnum"));
      }
      if (refund) payee = "Refund - " + payee;
      // `pa` still stands on the line that joinsChequeLine found; the lookups in between must not
      // move it.
      paReplace2(ctx, !joins,
                 {location, "C", bill, va.text("refnum"), va.date("accdate"), {}, payee, "VA", walk.number});
      if (haveDetails) PACheque(ctx, details);
    }

    // `vatax` is the GST of the direct payment, so a bill without one starts with none.
    double gst = directPayment == 0 ? 0 : va.number("vatax");
    double taxable = 0;
    double untaxable = 0;
    if (refund) {
      const double patientAmount = va.number("pamount");
      if (patientAmount != 0) {
        // The GST is spread over the refund's items: with `vatax` 5 and `refund` 50, an item of 20
        // gets 2.
        if (va.number("refund") != 0) gst = va.number("vatax") * amount / va.number("refund");
        const double divisor = patientAmount + va.number("bpspec");
        // With a divisor of -100 and -40 of that taxable, an item of 20 gives -8 taxable and
        // leaves -12 untaxable. A zero divisor leaves the whole item untaxable.
        taxable = divisor != 0 ? -(amount * (va.number("taxamt1") + va.number("bpframe")) / divisor) : 0;
      }
      untaxable = -amount - taxable;
    } else if (gst != 0) {
      taxable = -amount;
    } else {
      untaxable = -amount;
    }
    BAPaidType(ctx, walk, code, -amount, walk.addLines, gst, taxable, untaxable);
  }
  return cheques;
}

int vBTotPY(Context& ctx, PeriodWalk& walk) {
  const auto selection = runtime::keepSelection(ctx);
  std::string key;
  xb::WorkArea& py = byNumber(ctx, "PY", "py", "pybank", walk, key);
  const RowField number(py, "bankingno"), place(py, "location"), date(py, "paydate"), type(py, "acctype"),
      status(py, "status"), paidBy(py, "paytype"), amount(py, "payamt"), gst(py, "gstpay"), taxable(py, "taxamt1"),
      untaxable(py, "untaxamt1");
  const std::string stream = words::key(walk.stream);
  int cheques = 0;
  for (; !py.eof() && number.text() == key; py.skip()) {
    if (!vlocationsame(ctx, place.text(), walk.location) || !within(walk, date.date()) ||
        words::key(type.text()) != stream || !vpystatus(status.text())) {
      continue;
    }
    const std::string location(place.text());
    const std::string method(paidBy.text());
    if (walk.addLines) {
      const std::string reference = py.text("payref");
      const std::string patient = py.text("refnum");
      bool joins = false;
      ChequeDetails details;
      bool haveDetails = false;
      if (words::key(method) == "CHEQUE") {
        // The row position of `py` is the walk's: the cheque finder and the patient finder use other tables.
        if (vchqlocate(ctx, location, reference, "  ")) {
          details = chequeOnRow(ctx.session.area("ch"));
          haveDetails = true;
          joins = joinsChequeLine(ctx, details);
        } else {
          missingCheque(ctx, patient, reference);
        }
        // Payments made with one cheque share a line and count as one cheque.
        if (!joins) ++cheques;
      }
      std::string payee = vpatset(ctx, patient) ? patientName(ctx.session.area("vp")) + " (P#" +
                                                      std::string(words::trimView(patient)) + ")"
                                                : deletedPatient(patient);
      if (ctx.fdebug_ && ctx.flocation_) payee = "[" + location + "] " + payee;
      // The cheque's drawer takes the place of the patient's name, location prefix included.
      if (haveDetails && !blank(details.drawer)) payee = details.drawer;
      const size_t lead = patient.find_first_not_of(' ');
      paReplace2(ctx, !joins,
                 {location, "C", reference, lead == std::string::npos ? "" : patient.substr(lead), py.date("paydate"),
                  py.date("clrdate"), payee, "PY", walk.number});
      setLine(ctx, {{"paydate", py.date("paydate")}, {"paytype1", py.text("paytype1")}});
      if (haveDetails) PACheque(ctx, details);
    }
    // `payamt` and the taxable and untaxable amounts have their sign turned to positive, while the
    // GST is added as stored: `payamt` -80 with `taxamt1` -80 counts as 80 received and 80
    // taxable.
    BAPaidType(ctx, walk, method, std::fabs(amount.number()), walk.addLines, gst.number(), -taxable.number(),
               -untaxable.number());
  }
  return cheques;
}

int vBTotBB(Context& ctx, PeriodWalk& walk) {
  const auto selection = runtime::keepSelection(ctx);
  std::string key;
  xb::WorkArea& bp = byNumber(ctx, "BP", "bp", "bpbankno", walk, key);
  runtime::vopendb(ctx, "BB");
  xb::WorkArea& bb = ctx.session.area("bb");
  bb.setOrder("bbbillno");
  int cheques = 0;
  for (; !bp.eof() && bp.text("bankingno") == key; bp.skip()) {
    if (!vlocationsame(ctx, bp.text("location"), walk.location) || !within(walk, bp.date("paydate")) ||
        bp.number("payamt") == 0) {
      continue;
    }
    // Standing past the last row tells vBTotBBProc that the bill was not found and that `billtype`
    // has to come from the payment row.
    if (!bb.seek(bp.text("billno"))) bb.goEnd();
    cheques = vBTotBBProc(ctx, walk, cheques);
  }
  return cheques;
}

// Works from the rows that `bp` and `bb` stand on. `cheques` is the count so far and comes back
// raised by one when this payment starts a new cheque or deposit line with full details.
int vBTotBBProc(Context& ctx, PeriodWalk& walk, int cheques) {
  const xb::WorkArea& bp = ctx.session.area("bp");
  const xb::WorkArea& bb = ctx.session.area("bb");
  const std::string billType = bb.eof() ? bp.text("billtype") : bb.text("billtype");
  const double amount = bp.number("payamt");
  if (billType == "M ") {
    walk.totals.consultFee += amount;
    walk.totals.medicareCount += 1;
    walk.totals.medicareAmount += amount;
  }
  const std::string method = blank(bp.text("paytype")) ? "CHEQUE " : bp.text("paytype");
  bool lineMade = false;
  // The lookup leaves `co` on the bill type's row, which supplies drawer, bank and branch. Without
  // the code no line is made, and `lineMade` then keeps BAPaidType from adding the amount to an
  // earlier line.
  if (walk.addLines && vcodevalid(ctx, "BB", billType)) {
    const xb::WorkArea& co = ctx.session.area("co");
    const std::string drawer = co.text("descptn");
    const std::string bank = co.text("xfield1");
    const std::string branch = co.text("xfield2");
    const std::string number = bp.text("checknum");
    const std::string paidBy = words::key(method);
    bool joins = false;
    if ((paidBy == "CHEQUE" || paidBy == "DDEP") && !blank(number) && !blank(first(drawer, 3)) &&
        !blank(first(bank, 3)) && !blank(first(branch, 3))) {
      // The method is part of the key, so a direct deposit does not join the line of a cheque with
      // the same number.
      joins = findChequeLine(ctx, chequeKey(ctx.session.area("pa"), method, number, drawer, bank, branch));
      if (!joins) ++cheques;
    }
    const std::string receipt = bp.text("billno") + "-" + std::to_string(static_cast<int>(bp.number("payno")));
    std::string payee;
    // A joined line collects its receipts: "Fund 000123-1" becomes "Fund 000123-1, 000124-1".
    if (joins) payee = ctx.session.area("pa").trimmed("payee");
    if (payee.empty()) payee = std::string(words::trimView(drawer));
    payee += (joins ? ", " : " ") + receipt;
    paReplace2(ctx, !joins,
               {bp.text("location"), "B", receipt, "", bp.date("paydate"), bp.date("clrdate"), payee, "", walk.number});
    setLine(ctx, {{"paydate", bp.date("paydate")}, {"paidby", method}});
    PACheque(ctx, {number, drawer, bank, branch, co.text("itemno1"), co.text("xfield4")});
    lineMade = true;
  }
  BAPaidType(ctx, walk, method, amount, lineMade, bp.number("taxdue"), bp.number("taxamt1"), bp.number("untaxamt1"));
  return cheques;
}

// Petty cash is money paid out: the total and the result are positive sums, while the listed
// amounts are negative.
double vBTotEX(Context& ctx, PeriodWalk& walk) {
  const auto selection = runtime::keepSelection(ctx);
  // Asked before byNumber opens the table, so that one the caller had open stays open.
  const bool opened = !ctx.session.used("ex");
  const runtime::OnExit closeAgain(ctx, [&ctx, opened] {
    if (opened) ctx.session.close("ex");
  });
  std::string key;
  xb::WorkArea& ex = byNumber(ctx, "EX", "ex", "exbank", walk, key);
  double total = 0;
  for (; !ex.eof() && ex.text("bankingno") == key; ex.skip()) {
    const double amount = ex.number("amount");
    if (!vlocationsame(ctx, ex.text("location"), walk.location) || words::key(ex.text("paidby")) != "PC" ||
        amount == 0 || !within(walk, ex.date("expdate"))) {
      continue;
    }
    total += amount;
    if (!walk.addLines) continue;
    const double gst = ex.number("taxamt");
    std::string payee = ex.trimmed("descptn");
    if (payee.empty()) payee = xcodedesc(ctx, "EX", ex.text("expcode"));
    paReplace2(ctx, true, {ex.text("location"), "Z", "", "", ex.date("expdate"), {}, payee, "", walk.number});
    // Any GST puts the whole expense on the taxable side: 22 with GST 2 is listed as amount -22,
    // GST -2, `taxamt1` -22 and `untaxamt1` 0.
    setLine(ctx, {{"amount", -amount},
                  {"gst", -gst},
                  {"paidby", "PettyC"},
                  {"taxamt1", gst != 0 ? -amount : 0.0},
                  {"untaxamt1", gst != 0 ? 0.0 : -amount}});
  }
  walk.totals.pettyCash += total;
  return total;
}

// Expects `ba` on the period's row, which supplies the location. A run by dates only hands out
// totals and returns 0; a run by number also writes or checks the row.
double vbanktot(Context& ctx, std::string_view stream, std::string_view number, xb::Date start, xb::Date end,
                const BankingRun& run, BankingTotals* totals) {
  const auto selection = runtime::keepSelection(ctx);
  ctx.session.settings().hideDeleted = true;
  xb::WorkArea& ba = ctx.session.area("ba");
  PeriodWalk walk{.location = ba.text("location"),
                  .stream = std::string(stream),
                  .number = std::string(number),
                  .start = run.datesOnly ? start : firstDay(),
                  .end = run.datesOnly ? end : lastDay(),
                  .addLines = run.addLines};

  std::string cardRule;
  {
    const auto position = runtime::keepPosition(ctx, "de");
    const bool opened = runtime::vdefaultopen(ctx, walk.location);
    cardRule = ctx.session.area("de").text("fcreditc");
    runtime::vdefaultclose(ctx, opened);
  }
  walk.cardsByTransfer = words::key(cardRule) == "T";
  // Opened for the whole run, since several walks look up cheques; only tables opened here are
  // closed again.
  const bool paymentsOpened = runtime::vopendb(ctx, "PY");
  const bool chequesOpened = runtime::vopendb(ctx, "CH");
  const runtime::OnExit closeAgain(ctx, [&ctx, paymentsOpened, chequesOpened] {
    if (paymentsOpened) ctx.session.close("py");
    if (chequesOpened) ctx.session.close("ch");
  });

  BankingTotals& t = walk.totals;
  // The walks return their cheque counts and add the money to the totals themselves, which is also
  // why the result of vBTotEX is not needed.
  t.cheques = vBTotCS(ctx, walk) + vBTotVA(ctx, walk) + vBTotPY(ctx, walk) + vBTotBB(ctx, walk);
  vBTotEX(ctx, walk);
  if (t.consultFee > kTopConsultFee) t.consultFee = 0;
  if (totals) *totals = t;
  if (run.datesOnly) return 0;

  const double received = t.received();
  // A period without an end date is still open; a closed one is rewritten only when the second
  // character of `srights_` is 'S'.
  const bool open = ba.date("enddate").empty();
  const bool mayRecalculate = ctx.srights_.size() >= 2 && ctx.srights_[1] == 'S';
  if (open || mayRecalculate) {
    const bool heldBefore = ba.holdsLock();
    const bool locked = heldBefore || runtime::xlock(ctx, kPeriodLockSeconds, {}, "ba");
    if (!locked) {
      ctx.notifier.show("Failed to lock Banking record");
    } else {
      const RowLock lock(ba, heldBefore, true);
      // The card rule and the cash banked are set only while the period is open. This comes before
      // the sums below, which read both back from the row, so a closed period is reckoned with the
      // values it already holds.
      if (open) ba.replace({{"feft", cardRule}, {"cashbank", t.cash - t.pettyCash}});
      const double cards = t.bankcard + t.master + t.visa;
      // Cards count as deposited or as transferred, not both. Cash banked 170, cheques 100, cards
      // 50 and EFTPOS 40 give 320 banked and 40 transferred, or 270 and 90 when cards go by
      // transfer.
      const bool byTransfer = words::isOneOf(words::key(ba.text("feft")), {"T", "D"});
      const double deposited = byTransfer ? 0 : cards;
      const double transferred = byTransfer ? cards + t.eftpos : t.eftpos;
      const double banked = ba.number("cashbank") + t.cheque + deposited;
      const double totalReceived = received + t.directDeposit + t.eftpos;
      const double totalBanked = banked + transferred + t.directDeposit;
      // Clearing `frecalc` withdraws the mark that vGetBanking sets when a new payment takes this
      // number.
      ba.replace({{"gstamt", t.gst},
                  {"cash", t.cash},
                  {"cheque", t.cheque},
                  {"bankcard", t.bankcard},
                  {"mastercard", t.master},
                  {"visa", t.visa},
                  {"directdep", t.directDeposit},
                  {"eftpos", t.eftpos},
                  {"axamt", t.ax},
                  {"dcamt", t.dc},
                  {"ccamt", cards},
                  {"ccdep", deposited},
                  {"cceft", byTransfer ? cards : 0.0},
                  {"neft", transferred},
                  {"bankamt", banked},
                  {"pettycash", t.pettyCash},
                  {"totalamt", received},
                  {"totalrec", totalReceived},
                  {"totalbank", totalBanked},
                  {"diff", totalReceived - totalBanked},
                  {"consultfee", t.consultFee},
                  {"otherfee", received - t.consultFee},
                  {"frecalc", ""},
                  {"taxamt1", t.taxable},
                  {"untaxamt1", t.untaxable}});
    }
  } else if (ctx.srights_ != "SCHEMUP") {
    // A closed period that may not be rewritten is only compared: each total that is off gives a
    // notice, and these fields stay as they are.
    const struct {
      const char* field;
      const char* name;
      double total;
    } compared[] = {
        {"cash", "Cash", t.cash},
        {"cheque", "Cheque", t.cheque},
        {"bankcard", "Bankcard", t.bankcard},
        {"mastercard", "Master", t.master},
        {"visa", "Visa/American-Express/Diners", t.visa},
        {"pettycash", "Petty Cash", t.pettyCash},
        {"directdep", "Direct Deposit", t.directDeposit},
    };
    for (const auto& total : compared) {
      if (amounts::differs(ba, total.field, total.total)) {
        ctx.notifier.show(std::string("Mismatch ") + total.name + " amount");
      }
    }
  }
  // Closed periods come here too: a row that has neither tax total gets both filled in if its lock
  // comes, whatever the user's rights.
  if (ba.number("taxamt1") == 0 && ba.number("untaxamt1") == 0) {
    const RowLock lock(ba);
    if (lock) ba.replace({{"taxamt1", t.taxable}, {"untaxamt1", t.untaxable}});
  }
  return received;
}

}  // namespace practice
