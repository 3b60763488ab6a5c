/*
 * Totals the claims and payments of a bulk-bill batch per optometrist and writes them to the batch
 * row on `bb`. vBBMC drives the full rebuild: MediCProc sums the bill lines into the slots,
 * BBCUpdate writes them with the bill amount, and bpupdate loads them back to add the payments.
 * The functions share the open areas `bb`, `vi`, `va`, `bp` and `mc` and work on their current
 * rows, so callers must position these first. Writers of the batch row release its lock only when
 * they took it themselves.
 */
#include "practice/claim_summary.h"

#include <chrono>
#include <cmath>

#include "practice/amounts.h"
#include "practice/bulk_bills.h"
#include "practice/caller_locks.h"
#include "practice/gst.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;

namespace {

// With the pause below, a row that stays locked costs at most 99 pauses of 10 ms, just under a
// second, besides the attempts themselves.
constexpr int kPaymentLockTries = 100;
constexpr std::chrono::milliseconds kPaymentLockPause{10};
constexpr double kBatchLockSeconds = 2;
constexpr double kWholeShare = 0.00015;  // an untaxable rest below this share of the payment is rounding

// Slots count from 0 and fields from 1: index 0 of "optom" is `optom1`, index 7 is `optom8`.
std::string slotField(const char* name, int index) { return name + std::to_string(index + 1); }

// The slot that a claim line of the optometrist goes to, naming the next slot while fewer than seven are named.
ProviderSlot& claimSlot(ProviderSlots& slots, const std::string& optom) {
  // Names are compared with their padding, so every caller must pass the field's untrimmed text.
  for (int i = 0; i < slots.named; ++i) {
    if (slots.slots[i].optom == optom) return slots.slots[i];
  }
  if (slots.named < ProviderSlots::kNamed) {
    // `named` is both the count and the index of the next free slot. After seven names it stays at
    // 7, and an eighth optometrist falls through to the last slot, whose name stays empty.
    ProviderSlot& slot = slots.slots[slots.named++];
    slot.optom = optom;
    return slot;
  }
  return slots.slots[ProviderSlots::kNamed];
}

// The slot that a payment of the optometrist goes to: the first of the named slots that is his or still empty.
ProviderSlot& paymentSlot(ProviderSlots& slots, const std::string& optom) {
  // Does not rely on `named`, which bbc2var leaves alone when it loads the slots from the row. It
  // relies on names filling the slots from the front, because the first blank slot is taken before
  // later ones are looked at.
  for (int i = 0; i < ProviderSlots::kNamed; ++i) {
    ProviderSlot& slot = slots.slots[i];
    // A name loaded from the table may be all blanks, hence the trim. Naming the slot at once
    // makes the next line match and lets his later payments find it.
    if (words::trimView(slot.optom).empty()) slot.optom = optom;
    if (slot.optom == optom) return slot;
  }
  return slots.slots[ProviderSlots::kNamed];
}

// The first identifier is kept and dots tell that a different one followed: "A1" and then "B2"
// give "A1...".
void addClaimId(ProviderSlot& slot, const std::string& ref) {
  if (ref.empty()) return;
  if (slot.claimId.empty()) {
    slot.claimId = ref;
  } else if (slot.claimId != ref) {
    slot.claimId += "...";
  }
}

// The first attempt is made without a pause, and no pause follows the last one. With `tries` at 1
// or less there is still one attempt.
bool lockWithTries(Context& ctx, xb::WorkArea& area, int tries, std::chrono::milliseconds pause) {
  bool locked = area.lockRecord();
  for (int tried = 1; !locked && tried < tries; ++tried) {
    ctx.clock.sleep(pause);
    locked = area.lockRecord();
  }
  return locked;
}

}  // namespace

double MediCProc(Context& ctx, ProviderSlots& slots, std::string_view location, std::string_view batch, bool claimLines,
                 double& gst, std::string_view claimId, std::string_view billType) {
  slots = {};
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& vi = runtime::selectTable(ctx, "vAccItem", "vi");
  // This order puts the lines of a batch next to each other, so the loop can stop at the first
  // line with another number.
  vi.setOrder("vibbill");
  const std::string number = padToField(vi, "billing", batch);
  const std::string location3 = padToField(vi, "location", location);
  const std::string wantedClaim(words::trimView(claimId));
  double total = 0;
  // A batch without lines gives 0 with fresh slots and leaves `gst` as the caller passed it.
  if (!vi.seek(number)) return 0;
  for (; !vi.eof() && vi.text("billing") == number; vi.skip()) {
    // Lines of several locations can share a batch number, so a foreign one is passed over and
    // does not end the loop.
    if (vi.text("location") != location3) continue;
    const std::string ref = vi.trimmed("ref");
    if (!wantedClaim.empty() && ref != wantedClaim) continue;
    const std::string bill = vi.text("accnum");
    // The bill must be located for each line, because its status, optometrist and dates are read
    // from `va` below.
    if (!vvalocate(ctx, vi.text("location"), bill)) {
      ctx.notifier.show("VA not found : Loc=" + std::string(location) + " AccNum=" + bill, "Bulk Billing Error");
      continue;
    }
    const xb::WorkArea& va = ctx.session.area("va");
    if (!vvastatus(va.text("status"))) continue;
    const std::string optom = va.text("optom");
    ProviderSlot& slot = claimSlot(slots, optom);
    const double amount = words::key(vi.text("bbpat")) == "Y" ? -vi.number("itemamt") : vi.number("itemamt");
    slot.claimed += amount;
    slot.claims += 1;
    total += amount;
    const double rate = vi.number("taxpc");
    // The amount includes the tax, so its share is rate / (100 + rate): 110 at 10 percent holds
    // 10. The test keeps a rate of -100 from dividing by zero. A rebate line lowers the sum, since
    // its amount is already negated.
    if (100 + rate != 0) gst += amount * rate / (100 + rate);
    addClaimId(slot, ref);
    if (claimLines) {
      // The service date goes first; the account date stands in when the bill has none.
      const xb::Date date = va.date("servicedat").empty() ? va.date("accdate") : va.date("servicedat");
      MCCreate(ctx, location, date, va.text("refnum"), optom, billType);
    }
  }
  return total;
}

double vBBMC(Context& ctx, std::string_view location, std::string_view batch) {
  ProviderSlots slots;
  double gst = 0;
  const double total = MediCProc(ctx, slots, location, batch, false, gst);
  // Must precede bpupdate, which reads the slots back from the row and compares the payments with
  // the bill amount written here. The payments go out as zero at this point. The total is returned
  // whether or not the two writes succeed.
  BBCUpdate(ctx, slots, true, total);
  bpupdate(ctx, location, batch);
  return total;
}

bool bpupdate(Context& ctx, std::string_view location, std::string_view batch) {
  const auto selection = runtime::keepSelection(ctx);
  if (!vbblocate(ctx, location, batch)) {
    if (ctx.fdebug_) {
      ctx.notifier.show("Bulk Billing account is missing '" + std::string(batch) + "' Loc='" + std::string(location) +
                        "'");
    }
    return false;
  }
  xb::WorkArea& bb = ctx.session.area("bb");
  ProviderSlots slots;
  bbc2var(ctx, slots);
  // The loaded sums are cleared because all payments are added again below; otherwise each run
  // would count them once more.
  for (ProviderSlot& slot : slots.slots) slot.paid = 0;

  runtime::vopendb(ctx, "BP");
  xb::WorkArea& bp = ctx.session.area("bp");
  bp.setOrder("bpbillno");
  const std::string number = padToField(bp, "billno", batch);
  const std::string location3 = padToField(bp, "location", location);
  int count = 0;
  double paid = 0;
  if (bp.seek(number)) {
    for (; !bp.eof() && bp.text("billno") == number; bp.skip()) {
      if (bp.text("location") != location3) continue;
      const double amount = bp.number("payamt");
      paid += amount;
      ++count;
      paymentSlot(slots, bp.text("optom")).paid += amount;
    }
  }

  // Remembered before locking, so that a lock the caller already had is not released further down.
  const bool heldBefore = bb.holdsLock();
  const bool locked = heldBefore || lockWithTries(ctx, bb, kPaymentLockTries, kPaymentLockPause);
  if (locked) {
    xb::FieldValues values = {{"paycount", count}, {"payamt", paid}};
    // Sums of doubles such as 0.1 + 0.2 differ from 0.3 in the last digits, so both sides are
    // rounded before the comparison. The flag is only set to "N" here; a batch that is no longer
    // fully paid does not get it back.
    if (amounts::round2(paid) == amounts::round2(bb.number("billamt")) && !bb.date("todate").empty()) {
      values.push_back({"outstand", "N"});
    }
    bb.replace(values);
    if (!heldBefore) bb.unlock();
  } else {
    ctx.notifier.show("bpupdate() : Bulk Billing batch '" + std::string(batch) + "' Loc='" + std::string(location) +
                      "' stayed locked, so its payments were not totalled");
  }
  // Takes a row lock of its own with one attempt, and is tried even when the totals were not
  // written. True needs both writes.
  const bool written = BBCUpdate(ctx, slots, true);
  return locked && written;
}

// Names keep their padding because they are compared with untrimmed fields, while claim
// identifiers are trimmed.
void bbc2var(Context& ctx, ProviderSlots& slots) {
  const xb::WorkArea& bb = ctx.session.area("bb");
  for (int i = 0; i < 8; ++i) {
    ProviderSlot& slot = slots.slots[i];
    slot.optom = bb.text(slotField("optom", i));
    slot.claims = static_cast<int>(bb.number(slotField("noclaim", i)));
    slot.claimed = bb.number(slotField("claimamt", i));
    slot.paid = bb.number(slotField("payamt", i));
    slot.claimId = bb.trimmed(slotField("claimid", i));
  }
}

bool BBCUpdate(Context& ctx, const ProviderSlots& slots, bool writePayments, std::optional<double> billAmount) {
  if (!ctx.session.used("bb")) {
    ctx.notifier.show(
        "     BBCUpdate() : BB not Open, There has been a problem in this Workstation, please exit out of Quorlex and "
        "restart the program !   ",
        "TESSOR Quorlex");
    return false;
  }
  xb::WorkArea& bb = ctx.session.area("bb");
  // One attempt only; a lock the area already held is used and kept.
  const RowLock lock(bb);
  if (!lock) {
    ctx.notifier.show("BBCUpdate() : Bulk Billing batch '" + bb.text("billno") +
                      "' stayed locked, so its claim summary was not written");
    return false;
  }
  xb::FieldValues values;
  // An absent amount leaves `billamt` untouched, which differs from passing 0.
  if (billAmount) values.push_back({"billamt", *billAmount});
  for (int i = 0; i < 8; ++i) {
    const ProviderSlot& slot = slots.slots[i];
    values.push_back({slotField("optom", i), slot.optom});
    values.push_back({slotField("noclaim", i), slot.claims});
    values.push_back({slotField("claimamt", i), slot.claimed});
    if (writePayments) values.push_back({slotField("payamt", i), slot.paid});
    const std::string idField = slotField("claimid", i);
    values.push_back({idField, padToField(bb, idField, slot.claimId)});
  }
  bb.replace(values);
  // Still under the row lock, since `lock` lives until the return, so the row cannot be changed by
  // another station before it is logged.
  runtime::qklog(ctx, "vBBill", ctx.slocation_, "bb");
  return true;
}

void BBUpMediC(Context& ctx, ProviderSlots& slots) {
  const xb::WorkArea& bb = ctx.session.area("bb");
  for (ProviderSlot& slot : slots.slots) {
    // The given name may lack the field's padding, so it is brought to the width of `optom1`
    // before it is compared with the fields.
    const std::string optom = padToField(bb, "optom1", slot.optom);
    for (int j = 0; j < 8; ++j) {
      if (bb.text(slotField("optom", j)) == optom) {
        // The first match wins, and a slot without a match keeps the identifier it had.
        slot.claimId = bb.trimmed(slotField("claimid", j));
        break;
      }
    }
  }
}

void MCCreate(Context& ctx, std::string_view location, xb::Date date, std::string_view patient, std::string_view optom,
              std::string_view billType) {
  // The selection moves to `mc` below, while MediCProc is still walking `vi`; this puts it back on
  // return.
  const auto selection = runtime::keepSelection(ctx);
  const xb::WorkArea& vi = ctx.session.area("vi");
  const double sign = words::key(vi.text("bbpat")) == "Y" ? -1 : 1;
  const std::string bill = vi.text("accnum");
  const std::string description = vi.text("itemdesc");
  // A dash within the first ten characters marks a description that starts with a voucher number,
  // and its first seven characters are used: "AB12345-1 test" gives "AB12345". Otherwise, or with
  // fhiconline_ set, the bill number is the voucher number.
  const bool voucherInDescription = description.substr(0, 10).find('-') != std::string::npos && !ctx.fhiconline_;
  // `dvaaccref` is the bill number with its first character replaced by M: "0012345" becomes
  // "M012345". The min keeps substr within an empty number, which gives just "M". Tax, amount and
  // paid amount share one sign, so a rebate line is negated throughout.
  xb::FieldValues values = {
      {"location", location},
      {"optom", optom},
      {"refnum", patient},
      {"date", date},
      {"voucherno", voucherInDescription ? description.substr(0, 7) : bill},
      {"accnum", bill},
      {"dvaaccref", "M" + bill.substr(std::min<size_t>(1, bill.size()))},
      {"ipos", vi.number("ipos")},
      {"item", vi.text("itemcode")},
      {"taxamt", sign * vi.number("taxamt")},
      {"amount", sign * vi.number("itemamt")},
      {"amtpaid", sign * vi.number("paidamt")},
      {"claimid", vi.text("ref")},
      {"claimid2", vi.text("ref")},
      {"transid", vi.text("transid")},
      {"bpayref", vi.text("bpref")},
  };
  // A patient who is not found does not stop the line; it is appended without name, card number,
  // birthday and fund.
  if (vpatset(ctx, patient)) {
    const xb::WorkArea& vp = ctx.session.area("vp");
    std::string medicare = vp.text("medicare");
    if (!vp.trimmed("medicord").empty()) medicare = vp.trimmed("medicare") + " #" + vp.trimmed("medicord");
    // Comes last because for a bill type starting with V the practice number replaces whatever
    // card number was put together above.
    if (words::beginsWith(billType, "V")) medicare = vp.text("pracno");
    values.push_back({"name", vp.trimmed("surname") + ", " + vp.trimmed("given_name")});
    values.push_back({"medicare", medicare});
    values.push_back({"dob", vp.date("birthday")});
    values.push_back({"fundstr", vp.text("fundstr")});
  }
  // qkappend is given no area and works on the selected one, so `mc` must be selected first.
  ctx.session.select("mc");
  runtime::qkappend(ctx);
  xb::WorkArea& mc = ctx.session.area("mc");
  // Padding waits until here because it needs the field widths of `mc`; numbers and dates are left
  // as they are.
  for (auto& [field, value] : values) {
    if (value.isText()) value = padToField(mc, field, value.text());
  }
  mc.replace(values);
  mc.unlock();
}

bool vBBUpdate(Context& ctx, bool, double billAmount, double gst, double taxable, double untaxable, double gstPart) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& bb = ctx.session.area("bb");
  // Must be asked before xlock, after which the area holds a lock in either case and RowLock could
  // not tell whose it is.
  const bool heldBefore = bb.holdsLock();
  if (!heldBefore && !runtime::xlock(ctx, kBatchLockSeconds, {}, "bb")) return false;
  const RowLock lock(bb, heldBefore, true);
  // An error inside is caught and told below, and the lock guard outside still releases the row.
  const auto error = runtime::guarded(ctx, [&] {
    // Amounts are compared as text with two decimals, so differences below a cent cause no write.
    if (xb::fixed(bb.number("taxamt"), 2) != xb::fixed(gst, 2)) bb.replace("taxamt", gst);
    if (xb::fixed(bb.number("billamt"), 2) != xb::fixed(billAmount, 2)) {
      // Sits inside the comparison so that `frecalc` is cleared only when the amount really
      // changes.
      if (bb.date("billdate").empty()) bb.replace("frecalc", "");
      bb.replace("billamt", billAmount);
    }
    bb.replace({{"taxamt2", taxable}, {"untaxamt2", untaxable}, {"gst2", gstPart}});
  });
  if (error) {
    ctx.notifier.show("vBBUpdate() : Bulk Billing batch '" + bb.text("billno") + "' was not written: " + error->message);
    return false;
  }
  return true;
}

void vBBPCalcTaxAmt(Context& ctx, std::string_view location) {
  const double factor = gstFactor(ctx, location.empty() ? std::string_view(ctx.slocation_) : location);
  xb::WorkArea& bp = ctx.session.area("bp");
  const double due = bp.number("taxdue");
  const double payment = bp.number("payamt");
  // A reversal (a negative payment) is split as the payment it reverses, with every sign turned.
  const double direction = payment < 0 ? -1 : 1;
  // With a factor of 11, a due tax of 5 on a payment of 100 gives 55 taxable and 45 untaxable. A
  // tax whose sign is opposite to the payment's counts as none, and the whole payment is then
  // untaxable.
  double taxable = direction * due > 0 && factor > 0 ? due * factor : 0;
  double untaxable = payment - taxable;
  // Takes up rounding rests: 9.09 due on 100 at factor 11 gives 99.99, and the rest of 0.01 is
  // below 0.015, so all 100 is taxable. A taxable part larger than the payment leaves a negative
  // rest and is cut back to the payment in the same way.
  if (due != 0 && direction * untaxable < std::fabs(payment) * kWholeShare) {
    taxable = payment;
    untaxable = 0;
  }
  bp.replace({{"taxamt1", taxable}, {"untaxamt1", untaxable}});
}

}  // namespace practice
