// A patient's balance of one account stream ("A" consultation, "D" dispensing) and the payment fields of the
// stream's bills: the allocations of payments, the pool of direct payments and credit spread over the bills still
// owing, the category and GST split of direct payments and refunds, the running opening balance and the paid flag.
//
// Each bill and row is locked for its own write and released at once; the routines release no lock of their caller.
// A bill, flag row or patient whose lock does not come keeps what it had, and that is logged.
#pragma once

#include <optional>
#include <string_view>

#include "practice/payment_split.h"
#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

struct StreamBalance {
  // The bill date of the last counted bill of the stream, in bill-date order, that has a direct payment; empty when
  // none has.
  xb::Date lastPayment;
  // False when a bill, the patient's flag row or the patient could not be locked, or a run-time error stopped the
  // walk over the bills (then no balance is written). Each of these is logged.
  bool complete = true;
};

// Brings the patient's bills of the stream up to date with the payments and writes the stream balance, the total
// balance and the balance of the bills known to the cloud into the patient's flag row; the patient is marked for
// upload. Opens the bill, payment and allocation tables it needs.
StreamBalance vbppay(Context& ctx, std::string_view patient, std::string_view stream);

// Walks the counted bills of the stream in bill-date order, writing each bill's split of its direct payment and its
// refund, its share of `pool` (direct payments and credit, negative), its opening balance and paid flag, and adds the
// balances of bills known to the cloud to `cloudBalance`. Gives the stream balance, or nothing when a run-time error
// stopped the walk (it is logged). `billsInUse` is raised for each bill whose lock did not come.
std::optional<double> Alloc_Pay(Context& ctx, std::string_view patient, std::string_view stream, double pool,
                                double& cloudBalance, int* billsInUse = nullptr);

// Splits the direct payment of the bill on which `va` stands over the open parts of its categories, which are added
// to the `remainders` carried from bill to bill, and writes the split when `lockHeld`. True when it wrote.
bool PayAlloc1(Context& ctx, bool lockHeld, Shares& remainders);

// Splits the refund of the bill on which `va` stands, a credit bill, over its categories and GST, and writes the
// split when `lockHeld`. (The verification runs recalculate a patient's bills that carry refunds with
// vaRefundPatient.)
void vaRefund(Context& ctx, bool lockHeld);

// Totals the allocations of the patient's counting payments to the bill on which `va` stands into its `payalloc`,
// `tulopay` and category fields. Gives the allocated amount. `inUse` is set when the totals differed and the bill's
// lock did not come.
double vPayAmount(Context& ctx, std::string_view billLocation, std::string_view bill, bool* inUse = nullptr);

// Pays one category from a payment (negative for money received): `paid` becomes what the category takes, the
// remainder falls by it, and what is left of the payment is given back.
double vallocpay2(double payment, double& remainder, double& paid);

// Marks the patient of the current `vpf` row for upload, without starting the patient sender. `vp` keeps its order
// and row. False when the patient's lock did not come in 3 seconds (logged).
bool SendPatientJsonFile(Context& ctx);

}  // namespace practice
