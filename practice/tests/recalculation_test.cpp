/*
 * Checks how calcvax2 rebuilds the totals of a vAccount row from the bill's vAccItem rows, and how
 * rebate bills feed the main bill they name. The fixture writes bills and lines, then opens the
 * two tables as vi and va; calcvax2 is called after vvalocate has found the bill. Results are read
 * back through practice rather than from those work areas. A bill starts with modiid 4, and each
 * write of its row adds one, so the tests use that field to count writes.
 */
#include "practice/recalculation.h"

#include "practice/records.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testkit::Holds;

// A practice with one bill of each kind: a cash bill, a counter sale, a refund, and a bulk-bill main bill with two
// rebate bills.
class Recalculation : public testkit::PracticeFixture {
 protected:
  // Bills are added in number order, so A0000001 is record 1 and A0000005 is record 5. The lock
  // tests address rows by these record numbers, so a bill inserted in between would shift them.
  Recalculation()
      : PracticeFixture({.tables = {"vAccount", "vAccItem", "vCode", "vItem", "vClCode", "vFrame", "vProduct"}}) {
    practice.addAll("vCode", {{{"group", "BB"}, {"code", "RB"}, {"coflag", "Y"}},
                              {{"group", "BB"}, {"code", "V"}, {"coflag", "N"}},
                              {{"group", "CT"}, {"code", "10918"}}});
    practice.add("vFrame", {{"framenum", "FR1"}});
    practice.add("vProduct", {{"prodcode", "SUN1"}, {"group", "SUNGLASSES"}});
    ctx.session.settings().hideDeleted = true;

    bill("A0000001");  // cash
    lines("A0000001", {{"P", "", "10918", 85.00, 0},
                       {"PF", "FR1", "", 220.00, 20},
                       {"PS", "SUN1", "", 150.00, 13.636363},
                       {"PL", "", "SV1", 300.00, 27.2727},
                       {"PY", "", "", -200.00, 0}});
    bill("A0000002");  // counter sale: two GST halves that make a half cent
    lines("A0000002", {{"PS", "SUN1", "", 5.50, 0.5025}, {"PS", "SUN1", "", 5.50, 0.5025}});
    bill("A0000003");  // refund of a frame credit
    lines("A0000003", {{"P", "", "", -50.00, 0}, {"RF", "", "", 50.00, 0}});
    bill("A0000004", {{"bbcon", 25}});  // bulk-bill main bill
    lines("A0000004", {{"M", "", "", 40.00, 4},
                       {"RB", "", "", 60.00, 0, "Y"},
                       {"V", "", "", 30.00, 3, ""},
                       {"P", "", "10918", 30.00, 0}});
    bill("A0000005", {{"rebatebill", "A0000004"}, {"status", "V"}, {"bbcon", 10}});
    lines("A0000005", {{"RB", "", "", 25.00, 0, "Y"}});
    bill("A0000006", {{"rebatebill", "A0000004"}, {"status", "D"}, {"bbcon", 99}, {"bbpatpay", 99}});
    open();
  }

  // The amount already includes the gst: 220.00 with 20 adds 220.00 to the bill's total, not
  // 240.00. A line that gives no bbpat is stored with an empty mark.
  struct Line {
    const char* paidBy;
    const char* code;
    const char* item;
    double amount;
    double gst;
    const char* bbpat = "";
  };

  // The extra fields go after the common ones. A test can use them to plant stale totals, which a
  // recalculation then has to replace.
  void bill(const char* number, xb::FieldValues more = {}) {
    xb::FieldValues values = {
        {"accnum", number}, {"acctype", "A"}, {"refnum", 12}, {"accdate", "2026-03-07"}, {"modiid", 4}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vAccount", values);
  }

  // Positions count from 1 in the order given, so a test can find a line again by bill number and
  // ipos.
  void lines(const char* bill, std::vector<Line> items) {
    int position = 0;
    for (const Line& line : items) {
      practice.add("vAccItem", {{"accnum", bill},
                                {"ipos", ++position},
                                {"paidby", line.paidBy},
                                {"code", line.code},
                                {"itemcode", line.item},
                                {"itemamt", line.amount},
                                {"taxamt", line.gst},
                                {"bbpat", line.bbpat}});
    }
  }

  void open() {
    session.use("vAccItem", {.alias = "vi", .mode = xb::OpenMode::Shared});
    session.use("vAccount", {.alias = "va", .mode = xb::OpenMode::Shared});
  }

  // Gives back calcvax2's answer, which is true when stored totals changed. False has two causes
  // in these tests: the totals were already right, or the row was locked by another session.
  bool recalculate(const char* number, bool bulkBillChange = false) {
    EXPECT_TRUE(vvalocate(ctx, "", number));
    return calcvax2(ctx, "", number, testkit::date("2026-03-07"), bulkBillChange);
  }

  testkit::Record stored(const char* number) const { return practice.row("vAccount", {{"accnum", number}}); }
};

// The private lines make pamount 85 + 220 + 150 + 300 = 755, and the PY line goes to ppayment
// instead. The three lines with GST make the taxable 670, leaving 85 untaxed. Spectacles are frame
// and lens together, 220 + 300 = 520, with the sunglasses kept apart in sungamt.
TEST_F(Recalculation, CashBill) {
  EXPECT_TRUE(recalculate("A0000001"));
  // 13.636363 is cut at 6 decimals and rounded up at 4; the GST of the taxable lines rounds 60.9091 to 60.91.
  EXPECT_THAT(stored("A0000001"),
              Holds({{"pamount", 755.00},  {"taxamt", 60.9091},  {"taxamt1", 670.00}, {"taxamt2", 670.00},
                     {"untaxamt1", 85.00}, {"untaxamt2", 85.00}, {"gst2", 60.91},     {"ppayment", -200.00},
                     {"refund", 0},        {"mamount", 0},       {"bamount", 0},      {"bbpatpay", 0},
                     {"confee", 85.00},    {"frameamt", 220.00}, {"sungamt", 150.00}, {"clensamt", 0},
                     {"sundry", 0},        {"miscamt", 0},       {"specamt", 520.00}, {"lupload", true},
                     {"sendcount", 0},     {"acked", false},     {"modiid", 5}}));
}

// Two halves of 0.5025 make 1.005, which a binary double holds as slightly less than that. Plain
// rounding of the double could therefore give 1.00, where 1.01 is expected.
TEST_F(Recalculation, CounterSaleRoundsTheHalfCentAwayFromZero) {
  EXPECT_TRUE(recalculate("A0000002"));
  EXPECT_THAT(stored("A0000002"), Holds({{"pamount", 11.00},
                                         {"taxamt", 1.005},
                                         {"gst2", 1.01},
                                         {"sungamt", 11.00},
                                         {"specamt", 0},
                                         {"taxamt1", 11.00},
                                         {"untaxamt1", 0}}));
}

// The -50.00 line has neither a code nor an item, yet it counts as frame and so as spectacles. The
// RF line goes to refund and does not bring pamount back to 0.
TEST_F(Recalculation, RefundKeepsAFrameCreditWithoutSunglasses) {
  EXPECT_TRUE(recalculate("A0000003"));
  EXPECT_THAT(
      stored("A0000003"),
      Holds(
          {{"pamount", -50.00}, {"refund", 50.00}, {"frameamt", -50.00}, {"specamt", -50.00}, {"untaxamt1", -50.00}}));
}

// Each kind of line has its own total: M gives mamount 40, RB with mark Y gives bbpatpay 60, V
// gives bamount 30, and the private consultation gives pamount 30. The main bill's bbcon of 25
// arrives in bpconfee.
TEST_F(Recalculation, BulkBillMainBillAndItsRebateBills) {
  EXPECT_TRUE(recalculate("A0000004"));
  // Medicare GST reaches no GST total; the non-rebate kind's GST is the bulk-bill GST.
  EXPECT_THAT(stored("A0000004"), Holds({{"mamount", 40.00},
                                         {"bbpatpay", 60.00},
                                         {"bballoc", 60.00},
                                         {"bamount", 30.00},
                                         {"btax", 3.0},
                                         {"bbgst", 0},
                                         {"taxamt", 0},
                                         {"rbuntax20", 60.00},
                                         {"rbtax20", 0},
                                         {"pamount", 30.00},
                                         {"confee", 30.00},
                                         {"bpconfee", 25.00},
                                         {"specamt", 0}}));

  // The rebate bill gives its rebate to the main bill; the deleted one gives nothing, the voided one still counts.
  EXPECT_TRUE(recalculate("A0000005"));
  // A rebate bill keeps its own bbpatpay of 25 but has no allocation of its own, so bballoc is 0
  // here and the amount appears on the main bill.
  EXPECT_THAT(stored("A0000005"), Holds({{"bbpatpay", 25.00},
                                         {"bballoc", 0},
                                         {"rbuntax20", 25.00},
                                         {"rbtax22", 0},
                                         {"rbuntax22", 0},
                                         {"modiid", 5}}));
  // The main bill now holds its own rebate and that of A0000005: 60 + 25 = 85, and 25 + 10 = 35
  // for bpconfee. The deleted A0000006 would have added 99 to each. modiid is 6 because
  // recalculating the rebate bill wrote the main bill a second time.
  EXPECT_THAT(stored("A0000004"), Holds({{"rbuntax22", 85.00},
                                         {"rbtax22", 0},
                                         {"rbgst22", 0},
                                         {"bballoc", 85.00},
                                         {"bbgstalloc", 0},
                                         {"bpconfee", 35.00},
                                         {"modiid", 6}}));
  // Although the main bill was written as well, va must end on the bill that was asked for, since
  // a caller goes on working with that row.
  EXPECT_EQ(session.area("va").trimmed("accnum"), "A0000005");
}

// The kind's coflag in vCode matters for a marked line just when a bulk-bill change is passed.
// Then the mark Y becomes N, and the 60 moves from bbpatpay to bamount, making 30 + 60 = 90.
TEST_F(Recalculation, BulkBillChangeRewritesThePatientRebateMark) {
  practice.update("vCode", {{"code", "RB"}}, {{"coflag", "N"}});
  EXPECT_TRUE(recalculate("A0000004"));
  EXPECT_THAT(stored("A0000004"), Holds({{"bbpatpay", 60.00}, {"bamount", 30.00}}));  // the stored mark holds
  EXPECT_TRUE(recalculate("A0000004", true));
  EXPECT_THAT(stored("A0000004"), Holds({{"bbpatpay", 0}, {"bballoc", 0}, {"bamount", 90.00}}));
  EXPECT_THAT(practice.row("vAccItem", {{"accnum", "A0000004"}, {"ipos", 2}}), Holds({{"bbpat", "N"}}));
}

// The second pass finds the same totals and returns false, yet it still writes the row: modiid
// goes from 5 to 6.
TEST_F(Recalculation, AnUnchangedBillIsOnlyMarkedAgain) {
  EXPECT_TRUE(recalculate("A0000001"));
  EXPECT_FALSE(recalculate("A0000001"));
  EXPECT_THAT(stored("A0000001"), Holds({{"pamount", 755.00}, {"taxamt", 60.9091}, {"modiid", 6}}));
}

// The planted totals show that a bill with no lines is not skipped. Its old amounts are replaced
// by zero, and that counts as a change.
TEST_F(Recalculation, ABillWithoutLinesGetsEveryTotalZero) {
  bill("A0000009", {{"pamount", 12.34}, {"specamt", 12.34}, {"taxamt", 1.1}});
  EXPECT_TRUE(recalculate("A0000009"));
  EXPECT_THAT(stored("A0000009"), Holds({{"pamount", 0}, {"specamt", 0}, {"taxamt", 0}, {"lupload", true}}));
}

// The other session holds record 1, which is A0000001. The recalculation gives up without a
// partial write: modiid stays 4 and lupload stays false.
TEST_F(Recalculation, ALockedBillKeepsItsTotals) {
  other.use("data\\vAccount").goTo(1);
  ASSERT_TRUE(other.area("vAccount").lockRecord());
  EXPECT_FALSE(recalculate("A0000001"));
  EXPECT_THAT(stored("A0000001"), Holds({{"pamount", 0}, {"modiid", 4}, {"lupload", false}}));
}

// Recalculating A0000005 also writes its main bill, so record 4 has to be free again as well as
// records 1 and 5.
TEST_F(Recalculation, TheBillsLockIsReleased) {
  recalculate("A0000001");
  recalculate("A0000005");
  EXPECT_TRUE(otherCanLock("vAccount", 1));
  EXPECT_TRUE(otherCanLock("vAccount", 4));
  EXPECT_TRUE(otherCanLock("vAccount", 5));
}

TEST_F(Recalculation, ARebateAllocationOnItsOwnReleasesTheMainBillButKeepsTheCallersLock) {
  // No bill has been recalculated yet: bpconfee stays 0 although bbcon is 25, and the step of
  // modiid from 4 to 5 shows that the row was written.
  EXPECT_TRUE(vBPRebateAllocate1(ctx, "", "A0000004"));
  EXPECT_THAT(stored("A0000004"), Holds({{"bpconfee", 0}, {"modiid", 5}}));
  EXPECT_TRUE(otherCanLock("vAccount", 4));

  // Here the caller locks the row first. The allocation must not release a lock it did not take,
  // or the caller would go on editing a row that others can change.
  ASSERT_TRUE(vvalocate(ctx, "", "A0000004"));
  ASSERT_TRUE(session.area("va").lockRecord());
  EXPECT_TRUE(vBPRebateAllocate1(ctx, "", "A0000004"));
  EXPECT_FALSE(otherCanLock("vAccount", 4));
}

// calcvax2 is called directly because recalculate does not pass on the last argument. A debug line
// gives the total's name, the bill, the patient's refnum 12, and the amounts before and after.
TEST_F(Recalculation, DebugLinesNameEachChangedTotal) {
  std::vector<std::string> lines;
  ctx.notifier.debugLog = [&](const std::string& text) { lines.push_back(text); };
  ASSERT_TRUE(vvalocate(ctx, "", "A0000003"));
  calcvax2(ctx, "", "A0000003", testkit::date("2026-03-07"), false, true);
  EXPECT_THAT(lines, testing::Contains("Refund A0000003 12 0.00 50.00"));
  EXPECT_THAT(lines, testing::Contains("Spec A0000003 12 0.00 -50.00 -50.0000"));
}

TEST(RebatePart, NeverMoreThanTheCategoryTheOtherWay) {
  struct Case {
    double amount, rebate, part;
  };
  // With opposite signs the rebate is cut to the size of the category: 50 and -60 give -50, while
  // 50 and -30 leave -30 whole. With equal signs it passes uncut, as -50 and -70 give -70. An
  // empty category takes nothing from a rebate of -30.
  for (const Case& c : {Case{50, -60, -50}, Case{50, -30, -30}, Case{50, 30, 30}, Case{-50, 60, 50},
                        Case{-50, -70, -70}, Case{0, -30, 0}}) {
    EXPECT_EQ(vaamtalloc(c.amount, c.rebate), c.part) << c.amount << " " << c.rebate;
  }
}

}  // namespace
}  // namespace practice
