// The split of payments over the sales categories and GST of the bills they pay: the shares of each allocation row
// (`vPayItem`), the sums and the taxable and untaxable parts of each payment (`vPayment`), and the allocated totals
// of the bills concerned (`payalloc`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The parts of a payment, or of what a payment leaves open, per sales category and GST; positive for money received.
// Frames are a part of spectacles.
struct Shares {
  double sundry = 0;
  double sunglasses = 0;
  double consultation = 0;
  double contactLenses = 0;
  double spectacles = 0;
  double frames = 0;
  double misc = 0;
  double gst = 0;
};

// --- One allocation row ---

// Splits the allocation of the payment to the bill (the row of tag locpaynum) over the bill's categories, writes the
// row's shares (a card-terminal payment keeps the shares its rows have) and adds them to `sums`; `taxable` is set
// to 0. A missing row is told and changes nothing. Always true.
bool vvaallocate(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
                 std::string_view payment, Shares& sums, double& taxable);

// Adds to `sums` the shares of the bill's other allocation rows: not those of the payment, not rows whose own status
// is "D" or "X", not rows of a payment that exists and does not count. Always true.
bool vPYIAmtTotal(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view paymentLocation,
                  std::string_view payment, Shares& sums);

// Whether an allocation row of payment `rowPayment` belongs to another payment than `payment` that is not deleted
// (payments found by number alone). Leaves `pyi` selected.
bool vPYISameBill(Context& ctx, std::string_view rowPayment, std::string_view payment);

// --- One payment ---

// The work table of the payment being split: one row per bill. Only `pos`, `accnum`, `accnumloc`, `payamt` and
// `gstpay` are read or written here; the rest are for a payment screen.
struct PaymentWorkRow {
  int pos = 0;
  std::string accnum;
  xb::Date billdate;
  std::string optom;
  double billamt = 0;
  double paidamt = 0;
  double outstamt = 0;
  double payamt = 0;
  double gstpay = 0;
  std::string accnumloc;
  std::string refnum;
};
using PaymentWorkTable = std::vector<PaymentWorkRow>;  // vwPY

// An empty work table.
PaymentWorkTable vwPYCreate();

// Re-splits the payment over the bills of the work table and writes the payment's sums and taxable parts, marked for
// upload. With `rewrite`, the allocation rows are first made to hold the table's amounts. Rows of amount 0 leave the
// table; each other row gets its allocation's GST share. False when the payment's lock did not come at once (it keeps
// its totals, and that is logged) or the allocation rows could not be rewritten.
bool vPYIUpdate(Context& ctx, PaymentWorkTable& vwPY, std::string_view paymentLocation, std::string_view payment,
                bool rewrite = false);

// Re-splits the payment over all its allocation rows and writes its sums, marked for upload; a payment whose stored
// GST was not 0 gets its taxable parts again, by its location's GST rate. False when the payment's lock did not come
// at once (it keeps its totals, and that is logged).
bool vPYVerify1(Context& ctx, std::string_view location, std::string_view payment);

// vPYVerify1 for every payment, each once. With `asIfCleared`, every payment is split as it would be after all
// shares were cleared (vPYClear), without clearing any first: the shares of rows whose payment has not been split yet
// count as 0 (but for card-terminal payments, whose rows keep theirs), and at the end the rows that no payment owns
// get their shares cleared. So a run stopped in the middle leaves every payment either as it was or split again.
// True when every payment was written.
bool vpyverify(Context& ctx, bool asIfCleared = false);

// --- The payments of one bill ---

// Re-splits every payment of the patient that is allocated to the bill (each found at the location of its own
// allocation row), and refreshes the allocated totals of all the bills those payments pay. A bill without such a
// payment gets `payalloc` 0. False, with nothing changed, for a bill with more than 498 such payments, or when the
// payment tables cannot be opened.
bool vvapayment(Context& ctx, std::string_view billLocation, std::string_view bill, std::string_view patient = {});

// vPYVACalculate1 for every bill of the work table.
void vPYVACalculate(Context& ctx, const PaymentWorkTable& vwPY);

// Writes into the bill `payalloc` (the allocations of every payment that counts) and `hcppay` 0, waiting up to 5
// seconds for its lock; gives the allocated amount, 0 for a missing bill.
double vPYVACalculate1(Context& ctx, std::string_view billLocation, std::string_view bill);

}  // namespace practice
