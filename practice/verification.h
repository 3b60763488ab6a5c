// The repair of the cached totals of bills and payments: across the whole database (verifybp), for the bills that
// carry refunds (VerifyBPRefund, the updater's one-time run), and for one patient (vrecalbalance, after the cloud
// import applied a bill or a payment). They drive the bill recalculation, the payment split and the patient balances
// in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// What a user at the screen would answer. The programs run unattended, so their caller answers in advance; nothing
// waits for a key. Without answers the screen's defaults hold: No to both questions, and no Escape key.
struct ScreenAnswers {
  bool verify = false;           // "Verify Billing/Payment, are you sure ?"
  std::function<bool()> escape;  // whether Escape is pressed, asked before each bill or patient of a stoppable walk
  bool abort = false;            // "Abort report ?", asked after Escape
};

// The streams whose balances the practice keeps, in the order the runs recalculate them: "D" and then "A" when the
// current location's defaults row has two banking streams, else "A".
std::vector<std::string> streamsInUse(Context& ctx);

// The whole verification run: every payment split again (as though all shares had been cleared first, one payment at
// a time), every dated bill recalculated with its patient's balances and payments, every payment split again, and
// the taxable parts of the bulk-bill batch payments. With `ask`, only when `answers.verify` says yes. False when it
// did not run. Releases no lock of its caller.
bool verifybp(Context& ctx, bool ask = true, bool bulkBillChange = false, const ScreenAnswers& answers = {});

// For every patient: the bills that carry a refund recalculated, and, where there was one, the balance of that
// stream. Stops when the user aborts. True.
bool VerifyBPRefund(Context& ctx, const ScreenAnswers& answers = {});

// Recalculates bills: with an empty `start`, every bill that counts, by location and bill number (the user may stop
// it, giving false); otherwise the bills dated from `start` to `end` in date order, each followed by its patient's
// balances and the payments of the bill. True when a bill's totals changed.
bool CalcVA(Context& ctx, xb::Date start, xb::Date end, bool bulkBillChange, const ScreenAnswers& answers = {});

// Recalculates the patient's bills of the account type that carry a refund, whatever their status; true when there
// was one. (The split of one bill's refund is vaRefund.)
bool vaRefundPatient(Context& ctx, std::string_view patient, std::string_view type);

// Zeroes the category shares of every payment and of every allocation row but those of card-terminal payments; the
// GST shares stay. True.
bool vPYClear(Context& ctx);

// Deletes the allocation rows whose payment number no payment has, at any location.
void vPYCheck(Context& ctx);

// Puts right the taxable and untaxable parts of the bulk-bill batch payments.
void vBPVerify(Context& ctx);

// Recalculates every bill of the patient's stream and its balance; `lastPayment` becomes the balance's last payment
// date. True.
bool vBPPatProc(Context& ctx, std::string_view patient, std::string_view type, xb::Date& lastPayment);

// True when Escape is pressed and the user confirms "Abort report ?".
bool xvvAbort(Context& ctx, const ScreenAnswers& answers);

// Recalculates every bill of the patient that counts (all locations) and the balances of the streams in use; `va`
// and `vi` keep their order and row, and the selected table stays selected. True when a bill's totals changed.
bool vrecalbalance(Context& ctx, std::string_view patient);

}  // namespace practice
