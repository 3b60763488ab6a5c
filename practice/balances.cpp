/*
 * Brings a patient's bills of one stream into line with the payments and works out what is owed.
 * vbppay goes over the bills twice: the first pass stores allocations through vPayAmount and
 * gathers direct payments and credit into a pool, the second, allocatePool, spreads that pool and
 * chains the opening balances, while vaRefund and PayAlloc1 write the category splits. Money
 * received is carried as a negative amount, so an outstanding sum above zero is still owed. The
 * bill routines work on whichever row `va` stands on, so it has to be on the right bill before
 * they are called.
 */
#include "practice/balances.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "practice/amounts.h"
#include "practice/caller_locks.h"
#include "practice/finders.h"
#include "practice/patient_upload.h"
#include "practice/records.h"
#include "practice/walks.h"
#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"

namespace practice {

using amounts::differs;
using amounts::round2;
using runtime::padToField;
using runtime::selectTable;
using walks::streamBills;

namespace {

// Writes the split into the bill on which `va` stands when it differs and the lock is held; true when written.
bool writeSplit(xb::WorkArea& va, const Shares& parts, bool lockHeld) {
  xb::FieldValues values;
  bool changed = false;
  // A bill's split has the category fields of a payment, and its GST in `vatax`.
  for (const auto& [field, part] : amounts::kCategoryFields) {
    // Once one field differs the comparisons stop, but every value is still collected, so the row
    // gets the complete split.
    changed = changed || differs(va, field, parts.*part);
    values.push_back({field, parts.*part});
  }
  changed = changed || differs(va, "vatax", parts.gst);
  values.push_back({"vatax", parts.gst});
  if (!changed || !lockHeld) return false;
  va.replace(values);
  markForUpload(va);
  return true;
}

// The outstanding amount of the bill on which `va` stands, to the cent.
double outstandingOf(const xb::WorkArea& va) {
  // Direct payments (`ppayment`) are left out because they reach the bills through the pool.
  // `pamount` 100 with `payalloc` -60 and zeros elsewhere gives 40.
  return round2(va.number("pamount") + va.number("payalloc") + va.number("refund") + va.number("bballoc") +
                va.number("hcppay"));
}

void showBillInUse(Context& ctx, const xb::WorkArea& va) {
  ctx.notifier.show("vBPPay : Ref=" + va.trimmed("refnum") + " Loc=" + va.trimmed("location") +
                    " AccNum=" + va.trimmed("accnum") + " Record is In Use ! ");
}

// The stream balance and its location, the total balance and the cloud balance into the patient's flag row.
bool writeBalance(Context& ctx, std::string_view patient, std::string_view stream, double balance,
                  const std::string& location, double cloudBalance) {
  xb::WorkArea& vpf = ctx.session.area("vpf");
  // The values that the row should hold, from the row as it is under its lock.
  const auto balances = [&] {
    const bool dispensing = words::key(stream) == "D";
    const double streamBalance = round2(balance);
    // The other stream's balance comes from the row, as this run knows only its own: consultation
    // 40 with a stored `dispbal` of 15.50 gives a total of 55.50.
    const double consultation = dispensing ? vpf.number("conbal") : streamBalance;
    const double dispensed = dispensing ? streamBalance : vpf.number("dispbal");
    const double total = round2(consultation + dispensed);
    xb::FieldValues values{{dispensing ? "dispbal" : "conbal", streamBalance},
                           {dispensing ? "dispballoc" : "conballoc", streamBalance == 0 ? std::string() : location},
                           {"balance", total},
                           {"tulobal", round2(cloudBalance)}};
    if (total != 0) {
      values.push_back({"foutstand", "Y"});
    } else {
      // Opposite balances such as 20 and -20 also total 0 and clear these fields.
      values.insert(values.end(), {{"outstand", 0}, {"foutstand", ""}, {"outstlet", ""}, {"outstddate", xb::Date{}}});
    }
    return values;
  };
  if (!amounts::changes(vpf, balances())) return true;  // a flag row that holds its balances is not written again
  const bool held = vpf.holdsLock();
  const RowLock lock(vpf, held, runtime::xlock(ctx, 1, {}, "vpf"));
  if (!lock) {
    ctx.notifier.show("vBPPay : Ref=" + std::string(words::trimView(patient)) + " vPatFlag Record is In Use ! ");
    return false;
  }
  // Worked out again under the lock, because the other stream's balance may have changed since the
  // check above.
  vpf.replace(balances());
  return true;
}

// Alloc_Pay over the stream's bills, taken already.
std::optional<double> allocatePool(Context& ctx, const std::vector<uint32_t>& bills, double pool, double& cloudBalance,
                                   int* billsInUse) {
  double running = 0;
  Shares remainders;
  // An error ends the walk, but bills written before it stay written and `cloudBalance` keeps what
  // was added so far.
  const auto error = runtime::guarded(ctx, [&] {
    xb::WorkArea& va = selectTable(ctx, "vAccount", "va");
    for (const uint32_t bill : bills) {
      va.goTo(bill);
      if (!vvastatus(va.text("status"))) continue;
      bool wrote = false;
      {
        const RowLock lock(va);
        const bool held = static_cast<bool>(lock);
        if (!held) {
          showBillInUse(ctx, va);
          if (billsInUse) ++*billsInUse;
        }
        if (va.number("refund") > 0) vaRefund(ctx, held);
        if (va.number("ppayment") != 0) wrote = PayAlloc1(ctx, held, remainders);

        // The bill's share of the pool of direct payments and credit.
        const double outstanding = outstandingOf(va);
        double share = 0;
        if (outstanding > 0 && pool < 0) {
          // With a pool of -100, a bill owing 60 takes -60 and leaves -40; the next, owing 70,
          // takes -40, empties the pool and still owes 30.
          if (outstanding <= -pool) {
            share = -outstanding;
            pool += outstanding;
          } else {
            share = pool;
            pool = 0;
          }
        }
        // From the share and allocation written now, so that unchanged data keeps its flag.
        const bool open =
            round2(va.number("pamount") + va.number("refund")) > round2(std::fabs(share + va.number("payalloc")));
        // With `pamount` 100, no refund, `payalloc` -60 and a share of -40 the test is 100 > 100,
        // so the flag is "F"; a share of -30 gives 100 > 90 and "T".
        const std::string flag = open ? "T" : "F";
        if (held && (va.number("pay1") != 0 || differs(va, "totalpay", share) || differs(va, "openbal", running) ||
                     va.text("paidflag") != flag)) {
          va.replace({{"pay1", 0}, {"totalpay", share}, {"openbal", running}, {"paidflag", flag}});
          markForUpload(va);
          wrote = true;
        }
        // Read after the write, so a written bill hands on its new opening balance and a bill in
        // use the one it still has.
        running = va.number("openbal") + vabal(ctx);
        if (!va.trimmed("tulobillid").empty()) cloudBalance += vabal(ctx);
      }
      // Logged once the block has released the lock; vaRefund logs its own write and does not set
      // `wrote`.
      if (wrote) runtime::qklog(ctx, "vAccount", ctx.slocation_, "va");
    }
  });
  if (error) {
    runtime::qkcatcherror(ctx, *error, "Alloc_Pay");
    return std::nullopt;
  }
  return running;
}

}  // namespace

StreamBalance vbppay(Context& ctx, std::string_view patient, std::string_view stream) {
  const CallerLocks keep(ctx);
  StreamBalance result;
  selectTable(ctx, "vPayment", "py");
  selectTable(ctx, "vPayItem", "pyi");
  xb::WorkArea& va = selectTable(ctx, "vAccount", "va");

  double pool = 0;
  std::string balanceLocation;
  const std::vector<uint32_t> bills = streamBills(ctx, patient, stream);
  // The whole pool has to be known before any of it is spread, since a credit on a late bill can
  // pay an early one; hence a pass of its own.
  for (const uint32_t bill : bills) {
    va.goTo(bill);
    if (!vvastatus(va.text("status"))) continue;
    bool inUse = false;
    // Comes before outstandingOf, which reads the `payalloc` stored here.
    vPayAmount(ctx, va.text("location"), va.text("accnum"), &inUse);
    if (inUse) result.complete = false;
    pool += va.number("ppayment");
    const double outstanding = outstandingOf(va);
    if (outstanding != 0) balanceLocation = va.text("location");
    // A credit enters the pool unless the bill names a `rebatebill`: a direct payment of -50 and a
    // credit of -20 make a pool of -70.
    if (outstanding < 0 && va.trimmed("rebatebill").empty()) pool += outstanding;
    if (va.number("ppayment") != 0) result.lastPayment = va.date("accdate");
  }

  double cloudBalance = 0;
  int billsInUse = 0;
  const std::optional<double> balance = allocatePool(ctx, bills, pool, cloudBalance, &billsInUse);
  if (billsInUse > 0) result.complete = false;
  // writeBalance and SendPatientJsonFile both work on the `vpf` row set here, so without it
  // neither can run.
  if (!vvpfset(ctx, patient)) {
    result.complete = false;
    return result;
  }
  if (!balance || !writeBalance(ctx, patient, stream, *balance, balanceLocation, cloudBalance)) {
    result.complete = false;
  }
  if (!SendPatientJsonFile(ctx)) result.complete = false;
  return result;
}

// Takes the list of bills afresh and adds to `cloudBalance` without resetting it, so the caller
// sets its starting value.
std::optional<double> Alloc_Pay(Context& ctx, std::string_view patient, std::string_view stream, double pool,
                                double& cloudBalance, int* billsInUse) {
  return allocatePool(ctx, streamBills(ctx, patient, stream), pool, cloudBalance, billsInUse);
}

// The remainders move on even when the lock is missing, so later bills are split as if this one
// had been written.
bool PayAlloc1(Context& ctx, bool lockHeld, Shares& remainders) {
  xb::WorkArea& va = ctx.session.area("va");
  const auto n = [&va](const char* field) { return va.number(field); };
  Shares& r = remainders;
  r.sundry += n("sundry") - n("pysundpay");
  r.sunglasses += n("sungamt") - n("pysungpay");
  r.consultation += n("confee") - n("pyconpay") - n("bpconfee");
  r.contactLenses += n("clensamt") - n("pyclenspay") - n("bpclens");
  r.spectacles += n("specamt") - n("pyspecpay") - n("bpspec");
  r.frames += n("frameamt") - n("pyframepay") - n("bpframe");
  r.misc += n("miscamt") - n("pymiscpay") - n("bpmisc");
  r.gst += n("taxamt") - n("pytax") - n("bbgst");

  const double direct = n("ppayment");
  // Frames are left out because they are paid out of the spectacle part, and GST because it is
  // split by its own ratio.
  const double open = r.sundry + r.sunglasses + r.consultation + r.contactLenses + r.spectacles + r.misc;
  Shares parts;
  // A direct payment of -55 against 110 open takes half the GST, 5 of 10; one that covers
  // everything open takes all of it, and with nothing open the GST part stays 0.
  if (open != 0) parts.gst = -direct >= open ? r.gst : r.gst * -direct / open;
  r.gst -= parts.gst;
  double payment = direct;
  // The order of these calls is the order in which categories are paid. With -100 to give and only
  // sundry 30 and consultation 80 open, sundry takes 30 and consultation 70, leaving 10 for the
  // next bill.
  payment = vallocpay2(payment, r.sundry, parts.sundry);
  payment = vallocpay2(payment, r.sunglasses, parts.sunglasses);
  payment = vallocpay2(payment, r.consultation, parts.consultation);
  payment = vallocpay2(payment, r.contactLenses, parts.contactLenses);
  vallocpay2(payment, r.spectacles, parts.spectacles);
  // Misc takes whatever is left of the payment, also beyond what misc has open.
  parts.misc = -direct - parts.sundry - parts.sunglasses - parts.consultation - parts.contactLenses - parts.spectacles;
  r.misc -= parts.misc;
  // Frames are paid out of the spectacle part.
  vallocpay2(parts.spectacles, r.frames, parts.frames);
  return writeSplit(va, parts, lockHeld);
}

// Each category gets the share of the refund that it has in the credit: a refund of 50 on a credit
// of -100, made up of `sundry` -20 and `confee` -80, gives sundry -10 and consultation -40.
void vaRefund(Context& ctx, bool lockHeld) {
  xb::WorkArea& va = ctx.session.area("va");
  const auto n = [&va](const char* field) { return va.number(field); };
  if (n("refund") == 0) return;
  const double refund = -n("refund");
  const double base =
      n("sundry") + n("sungamt") + n("confee") + n("clensamt") + n("specamt") + n("miscamt") + n("bballoc");
  // Rounding first also turns away a sum within half a cent of zero, which would be a tiny divisor
  // below.
  if (!(round2(base) < 0)) return;  // only a credit bill
  Shares parts;
  const double gst = n("taxamt") + n("bbgst");
  parts.gst = refund < base ? gst : gst * refund / base;
  parts.sundry = refund * n("sundry") / base;
  parts.sunglasses = refund * n("sungamt") / base;
  parts.consultation = refund * (n("confee") + n("bbcon")) / base;
  parts.contactLenses = refund * (n("clensamt") + n("bbclens")) / base;
  parts.frames = refund * (n("frameamt") + n("bbframe")) / base;
  parts.misc = refund * (n("miscamt") + n("bbmisc")) / base;
  // Taken by subtraction so that the parts add up to the refund; frames are not subtracted, being
  // part of the spectacles.
  parts.spectacles = refund - parts.sundry - parts.sunglasses - parts.consultation - parts.contactLenses - parts.misc;
  if (writeSplit(va, parts, lockHeld)) runtime::qklog(ctx, "vAccount", ctx.slocation_, "va");
}

double vPayAmount(Context& ctx, std::string_view billLocation, std::string_view bill, bool* inUse) {
  xb::WorkArea& va = ctx.session.area("va");
  const std::string patient = va.text("refnum");
  double allocated = 0;
  double cloud = 0;
  Shares totals;
  walks::eachAllocationOfBill(ctx, billLocation, bill, [&](xb::WorkArea& pyi) {
    // This puts `py` on the allocation's payment, which the checks below read; without a payment
    // the allocation adds nothing.
    if (!vpylocate(ctx, pyi.text("location"), pyi.text("paynum"))) return;
    const xb::WorkArea& py = ctx.session.area("py");
    if (py.text("refnum") != patient || !vpystatus(py.text("status"))) return;
    const double amount = pyi.number("payamt");
    allocated += amount;
    if (!py.trimmed("tulopayid").empty()) cloud += amount;
    amounts::add(totals, amounts::storedShares(pyi, true));
  });
  const xb::FieldValues values{
      {"payalloc", allocated},           {"pysundpay", totals.sundry},         {"pysungpay", totals.sunglasses},
      {"pyconpay", totals.consultation}, {"pyclenspay", totals.contactLenses}, {"pyspecpay", totals.spectacles},
      {"pyframepay", totals.frames},     {"pymiscpay", totals.misc},           {"pytax", totals.gst}};
  bool changed = false;
  for (const xb::FieldValue& value : values) changed = changed || differs(va, value.field, value.value.number());
  // Unchanged totals need no lock, so a bill in use is reported only when something had to be
  // written.
  if (!changed) return allocated;
  {
    const RowLock lock(va);
    if (!lock) {
      showBillInUse(ctx, va);
      if (inUse) *inUse = true;
      return allocated;
    }
    xb::FieldValues written = values;
    written.push_back({"tulopay", cloud});
    va.replace(written);
    markForUpload(va);
  }
  runtime::qklog(ctx, "vAccount", ctx.slocation_, "va");
  return allocated;
}

// A negative remainder enlarges the payment: -50 against -5 sets `paid` to -5 and gives back -55.
// A payment of 0 takes nothing and leaves the remainder alone.
double vallocpay2(double payment, double& remainder, double& paid) {
  if (payment < 0) {
    if (-payment > remainder) {
      paid = remainder;
      payment += remainder;
      remainder = 0;
    } else {
      paid = -payment;
      remainder -= paid;
      payment = 0;
    }
  } else if (payment == 0) {
    paid = 0;
  } else if (payment >= remainder) {
    paid = remainder;
    payment -= remainder;
    remainder = 0;
  } else {
    paid = payment;
    remainder -= payment;
    payment = 0;
  }
  return payment;
}

bool SendPatientJsonFile(Context& ctx) {
  const std::string patient = ctx.session.area("vpf").text("refnum");
  xb::WorkArea& vp = selectTable(ctx, "VPatient", "vp");
  const auto position = runtime::keepPosition(ctx, "vp");
  vp.setOrder("vprefnum");
  // A patient who is not in the table leaves nothing to mark, which counts as success.
  if (!vp.seek(padToField(vp, "refnum", patient))) return true;
  return updatepat(ctx, false, false);
}

}  // namespace practice
