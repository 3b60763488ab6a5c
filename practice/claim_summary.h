// The claim summary of a bulk-bill batch: its claims and payments per optometrist in eight provider slots (the
// fields `optom1` ... `claimid8` of vBBill), its bill amount, payment totals and tax parts, and the claim lines of a
// batch written into a caller's work table.
//
// Slots 1 to 7 are named by optometrist in the order they are met; slot 8 gathers every further optometrist and is
// never given a name here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

struct ProviderSlot {
  std::string optom;
  int claims = 0;
  double claimed = 0;
  double paid = 0;
  std::string claimId;
};

struct ProviderSlots {
  static constexpr int kNamed = 7;
  std::array<ProviderSlot, 8> slots;
  int named = 0;  // slots named so far
};

// Sums the batch's bill lines (vAccItem on `vi`, tag VIBBill) of the location, and only those of the claim
// identifier when one is given, into the slots, which start afresh; adds the lines' GST to `gst`, and with
// `claimLines` appends a claim line to `mc` for each. A line whose bill is missing is told and passed over, as is one
// whose bill does not count. Gives the claimed total; a patient-rebate line (`bbpat` "Y") counts negated.
double MediCProc(Context& ctx, ProviderSlots& slots, std::string_view location, std::string_view batch, bool claimLines,
                 double& gst, std::string_view claimId = {}, std::string_view billType = {});

// Rebuilds the claim and payment summary of the batch on which `bb` stands: its slots and bill amount, then its
// payments (bpupdate). Gives the claimed total.
double vBBMC(Context& ctx, std::string_view location, std::string_view batch);

// Sums the batch's payments (vBBPay) per slot and into `paycount` and `payamt`; a closed batch (with a `todate`) paid
// in full gets `outstand` "N". False, with nothing written, when the batch is missing or its row lock does not come
// in 100 tries (which is told).
bool bpupdate(Context& ctx, std::string_view location, std::string_view batch);

// Loads the slots of the batch on which `bb` stands; the count of named slots stays as it is.
void bbc2var(Context& ctx, ProviderSlots& slots);

// Writes the slots into the batch on which `bb` stands (payments only with `writePayments`, the bill amount only when
// one is given), and records the batch in the change log. False, with nothing written, when `bb` is not open, is
// read-only or its row lock does not come at the one try; each is told.
bool BBCUpdate(Context& ctx, const ProviderSlots& slots, bool writePayments = true,
               std::optional<double> billAmount = {});

// Gives each slot the claim identifier that the batch on `bb` holds for the same optometrist.
void BBUpMediC(Context& ctx, ProviderSlots& slots);

// Appends to `mc` the claim line of the bill line on which `vi` stands.
void MCCreate(Context& ctx, std::string_view location, xb::Date date, std::string_view patient, std::string_view optom,
              std::string_view billType = "   ");

// Writes the GST, the bill amount and the tax parts of the batch on which `bb` stands, under its row lock (2 seconds).
// A changed bill amount of a batch not yet claimed (no `billdate`) clears `frecalc`. False when the lock does not
// come or a write fails (told). The rebate flag changes nothing.
bool vBBUpdate(Context& ctx, bool rebate, double billAmount, double gst, double taxable = 0, double untaxable = 0,
               double gstPart = 0);

// Sets the taxable and untaxable parts (`taxamt1`, `untaxamt1`) of the batch payment on which `bp` stands, with the
// location's GST rate (the current location when none is given).
void vBBPCalcTaxAmt(Context& ctx, std::string_view location = {});

}  // namespace practice
