/*
 * Divides payments among the categories of the bills they pay and keeps the payment rows and bill
 * totals in step. allocate does the core work for one payment on one bill: it reads the bill's
 * amounts, takes off what other payments cover (otherShares), writes the allocation row and adds
 * its stored shares to the caller's sums. vPYIUpdate and verifyPayment run it for the bills of a
 * payment, then write the sums to the payment row. vpyverify does this for the whole payment
 * table, vvapayment for one patient's payments on a bill. The routines move shared work areas, so
 * position must be regained after calls.
 */
#include "practice/payment_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "practice/allocation_rows.h"
#include "practice/amounts.h"
#include "practice/caller_locks.h"
#include "practice/gst.h"
#include "practice/records.h"
#include "practice/row_fields.h"
#include "practice/walks.h"
#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace practice {

using amounts::add;
using amounts::kCategoryFields;
using amounts::round2;
using amounts::shareValues;
using amounts::storedShares;
using runtime::padToField;
using runtime::selectTable;

namespace {

// The payment tables, opened shared where they are not open.
xb::WorkArea& allocations(Context& ctx) { return selectTable(ctx, "vPayItem", "pyi"); }
xb::WorkArea& payments(Context& ctx) { return selectTable(ctx, "vPayment", "py"); }

// Only the main program's billing verification sets this title, under the updater's rights.
bool verifyBillingMode(const Context& ctx) { return ctx.srights_ == "SCHEMUP" && ctx.svtitle_ == "VERIFYBILLING"; }

// One pass of vpyverify over every payment. It looks each payment's status and each location's GST rate up once,
// and, for a pass as though every share had been cleared first, knows which payments it has split: the category
// shares of a row whose payment has not been split yet count 0, its GST share counts as stored (clearing leaves it),
// and the rows of card-terminal payments keep every share.
class SplitPass {
 public:
  explicit SplitPass(bool asIfCleared) : asIfCleared_(asIfCleared) {}

  // vPYDeleted and vPYHICAPS of a payment.
  bool deleted(Context& ctx, std::string_view location, std::string_view payment) {
    return facts(ctx, location, payment).deleted;
  }
  bool terminal(Context& ctx, std::string_view location, std::string_view payment) {
    return facts(ctx, location, payment).terminal;
  }
  double factor(Context& ctx, std::string_view location) {
    const auto [known, fresh] = factors_.try_emplace(runtime::xpad(location, 3), 0);
    if (fresh) known->second = gstFactor(ctx, location);
    return known->second;
  }
  // Whether the stored category shares of a row of this payment count.
  bool counts(Context& ctx, std::string_view location, std::string_view payment) {
    return !asIfCleared_ || split_.contains(keyOf(location, payment)) || terminal(ctx, location, payment);
  }
  void markSplit(std::string_view location, std::string_view payment) { split_.insert(keyOf(location, payment)); }

 private:
  struct Facts {
    bool deleted = false;
    bool terminal = false;
  };
  static std::string keyOf(std::string_view location, std::string_view payment) {
    // Both parts go through xpad, so a location or number passed in short form gives the same key
    // as the text of a row's field.
    return runtime::xpad(location, 3) + runtime::xpad(payment, 8);
  }
  const Facts& facts(Context& ctx, std::string_view location, std::string_view payment) {
    // The reference returned stays good while further payments are added, because an unordered_map
    // does not move its elements when it grows.
    const auto [known, fresh] = facts_.try_emplace(keyOf(location, payment));
    if (fresh) known->second = {vPYDeleted(ctx, location, payment), vPYHICAPS(ctx, location, payment)};
    return known->second;
  }

  bool asIfCleared_;
  std::unordered_set<std::string> split_;
  std::unordered_map<std::string, Facts> facts_;
  std::unordered_map<std::string, double> factors_;
};

// Adds to `sums` without clearing it, so the caller must start from zeros or from a total it wants
// continued. `pass` may be null; each payment is then looked up afresh and its stored shares count
// in full.
void otherShares(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
                 std::string_view payment, Shares& sums, SplitPass* pass) {
  const std::string ownLocation = runtime::xpad(paymentLocation, 3);
  const std::string ownPayment = runtime::xpad(payment, 8);
  walks::eachAllocationOfBill(ctx, billLocation, bill, [&](xb::WorkArea& pyi) {
    const std::string location = pyi.text("location");
    const std::string number = pyi.text("paynum");
    // The test is by payment, not by row, so each row that this payment has on the bill is left
    // out.
    if (location == ownLocation && number == ownPayment) return;
    if (words::isOneOf(words::trimView(pyi.text("status")), {"D", "X"})) return;
    if (pass ? pass->deleted(ctx, location, number) : vPYDeleted(ctx, location, number)) return;
    Shares row = storedShares(pyi, true);
    if (pass && !pass->counts(ctx, location, number)) row = Shares{.gst = row.gst};
    add(sums, row);
  });
}

// vvaallocate; false when the allocation row is missing.
bool allocate(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
              std::string_view payment, Shares& sums, SplitPass* pass) {
  double patientBase = 0;
  Shares bases;
  // When the bill is missing, patientBase stays 0 and the code goes on: the allocation row, unless
  // it belongs to a card-terminal payment, then gets shares of zero.
  if (vvalocate(ctx, billLocation, bill)) {
    const xb::WorkArea& va = ctx.session.area("va");
    patientBase = va.number("pamount") + va.number("bballoc");
    bases.gst = va.number("taxamt") + va.number("bbgstalloc");
    bases.sundry = va.number("sundry");
    bases.consultation = va.number("confee") + va.number("bpconfee");
    bases.contactLenses = va.number("clensamt") + va.number("bpclens");
    bases.spectacles = va.number("specamt") + va.number("bpspec");
    bases.misc = va.number("miscamt") + va.number("bpmisc");
    // A frame rebate on a bill of sunglasses without frames goes with the sunglasses.
    if (va.number("bpframe") != 0 && va.number("frameamt") == 0 && va.number("sungamt") != 0) {
      bases.sunglasses = va.number("sungamt") + va.number("bpframe");
      bases.frames = va.number("frameamt");
    } else {
      bases.sunglasses = va.number("sungamt");
      bases.frames = va.number("frameamt") + va.number("bpframe");
    }
  }

  xb::WorkArea& pyi = allocations(ctx);
  pyi.setOrder("locpaynum");
  // The key follows the field sequence of the order: payment location, payment number, bill
  // location, bill. Each part is padded to its field, as a short part would shift the ones behind
  // it.
  const std::string key = padToField(pyi, "location", paymentLocation) + padToField(pyi, "paynum", payment) +
                          padToField(pyi, "accnumloc", billLocation) + padToField(pyi, "accnum", bill);
  if (!pyi.seekPrefix(key)) {
    ctx.notifier.show("vVAAllocate : PYLoc=" + std::string(paymentLocation) + " PayRef=" + std::string(payment) +
                      " VALoc=" + std::string(billLocation) + " AccNum=" + std::string(bill) + " not found ! ");
    return false;
  }
  // otherShares walks this same table, so the row number is kept to find the way back before
  // writing.
  const uint32_t row = pyi.recno();

  if (!(pass ? pass->terminal(ctx, paymentLocation, payment) : vPYHICAPS(ctx, paymentLocation, payment))) {
    Shares shares;
    if (patientBase > 0) {
      // The size of the amount counts, not its sign, and no more than the patient's part of the
      // bill is divided: -250 on a base of 200 gives 200.
      const double paid = std::min(std::fabs(pyi.number("payamt")), patientBase);
      const auto spread = [&](const Shares& others, double base) {
        for (const auto& [field, share] : kCategoryFields) {
          // Spectacles are skipped because they take the remainder below. `base` must not be 0;
          // both calls are made under a test that ensures it.
          if (share != &Shares::spectacles) shares.*share = (bases.*share - others.*share) * paid / base;
        }
        shares.gst = (bases.gst - others.gst) * paid / base;
      };
      // In this mode the other payments are ignored and the bill's own proportions are used. With
      // a base of 200, of which consultation is 50 and spectacles 150, a payment of 60 gets 50 *
      // 60 / 200 = 15 for consultation and 45 for spectacles.
      if (verifyBillingMode(ctx)) {
        spread(Shares{}, patientBase);
      } else {
        Shares others;
        otherShares(ctx, billLocation, bill, paymentLocation, payment, others, pass);
        // What the other payments leave open. On the same bill of 200, if they hold 40 of
        // consultation and 40 of spectacles, 120 remains, and a payment of 60 gets (50 - 40) * 60
        // / 120 = 5 for consultation and 55 for spectacles. Frames and GST are not subtracted
        // here.
        const double remaining = patientBase - others.consultation - others.spectacles - others.contactLenses -
                                 others.sunglasses - others.sundry - others.misc;
        // With nothing remaining the division is skipped and the shares stay 0, so the whole paid
        // amount falls to spectacles below.
        if (remaining != 0) spread(others, remaining);
      }
      // Taking the remainder instead of a proportion makes these six shares add up to `paid`, with
      // no difference lost in the divisions.
      shares.spectacles =
          paid - shares.sundry - shares.sunglasses - shares.consultation - shares.contactLenses - shares.misc;
    }
    pyi.goTo(row);
    // A row that holds its shares already is not written again.
    const xb::FieldValues values = shareValues(shares);
    // lockRecord is called only when the values differ from the row. A failed lock therefore means
    // a busy row only if there is a difference, which is what the branch for the message tests
    // again.
    const RowLock lock(pyi, pyi.holdsLock(), amounts::changes(pyi, values) && pyi.lockRecord());
    if (lock) {
      pyi.replace(values);
      runtime::qklog(ctx, "vPayItem", paymentLocation, "pyi");
    } else if (amounts::changes(pyi, values)) {
      ctx.notifier.show("vVAAllocate : PYLoc=" + std::string(paymentLocation) + " PayRef=" + std::string(payment) +
                        " VALoc=" + std::string(billLocation) + " AccNum=" + std::string(bill) +
                        " Record is In Use ! ");
    }
  }
  xb::WorkArea& stood = ctx.session.select("pyi");
  if (stood.recno() != row) stood.goTo(row);
  // The stored shares are added, not the calculated ones. The sums thus match the table even when
  // the row was in use, and card-terminal payments, whose shares were not recalculated, are
  // included as well.
  add(sums, storedShares(stood));
  return true;
}

void showInUse(Context& ctx, std::string_view routine, std::string_view location, std::string_view payment) {
  ctx.notifier.show(std::string(routine) + " : Loc=" + std::string(location) + " PayRef=" + std::string(payment) +
                    " Record is In Use ! ");
}

// The rows of the payment, in position order: their bill locations and bills.
std::vector<std::pair<std::string, std::string>> billsOfPayment(Context& ctx, std::string_view location,
                                                                std::string_view payment) {
  // The bills are copied out first, because allocate changes the order and position of this table
  // while the caller works through them.
  std::vector<std::pair<std::string, std::string>> bills;
  xb::WorkArea& pyi = allocations(ctx);
  const std::string wantedLocation = padToField(pyi, "location", location);
  const std::string wantedPayment = padToField(pyi, "paynum", payment);
  const RowField rowLocation(pyi, "location"), rowPayment(pyi, "paynum");
  for (const uint32_t row : walks::rowsFrom(pyi, "locpaynum1", wantedLocation + wantedPayment, [&] {
         return rowLocation.text() == wantedLocation && rowPayment.text() == wantedPayment;
       })) {
    pyi.goTo(row);
    bills.emplace_back(pyi.text("accnumloc"), pyi.text("accnum"));
  }
  return bills;
}

// Gives false only when the payment row cannot be locked. The allocation rows have been written by
// then and stay so. A missing payment row gives true, as there is nothing to write the sums to.
bool verifyPayment(Context& ctx, std::string_view location, std::string_view payment, SplitPass* pass) {
  Shares sums;
  for (const auto& [billLocation, bill] : billsOfPayment(ctx, location, payment)) {
    allocate(ctx, billLocation, bill, location, payment, sums, pass);
  }
  const double factor = pass ? pass->factor(ctx, location) : gstFactor(ctx, location);
  if (!vpylocate(ctx, location, payment)) return true;
  xb::WorkArea& py = ctx.session.area("py");
  const RowLock lock(py);
  if (!lock) {
    showInUse(ctx, "vPYVerify1", location, payment);
    return false;
  }
  xb::FieldValues values = shareValues(sums);
  // A payment that carried no GST keeps its taxable parts.
  if (py.number("gstpay") != 0) {
    const double amount = py.number("payamt");
    // The GST share has the opposite sign to the payment's amount, hence the minus: a share of 10
    // with a factor of 11 gives -110. A factor of 0 makes the whole amount untaxable.
    double taxable = factor > 0 ? round2(-sums.gst * factor) : 0;
    double untaxable = amount - taxable;
    // A rest below a thousandth of the amount is taken for rounding. For -220 with a GST share of
    // 19.99 and a factor of 11, taxable is -219.89 and the rest -0.11, under the limit of 0.22, so
    // the whole -220 becomes taxable.
    if (std::fabs(untaxable) < std::fabs(amount * 0.001)) {
      taxable = amount;
      untaxable = 0;
    }
    values.push_back({"taxamt1", taxable});
    values.push_back({"untaxamt1", untaxable});
  }
  replaceForUpload(py, std::move(values));
  return true;
}

// What clearing leaves on the rows that no payment owns: nothing in their category shares.
void clearUnowned(Context& ctx, SplitPass& pass) {
  xb::WorkArea& pyi = allocations(ctx);
  walks::eachRow(ctx, pyi, [&] {
    const uint32_t row = pyi.recno();
    if (pass.counts(ctx, pyi.text("location"), pyi.text("paynum"))) return;
    const Shares stored = storedShares(pyi);
    // A row already at zero in each category is passed over, so that it is neither locked nor
    // written.
    if (std::ranges::all_of(kCategoryFields, [&](const auto& field) { return stored.*field.second == 0; })) return;
    pyi.goTo(row);
    const RowLock lock(pyi);
    if (!lock) return;  // it keeps what it had, as a row locked elsewhere keeps it in vPYClear
    xb::FieldValues zeros;
    for (const auto& [field, share] : kCategoryFields) zeros.push_back({field, 0});
    pyi.replace(zeros);
  });
}

}  // namespace

bool vvaallocate(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
                 std::string_view payment, Shares& sums, double& taxable) {
  const CallerLocks keep(ctx);
  // The result is not passed on: a missing allocation row is shown by allocate, leaves `sums` as
  // it was, and the caller still gets true.
  allocate(ctx, billLocation, bill, paymentLocation, payment, sums, nullptr);
  taxable = 0;
  return true;
}

bool vPYIAmtTotal(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
                  std::string_view payment, Shares& sums) {
  otherShares(ctx, billLocation, bill, paymentLocation, payment, sums, nullptr);
  return true;
}

// False for the same payment, and for one that is found with a status vpystatus refuses. A payment
// that is not found gives true. `pyi` is selected on return.
bool vPYISameBill(Context& ctx, std::string_view rowPayment, std::string_view payment) {
  allocations(ctx);
  const auto selection = runtime::OnExit(ctx, [&ctx] { ctx.session.select("pyi"); });
  if (runtime::xpad(rowPayment, 8) == runtime::xpad(payment, 8)) return false;
  xb::WorkArea& py = payments(ctx);
  py.setOrder("pypaynum");
  if (py.seek(padToField(py, "payref", rowPayment)) && !vpystatus(py.text("status"))) return false;
  return true;
}

PaymentWorkTable vwPYCreate() { return {}; }

// Works in a fixed order: amounts are rewritten first if asked, then the shares of each allocation
// row are calculated, then the payment row gets their sums. A false from vPYIUpdate2 stops at once
// and leaves the rows before it rewritten.
bool vPYIUpdate(Context& ctx, PaymentWorkTable& vwPY, std::string_view paymentLocation, std::string_view payment,
                bool rewrite) {
  const CallerLocks keep(ctx);
  Shares sums;
  const double factor = gstFactor(ctx, paymentLocation);
  if (rewrite) {
    allocations(ctx);
    for (const PaymentWorkRow& row : vwPY) {
      if (!vPYIUpdate2(ctx, paymentLocation, payment, row.accnumloc, row.accnum, row.payamt, row.pos)) return false;
    }
  }
  // Dropped only after the rewriting above, so that an amount of 0 is still passed to vPYIUpdate2;
  // such rows then take no part in the split and are gone from the caller's table too.
  std::erase_if(vwPY, [](const PaymentWorkRow& row) { return row.payamt == 0; });
  for (PaymentWorkRow& row : vwPY) {
    if (allocate(ctx, row.accnumloc, row.accnum, paymentLocation, payment, sums, nullptr)) {
      // Readable here because allocate, when it returns true, leaves `pyi` on the allocation row.
      row.gstpay = ctx.session.area("pyi").number("gstpay");
    }
  }
  if (!vpylocate(ctx, paymentLocation, payment)) return true;
  xb::WorkArea& py = ctx.session.area("py");
  const RowLock lock(py);
  if (!lock) {
    showInUse(ctx, "vPYIUpdate", paymentLocation, payment);
    return false;
  }
  const double amount = py.number("payamt");
  double taxable = 0;
  if (factor > 0) {
    // No more of the payment is taxable than the payment itself.
    taxable = round2(-sums.gst * factor);
    // With negative payment amounts the smaller number is the larger part: for -110, a GST share
    // of 12 and a factor of 11 the product is -132, which is cut to -110 and leaves 0 untaxable.
    if (taxable < amount) taxable = amount;
  }
  xb::FieldValues values = shareValues(sums);
  values.push_back({"taxamt1", taxable});
  values.push_back({"untaxamt1", amount - taxable});
  replaceForUpload(py, std::move(values));
  return true;
}

bool vPYVerify1(Context& ctx, std::string_view location, std::string_view payment) {
  const CallerLocks keep(ctx);
  return verifyPayment(ctx, location, payment, nullptr);
}

bool vpyverify(Context& ctx, bool asIfCleared) {
  const CallerLocks keep(ctx);
  allocations(ctx);
  xb::WorkArea& py = payments(ctx);
  SplitPass pass(asIfCleared);
  std::unordered_set<std::string> seen;
  bool written = true;
  walks::eachRow(ctx, py, [&] {
    const std::string location = py.text("location");
    const std::string number = py.text("payref");
    // A location and number that occur on several payment rows are split once, at the first of
    // them.
    if (!seen.insert(location + number).second) return;
    // The call stands before `written` on purpose: the other way round, the first locked payment
    // would keep the rest from being verified.
    written = verifyPayment(ctx, location, number, &pass) && written;
    // Marked after its own split, so later payments see its new shares. As if cleared, a bill of
    // 200 (consultation 50, spectacles 150) with two payments of 100 gives the first 25 and 75;
    // the second finds 100 remaining and gets (50 - 25) * 100 / 100 = 25, and 75.
    pass.markSplit(location, number);
  });
  // Must follow the walk: before it, payments not yet marked as split would have their rows
  // cleared too.
  if (asIfCleared) clearUnowned(ctx, pass);
  return written;
}

bool vvapayment(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view patient) {
  if (words::trimView(patient).empty() && ctx.fdebug_) ctx.notifier.show("      vVAPayment : sRef not defined.     ");
  xb::WorkArea* opened = nullptr;
  if (runtime::guarded(ctx, [&] {
        payments(ctx);
        opened = &allocations(ctx);
      })) {
    return false;
  }
  const CallerLocks keep(ctx);
  xb::WorkArea& pyi = *opened;

  // The distinct payments of the patient on the bill, each with the location of its allocation row.
  std::vector<std::pair<std::string, std::string>> collected;
  const std::string wantedPatient = runtime::xpad(patient, 7);
  bool tooMany = false;
  walks::eachAllocationOfBill(ctx, billLocation, bill, [&](xb::WorkArea& row) {
    // Number first, location second, which is the reverse of the arguments vpylocate takes.
    std::pair<std::string, std::string> entry{row.text("paynum"), row.text("location")};
    if (tooMany || std::ranges::find(collected, entry) != collected.end()) return;
    if (!vpylocate(ctx, entry.second, entry.first)) return;
    const xb::WorkArea& py = ctx.session.area("py");
    if (py.text("refnum") != wantedPatient || !vpystatus(py.text("status"))) return;
    // The 498th distinct payment is still accepted; one more sets the flag, and the routine ends
    // with false before it has written anything.
    if (collected.size() == 498) {
      tooMany = true;
      return;
    }
    collected.push_back(std::move(entry));
  });
  if (tooMany) {
    ctx.notifier.show("   Patient has too many payment record for 1 Bill.    ");
    return false;
  }

  PaymentWorkTable vwPY = vwPYCreate();
  // No payment of the patient counts on this bill, so its allocated total is set to 0. A missing
  // or locked bill is told, yet the result is still true.
  if (collected.empty()) {
    const std::string where = "      vVAPayment : Loc=" + std::string(billLocation) + " AccNum=" + std::string(bill);
    if (!vvalocate(ctx, billLocation, bill)) {
      ctx.notifier.show(where + " not found.       ", "Patient Payment");
      return true;
    }
    xb::WorkArea& va = ctx.session.area("va");
    if (va.number("payalloc") == 0) return true;
    const RowLock lock(va);
    if (!lock) {
      ctx.notifier.show(where + " Record is In Use !       ", "Patient Payment");
      return true;
    }
    va.replace("payalloc", 0);
    return true;
  }
  for (const auto& [number, location] : collected) {
    // The table is filled anew for each payment with its rows on whatever bills they pay, not just
    // this one, since the payment's sums need them together.
    vwPY.clear();
    pyi.setOrder("locpaynum");
    const std::string wantedLocation = padToField(pyi, "location", location);
    const std::string wantedPayment = padToField(pyi, "paynum", number);
    if (pyi.seekPrefix(wantedLocation + wantedPayment)) {
      const RowField rowLocation(pyi, "location"), rowPayment(pyi, "paynum"), rowBill(pyi, "accnum"),
          rowAmount(pyi, "payamt"), rowBillLocation(pyi, "accnumloc");
      for (; !pyi.eof() && rowLocation.text() == wantedLocation && rowPayment.text() == wantedPayment; pyi.skip()) {
        vwPY.push_back({.accnum = rowBill.copy(), .payamt = rowAmount.number(), .accnumloc = rowBillLocation.copy()});
      }
    }
    vPYVACalculate(ctx, vwPY);
    if (vpylocate(ctx, location, number)) vPYIUpdate(ctx, vwPY, location, number);
  }
  return true;
}

void vPYVACalculate(Context& ctx, const PaymentWorkTable& vwPY) {
  for (const PaymentWorkRow& row : vwPY) vPYVACalculate1(ctx, row.accnumloc, row.accnum);
}

// Returns the sum also when the bill row was locked or already held these values. A missing bill
// gives 0, and after an error the result is what had been added up until then.
double vPYVACalculate1(Context& ctx, std::string_view billLocation, std::string_view bill) {
  const CallerLocks keep(ctx);
  double allocated = 0;
  const auto error = runtime::guarded(ctx, [&] {
    if (!vvalocate(ctx, billLocation, bill)) return;
    walks::eachAllocationOfBill(ctx, billLocation, bill, [&](xb::WorkArea& row) {
      if (vpylocate(ctx, row.text("location"), row.text("paynum"), true)) allocated += row.number("payamt");
    });
    xb::WorkArea& va = ctx.session.select("va");
    const xb::FieldValues values{{"payalloc", allocated}, {"hcppay", 0}};
    if (!amounts::changes(va, values)) return;
    // Read in a statement of its own before qklock runs, since a lock just taken would otherwise
    // look like one the caller already had.
    const bool held = va.holdsLock();
    const RowLock lock(va, held, runtime::qklock(ctx, 5, "Waiting for vAccount", "va"));
    if (!lock) {
      ctx.notifier.show("vPYVACalculate1 : Loc=" + std::string(billLocation) + " AccNum=" + std::string(bill) +
                        " Record is In Use ! ");
      return;
    }
    va.replace(values);
  });
  if (error) runtime::verrormsgbox(ctx, "::::qkSaveRecord()", *error);
  return allocated;
}

}  // namespace practice
