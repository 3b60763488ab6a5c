/*
 * Exercises vbppay, which works out the balance of one stream of a patient's bills, and
 * vallocpay2, which pays one category out of an amount. A database test stores bills, payments and
 * allocations, calls balance() and reads back the bills, the flag row and the patient. Two results
 * run side by side: an opening balance carried from bill to bill, and a pool of money that covers
 * the bills in turn. Later tests hold rows locked from a second session or make a write fail, to
 * show what is kept and what is reported.
 */
#include "practice/balances.h"

#include "practice/tests/billing_fixture.h"
#include "runtime/records.h"
#include "xbase/file.h"

namespace practice {
namespace {

using testkit::date;
using testkit::Holds;

// Each test starts with the patient stored and no bills; balance() computes stream "A" unless told
// otherwise.
class Balances : public test::Billing {
 protected:
  Balances() { patient(); }

  StreamBalance balance(const char* stream = "A") { return vbppay(ctx, testkit::reference(kPatient), stream); }
};

TEST_F(Balances, TwoBillsPaidInPart) {
  // The patient pays 120 on the second bill: the pool covers the first bill and 20 of the second.
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}, {"tulobillid", "cloud-1"}});
  bill("A0000002", "2026-03-05", {{"pamount", 50}, {"sundry", 50}, {"ppayment", -120}, {"modiid", 3}});

  // The pool of 120 gives 100 to the first bill and 20 to the second, so `totalpay` is -100 and
  // -20. The opening balance ignores that sharing: the second bill opens at the full 100 of the
  // first. The end balance is 100 + 50 - 120 = 30. `paidflag` is "F" for a bill covered in full
  // and "T" for one with something still open.
  const StreamBalance result = balance();
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.lastPayment, date("2026-03-05"));
  // The first bill has no direct payment of its own, so its category shares stay 0 although the
  // pool covers it.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"totalpay", -100},
                                             {"openbal", 0},
                                             {"paidflag", "F"},
                                             {"pay1", 0},
                                             {"sundrypay", 0},
                                             {"miscpay", 0},
                                             {"lupload", true},
                                             {"modiid", 1}}));
  // The direct payment pays the open sundry first; misc takes the rest of it.
  EXPECT_THAT(storedBill("A0000002"), Holds({{"totalpay", -20},
                                             {"openbal", 100},
                                             {"paidflag", "T"},
                                             {"sundrypay", 50},
                                             {"miscpay", 70},
                                             {"specpay", 0},
                                             {"framepay", 0},
                                             {"vatax", 0},
                                             {"modiid", 5}}));  // marked by the split and by the pool share
  // `tulobal` counts only the bill with a cloud id, at its own 100: the pool share that covers it
  // is not taken off.
  EXPECT_THAT(
      flags(),
      Holds(
          {{"conbal", 30}, {"conballoc", ""}, {"dispbal", 0}, {"balance", 30}, {"tulobal", 100}, {"foutstand", "Y"}}));
  EXPECT_THAT(
      practice.row("VPatient"),
      Holds({{"lupload", true}, {"sendcount", 0}, {"acked", false}, {"modiid", 1}, {"modified", ctx.clock.now()}}));
}

TEST_F(Balances, APaymentWithGstIsSplitOverTheOpenCategories) {
  // 40 consultation, 110 spectacles of which 60 frames, 13.6364 GST; 25 of the consultation already paid by an
  // allocated payment, whose totals vPayAmount brings onto the bill first.
  bill("A0000001", "2026-03-01",
       {{"pamount", 150}, {"confee", 40}, {"specamt", 110}, {"frameamt", 60}, {"taxamt", 13.6364}, {"ppayment", -100}});
  payment("P0000001", -25);
  allocation("P0000001", "A0000001", -25, {{"conpay", 25}, {"gstpay", 2.27}});

  // `framepay` is a part of `specpay`, not an addition to it: of the 85 for spectacles, the 60 of
  // frames are filled first. The GST share is 11.3664 * 100 / 125 = 9.09312, stored as 9.09.
  // `totalpay` holds the 100 without the allocated 25, which stands in `payalloc`.
  EXPECT_TRUE(balance().complete);
  // Open: consultation 15, spectacles 110, GST 11.3664; the payment of 100 pays 15 + 85 and 100/125 of the GST.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -25},
                                             {"pyconpay", 25},
                                             {"pytax", 2.27},
                                             {"conpay", 15},
                                             {"specpay", 85},
                                             {"framepay", 60},
                                             {"sundrypay", 0},
                                             {"miscpay", 0},
                                             {"vatax", 9.09},
                                             {"totalpay", -100},
                                             {"paidflag", "T"}}));
  // 150 charged, less 100 paid directly and 25 allocated.
  EXPECT_THAT(flags(), Holds({{"conbal", 25}, {"balance", 25}}));
}

TEST_F(Balances, AnOverpaymentGoesIntoTheNextCategoryAndTheCreditToTheNextBill) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"sundry", 100}, {"ppayment", -150}});
  bill("A0000002", "2026-03-09", {{"pamount", 80}, {"clensamt", 80}});

  // The first bill needs 100 of its 150. The 50 over is recorded as misc on that bill and also
  // lent by the pool to the second, which therefore opens at 100 - 150 = -50 and still owes 30.
  EXPECT_TRUE(balance().complete);
  EXPECT_THAT(storedBill("A0000001"),
              Holds({{"sundrypay", 100}, {"miscpay", 50}, {"totalpay", -100}, {"openbal", 0}, {"paidflag", "F"}}));
  EXPECT_THAT(storedBill("A0000002"), Holds({{"totalpay", -50}, {"openbal", -50}, {"paidflag", "T"}}));
  EXPECT_THAT(flags(), Holds({{"conbal", 30}, {"balance", 30}}));
}

TEST_F(Balances, ARefundOnACreditBill) {
  // A frame returned for 50 with its GST, and the money given back.
  bill("A0000001", "2026-03-01",
       {{"pamount", -50}, {"frameamt", -50}, {"specamt", -50}, {"taxamt", -4.5455}, {"refund", 50}});
  // An earlier debt with its reminder letters. Once the balance is 0, the outstanding flag, the
  // letter count, the letter name and its date must all be cleared.
  practice.add("VPatFlag", {{"refnum", kPatient},
                            {"conbal", 12.5},
                            {"balance", 12.5},
                            {"foutstand", "Y"},
                            {"outstand", 3},
                            {"outstlet", "Third letter"},
                            {"outstddate", "2026-02-01"}});

  EXPECT_TRUE(balance().complete);
  // The refund of 50 cancels the charge of -50, so nothing is open. The shares take the sign of
  // the returned goods, and the GST of -4.5455 is stored as -4.55.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"framepay", -50},
                                             {"specpay", -50},
                                             {"vatax", -4.55},
                                             {"sundrypay", 0},
                                             {"conpay", 0},
                                             {"miscpay", 0},
                                             {"totalpay", 0},
                                             {"openbal", 0},
                                             {"paidflag", "F"},
                                             {"lupload", true}}));
  EXPECT_THAT(flags(), Holds({{"conbal", 0},
                              {"balance", 0},
                              {"foutstand", ""},
                              {"outstand", 0},
                              {"outstlet", ""},
                              {"outstddate", xb::Date{}}}));
}

// Even with nothing to add up, the flag row holds zero balances and the patient is marked for
// upload.
TEST_F(Balances, APatientWithoutBills) {
  const StreamBalance result = balance();
  EXPECT_TRUE(result.complete);
  EXPECT_TRUE(result.lastPayment.empty());
  EXPECT_THAT(flags(), Holds({{"conbal", 0}, {"conballoc", ""}, {"balance", 0}, {"foutstand", ""}}));
  EXPECT_THAT(practice.row("VPatient"), Holds({{"lupload", true}, {"modiid", 1}}));
}

TEST_F(Balances, BillsThatDoNotCountTakeNoPart) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  // Its payment of 500 would cover every other bill if it entered the pool, and the odd `totalpay`
  // of 7 shows that the row is not rewritten.
  bill("A0000002", "2026-03-02", {{"pamount", 40}, {"ppayment", -500}, {"status", "D"}, {"totalpay", 7}});
  bill("D0000003", "2026-03-03", {{"acctype", "D"}, {"pamount", 300}, {"specamt", 300}});
  // Two bills overpaid by 30: a rebate bill lends the pool nothing, an ordinary bill lends it its credit.
  bill("A0000004", "2026-03-04", {{"pamount", 10}, {"rebatebill", "A0000001"}});
  bill("A0000005", "2026-03-05", {{"pamount", 10}});
  payment("P0000001", -40);
  payment("P0000002", -40);
  allocation("P0000001", "A0000004", -40);
  allocation("P0000002", "A0000005", -40);

  EXPECT_TRUE(balance().complete);
  EXPECT_THAT(storedBill("A0000002"), Holds({{"totalpay", 7}, {"openbal", 0}, {"paidflag", ""}, {"lupload", false}}));
  EXPECT_THAT(storedBill("D0000003"), Holds({{"openbal", 0}, {"lupload", false}}));
  // The credit of 30 comes from the last bill and pays the first, so the pool has to be complete
  // before it is shared out.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"totalpay", -30}, {"openbal", 0}, {"paidflag", "T"}}));
  EXPECT_THAT(storedBill("A0000004"), Holds({{"payalloc", -40}, {"totalpay", 0}, {"openbal", 100}, {"paidflag", "F"}}));
  EXPECT_THAT(storedBill("A0000005"), Holds({{"payalloc", -40}, {"totalpay", 0}, {"openbal", 70}}));
  // The rebate bill's credit still counts in the balance, though not in the pool: 100 + (10 - 40)
  // + (10 - 40) = 40.
  EXPECT_THAT(flags(), Holds({{"conbal", 40}, {"dispbal", 0}}));
}

TEST_F(Balances, AllocationsOfThePatientsCountingPayments) {
  bill("A0000001", "2026-03-01", {{"pamount", 200}, {"specamt", 200}});
  payment("P0000001", -80, {{"tulopayid", "cloud-7"}});
  payment("P0000002", -30);
  // A voided payment and one of another patient. Their amounts of 999 would stand out in the
  // totals if either were counted.
  payment("P0000003", -999, {{"status", "V"}});
  payment("P0000004", -999, {{"refnum", 77}});
  allocation("P0000001", "A0000001", -80, {{"specpay", 80}, {"framepay", 123456789}, {"gstpay", 7.27}});
  allocation("P0000002", "A0000001", -30, {{"specpay", 30}, {"gstpay", 2.73}});
  allocation("P0000003", "A0000001", -999, {{"specpay", 999}});
  allocation("P0000004", "A0000001", -999, {{"specpay", 999}});

  EXPECT_TRUE(balance().complete);
  // A damaged share counts 0; its allocation still counts in full.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"payalloc", -110},
                                             {"tulopay", -80},
                                             {"pyspecpay", 110},
                                             {"pyframepay", 0},
                                             {"pytax", 10},
                                             {"openbal", 0}}));
  EXPECT_THAT(flags(), Holds({{"conbal", 90}}));
}

TEST_F(Balances, TheStreamsKeepTheirOwnBalances) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  bill("D0000002", "2026-03-01", {{"acctype", "D"}, {"pamount", 60}, {"specamt", 60}, {"tulobillid", "cloud-2"}});
  balance("A");
  // The second call must leave `conbal` of the first stream alone, write its own result to
  // `dispbal` and make `balance` the sum, 100 + 60.
  balance("D");
  // The cloud balance is that of the stream computed last.
  EXPECT_THAT(flags(), Holds({{"conbal", 100}, {"dispbal", 60}, {"balance", 160}, {"tulobal", 60}}));
  EXPECT_EQ(practice.row("VPatient")["modiid"], 2);  // marked at every call
}

TEST_F(Balances, AnUnchangedBillKeepsItsFlagAndIsNotWrittenAgain) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  bill("A0000002", "2026-03-05", {{"pamount", 50}, {"sundry", 50}, {"ppayment", -120}});
  balance();
  const testkit::Record first = storedBill("A0000002");
  // The second run reaches the same figures. A write would raise `modiid`, so an equal value shows
  // that the bill was left alone.
  balance();
  EXPECT_THAT(storedBill("A0000002"), Holds({{"paidflag", first["paidflag"]}, {"modiid", first["modiid"]}}));
}

TEST_F(Balances, ALockedBillKeepsWhatItHadAndTheRunGoesOnFromIt) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}, {"openbal", 5}});
  bill("A0000002", "2026-03-05", {{"pamount", 50}, {"sundry", 50}});
  // A newly opened table stands on its first row, so this holds the first bill only.
  xb::WorkArea& held = other.use("data\\vAccount");
  ASSERT_TRUE(held.lockRecord());

  const StreamBalance result = balance();
  EXPECT_FALSE(result.complete);
  EXPECT_THAT(program.shown, testing::Contains(testing::HasSubstr("AccNum=A0000001 Record is In Use")));
  EXPECT_THAT(storedBill("A0000001"), Holds({{"openbal", 5}, {"paidflag", ""}, {"lupload", false}}));
  // The running balance goes on from the stored opening balance of the locked bill.
  EXPECT_THAT(storedBill("A0000002"), Holds({{"openbal", 105}}));
  // 5 stored on the locked bill, plus 100, plus 50. Computed afresh, the first bill would open at
  // 0 and the total would be 150.
  EXPECT_THAT(flags(), Holds({{"conbal", 155}}));
}

TEST_F(Balances, ALockedFlagRowOrPatientIsToldAndReported) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  practice.add("VPatFlag", {{"refnum", kPatient}, {"conbal", 1}});
  // One table is held at a time, and the lock is released before the next round, so that each
  // message has a single cause.
  for (const auto& [table, told] : std::vector<std::pair<std::string, std::string>>{
           {"VPatFlag", "vPatFlag Record is In Use"}, {"VPatient", "stayed locked"}}) {
    SCOPED_TRACE(table);
    program.shown.clear();
    xb::WorkArea& held = other.use("data\\" + table);
    ASSERT_TRUE(held.lockRecord());
    EXPECT_FALSE(balance().complete);
    EXPECT_THAT(program.shown, testing::Contains(testing::HasSubstr(told)));
    other.closeAll();
  }
  // The flag row kept its balance while it was held, and got it once the patient was the one held.
  EXPECT_THAT(flags(), Holds({{"conbal", 100}}));
  EXPECT_THAT(storedBill("A0000001"), Holds({{"paidflag", "T"}}));
}

TEST_F(Balances, AnErrorInTheWalkWritesNoBalance) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  practice.add("VPatFlag", {{"refnum", kPatient}, {"conbal", 7}, {"balance", 7}});
  // The result is declared outside the block so that the fault ends before the tables are read
  // back for the checks.
  StreamBalance result;
  {
    // The first write is the bill's opening balance and paid flag.
    const xb::ScopedIoFault fault(1, EIO, xb::IoFaults::Write);
    result = balance();
  }
  EXPECT_FALSE(result.complete);
  EXPECT_THAT(program.shown, testing::Contains(testing::HasSubstr("Alloc_Pay")));
  // The old 7 stays. A balance from a walk that broke off must not replace the stored one.
  EXPECT_THAT(flags(), Holds({{"conbal", 7}, {"balance", 7}}));
}

TEST_F(Balances, ACallersLocksSurvive) {
  bill("A0000001", "2026-03-01", {{"pamount", 100}, {"specamt", 100}});
  bill("A0000002", "2026-03-05", {{"pamount", 50}, {"ppayment", -10}});
  struct Case {
    const char* table;
    const char* alias;
    uint32_t recno;
  };
  // A bill that the rule also locks and writes, a bill of the patient that it passes over to lock others, and the
  // patient that it marks for upload.
  for (const Case& c : {Case{"vAccount", "va", 2}, Case{"vAccount", "va", 1}, Case{"VPatient", "vp", 1}}) {
    // A work area's lock belongs to whoever took it. The rule locks rows in the same areas, so it
    // has to give back the caller's lock on the same record, not merely release its own.
    SCOPED_TRACE(std::string(c.alias) + " " + std::to_string(c.recno));
    xb::WorkArea& area = runtime::selectTable(ctx, c.table, c.alias);
    area.goTo(c.recno);
    ASSERT_TRUE(area.lockRecord());
    balance();
    EXPECT_EQ(session.area(c.alias).lockedRecord(), c.recno);
    // Asked from the second session too, since the area's own record number alone would not prove
    // that the lock is still held on the file.
    EXPECT_FALSE(otherCanLock(c.table, c.recno));
    // Released here so that the next round starts without locks and the checks after the loop see
    // only what the rule left behind.
    session.area(c.alias).unlock();
  }
  // Nothing else stays locked.
  EXPECT_TRUE(otherCanLock("vAccount", 1));
  EXPECT_TRUE(otherCanLock("VPatFlag", 1));
}

// The payment is spent on the remainder, which the call lowers, and what is left over is returned
// with the payment's sign: -150 on 100 pays 100 and leaves -50. A negative remainder adds to the
// money instead: -60 on -20 records -20 and leaves -80. A positive amount is spent in the same
// way, 130 on 100 leaving 30.
TEST(PayCategory, FromAPaymentOrACharge) {
  struct Case {
    double payment, remainder;
    double paid, remainderAfter, left;
  };
  for (const Case& c : {Case{-150, 100, 100, 0, -50}, Case{-60, 100, 60, 40, 0}, Case{-60, -20, -20, 0, -80},
                        Case{0, 100, 0, 100, 0}, Case{30, 100, 30, 70, 0}, Case{130, 100, 100, 0, 30}}) {
    double remainder = c.remainder;
    // Starts at a value that no case expects, so the case with a payment of 0 shows that the call
    // sets it.
    double paid = -1;
    EXPECT_EQ(vallocpay2(c.payment, remainder, paid), c.left) << c.payment << " " << c.remainder;
    EXPECT_EQ(paid, c.paid) << c.payment << " " << c.remainder;
    EXPECT_EQ(remainder, c.remainderAfter) << c.payment << " " << c.remainder;
  }
}

}  // namespace
}  // namespace practice
