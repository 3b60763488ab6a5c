/*
 * Rebuilds the totals of a bill from its lines and spreads the rebate over its categories. One
 * walk over `vi` sorts the amounts by who pays them; the sums then go into `va`, where they differ
 * from what is stored. A bill that names a `rebatebill` hands its rebate on: the main bill is
 * totalled again from the bills that point to it. The functions share the session's work areas and
 * move their record pointers, so `va` must stand on the bill at the start and is put back after
 * each walk.
 */
#include "practice/recalculation.h"

#include <string>

#include "practice/classification.h"
#include "practice/records.h"
#include "practice/row_fields.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace practice {

using runtime::padToField;

namespace {

// Rounds by way of the decimal text, as the totals are compared, and not by arithmetic on the
// double.
double round2(double amount) { return xb::val(xb::fixed(amount, 2)); }

// A line's amount into the taxable or the untaxable sum, by whether it carries GST.
void addByTax(double amount, double gst, double& taxable, double& taxableGst, double& untaxable) {
  // The GST arrives already rounded to 4 decimals, so a trace such as 0.00004 is 0 here and its
  // line counts as untaxable. A negative GST is taxable like a positive one.
  if (gst != 0) {
    taxable += amount;
    taxableGst += gst;
  } else {
    untaxable += amount;
  }
}

// The sums of one bill's lines.
struct LineSums {
  // `taxable` and `untaxable` together make `patient`, and `rebateTaxable` and `rebateUntaxable`
  // make `rebate`. The other sums are not split by tax.
  double patient = 0, patientGst = 0, taxable = 0, taxableGst = 0, untaxable = 0;
  double medicare = 0, directPayments = 0, refunds = 0;
  double rebate = 0, rebateGst = 0, rebateTaxable = 0, rebateTaxableGst = 0, rebateUntaxable = 0;
  double bulkBill = 0, bulkBillGst = 0;
  Categories categories;
};

LineSums sumLines(Context& ctx, std::string_view location, std::string_view bill, xb::Date billDate,
                  bool bulkBillChange) {
  LineSums sums;
  xb::WorkArea& vi = ctx.session.area("vi");
  vi.setOrder("locviaccno");
  const std::string wantedLocation = padToField(vi, "location", location);
  const std::string wantedBill = padToField(vi, "accnum", bill);
  // A bill without lines gives sums of 0, which calcvax2 then writes over the totals that are
  // stored.
  if (!vi.seekPrefix(wantedLocation + wantedBill)) return sums;
  const RowField lineLocation(vi, "location"), lineBill(vi, "accnum"), lineAmount(vi, "itemamt"), lineGst(vi, "taxamt"),
      linePaidBy(vi, "paidby");
  // The order keeps the lines of a bill together, so the walk ends at the first line of another
  // bill or location. The wanted values are padded because the fields are compared at full width.
  for (; !vi.eof() && lineLocation.text() == wantedLocation && lineBill.text() == wantedBill; vi.skip()) {
    const double amount = lineAmount.number();
    const double gst = vgstround(lineGst.number());
    const std::string paidBy = words::key(linePaidBy.text());
    if (paidBy == "M") {
      sums.medicare += amount;
    } else if (words::isOneOf(paidBy, {"", "C", "P", "PF", "PL", "PS", "PC"})) {
      sums.patient += amount;
      sums.patientGst += gst;
      addByTax(amount, gst, sums.taxable, sums.taxableGst, sums.untaxable);
      // The classification moves other tables; the walk goes on from this line.
      const uint32_t line = vi.recno();
      vviamttype3(ctx, location, vi.text("paidby"), vi.text("code"), vi.text("itemcode"), amount, sums.categories);
      ctx.session.select("vi");
      if (vi.recno() != line) vi.goTo(line);
    } else if (paidBy == "PY") {
      sums.directPayments += amount;
    } else if (paidBy == "RF") {
      sums.refunds += amount;
    } else {
      // Any payer code not named above lands here as bulk bill. The new mark must be written
      // before the test below, which reads it back from the line to choose between rebate and bulk
      // bill.
      if (bulkBillChange) {
        const std::string mark = vBBPatRebate(ctx, vi.text("paidby"), billDate);
        vi.replace("bbpat", mark);
      }
      if (vi.text("bbpat") == "Y") {
        sums.rebate += amount;
        sums.rebateGst += gst;
        addByTax(amount, gst, sums.rebateTaxable, sums.rebateTaxableGst, sums.rebateUntaxable);
      } else {
        sums.bulkBill += amount;
        sums.bulkBillGst += gst;
      }
    }
  }
  return sums;
}

// Writes the totals that differ from the stored fields, at the field's precision, so that an unchanged bill keeps
// every field.
class TotalWriter {
 public:
  TotalWriter(Context& ctx, xb::WorkArea& va, bool debug) : ctx_(ctx), va_(va), debug_(debug) {}

  // Both values are compared as text with the field's decimals: a stored 10.10 and a new
  // 10.1000001 are both "10.10", so nothing is written and the bill does not count as changed.
  // `extra` only goes into the debug line.
  bool write(std::string_view field, double value, std::string_view label, std::string_view extra = {}) {
    const int decimals = va_.column(field).decimals;
    const double stored = va_.number(field);
    if (xb::fixed(value, decimals) == xb::fixed(stored, decimals)) return false;
    va_.replace(field, value);
    changed_ = true;
    if (debug_) {
      std::string line = std::string(label) + " " + va_.trimmed("accnum") + " " + va_.trimmed("refnum") + " " +
                         xb::fixed(stored, decimals) + " " + xb::fixed(value, decimals);
      if (!extra.empty()) line += " " + std::string(extra);
      ctx_.notifier.debug(line);
    }
    return true;
  }

  bool changed() const { return changed_; }

 private:
  Context& ctx_;
  xb::WorkArea& va_;
  bool debug_;
  bool changed_ = false;
};

// The pools of vBPRebateAllocate1.
struct Pools {
  // Frames and lenses are pooled apart because the spectacles share takes both, while the frame
  // share takes frames alone.
  double consultation = 0, contactLenses = 0, frames = 0, lenses = 0, misc = 0;
  double rebate = 0, rebateGst = 0, taxable = 0, untaxable = 0;
};

}  // namespace

// With an amount of 100, a rebate of -120 is cut to -100 and one of -30 stays. With an amount of
// -50, a rebate of 70 is cut to 50. A rebate with the same sign as the amount passes uncut, and an
// amount of 0 takes none.
double vaamtalloc(double amount, double rebate) {
  if (amount == 0) return 0;
  if (amount > 0) return rebate >= -amount ? rebate : -amount;
  return rebate <= -amount ? rebate : -amount;
}

bool calcvax2(Context& ctx, std::string_view location, std::string_view bill, xb::Date billDate, bool bulkBillChange,
              std::optional<bool> debug) {
  // The row is noted before the lines are summed, because classifying them can move `va`. Without
  // the return to it below, the totals could go into another bill.
  const uint32_t billRow = ctx.session.area("va").recno();
  LineSums sums = sumLines(ctx, location, bill, billDate, bulkBillChange);
  // The GST of each line keeps 4 decimals and only the sum is cut to 2: three lines of 0.3333 give
  // 0.9999, stored as 1.00.
  const double taxableGst = round2(sums.taxableGst);
  const double rebateTaxableGst = round2(sums.rebateTaxableGst);
  Categories& c = sums.categories;
  // A negative frame sum is taken off the sunglasses: frames -20 and sunglasses 150 become 0 and
  // 130. This must come before the spectacles are worked out, since they subtract sunglasses but
  // not frames; otherwise these -20 would end up there.
  if (c.frames < 0 && c.sunglasses > 0) {
    c.sunglasses += c.frames;
    c.frames = 0;
  }

  xb::WorkArea& va = ctx.session.select("va");
  if (va.recno() != billRow) va.goTo(billRow);
  if (!va.lockRecord()) return false;
  // However this ends, the bill's lock goes: a walk over many bills must not keep them all.
  const runtime::OnExit release(ctx, [&va] { va.unlock(); });

  const bool rebateBill = !va.trimmed("rebatebill").empty();
  TotalWriter totals(ctx, va, debug.value_or(ctx.fdebug_));
  totals.write("taxamt1", sums.taxable, "TaxAmt1");
  totals.write("taxamt2", sums.taxable, "TaxAmt2");
  totals.write("untaxamt1", sums.untaxable, "UnTaxAmt1");
  totals.write("untaxamt2", sums.untaxable, "UnTaxAmt2");
  totals.write("gst2", taxableGst, "GST2");
  totals.write("rbtax20", sums.rebateTaxable, "rbTaxAmt20");
  totals.write("rbuntax20", sums.rebateUntaxable, "rbUnTaxAmt20");
  totals.write("rbgst20", rebateTaxableGst, "rbGST20");
  totals.write("ppayment", sums.directPayments, "pPayment");
  // A changed rebate also resets `bballoc`. A bill with a `rebatebill` gets 0, because its rebate
  // is counted in the `bballoc` of the main bill.
  if (totals.write("bbpatpay", sums.rebate, "BulkBill")) va.replace("bballoc", rebateBill ? 0.0 : sums.rebate);
  totals.write("bamount", sums.bulkBill, "BulkBill");
  totals.write("mamount", sums.medicare, "Medicare");
  totals.write("taxamt", sums.patientGst, "Tax");
  totals.write("btax", sums.bulkBillGst, "Bulk Bill Tax");
  totals.write("bbgst", sums.rebateGst, "Rebate Tax");
  totals.write("pamount", sums.patient, "Pat Amount");
  totals.write("refund", sums.refunds, "Refund");
  totals.write("sundry", c.sundry, "Sundry");
  totals.write("sungamt", c.sunglasses, "Sunglass");
  totals.write("confee", c.consultation, "Confee");
  totals.write("clensamt", c.contactLenses, "CLens");
  totals.write("frameamt", c.frames, "Frame");
  totals.write("miscamt", c.misc, "Misc");
  // Spectacles are what the other categories leave, so the categories add up to the patient
  // amount. Frames are not subtracted, being a part of spectacles: 300 with a consultation of 80
  // and misc of 20 leaves 200, frames included.
  const double spectacles = sums.patient - c.sundry - c.sunglasses - c.consultation - c.contactLenses - c.misc;
  totals.write("specamt", round2(spectacles), "Spec", xb::fixed(spectacles, 4));

  if (!rebateBill) {
    // The values are read back from the fields just written, so the shares are worked out at
    // stored precision. The frame share may use up the sunglasses amount as well.
    replaceForUpload(va, {{"bballoc", va.number("bbpatpay")},
                          {"bbgstalloc", va.number("bbgst")},
                          {"bpconfee", vaamtalloc(va.number("confee"), va.number("bbcon"))},
                          {"bpclens", vaamtalloc(va.number("clensamt"), va.number("bbclens"))},
                          {"bpspec", vaamtalloc(va.number("specamt"), va.number("bbspec"))},
                          {"bpframe", vaamtalloc(va.number("frameamt") + va.number("sungamt"), va.number("bbframe"))},
                          {"bpmisc", vaamtalloc(va.number("miscamt"), va.number("bbmisc"))}});
  } else {
    // The marks are set while `va` still stands on this bill; the call below takes it to the main
    // bill and back.
    markForUpload(va);
    vbprebateallocate(ctx, location, bill);
  }
  // Only the totals above count as a change. The shares and the upload marks are written even when
  // this is false.
  return totals.changed();
}

bool vbprebateallocate(Context& ctx, std::string_view location, std::string_view bill, std::string_view secondMain) {
  xb::WorkArea& va = ctx.session.select("va");
  const std::string mainBill = va.trimmed("rebatebill");
  if (mainBill.empty()) {
    vBPRebateAllocate1(ctx, location, bill);
    if (!words::trimView(secondMain).empty()) vBPRebateAllocate1(ctx, location, secondMain);
  } else {
    va.replace({{"rbtax22", 0}, {"rbuntax22", 0}});
    vBPRebateAllocate1(ctx, location, mainBill);
  }
  // The allocation walks `va` in another order and ends on a main bill, so the caller's bill has
  // to be found again. The outcome of the allocation itself is not passed on.
  vvalocate(ctx, location, bill);
  return true;
}

bool vBPRebateAllocate1(Context& ctx, std::string_view location, std::string_view mainBill) {
  xb::WorkArea& va = ctx.session.select("va");
  va.setOrder("rebatebill");
  const std::string wanted = padToField(va, "rebatebill", mainBill);
  const std::string wantedLocation = padToField(va, "location", location);
  Pools pools;
  if (va.seek(wanted)) {
    // The key holds the bill number without its location, so rows of other locations turn up in
    // the walk and are passed over one by one, as are those with status "D" or "X".
    for (; !va.eof() && va.text("rebatebill") == wanted; va.skip()) {
      if (words::isOneOf(words::trimView(va.text("status")), {"D", "X"}) || va.text("location") != wantedLocation) {
        continue;
      }
      pools.consultation += va.number("bbcon");
      pools.contactLenses += va.number("bbclens");
      pools.frames += va.number("bbframe");
      pools.lenses += va.number("bblens");
      pools.misc += va.number("bbmisc");
      pools.rebate += va.number("bbpatpay");
      pools.rebateGst += va.number("bbgst");
      pools.taxable += va.number("rbtax20");
      pools.untaxable += va.number("rbuntax20");
      // The negative amounts of a credit bill join the pools and so count towards the main bill as
      // a rebate does. `specamt` includes the frame, so it is taken off for the lenses: -200 with
      // a frame of -80 adds -120.
      if (va.number("pamount") < 0) {  // a credit bill
        pools.consultation += va.number("confee");
        pools.contactLenses += va.number("clensamt");
        pools.frames += va.number("frameamt");
        pools.lenses += va.number("specamt") - va.number("frameamt");
        pools.misc += va.number("miscamt");
        pools.rebate += va.number("pamount") + va.number("refund");
        pools.rebateGst += va.number("taxamt");
        pools.taxable += va.number("taxamt2");
        pools.untaxable += va.number("untaxamt2");
      }
    }
  }
  // The pools must be complete by now, because this moves `va` off the rebate bills. A missing
  // main bill ends here with nothing written.
  if (!vvalocate(ctx, location, mainBill)) return false;
  // A lock that the caller holds on the main bill stays; one taken here goes when the main bill is written.
  const bool held = va.holdsLock();
  if (!held && !va.lockRecord()) return false;
  const runtime::OnExit release(ctx, [&va, held] {
    if (!held) va.unlock();
  });
  // Each total starts from the main bill's own stored part and not from the earlier total, so a
  // second run gives the same result and adds nothing twice.
  va.replace({{"rbtax22", va.number("rbtax20") + pools.taxable},
              {"rbuntax22", va.number("rbuntax20") + pools.untaxable},
              {"rbgst22", 0},
              {"bballoc", va.number("bbpatpay") + pools.rebate},
              {"bbgstalloc", va.number("bbgst") + pools.rebateGst}});
  // A main bill that does not itself point to another adds its own category rebates. Its lens part
  // is the spectacles rebate less the frame: -60 with a frame of -20 gives -40.
  if (va.trimmed("rebatebill").empty()) {
    pools.consultation += va.number("bbcon");
    pools.contactLenses += va.number("bbclens");
    pools.lenses += va.number("bbspec") - va.number("bbframe");
    pools.frames += va.number("bbframe");
    pools.misc += va.number("bbmisc");
  }
  va.replace({{"bpconfee", vaamtalloc(va.number("confee"), pools.consultation)},
              {"bpclens", vaamtalloc(va.number("clensamt"), pools.contactLenses)},
              {"bpspec", vaamtalloc(va.number("specamt"), pools.frames + pools.lenses)},
              {"bpframe", vaamtalloc(va.number("frameamt") + va.number("sungamt"), pools.frames)},
              {"bpmisc", vaamtalloc(va.number("miscamt"), pools.misc)}});
  markForUpload(va);
  return true;
}

}  // namespace practice
