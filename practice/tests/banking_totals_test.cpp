/*
 * Checks how vbanktot adds up one banking period. Receipts come from sales, payments, bill payment
 * lines and batch payments, with petty cash expenses taken off the cash; BAPaidType sorts a method
 * into its group and totals. The sums go into the vBanking row, an optional BankingTotals and,
 * with addLines, the free table pa. Tests add rows first, call bankingList() when they want lines,
 * then total(), listed() and last storedPeriod(), which closes the session's tables.
 */
#include "practice/banking_totals.h"

#include "runtime/tables.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testkit::Holds;

class BankingTotalsTest : public testkit::PracticeFixture {
 protected:
  explicit BankingTotalsTest(std::vector<std::string> locations = {""})
      : PracticeFixture({.tables = {"vBanking", "vAccount", "vAccItem", "vPayment", "vCSale", "vBBPay", "vBBill",
                                    "vExpense", "xCheque", "VPatient", "vCode"},
                         .locations = locations}) {
    ctx.session.settings().hideDeleted = true;
    ctx.flocation_ = locations.size() > 1;
    practice.add("VPatient", {{"refnum", 12}, {"surname", "Nguyen "}, {"given_name", "Lan"}});
  }

  static constexpr const char* kNumber = "000001";

  // Extra fields go after the defaults so that a field given twice takes the later value. A sale
  // with bankingno 000002 depends on this to fall outside period 000001. sale(), payment(), bill()
  // and billPayment() build their rows the same way.
  void period(xb::FieldValues more = {}) {
    xb::FieldValues values = {{"banktype", "A"}, {"bankingno", kNumber}, {"frecalc", "Y"}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vBanking", values);
  }
  void sale(const char* receipt, const char* method, double amount, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"reciptno", receipt}, {"paidby", method}, {"amount", amount},
                              {"bankingno", kNumber}, {"saledate", "2026-03-02"}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vCSale", values);
  }
  void payment(const char* reference, const char* method, double amount, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"payref", reference}, {"paytype", method}, {"payamt", amount}, {"acctype", "A"},
                              {"refnum", 12},        {"bankingno", kNumber}, {"paydate", "2026-03-02"}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vPayment", values);
  }
  void bill(const char* number, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"accnum", number}, {"acctype", "A"}, {"refnum", 12}, {"accdate", "2026-03-02"}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vAccount", values);
  }
  // A payment line of a bill: money received is negative.
  void billPayment(const char* bill, int position, const char* method, double amount, xb::FieldValues more = {}) {
    // The method sits in itemcode and the period number in billing. paidby PY marks a payment; a
    // refund passes RF in its place, with a positive amount.
    xb::FieldValues values = {{"accnum", bill},   {"ipos", position},      {"itemcode", method},
                              {"paidby", "PY"},   {"itemamt", amount},     {"billing", kNumber}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vAccItem", values);
  }
  void cheque(const char* reference, const char* position, const char* number, const char* drawer = "J Smith",
              const char* bank = "Westpac", const char* branch = "Hobart") {
    practice.add("xCheque", {{"accref", reference}, {"ipos", position}, {"checknum", number}, {"drawer", drawer},
                             {"bank", bank}, {"branch", branch}});
  }

  void bankingList() {
    const auto text = [](const char* name, int length) { return xb::Field{.name = name, .type = 'C', .length = length}; };
    const auto number = [](const char* name) { return xb::Field{.name = name, .type = 'N', .length = 12, .decimals = 2}; };
    const xb::Structure structure{{text("location", 3), text("transtype", 2), text("group", 1),
                                   {.name = "date", .type = 'D'}, {.name = "paydate", .type = 'D'},
                                   {.name = "clrdate", .type = 'D'}, text("reciptno", 10),
                                   {.name = "bankingno", .type = 'N', .length = 6}, text("refnum", 7), text("payee", 60),
                                   text("paidby", 7), text("paytype1", 20), number("amount"), number("gst"),
                                   number("taxamt1"), number("untaxamt1"), text("checknum", 10), text("drawer", 30),
                                   text("bank", 30), text("branch", 30), text("bsb", 10), text("accountno", 20)}};
    xb::WorkArea& pa = ctx.session.createFree((practice.folder() / "pa.dbf").string(), structure, "pa");
    // Receipts are joined on this key. Cheque 000123 of J Smith, Westpac, Hobart gives "CHEQUE
    // 000123    J SWESHOB": seven characters of method, ten of number and three each of drawer,
    // bank and branch. Tests that expect joined lines select the tag before calling total().
    ctx.session.createTag(
        pa, {.name = "cheque",
             .key = "UPPER(SUBSTR(paidby,1,7)+checknum+SUBSTR(drawer,1,3)+SUBSTR(bank,1,3)+SUBSTR(branch,1,3))"});
  }
  // The order is cleared so that lines come back as they were added, not by cheque key; the tests
  // index them by that sequence. pa is left at end of file.
  std::vector<testkit::Record> listed() {
    std::vector<testkit::Record> lines;
    xb::WorkArea& pa = ctx.session.area("pa");
    pa.setOrder("");
    for (pa.goTop(); !pa.eof(); pa.skip()) lines.emplace_back(pa);
    return lines;
  }

  // Totals the period on `ba`.
  double total(BankingRun run = {}, BankingTotals* totals = nullptr, xb::Date start = {}, xb::Date end = {}) {
    runtime::vopendb(ctx, "BA");
    xb::WorkArea& ba = ctx.session.area("ba");
    // With deleted rows hidden, goTop() lands on the first live period, which is the one vbanktot
    // then works on. A test that repeats total() with a new period has to delete the old one
    // first.
    ba.setOrder("");
    ba.goTop();
    return vbanktot(ctx, "A", kNumber, start, end, run, totals);
  }
  // Closes the tables before the stored values are read, and expects a single live period. pa is
  // closed as well, so listed() has to come earlier; total() opens ba again by itself.
  testkit::Record storedPeriod() {
    ctx.session.closeAll();
    return practice.row("vBanking");
  }
};

TEST_F(BankingTotalsTest, APeriodIsTotalledUnderEitherCardRule) {
  sale("R1", "CASH", 100);
  sale("R2", "BANKCRD", 40);
  sale("R3", "CASH", 99, {{"status", "X"}});          // a sale that does not count
  sale("R4", "CASH", 99, {{"bankingno", "000002"}});  // another period's
  payment("P1", "VISA", 60);
  payment("P2", "EFTPOS", 30);
  payment("P3", "VISA", 70, {{"acctype", "D"}});  // the other stream
  payment("P4", "VISA", 70, {{"status", "V"}});
  bill("A1");
  billPayment("A1", 1, "MASTER", -20);
  practice.add("vBBPay", {{"billno", "B00002"}, {"paytype", "AX"}, {"payamt", 10.0}, {"bankingno", kNumber},
                          {"paydate", "2026-03-02"}});
  for (const char* paidBy : {"PC", "CH"}) {  // only petty cash is paid from the till
    practice.add("vExpense",
                 {{"paidby", paidBy}, {"amount", 5.0}, {"bankingno", kNumber}, {"expdate", "2026-03-02"}});
  }

  struct Case {
    const char* rule;
    xb::FieldValues stored;
  };
  // Cards come to 40 + 20 + 60 = 120. Under rule T they go to cceft, so neft is 120 + 40 of eftpos
  // = 160 and just the 95 of cash is banked. Under the blank rule they are deposited: ccdep is
  // 120, neft 40 and bankamt 95 + 120 = 215.
  const Case cases[] = {
      {"T", {{"feft", "T"}, {"ccdep", 0}, {"cceft", 120}, {"neft", 160}, {"bankamt", 95}}},
      {"", {{"feft", ""}, {"ccdep", 120}, {"cceft", 0}, {"neft", 40}, {"bankamt", 215}}},
  };
  for (const Case& c : cases) {
    if (!practice.rows("vBanking").empty()) practice.markDeleted("vBanking", {});
    period();
    practice.update("vDefault", {}, {{"fcreditc", c.rule}});
    BankingTotals totals;
    // 220 is cash 100 plus cards 120. Eftpos, 30 plus the AX payment's 10, stays out of the
    // returned sum and is added for totalrec: 220 + 40 = 260.
    EXPECT_DOUBLE_EQ(total({}, &totals), 220) << c.rule;
    EXPECT_EQ(totals.ax, 10);
    EXPECT_EQ(totals.cheques, 0);
    EXPECT_THAT(storedPeriod(), Holds(c.stored)) << c.rule;
    // Petty cash of 5 lowers cashbank to 95 and totalbank to 255, and shows up again as diff, 260
    // - 255.
    EXPECT_THAT(storedPeriod(), Holds({{"cash", 100},
                                       {"bankcard", 40},
                                       {"mastercard", 20},
                                       {"visa", 60},
                                       {"eftpos", 40},
                                       {"axamt", 10},
                                       {"ccamt", 120},
                                       {"cashbank", 95},
                                       {"pettycash", 5},
                                       {"totalamt", 220},
                                       {"totalrec", 260},
                                       {"totalbank", 255},
                                       {"diff", 5},
                                       {"frecalc", ""}}))
        << c.rule;
  }
}

TEST_F(BankingTotalsTest, EachMethodHasItsGroupAndItsTotal) {
  practice.add("vCode", {{"group", "CE"}, {"code", "AMEX"}, {"descptn", "American Express"}});
  bankingList();
  struct Case {
    const char* method;
    bool byTransfer;
    const char* group;
    std::vector<double BankingTotals::*> totals;
  };
  // BANKCRD moves from group C to D when cards go by transfer. AX and DC are added twice, to
  // eftpos and to their own total. An unknown method such as BARTER gets group X but still counts
  // as a direct deposit.
  const Case cases[] = {
      {"CASH", false, "A", {&BankingTotals::cash}},
      {" cheque ", false, "B", {&BankingTotals::cheque}},
      {"BANKCRD", false, "C", {&BankingTotals::bankcard}},
      {"BANKCRD", true, "D", {&BankingTotals::bankcard}},
      {"MASTER", false, "C", {&BankingTotals::master}},
      {"VISA", true, "D", {&BankingTotals::visa}},
      {"AMEX", false, "C", {&BankingTotals::visa}},  // a credit-card code
      {"EFTPOS", false, "D", {&BankingTotals::eftpos}},
      {"AX", false, "E", {&BankingTotals::eftpos, &BankingTotals::ax}},
      {"DC", false, "F", {&BankingTotals::eftpos, &BankingTotals::dc}},
      {"DDEP", false, "w", {&BankingTotals::directDeposit}},
      {"BARTER", false, "X", {&BankingTotals::directDeposit}},
  };
  for (const Case& c : cases) {
    PeriodWalk walk{.cardsByTransfer = c.byTransfer};
    paReplace2(ctx, true, {});
    BAPaidType(ctx, walk, c.method, 12.5, true, 1, 10, 2.5);
    const xb::WorkArea& pa = ctx.session.area("pa");
    EXPECT_EQ(pa.text("group"), c.group) << c.method;
    // paidby keeps the letters as passed and loses just the outer blanks: " cheque " is stored as
    // "cheque", although it is matched as CHEQUE.
    std::string asPassed(c.method);
    asPassed.erase(0, asPassed.find_first_not_of(' '));
    asPassed.erase(asPassed.find_last_not_of(' ') + 1);
    EXPECT_EQ(pa.trimmed("paidby"), asPassed) << c.method;
    EXPECT_THAT(testkit::Record(pa), Holds({{"amount", 12.5}, {"gst", 1}, {"taxamt1", 10}, {"untaxamt1", 2.5}}));
    BankingTotals expected{.gst = 1, .taxable = 10, .untaxable = 2.5};
    for (double BankingTotals::*part : c.totals) expected.*part = 12.5;
    const BankingTotals& got = walk.totals;
    // Totals that should stay 0 are compared as well, so an amount added in a wrong place fails
    // too. Exact comparison works because 12.5 and 2.5 have exact binary values.
    for (double BankingTotals::*part :
         {&BankingTotals::cash, &BankingTotals::cheque, &BankingTotals::bankcard, &BankingTotals::master,
          &BankingTotals::visa, &BankingTotals::eftpos, &BankingTotals::ax, &BankingTotals::dc,
          &BankingTotals::directDeposit, &BankingTotals::gst, &BankingTotals::taxable, &BankingTotals::untaxable}) {
      EXPECT_EQ(got.*part, expected.*part) << c.method;
    }
  }
}

TEST_F(BankingTotalsTest, ReceiptsOfOneChequeShareALine) {
  period();
  bankingList();
  payment("P1", "CHEQUE", 30);
  payment("P2", "CHEQUE", 20);
  cheque("P1", "  ", "000123");
  cheque("P2", "  ", "000123");
  bill("A1");
  billPayment("A1", 1, "CHEQUE", -15);
  cheque("A1", " 1", "000123");
  payment("P3", "CHEQUE", 7);
  cheque("P3", "  ", "000124", "", "", "");  // no details: a cheque of its own every time
  payment("P4", "CHEQUE", 8);
  cheque("P4", "  ", "000124", "", "", "");
  payment("P5", "CHEQUE", 9);  // no cheque row at all
  ctx.session.area("pa").setOrder("cheque");

  BankingTotals totals;
  // 65 for the shared cheque plus 7, 8 and 9 make 89. The six receipts count as four cheques, one
  // for each line.
  EXPECT_DOUBLE_EQ(total({.addLines = true}, &totals), 89);
  EXPECT_EQ(totals.cheques, 4);
  EXPECT_DOUBLE_EQ(totals.cheque, 89);
  const auto lines = listed();
  ASSERT_EQ(lines.size(), 4u);
  // 30 and 20 come from the payments and 15 from the bill. The line keeps the reference of the
  // latest receipt, and P2 being that one shows that the bill was joined before it. With a drawer
  // known, the payee is the drawer and not the patient.
  EXPECT_THAT(lines[0], Holds({{"amount", 65},
                               {"group", "B"},
                               {"checknum", "000123"},
                               {"drawer", "J Smith"},
                               {"reciptno", "P2"},  // the receipt that joined last
                               {"transtype", "PY"},
                               {"payee", "J Smith"}}));
  EXPECT_THAT(lines[1], Holds({{"amount", 7}, {"reciptno", "P3"}, {"payee", "Nguyen, Lan (P#12)"}}));
  EXPECT_THAT(lines[2], Holds({{"amount", 8}, {"reciptno", "P4"}}));
  EXPECT_THAT(lines[3], Holds({{"amount", 9}, {"reciptno", "P5"}, {"checknum", ""}}));
  EXPECT_THAT(program.shown, ElementsAre("Cheque for Nguyen, Lan missing details 'P5'"));
}

TEST_F(BankingTotalsTest, AChequeRefundIsLeftOutAndOtherRefundsCountNegative) {
  period();
  bankingList();
  bill("A1", {{"ppayment", -50.0}, {"conpay", 40.0}});
  billPayment("A1", 1, "CASH", -50);
  // The refund by cheque adds neither a line nor an amount, while the cash refund of 10 becomes
  // -10.
  billPayment("A1", 2, "CHEQUE", 30, {{"paidby", "RF"}});
  billPayment("A1", 3, "CASH", 10, {{"paidby", "RF"}});
  billPayment("A1", 4, "EFTPOS", -5, {{"itemdesc", "Paid by eftpos visa debit"}});
  bill("A2", {{"refnum", 99}});  // a patient that is gone
  billPayment("A2", 1, "CASH", -3);
  billPayment("A1", 5, "CASH", -2);  // after another bill's line

  BankingTotals totals;
  // 50 - 10 + 3 + 2 = 45; the eftpos 5 is listed but stays out of the sum.
  EXPECT_DOUBLE_EQ(total({.addLines = true}, &totals), 45);
  EXPECT_DOUBLE_EQ(totals.cash, 45);
  // A1 turns up again after A2's line, so remembering just the previous bill would count its 40
  // twice.
  EXPECT_DOUBLE_EQ(totals.consultFee, 40);  // once for the bill
  const auto lines = listed();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines[0], Holds({{"amount", 50}, {"payee", "Nguyen, Lan"}, {"transtype", "VA"}, {"reciptno", "A1"}}));
  EXPECT_THAT(lines[1], Holds({{"amount", -10}, {"payee", "Refund - Nguyen, Lan"}}));
  EXPECT_THAT(lines[2], Holds({{"amount", 5}, {"payee", "VISA DEBIT - Nguyen, Lan"}, {"group", "D"}}));
  EXPECT_THAT(lines[3], Holds({{"payee", "Deleted Patient P#(99)"}}));
}

TEST_F(BankingTotalsTest, AClosedPeriodIsStoredOnlyForThoseAllowedToRecalculate) {
  sale("R1", "CASH", 100, {{"taxamt1", 60.0}, {"untaxamt1", 40.0}});
  struct Case {
    const char* rights;
    bool stored;
    std::vector<std::string> notices;
  };
  // With UU the stored cash stays and each differing figure is named: cash 80 against 100, petty
  // cash 3 against 0. SCHEMUP keeps it without a notice, and US overwrites it. The sum of 100 is
  // returned in each case.
  const Case cases[] = {
      {"SCHEMUP", false, {}},
      {"UU", false, {"Mismatch Cash amount", "Mismatch Petty Cash amount"}},
      {"US", true, {}},
  };
  for (const Case& c : cases) {
    if (!practice.rows("vBanking").empty()) practice.markDeleted("vBanking", {});
    period({{"enddate", "2026-03-31"}, {"cash", 80.0}, {"pettycash", 3.0}, {"cashbank", 77.0}});
    ctx.srights_ = c.rights;
    program.shown.clear();
    EXPECT_DOUBLE_EQ(total(), 100);
    EXPECT_EQ(program.shown, c.notices) << c.rights;
    // The tax parts are filled in whenever both are 0.
    EXPECT_THAT(storedPeriod(), Holds({{"cash", c.stored ? 100 : 80},
                                       {"cashbank", 77},  // set only while the period is open
                                       {"frecalc", c.stored ? "" : "Y"},
                                       {"taxamt1", 60},
                                       {"untaxamt1", 40}}))
        << c.rights;
  }
}

TEST_F(BankingTotalsTest, OnlyDatesOnlyModeLimitsThePeriodByDate) {
  period();
  sale("R1", "CASH", 10, {{"saledate", "2026-02-27"}});
  sale("R2", "CASH", 20, {{"saledate", "2026-03-02"}});
  const xb::Date start = xb::Date::fromYmd(2026, 3, 1);
  const xb::Date end = xb::Date::fromYmd(2026, 3, 31);
  BankingTotals totals;
  // Dates-only mode returns 0 and leaves the row as it was, still marked Y; the sum is found in
  // totals. R1 of 27 February falls before the start, leaving 20.
  EXPECT_DOUBLE_EQ(total({.datesOnly = true}, &totals, start, end), 0);
  EXPECT_DOUBLE_EQ(totals.cash, 20);
  EXPECT_THAT(storedPeriod(), Holds({{"cash", 0}, {"frecalc", "Y"}}));
  // Without that mode the same dates are ignored and the banking number decides, so both sales
  // count: 10 + 20.
  EXPECT_DOUBLE_EQ(total({}, &totals, start, end), 30);
  EXPECT_THAT(storedPeriod(), Holds({{"cash", 30}}));
}

TEST_F(BankingTotalsTest, MedicareBatchPaymentsAreConsultFees) {
  period();
  bankingList();
  practice.add("vCode", {{"group", "BB"}, {"code", "M"}, {"descptn", "Medicare"}, {"xfield1", "CBA"},
                         {"xfield2", "Canberra"}, {"itemno1", "062-000"}, {"xfield4", "1234"}});
  practice.add("vBBill", {{"billtype", "M "}, {"billno", "B00001"}});
  practice.add("vBBill", {{"billtype", "AX"}, {"billno", "B00002"}});
  const auto batchPayment = [&](const char* batch, int number, const char* method, double amount) {
    practice.add("vBBPay", {{"billno", batch}, {"payno", number}, {"paytype", method}, {"checknum", "EFT9"},
                            {"payamt", amount}, {"bankingno", kNumber}, {"paydate", "2026-03-03"}});
  };
  // Both payments of B00001 carry checknum EFT9, so they share a line through the cheque tag and
  // count as one in cheques, but as two in medicareCount. The payee grows by each batch and
  // payment number.
  batchPayment("B00001", 1, "DDEP", 100);
  batchPayment("B00001", 2, "DDEP", 50);
  batchPayment("B00002", 1, "AX", 33);
  ctx.session.area("pa").setOrder("cheque");
  BankingTotals totals;
  total({.addLines = true}, &totals);
  EXPECT_DOUBLE_EQ(totals.consultFee, 150);
  EXPECT_EQ(totals.medicareCount, 2);
  EXPECT_DOUBLE_EQ(totals.directDeposit, 150);
  EXPECT_DOUBLE_EQ(totals.ax, 33);
  EXPECT_EQ(totals.cheques, 1);
  const auto lines = listed();  // the AX batch has no code row, so no line
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], Holds({{"amount", 150},
                               {"group", "w"},
                               {"payee", "Medicare B00001-1, B00001-2"},
                               {"drawer", "Medicare"},
                               {"bsb", "062-000"},
                               {"reciptno", "B00001-2"}}));
  EXPECT_THAT(storedPeriod(), Holds({{"consultfee", 150}, {"otherfee", -150}}));
}

TEST_F(BankingTotalsTest, PettyCashIsListedAsMoneyPaidOut) {
  period();
  bankingList();
  sale("R1", "CASH", 50);
  practice.add("vCode", {{"group", "EX"}, {"code", "STAMPS"}, {"descptn", "Postage stamps"}});
  const auto expense = [&](const char* code, const char* description, double amount, double gst) {
    practice.add("vExpense", {{"expcode", code}, {"descptn", description}, {"paidby", "PC"}, {"amount", amount},
                              {"taxamt", gst}, {"bankingno", kNumber}, {"expdate", "2026-03-04"}});
  };
  expense("STAMPS", "", 11, 1);
  expense("", "Milk", 3, 0);
  BankingTotals totals;
  total({.addLines = true}, &totals);
  EXPECT_DOUBLE_EQ(totals.pettyCash, 14);
  const auto lines = listed();
  ASSERT_EQ(lines.size(), 3u);
  // An expense with tax puts its whole 11 in taxamt1, tax included; one without, like the 3 for
  // milk, goes to untaxamt1. Both are negative on the list, while totals.pettyCash holds 11 + 3 =
  // 14 as a positive amount.
  EXPECT_THAT(lines[1], Holds({{"group", "Z"},
                               {"payee", "Postage stamps"},
                               {"amount", -11},
                               {"gst", -1},
                               {"paidby", "PettyC"},
                               {"taxamt1", -11},
                               {"untaxamt1", 0}}));
  EXPECT_THAT(lines[2], Holds({{"payee", "Milk"}, {"amount", -3}, {"taxamt1", 0}, {"untaxamt1", -3}}));
  // 50 of cash less 14 paid out leaves 36 to bank.
  EXPECT_THAT(storedPeriod(), Holds({{"pettycash", 14}, {"cashbank", 36}, {"bankamt", 36}}));
}

class BankingTotalsOfLocations : public BankingTotalsTest {
 protected:
  BankingTotalsOfLocations() : BankingTotalsTest({"NTH", "STH"}) {}
};

TEST_F(BankingTotalsOfLocations, APeriodCountsItsOwnLocationWithItsOwnCardRule) {
  practice.update("vDefault", {{"location", "STH"}}, {{"fcreditc", "T"}});
  // The current location differs from the period's. Rows are chosen and the card rule is read by
  // the period's STH: NTH's 99 is left out despite its equal number, and rule T sends the 10 to
  // cceft.
  ctx.slocation_ = "NTH";
  period({{"location", "STH"}});
  sale("R1", "VISA", 10, {{"location", "STH"}});
  sale("R2", "VISA", 99, {{"location", "NTH"}});
  EXPECT_DOUBLE_EQ(total(), 10);
  EXPECT_THAT(storedPeriod(), Holds({{"visa", 10}, {"feft", "T"}, {"cceft", 10}}));
}

}  // namespace
}  // namespace practice
