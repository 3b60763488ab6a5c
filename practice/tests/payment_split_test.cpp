/*
 * Checks how a payment is divided over the categories of the bills it pays, and how the results
 * are added up on payments and bills. Allocation rows in vPayItem link the two: vvaallocate splits
 * one such row, vPYIUpdate and vPYVerify1 carry the shares of a payment's rows into its vPayment
 * totals, and vvapayment and vPYVACalculate1 refresh a bill's payalloc. Payment amounts are stored
 * negative and shares positive. The tests write rows, call one of these functions and read the
 * stored rows back; the final test compares two ways of re-splitting a whole practice.
 */
#include "practice/payment_split.h"

#include "practice/gst.h"
#include "practice/tests/billing_fixture.h"
#include "practice/verification.h"

namespace practice {
namespace {

using testkit::Holds;

// Fixture for the tests that work in one practice. Tests that loop over cases build their own
// testkit::Practice for each case instead, so that rows of one case cannot count as other payments
// in the next.
class PaymentSplit : public test::Billing {
 protected:
  using Billing::Billing;

  // The split row's shares as fields.
  static xb::FieldValues shares(double consultation, double spectacles, double frames, double gst,
                                xb::FieldValues more = {}) {
    // The frames are part of the spectacles, so they do not add to the sum: a payment of -75 gives
    // 20 + 55, with 30 of the 55 for frames.
    xb::FieldValues values = {{"conpay", consultation}, {"specpay", spectacles}, {"framepay", frames}, {"gstpay", gst}};
    values.insert(values.end(), more.begin(), more.end());
    return values;
  }
};

// A bill of 150: 40 consultation and 110 spectacles, 60 of them frames, with 13.6364 GST.
const xb::FieldValues kBill = {
    {"pamount", 150}, {"confee", 40}, {"specamt", 110}, {"frameamt", 60}, {"taxamt", 13.6364}};

// Runs vvaallocate on one row per case. What the other payments have covered is taken off the bill
// first, then the payment is spread in proportion over what is left. With 40 consultation, 10
// spectacles and 5 GST already paid, 100 of the 150 is left, so -75 takes three quarters: 75
// spectacles, 45 of the 60 frames, and 8.6364 * 0.75 = 6.48 GST.
TEST_F(PaymentSplit, OneAllocationRow) {
  // Another payment on the same bill: extra fields for its vPayment row and for its allocation
  // row. Empty fields leave a plain counting payment.
  struct Other {
    xb::FieldValues payment;
    xb::FieldValues row;
  };
  // `bill`, `payment` and `row` are added to the basic fields of the records under test, and
  // `others` are stored beside them. `expected` needs to name just the shares that matter, since
  // the unnamed categories are expected to be 0.
  struct Case {
    const char* name;
    xb::FieldValues bill;
    double amount;
    std::vector<Other> others;
    xb::FieldValues expected;
    xb::FieldValues payment = {};
    xb::FieldValues row = {};
    bool verifyBilling = false;
  };
  // An overpayment is capped: -200 on a base of 150 gives shares of 150 in total. Once nothing is
  // left to pay, the full amount goes to spectacles without frames or GST. A rebate lowers the
  // base, so 100 less 20 leaves 80 of sunglasses, and 100 less 30 leaves 70 of consultation.
  const std::vector<Case> cases = {
      {"paid up to the patient base", kBill, -200, {}, shares(40, 110, 60, 13.64)},
      {"half the base", kBill, -75, {}, shares(20, 55, 30, 6.82)},
      {"after the other payments' shares",
       kBill,
       -75,
       {{{}, {{"conpay", 40}, {"specpay", 10}, {"gstpay", 5}}}},
       shares(0, 75, 45, 6.48)},
      {"the base covered by the others: all in spectacles",
       kBill,
       -75,
       {{{}, {{"conpay", 40}, {"specpay", 110}}}},
       shares(0, 75, 0, 0)},
      {"a base of 0", {{"pamount", 0}, {"confee", 40}}, -75, {}, shares(0, 0, 0, 0), {}, {{"conpay", 9}}},
      {"a card-terminal payment keeps its shares",
       kBill,
       -75,
       {},
       shares(7, 3, 0, 0.5),
       {{"hcpid", "T1"}, {"paytype", "HICAPS"}, {"paytype1", "EFT"}},
       shares(7, 3, 0, 0.5)},
      {"a voided payment's shares count for nothing",
       kBill,
       -75,
       {{{{"status", "V"}}, {{"conpay", 40}}}},
       shares(20, 55, 30, 6.82)},
      {"a deleted row's shares count for nothing",
       kBill,
       -75,
       {{{}, {{"conpay", 40}, {"status", "X"}}}},
       shares(20, 55, 30, 6.82)},
      {"a damaged share counts 0", kBill, -75, {{{}, {{"specpay", 123456789}}}}, shares(20, 55, 30, 6.82)},
      {"billing verification splits in proportion",
       kBill,
       -75,
       {{{}, {{"conpay", 40}}}},
       shares(20, 55, 30, 6.82),
       {},
       {},
       true},
      {"a frame rebate on sunglasses alone",
       {{"pamount", 100}, {"sungamt", 100}, {"bpframe", -20}, {"bballoc", -20}},
       -80,
       {},
       shares(0, 0, 0, 0, {{"sungpay", 80}})},
      {"rebate parts reduce their categories",
       {{"pamount", 100}, {"confee", 100}, {"bpconfee", -30}, {"bballoc", -30}},
       -70,
       {},
       shares(70, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Practice site({.tables = test::billingTables()});
    testkit::TestProgram run(site.folder());
    xb::FieldValues bill = {{"accnum", "A0000001"}, {"refnum", kPatient}};
    bill.insert(bill.end(), c.bill.begin(), c.bill.end());
    site.add("vAccount", bill);
    xb::FieldValues payment = {{"payref", "P0000001"}, {"refnum", kPatient}, {"payamt", c.amount}};
    payment.insert(payment.end(), c.payment.begin(), c.payment.end());
    site.add("vPayment", payment);
    xb::FieldValues row = {{"paynum", "P0000001"}, {"accnum", "A0000001"}, {"payamt", c.amount}};
    row.insert(row.end(), c.row.begin(), c.row.end());
    site.add("vPayItem", row);
    // P0000001 is the payment under test, so the others are numbered from 2.
    int number = 2;
    for (const Other& other : c.others) {
      const std::string payref = "P000000" + std::to_string(number++);
      // The amount stays -10 even where the shares add up to 150. The expected figures follow the
      // stored shares of the other rows, not their amounts.
      xb::FieldValues values = {{"payref", payref}, {"refnum", kPatient}, {"payamt", -10}};
      values.insert(values.end(), other.payment.begin(), other.payment.end());
      site.add("vPayment", values);
      values = {{"paynum", payref}, {"accnum", "A0000001"}, {"payamt", -10}};
      values.insert(values.end(), other.row.begin(), other.row.end());
      site.add("vPayItem", values);
    }
    // This right and title together put the call in billing verification. The 40 already paid for
    // consultation is then ignored, and the split is 20 and 55 as on an unpaid bill.
    if (c.verifyBilling) {
      run.ctx.srights_ = "SCHEMUP";
      run.ctx.svtitle_ = "VERIFYBILLING";
    }

    // Starting values other than 0 tell adding from overwriting: the GST sum must end at 1 plus
    // the row's share, while the taxable amount must be replaced by 0.
    Shares sums{.gst = 1};
    double taxable = 99;
    EXPECT_TRUE(vvaallocate(run.ctx, "", "A0000001", "", "P0000001", sums, taxable));
    run.ctx.session.closeAll();
    const testkit::Record split = site.row("vPayItem", {{"paynum", "P0000001"}});
    xb::FieldValues expected = {{"sundrypay", 0}, {"sungpay", 0}, {"clenspay", 0}, {"miscpay", 0}};
    for (const xb::FieldValue& value : c.expected) {
      // A category named by the case replaces its default of 0; keeping both would demand, say,
      // sungpay 0 and 80 of the same row.
      std::erase_if(expected, [&](const xb::FieldValue& known) { return known.field == value.field; });
      expected.push_back(value);
    }
    EXPECT_THAT(split, Holds(expected));
    // The sums got what the row holds; the taxable amount is left 0.
    EXPECT_EQ(sums.consultation, split["conpay"].number());
    EXPECT_EQ(sums.spectacles, split["specpay"].number());
    EXPECT_EQ(sums.sunglasses, split["sungpay"].number());
    EXPECT_DOUBLE_EQ(sums.gst, 1 + split["gstpay"].number());
    EXPECT_EQ(taxable, 0);
  }
}

// The allocation row is never added, so there is nothing to split. The call still returns true,
// leaves the sums alone and sets the taxable amount to 0.
TEST_F(PaymentSplit, AMissingAllocationRowIsToldAndChangesNothing) {
  bill("A0000001", "2026-03-01", kBill);
  payment("P0000001", -75);
  Shares sums{.consultation = 5};
  double taxable = 3;
  EXPECT_TRUE(vvaallocate(ctx, "", "A0000001", "", "P0000001", sums, taxable));
  EXPECT_THAT(program.shown,
              testing::Contains("vVAAllocate : PYLoc= PayRef=P0000001 VALoc= AccNum=A0000001 not found ! "));
  EXPECT_EQ(sums.consultation, 5);
  EXPECT_EQ(taxable, 0);
}

// The taxable part is the GST scaled up by the rate: 13.64 * 1.1 / 0.1 = 150.04, which leaves
// 49.96 of 200 untaxable. It is capped at the payment, as 10 of GST at 10 per cent would make 110
// of a payment of 100. A rate of 0 makes everything untaxable. The stored rates 10 and 0.1 mean
// the same.
TEST_F(PaymentSplit, TaxableParts) {
  struct Case {
    double amount, gst, storedRate;
    double taxable, untaxable;
  };
  for (const Case& c : {Case{-200, 13.64, 10, -150.04, -49.96}, Case{-100, 10, 10, -100, 0},
                        Case{-100, 10, 0.1, -100, 0}, Case{-100, 5, 0, 0, -100}, Case{-115, 10, 15, -76.67, -38.33}}) {
    SCOPED_TRACE(std::to_string(c.amount) + " " + std::to_string(c.gst) + " at " + std::to_string(c.storedRate));
    testkit::Practice site({.tables = test::billingTables()});
    testkit::TestProgram run(site.folder());
    site.update("vDefault", {}, {{"gstrate", c.storedRate}});
    // The payment covers the bill exactly, so its GST share is the bill's whole GST. The bill
    // names no category amounts, and the full payment is then expected in specpay.
    site.add("vAccount", {{"accnum", "A0000001"}, {"refnum", kPatient}, {"pamount", -c.amount}, {"taxamt", c.gst}});
    site.add("vPayment", {{"payref", "P0000001"}, {"refnum", kPatient}, {"payamt", c.amount}});
    site.add("vPayItem", {{"paynum", "P0000001"}, {"accnum", "A0000001"}, {"payamt", c.amount}});
    PaymentWorkTable work = vwPYCreate();
    work.push_back({.pos = 1, .accnum = "A0000001", .payamt = c.amount});
    // No such bill exists; a row with amount 0 is dropped from the work table.
    work.push_back({.pos = 2, .accnum = "A0000002", .payamt = 0});
    EXPECT_TRUE(vPYIUpdate(run.ctx, work, "", "P0000001"));
    run.ctx.session.closeAll();
    EXPECT_THAT(site.row("vPayment"), Holds({{"gstpay", c.gst},
                                             {"specpay", -c.amount},
                                             {"taxamt1", c.taxable},
                                             {"untaxamt1", c.untaxable},
                                             {"lupload", true},
                                             {"modiid", 1}}));
    // The row of 0 left the work table; the other has its allocation's GST.
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].gstpay, c.gst);
  }
}

// The stored allocations differ from the work table in three ways: one has another amount, one is
// absent and one is no longer wanted. The call has to bring them into line before splitting, or
// the payment's totals would be made from the old amounts.
TEST_F(PaymentSplit, TheWorkTableRewritesTheAllocationsFirst) {
  bill("A0000001", "2026-03-01", kBill);
  bill("A0000002", "2026-03-02", {{"pamount", 50}, {"sundry", 50}});
  bill("A0000003", "2026-03-03", {{"pamount", 10}, {"sundry", 10}});
  payment("P0000001", -200);
  allocation("P0000001", "A0000001", -100, {{"ipos", 1}});
  allocation("P0000001", "A0000003", -10, {{"ipos", 3}, {"sundrypay", 10}});
  session.use("vPayItem", {.alias = "pyi", .mode = xb::OpenMode::Shared});
  PaymentWorkTable work = vwPYCreate();
  work.push_back({.pos = 1, .accnum = "A0000001", .payamt = -150});
  work.push_back({.pos = 2, .accnum = "A0000002", .payamt = -50});
  // An amount of 0 removes the stored allocation as well as the row of the work table.
  work.push_back({.pos = 3, .accnum = "A0000003", .payamt = 0});

  EXPECT_TRUE(vPYIUpdate(ctx, work, "", "P0000001", true));
  EXPECT_THAT(storedAllocation("P0000001", "A0000001"), Holds({{"payamt", -150}, {"conpay", 40}, {"ipos", 1}}));
  // This row did not exist before the call; its ipos comes from `pos` in the work table.
  EXPECT_THAT(storedAllocation("P0000001", "A0000002"), Holds({{"payamt", -50}, {"sundrypay", 50}, {"ipos", 2}}));
  EXPECT_THAT(practice.rows("vPayItem", {{"accnum", "A0000003"}}), testing::IsEmpty());
  // The totals add up over both bills: 40 + 110 from the first and 50 from the second make the 200
  // paid.
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 40}, {"sundrypay", 50}, {"specpay", 110}}));
  EXPECT_EQ(work.size(), 2u);
}

// A stored rate above 1 is read as per cent, so 12.5 gives 0.125. From 0 to 1 it is already a
// fraction, so 1 stays 1, and a negative rate counts as 0.
TEST(GstRate, PerCentOrFraction) {
  for (const auto& [stored, fraction] :
       std::vector<std::pair<double, double>>{{10, 0.1}, {12.5, 0.125}, {0.1, 0.1}, {1, 1}, {0, 0}, {-5, 0}}) {
    EXPECT_DOUBLE_EQ(gstFraction(stored), fraction) << stored;
  }
}

TEST_F(PaymentSplit, PaymentReSplitFromItsRows) {
  bill("A0000001", "2026-03-01", kBill);
  bill("A0000002", "2026-03-02", {{"pamount", 50}, {"sundry", 50}});
  // The old taxable parts are deliberately wrong. They are replaced because the payment carries
  // GST; the second payment below has the same wrong parts but no GST.
  payment("P0000001", -200, {{"gstpay", 1}, {"taxamt1", -1}, {"untaxamt1", -2}, {"modiid", 6}});
  allocation("P0000001", "A0000001", -150, {{"ipos", 1}});
  allocation("P0000001", "A0000002", -50, {{"ipos", 2}});
  payment("P0000002", -100, {{"taxamt1", -1}, {"untaxamt1", -2}});
  allocation("P0000002", "A0000001", -100);

  EXPECT_TRUE(vPYVerify1(ctx, "", "P0000001"));
  EXPECT_THAT(storedAllocation("P0000001", "A0000002"), Holds({{"sundrypay", 50}, {"specpay", 0}, {"gstpay", 0}}));
  // 13.64 of GST at 10 per cent makes 150.04 taxable.
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 40},
                                                {"specpay", 110},
                                                {"framepay", 60},
                                                {"sundrypay", 50},
                                                {"gstpay", 13.64},
                                                {"taxamt1", -150.04},
                                                {"untaxamt1", -49.96},
                                                {"modiid", 7}}));
  // A payment that carried no GST keeps its taxable parts, whatever its rows now carry.
  EXPECT_TRUE(vPYVerify1(ctx, "", "P0000002"));
  // The first payment took the bill's whole GST of 13.64, so this one gets none.
  EXPECT_THAT(storedPayment("P0000002"), Holds({{"gstpay", 0}, {"taxamt1", -1}, {"untaxamt1", -2}}));
  // The first payment's shares left nothing of the bill's base to it.
  EXPECT_THAT(storedAllocation("P0000002", "A0000001"), Holds({{"specpay", 100}, {"conpay", 0}}));
}

// The GST share is rounded to 9.09, which makes 9.09 * 1.1 / 0.1 = 99.99 taxable. The cent that is
// left comes from rounding, so the whole payment of 100 counts as taxable.
TEST_F(PaymentSplit, APaymentAlmostWhollyTaxableIsWhollyTaxable) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}, {"taxamt", 9.0909}});
  payment("P0000001", -100, {{"gstpay", 9.09}});
  allocation("P0000001", "A0000001", -100);
  EXPECT_TRUE(vPYVerify1(ctx, "", "P0000001"));
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"taxamt1", -100}, {"untaxamt1", 0}}));
}

// The allocations are split before the payment is written. With the payment locked elsewhere, the
// row already has its new conpay of 20 while the payment keeps its old 1 and its modiid, and the
// call returns false.
TEST_F(PaymentSplit, ALockedPaymentKeepsItsTotals) {
  bill("A0000001", "2026-03-01", kBill);
  payment("P0000001", -75, {{"conpay", 1}});
  allocation("P0000001", "A0000001", -75);
  ASSERT_TRUE(other.use("data\\vPayment").lockRecord());
  EXPECT_FALSE(vPYVerify1(ctx, "", "P0000001"));
  EXPECT_THAT(program.shown, testing::Contains("vPYVerify1 : Loc= PayRef=P0000001 Record is In Use ! "));
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 1}, {"modiid", 0}}));
  EXPECT_THAT(storedAllocation("P0000001", "A0000001"), Holds({{"conpay", 20}}));
}

// The same fixture with two locations, for bills and payments that belong to different shops.
class MultiLocationSplit : public PaymentSplit {
 protected:
  MultiLocationSplit() : PaymentSplit({"NTH", "STH"}) {}
};

TEST_F(MultiLocationSplit, APaymentTakesTheRateOfItsOwnLocation) {
  // The rate is stored per location, and the payment's location differs from the current one. At
  // 15 per cent, 15 of GST makes 15 * 1.15 / 0.15 = 115 taxable, the whole payment.
  practice.update("vDefault", {{"location", "STH"}}, {{"gstrate", 15}});
  ctx.slocation_ = "NTH";
  bill("A0000001", "2026-03-01", {{"location", "STH"}, {"pamount", 115}, {"specamt", 115}, {"taxamt", 15}});
  payment("P0000001", -115, {{"location", "STH"}, {"gstpay", 1}});
  allocation("P0000001", "A0000001", -115, {{"location", "STH"}, {"accnumloc", "STH"}});
  EXPECT_TRUE(vPYVerify1(ctx, "STH", "P0000001"));
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"taxamt1", -115}, {"untaxamt1", 0}}));
}

TEST_F(MultiLocationSplit, ABillsPaymentsAreFoundAtTheLocationOfTheirRows) {
  // A bill of the southern shop, paid at the northern one.
  bill("A0000001", "2026-03-01", {{"location", "STH"}, {"pamount", 150}, {"confee", 150}, {"hcppay", 9}});
  payment("P0000001", -60, {{"location", "NTH"}});
  // In an allocation row, location goes with the payment and accnumloc with the bill. Looking for
  // the rows by the bill's location in the wrong field would miss this one.
  allocation("P0000001", "A0000001", -60, {{"location", "NTH"}, {"accnumloc", "STH"}});
  // The location passed is the bill's; the payment's is taken from the allocation row. The old
  // hcppay of 9 is reset on the way.
  EXPECT_TRUE(vvapayment(ctx, "STH", "A0000001", testkit::reference(kPatient)));
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -60}, {"hcppay", 0}}));
  EXPECT_THAT(storedAllocation("P0000001", "A0000001"), Holds({{"conpay", 60}}));
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 60}, {"lupload", true}}));
}

TEST_F(PaymentSplit, ABillsPaymentsAndTheOtherBillsTheyPay) {
  bill("A0000001", "2026-03-01", kBill);
  // This bill belongs to another patient and has a wrong payalloc. It is still refreshed, because
  // a payment being split again also pays it.
  bill("A0000002", "2026-03-02", {{"pamount", 50}, {"sundry", 50}, {"payalloc", -1}, {"refnum", 99}});
  payment("P0000001", -200);
  allocation("P0000001", "A0000001", -150, {{"ipos", 1}});
  allocation("P0000001", "A0000002", -50, {{"ipos", 2}});
  payment("P0000002", -20, {{"refnum", 99}});  // another patient's payment on the first bill
  allocation("P0000002", "A0000001", -20);

  EXPECT_TRUE(vvapayment(ctx, "", "A0000001", testkit::reference(kPatient)));
  // Every counting payment enters payalloc, whoever's it is; only the patient's own payment is split again.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -170}}));
  EXPECT_THAT(storedBill("A0000002"), Holds({{"payalloc", -50}}));
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 40}, {"sundrypay", 50}, {"specpay", 110}}));
  EXPECT_THAT(storedPayment("P0000002"), Holds({{"conpay", 0}, {"lupload", false}}));
}

// The bill's one payment is from patient 99, so the given patient has none. The old payalloc of
// -33 then becomes 0, not -20.
TEST_F(PaymentSplit, ABillWithoutPaymentsOfThePatient) {
  bill("A0000001", "2026-03-01", {{"pamount", 150}, {"payalloc", -33}});
  payment("P0000001", -20, {{"refnum", 99}});
  allocation("P0000001", "A0000001", -20);
  EXPECT_TRUE(vvapayment(ctx, "", "A0000001", testkit::reference(kPatient)));
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", 0}}));
  // A missing bill is told.
  EXPECT_TRUE(vvapayment(ctx, "", "A0000009", testkit::reference(kPatient)));
  EXPECT_THAT(program.shown, testing::Contains("      vVAPayment : Loc= AccNum=A0000009 not found.       "));
}

// At 498 payments the call succeeds and payalloc becomes -498. One more makes it return false
// after a single message, with payalloc still 0.
TEST_F(PaymentSplit, ABillTakesAtMost498Payments) {
  for (const int count : {498, 499}) {
    SCOPED_TRACE(count);
    testkit::Practice site({.tables = test::billingTables()});
    testkit::TestProgram run(site.folder());
    // The bill is far larger than 499 payments of 1, so no payment meets a bill that is already
    // covered.
    site.add("vAccount", {{"accnum", "A0000001"}, {"refnum", kPatient}, {"pamount", 100000}, {"specamt", 100000}});
    std::vector<xb::FieldValues> payments, rows;
    for (int n = 1; n <= count; ++n) {
      // Pads the number to seven digits, so 12 becomes P0000012.
      const std::string number = "P" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n);
      payments.push_back({{"payref", number}, {"refnum", kPatient}, {"payamt", -1}});
      rows.push_back({{"paynum", number}, {"accnum", "A0000001"}, {"payamt", -1}});
    }
    site.addAll("vPayment", payments);
    site.addAll("vPayItem", rows);
    const bool done = vvapayment(run.ctx, "", "A0000001", testkit::reference(kPatient));
    run.ctx.session.closeAll();
    EXPECT_EQ(done, count == 498);
    EXPECT_EQ(std::ranges::count(run.shown, "   Patient has too many payment record for 1 Bill.    "),
              count == 499 ? 1 : 0);
    EXPECT_EQ(site.row("vAccount")["payalloc"], count == 498 ? -498 : 0);
  }
}

// Just the -30 counts: a payment with status D and a row whose payment does not exist are both
// left out. Whose payment it is makes no difference here, as patient 99's is counted.
TEST_F(PaymentSplit, TheAllocatedTotalOfABill) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"hcppay", 12}});
  payment("P0000001", -30, {{"refnum", 99}});
  payment("P0000002", -999, {{"status", "D"}});
  allocation("P0000001", "A0000001", -30);
  allocation("P0000002", "A0000001", -999);
  allocation("P0000009", "A0000001", -999);  // no such payment
  EXPECT_EQ(vPYVACalculate1(ctx, "", "A0000001"), -30);
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -30}, {"hcppay", 0}}));
  // A bill that does not exist gives a total of 0.
  EXPECT_EQ(vPYVACalculate1(ctx, "", "A0000009"), 0);

  // A bill held elsewhere is waited for 5 seconds, then told.
  ASSERT_TRUE(other.use("data\\vAccount").lockRecord());
  // Changes the total to -35, so that the value returned can be told from the -30 still stored on
  // the locked bill.
  practice.add("vPayItem", {{"paynum", "P0000001"}, {"accnum", "A0000001"}, {"payamt", -5}});
  // The total is returned even though it cannot be saved.
  EXPECT_EQ(vPYVACalculate1(ctx, "", "A0000001"), -35);
  EXPECT_GE(program.clock.slept, std::chrono::seconds(5));
  EXPECT_THAT(program.shown, testing::Contains("vPYVACalculate1 : Loc= AccNum=A0000001 Record is In Use ! "));
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -30}}));
}

// Asks whether a row's payment is a different one from P0000001. A payment with status X does not
// count as another. A reference without a payment, P0000009, does count here, although
// vPYVACalculate1 leaves such rows out of its total.
TEST_F(PaymentSplit, AnotherPaymentOnTheSameBill) {
  payment("P0000002", -10);
  payment("P0000003", -10, {{"status", "X"}});
  struct Case {
    const char* row;
    bool other;
  };
  for (const Case& c :
       {Case{"P0000001", false}, Case{"P0000002", true}, Case{"P0000003", false}, Case{"P0000009", true}}) {
    EXPECT_EQ(vPYISameBill(ctx, c.row, "P0000001"), c.other) << c.row;
    // Callers can rely on the allocation area being the selected one afterwards, whatever the
    // answer.
    EXPECT_EQ(session.selectedAlias(), "pyi");
  }
}

// Rows of a bill paid by three payments, one of them by card terminal, and a row that no payment owns.
void splitPractice(testkit::Practice& site) {
  // The categories add up to the 300, with the 80 of frames inside the 150 of spectacles, and the
  // GST is one eleventh of the bill.
  site.add("vAccount", {{"accnum", "A0000001"},
                        {"refnum", 12},
                        {"pamount", 300},
                        {"confee", 100},
                        {"sundry", 50},
                        {"specamt", 150},
                        {"frameamt", 80},
                        {"taxamt", 27.2727}});
  site.add("vAccount", {{"accnum", "A0000002"}, {"refnum", 12}, {"pamount", 60}, {"clensamt", 60}, {"taxamt", 5.4545}});
  // The shares stored here, such as conpay 77 and miscpay 5, fit no split of these bills. If any
  // were carried over, the comparison of the two practices would show it.
  site.addAll("vPayment", {{{"payref", "P0000001"}, {"refnum", 12}, {"payamt", -120}, {"gstpay", 3}, {"conpay", 77}},
                           {{"payref", "P0000002"},
                            {"refnum", 12},
                            {"payamt", -100},
                            {"hcpid", "T9"},
                            {"paytype", "HICAPS"},
                            {"paytype1", "VISA"},
                            {"gstpay", 9.09}},
                           {{"payref", "P0000003"}, {"refnum", 12}, {"payamt", -110}, {"gstpay", 1}, {"miscpay", 5}}});
  // Several rows hold shares their bill cannot give, such as sungpay 4 on a bill of contact lens
  // amounts alone. The payments share both bills, so the result for one depends on how the others'
  // old shares are read.
  site.addAll(
      "vPayItem",
      {{{"paynum", "P0000001"}, {"accnum", "A0000001"}, {"payamt", -90}, {"ipos", 1}, {"conpay", 33}},
       {{"paynum", "P0000001"}, {"accnum", "A0000002"}, {"payamt", -30}, {"ipos", 2}, {"sungpay", 4}},
       {{"paynum", "P0000002"},
        {"accnum", "A0000001"},
        {"payamt", -100},
        {"conpay", 60},
        {"specpay", 40},
        {"gstpay", 9.09}},
       {{"paynum", "P0000003"}, {"accnum", "A0000001"}, {"payamt", -80}, {"ipos", 1}, {"specpay", 61}, {"gstpay", 2}},
       {{"paynum", "P0000003"}, {"accnum", "A0000002"}, {"payamt", -30}, {"ipos", 2}, {"clenspay", 2}},
       {{"paynum", "P0000008"}, {"accnum", "A0000001"}, {"payamt", -5}, {"miscpay", 5}, {"gstpay", 0.45}}});
}

// Two practices start with the same rows. One is cleared and then split, the other is split in one
// pass with the second argument true, which must treat old shares as cleared without clearing them
// first. Both have to end with equal shares and totals.
TEST(PaymentSplitAsIfCleared, GivesWhatClearingAndSplittingGive) {
  testkit::Practice cleared({.tables = test::billingTables()});
  testkit::Practice direct({.tables = test::billingTables()});
  splitPractice(cleared);
  splitPractice(direct);
  {
    testkit::TestProgram run(cleared.folder());
    // Set alike in both runs, so that both pass over the same rows.
    run.ctx.session.settings().hideDeleted = true;
    EXPECT_TRUE(vPYClear(run.ctx));
    EXPECT_TRUE(vpyverify(run.ctx));
  }
  {
    testkit::TestProgram run(direct.folder());
    run.ctx.session.settings().hideDeleted = true;
    EXPECT_TRUE(vpyverify(run.ctx, true));
  }
  for (const char* table : {"vPayment", "vPayItem"}) {
    const std::vector<testkit::Record> expected = cleared.rows(table);
    const std::vector<testkit::Record> got = direct.rows(table);
    // Has to stop the test on a difference, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t row = 0; row < got.size(); ++row) {
      for (const char* field : {"sundrypay", "sungpay", "conpay", "clenspay", "specpay", "framepay", "miscpay",
                                "gstpay", "taxamt1", "untaxamt1"}) {
        if (std::string_view(table) == "vPayItem" && std::string_view(field).starts_with("taxamt")) continue;
        // Rows are compared by position, which works because both practices were filled in the
        // same order.
        EXPECT_EQ(got[row][field], expected[row][field]) << table << " row " << row + 1 << " " << field;
      }
    }
  }
  // The card-terminal payment's row kept its shares, the row without a payment lost its category shares.
  EXPECT_THAT(direct.row("vPayItem", {{"paynum", "P0000002"}}), Holds({{"conpay", 60}, {"specpay", 40}}));
  // Clearing takes the category shares of an ownerless row but leaves its GST, and the direct pass
  // must do the same.
  EXPECT_THAT(direct.row("vPayItem", {{"paynum", "P0000008"}}), Holds({{"miscpay", 0}, {"gstpay", 0.45}}));
  // The first payment met the later payment's rows as cleared, and the card-terminal payment's as stored.
  EXPECT_THAT(direct.row("vPayItem", {{"paynum", "P0000001"}, {"accnum", "A0000001"}}),
              testing::Not(Holds({{"conpay", 0}})));
}

}  // namespace
}  // namespace practice
