// The totals of a banking period by payment method (vbanktot), stored into the period row, and the banking list of
// the period's receipts that the banking report prints.
//
// Receipts of a period: counter sales (vCSale), payment lines of bills (vAccItem with vAccount), patient payments
// (vPayment) and bulk-bill batch payments (vBBPay with vBBill); petty-cash expenses (vExpense) are paid out of it.
// Counter sales and batch payments have no stream and count in every stream's period.
//
// The banking list is the caller's work table `pa`, one line per receipt or per cheque, ordered on the upper-cased
// text of `paidby` (7 characters), `checknum` and the first three characters of `drawer`, `bank` and `branch`.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The running totals of one call of vbanktot.
struct BankingTotals {
  double cash = 0;
  double cheque = 0;
  double bankcard = 0;
  double master = 0;
  double visa = 0;  // and every other credit card
  double eftpos = 0;
  double ax = 0;
  double dc = 0;
  double directDeposit = 0;
  double gst = 0;
  double taxable = 0;
  double untaxable = 0;
  double pettyCash = 0;
  double consultFee = 0;
  int medicareCount = 0;
  double medicareAmount = 0;
  int cheques = 0;  // cheques listed

  // Cash, cheques and cards: what the period's `totalamt` holds.
  double received() const { return cash + cheque + bankcard + master + visa; }
};

// One period's walk over its receipts: what it counts and where it adds them.
struct PeriodWalk {
  std::string location;  // the period's location: receipts of another location do not count
  std::string stream;    // "A" or "D"
  std::string number;    // the banking number
  xb::Date start;
  xb::Date end;
  bool addLines = false;        // list each receipt in the banking list `pa`
  bool cardsByTransfer = false;  // the location's `fcreditc` is "T": cards are listed in group "D", else "C"
  BankingTotals totals;
};

// What a call of vbanktot asks beyond the period.
struct BankingRun {
  bool addLines = false;   // fill the banking list `pa`
  bool deposit = false;    // changes nothing
  bool datesOnly = false;  // count only the receipts dated within the dates given, and store nothing
};

// Totals the period on which `ba` stands, of stream `stream` and number `number`, over the receipts of the period's
// location with that location's card rule. Without `datesOnly` the dates given are not used. Open periods (and,
// for a user whose rights hold "S" second, closed ones) get their totals stored under the row lock; for a closed
// period other differences are told (not to the updater, whose rights are "SCHEMUP"); a period whose tax parts are
// both 0 gets them stored in any case. Gives the received total (0 in dates-only mode) and, through `totals`, every
// running total. Only the tables that this call opened are closed again.
double vbanktot(Context& ctx, std::string_view stream, std::string_view number, xb::Date start, xb::Date end,
                const BankingRun& run = {}, BankingTotals* totals = nullptr);

// The method under which a receipt counts: "VISA" for a credit-card code (group "CE"), else the method as given.
std::string vCCardCheck(Context& ctx, std::string_view method);

// Adds one receipt to the running totals by its method, and with `addToLine` to the banking list's current line
// (its group, amount, GST and tax parts, and `paidby` as given).
void BAPaidType(Context& ctx, PeriodWalk& walk, std::string_view method, double amount, bool addToLine,
                double gst = 0, double taxable = 0, double untaxable = 0);

// The walks over each kind of receipt; each gives the number of new cheques it listed.
int vBTotCS(Context& ctx, PeriodWalk& walk);
int vBTotVA(Context& ctx, PeriodWalk& walk);
int vBTotPY(Context& ctx, PeriodWalk& walk);
int vBTotBB(Context& ctx, PeriodWalk& walk);
// For the batch payment on which `bp` stands, joined to its batch on `bb`; adds to `cheques` and gives it back.
int vBTotBBProc(Context& ctx, PeriodWalk& walk, int cheques);
// The petty cash paid out in the period (group "Z" lines in the list).
double vBTotEX(Context& ctx, PeriodWalk& walk);

// A receipt's place in the banking list.
struct ListLine {
  std::string location;
  std::string group;
  std::string receipt;
  std::string patient;
  xb::Date date;
  xb::Date clearingDate;
  std::string payee;
  std::string transactionType;  // "CS", "VA" or "PY"
  std::string bankingNumber;
};

// Fills the banking list's current line with the receipt, appending a line first when asked. In debug mode of a
// multi-location practice the payee gets " [" + location + "]" behind it.
void paReplace2(Context& ctx, bool append, const ListLine& line);

// Cheque details of the current line.
struct ChequeDetails {
  std::string number;
  std::string drawer;
  std::string bank;
  std::string branch;
  std::string bsb;
  std::string account;
};
void PACheque(Context& ctx, const ChequeDetails& cheque);

}  // namespace practice
