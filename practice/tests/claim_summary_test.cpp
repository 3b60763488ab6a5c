/*
 * Checks how the lines of a bulk-bill batch become totals per optometrist and how those reach the
 * batch row. MediCProc adds up the lines in ProviderSlots, BBCUpdate stores slots in the batch
 * row, and vBBMC sums and stores a batch in one call. Payments take their own way in through
 * bpupdate. BBCUpdate, BBUpMediC and vBBUpdate are given no batch number: they work on the row
 * that vbblocate found, so it has to be called before them.
 */
#include "practice/claim_summary.h"

#include "practice/bulk_bills.h"
#include "runtime/tables.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

class ClaimSummary : public testkit::PracticeFixture {
 protected:
  ClaimSummary()
      : PracticeFixture({.tables = {"vBBill", "vBBPay", "vAccItem", "vAccount", "VPatient", "vCode"}}) {
    // The case loops retire the rows of the previous case with markDeleted. With deleted rows
    // hidden, the routines see just the rows of the current case.
    ctx.session.settings().hideDeleted = true;
  }

  static constexpr const char* kBatch = "B00001";

  // Extra fields are appended to the defaults, not merged with them. A field named in both would
  // be in the list twice, so callers pass other fields than billtype and billno.
  void batch(xb::FieldValues more = {}) {
    xb::FieldValues values = {{"billtype", "M "}, {"billno", kBatch}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vBBill", values);
  }
  // A bill of the optometrist with one bulk-bill line in the batch.
  void claim(const std::string& bill, const std::string& optom, double amount, xb::FieldValues line = {},
             xb::FieldValues account = {}) {
    // The bill and its line are tied by accnum. Refnum 12 is the patient that the claim line test
    // adds.
    xb::FieldValues bills = {{"accnum", bill}, {"optom", optom}, {"refnum", 12}, {"accdate", "2026-03-02"}};
    bills.insert(bills.end(), account.begin(), account.end());
    practice.add("vAccount", bills);
    xb::FieldValues lines = {{"accnum", bill}, {"ipos", 1}, {"billing", kBatch}, {"itemamt", amount}};
    lines.insert(lines.end(), line.begin(), line.end());
    practice.add("vAccItem", lines);
  }
  // An empty location matches the batch under test; "NTH" makes a payment that must be left out.
  void payment(int number, const std::string& optom, double amount, const char* location = "") {
    practice.add("vBBPay", {{"location", location}, {"billno", kBatch}, {"payno", number}, {"optom", optom},
                            {"payamt", amount}});
  }
  // Closing the tables also drops the row that vbblocate found, so a test has to locate the batch
  // again before its next update.
  testkit::Record storedBatch() {
    ctx.session.closeAll();
    return practice.row("vBBill");
  }
  // MediCProc writes the claim lines into the open table with the alias "mc" when its fifth
  // argument is true. The table has to stay open until the lines are read.
  void claimLineTable() {
    const auto text = [](const char* name, int length) { return xb::Field{.name = name, .type = 'C', .length = length}; };
    const auto number = [](const char* name) { return xb::Field{.name = name, .type = 'N', .length = 12, .decimals = 2}; };
    const xb::Structure structure{{text("location", 3), text("optom", 4), text("refnum", 7), {.name = "date", .type = 'D'},
                                   text("voucherno", 8), text("dvaaccref", 8), text("accnum", 8),
                                   {.name = "ipos", .type = 'N', .length = 2}, text("item", 15), number("taxamt"),
                                   number("amount"), number("amtpaid"), text("claimid", 10), text("claimid2", 10),
                                   text("transid", 24), text("bpayref", 10), text("name", 40), text("medicare", 30),
                                   {.name = "dob", .type = 'D'}, text("fundstr", 30)}};
    ctx.session.createFree((practice.folder() / "mc.dbf").string(), structure, "mc");
  }
};

// There are eight slots. The first seven optometrists met get one each, and the eighth slot
// gathers the rest without a name.
TEST_F(ClaimSummary, NineOptometristsFillSevenNamedSlotsAndTheOverflowSlot) {
  batch();
  // Amounts of 10 to 90 add up to 450, so a line put in the wrong slot shows in the sums.
  for (int i = 1; i <= 9; ++i) claim("A000000" + std::to_string(i), "OP" + std::to_string(i), 10.0 * i);
  claim("A0000010", "OP1", 4, {{"bbpat", "Y"}});                 // a patient rebate lowers the claim
  claim("A0000011", "OP2", 100, {}, {{"status", "D"}});           // a bill that does not count
  claim("A0000012", "OP2", 100, {{"location", "NTH"}});           // another location's line
  practice.add("vAccItem", {{"accnum", "A0000099"}, {"billing", kBatch}, {"itemamt", 7.0}});  // no bill

  ProviderSlots slots;
  slots.named = 5;  // what the set held before does not matter
  double gst = 0;
  // The two lines of 100 and the line of 7 without a bill are left out; the rebate of 4 is taken
  // off, which leaves 446.
  EXPECT_DOUBLE_EQ(MediCProc(ctx, slots, "", kBatch, false, gst), 450 - 4);
  EXPECT_EQ(slots.named, 7);
  // The name keeps the blank that fills the code to four characters, so a comparison with a
  // trimmed code would fail.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(slots.slots[i].optom, "OP" + std::to_string(i + 1) + " ") << i;
  EXPECT_EQ(slots.slots[0].claims, 2);
  EXPECT_DOUBLE_EQ(slots.slots[0].claimed, 6);
  EXPECT_EQ(slots.slots[7].optom, "");  // never named
  // OP8 and OP9 share this slot: two claims, 80 + 90 = 170.
  EXPECT_EQ(slots.slots[7].claims, 2);
  EXPECT_DOUBLE_EQ(slots.slots[7].claimed, 170);
  // A line whose bill is missing is reported and passed over; the run goes on.
  EXPECT_THAT(program.shown, ElementsAre("VA not found : Loc= AccNum=A0000099"));

  // OP9 was summed in the overflow slot, so its payment has to land there too. With the "NTH"
  // payment left out, two payments make 30 + 20 = 50.
  payment(1, "OP9", 30);
  payment(2, "OP2", 20);
  payment(3, "OP2", 5, "NTH");  // another location's payment
  ctx.session.closeAll();
  ASSERT_TRUE(vbblocate(ctx, "", kBatch));
  EXPECT_DOUBLE_EQ(vBBMC(ctx, "", kBatch), 446);
  EXPECT_THAT(storedBatch(), Holds({{"billamt", 446},
                                    {"optom1", "OP1"},
                                    {"noclaim1", 2},
                                    {"claimamt1", 6},
                                    {"optom7", "OP7"},
                                    {"optom8", ""},
                                    {"noclaim8", 2},
                                    {"claimamt8", 170},
                                    {"payamt2", 20},
                                    {"payamt8", 30},  // OP9 has no named slot
                                    {"paycount", 2},
                                    {"payamt", 50}}));
}

TEST_F(ClaimSummary, ClaimIdentifiersOfASlot) {
  struct Case {
    std::vector<std::string> refs;
    const char* only;  // the claim asked for
    const char* claimId;
    int claims;
  };
  // The first identifier that isn't blank is kept, and a different one after it adds three dots:
  // C1, C2, C3 gives "C1......". A blank one still counts as a claim. Asking for C2 alone skips
  // the C1 line, so two claims remain and no dots appear.
  const Case cases[] = {
      {{"C1", "C1"}, "", "C1", 2},
      {{"", "C2"}, "", "C2", 2},
      {{"C1", "C2"}, "", "C1...", 2},
      {{"C1", "C2", "C3"}, "", "C1......", 3},
      {{"C1", "C2", "C2"}, "C2", "C2", 2},
  };
  int bill = 0;
  for (const Case& c : cases) {
    if (!practice.rows("vAccItem").empty()) practice.markDeleted("vAccItem", {});
    // The bill number runs on through the cases, because the bills of earlier cases are not
    // deleted and a number used again would match two of them.
    for (const std::string& ref : c.refs) claim("A" + std::to_string(++bill), "OP1", 10, {{"ref", ref}});
    ProviderSlots slots;
    double gst = 0;
    MediCProc(ctx, slots, "", kBatch, false, gst, c.only);
    EXPECT_EQ(slots.slots[0].claimId, c.claimId) << c.claimId;
    EXPECT_EQ(slots.slots[0].claims, c.claims) << c.claimId;
  }
}

// A line of 110 that includes 10 percent tax holds 110 * 10 / 110 = 10, and the line without a
// rate adds nothing, so 1.5 becomes 11.5. A caller who wants the tax of one batch must start from
// zero.
TEST_F(ClaimSummary, TheBatchGstIsAddedToWhatTheCallerHolds) {
  claim("A1", "OP1", 110, {{"taxpc", 10}});
  claim("A2", "OP1", 50);
  ProviderSlots slots;
  double gst = 1.5;
  MediCProc(ctx, slots, "", kBatch, false, gst);
  EXPECT_DOUBLE_EQ(gst, 11.5);
}

TEST_F(ClaimSummary, ClaimLinesCarryTheBillAndThePatient) {
  practice.add("VPatient", {{"refnum", 12},
                            {"surname", "Nguyen "},
                            {"given_name", "Lan"},
                            {"medicare", "2951 "},
                            {"medicord", "3"},
                            {"pracno", "VET77"},
                            {"birthday", "1950-04-01"}});
  claim("A1000042", "OP1", 80,
        {{"itemcode", "10918"}, {"itemdesc", "V123456-7 exam"}, {"bbpat", "Y"}, {"paidamt", 20}, {"ref", "C9"}},
        {{"servicedat", "2026-03-01"}});
  claimLineTable();
  struct Case {
    const char* type;
    bool online;
    const char* voucher;
    const char* medicare;
  };
  // The first case takes the voucher from the start of the item description, up to the dash, and
  // joins the card number and its position with "#". The second takes the bill number and the
  // pracno. Type and online flag change together, so this table doesn't show which of them decides
  // which field.
  const Case cases[] = {{"M ", false, "V123456", "2951 #3"}, {"V ", true, "A1000042", "VET77"}};
  for (const Case& c : cases) {
    ctx.fhiconline_ = c.online;
    ProviderSlots slots;
    double gst = 0;
    MediCProc(ctx, slots, "", kBatch, true, gst, {}, c.type);
    // Both cases write to the same table, so the last row is the one just made.
    ctx.session.area("mc").goBottom();
    // The "Y" in bbpat turns 80 and 20 into negative amounts. The date is the bill's servicedat
    // and not its accdate of 2026-03-02, and dvaaccref is the bill number with "M" for its first
    // letter.
    EXPECT_THAT(testkit::Record(ctx.session.area("mc")), Holds({{"voucherno", c.voucher},
                                                                {"medicare", c.medicare},
                                                                {"accnum", "A1000042"},
                                                                {"dvaaccref", "M1000042"},
                                                                {"date", "2026-03-01"},
                                                                {"optom", "OP1"},
                                                                {"item", "10918"},
                                                                {"amount", -80},
                                                                {"amtpaid", -20},
                                                                {"claimid", "C9"},
                                                                {"name", "Nguyen, Lan"},
                                                                {"dob", "1950-04-01"}}))
        << c.type;
  }
}

TEST_F(ClaimSummary, AClosedBatchPaidInFullIsNoLongerOutstanding) {
  struct Case {
    double first;  // and 40 more
    double paid;
    const char* todate;
    const char* outstand;
  };
  // Both conditions are needed: 60 + 40 covers the 100 billed but counts as settled just when
  // todate is filled, and 59.99 + 40 is one cent short.
  const Case cases[] = {{60, 100, "2026-03-31", "N"}, {60, 100, "", "Y"}, {59.99, 99.99, "2026-03-31", "Y"}};
  for (const Case& c : cases) {
    if (!practice.rows("vBBill").empty()) practice.markDeleted("vBBill", {});
    if (!practice.rows("vBBPay").empty()) practice.markDeleted("vBBPay", {});
    // The batch names OP1 alone. The payment of OP2 has to claim the next free slot, which is why
    // optom2 is expected below.
    batch({{"billamt", 100.0}, {"outstand", "Y"}, {"todate", c.todate}, {"optom1", "OP1"}});
    payment(1, "OP1", c.first);
    payment(2, "OP2", 40);
    EXPECT_TRUE(bpupdate(ctx, "", kBatch)) << c.paid << c.todate;
    EXPECT_THAT(storedBatch(), Holds({{"outstand", c.outstand},
                                      {"paycount", 2},
                                      {"payamt", c.paid},
                                      {"optom2", "OP2"},
                                      {"payamt1", c.first},
                                      {"payamt2", 40}}))
        << c.paid << c.todate;
  }
}

TEST_F(ClaimSummary, PaymentsOfABatchThatStaysLockedOrIsMissingAreAFailure) {
  // A missing batch gives false without a word; the message appears when fdebug_ is on.
  EXPECT_FALSE(bpupdate(ctx, "", kBatch));
  EXPECT_THAT(program.shown, IsEmpty());
  ctx.fdebug_ = true;
  EXPECT_FALSE(bpupdate(ctx, "", kBatch));
  EXPECT_THAT(program.shown, ElementsAre("Bulk Billing account is missing 'B00001' Loc=''"));

  batch({{"paycount", 0}});
  payment(1, "OP1", 10);
  holdFirstRow("vBBill");
  EXPECT_FALSE(bpupdate(ctx, "", kBatch));
  // The message about the missing batch may still be in the list, hence Contains.
  EXPECT_THAT(program.shown, Contains(testing::HasSubstr("stayed locked")));
  other.closeAll();
  EXPECT_THAT(storedBatch(), Holds({{"paycount", 0}, {"payamt1", 0}}));
}

TEST_F(ClaimSummary, SlotsAreWrittenOnlyUnderTheBatchLock) {
  ProviderSlots slots;
  EXPECT_FALSE(BBCUpdate(ctx, slots));
  EXPECT_THAT(program.shown, ElementsAre(testing::StartsWith("     BBCUpdate() : BB not Open")));

  batch({{"billamt", 5.0}, {"payamt3", 7.0}});
  ASSERT_TRUE(vbblocate(ctx, "", kBatch));
  // The values are name, claims, amount claimed, amount paid and claim identifier. The identifier
  // is longer than its field and is cut to ten characters.
  slots.slots[2] = {"OP3", 4, 60, 9, "LONGCLAIMID..."};
  // With false the paid amount of 9 is not stored, so payamt3 keeps its 7. No bill amount is
  // passed either, so billamt keeps its 5.
  EXPECT_TRUE(BBCUpdate(ctx, slots, false));
  EXPECT_THAT(storedBatch(), Holds({{"billamt", 5}, {"optom3", "OP3"}, {"noclaim3", 4}, {"claimamt3", 60},
                                    {"payamt3", 7}, {"claimid3", "LONGCLAIMI"}}));

  ASSERT_TRUE(vbblocate(ctx, "", kBatch));
  holdFirstRow("vBBill");
  // This call asks for the payments and a bill amount of 80 as well. While the row is held by
  // someone else, neither gets in.
  EXPECT_FALSE(BBCUpdate(ctx, slots, true, 80.0));
  other.closeAll();
  EXPECT_THAT(storedBatch(), Holds({{"billamt", 5}, {"payamt3", 7}}));
}

TEST_F(ClaimSummary, ClaimIdentifiersComeFromTheBatchBySameOptometrist) {
  batch({{"optom1", "OP1"}, {"claimid1", "X1"}, {"optom2", "OP2"}, {"claimid2", "X2"}});
  ASSERT_TRUE(vbblocate(ctx, "", kBatch));
  ProviderSlots slots;
  // The slots are in another order than the batch's, so copying by position would give OP2 the
  // identifier X1. OP9 is not in the batch and keeps what it had.
  slots.slots[0] = {.optom = "OP2", .claimId = "old"};
  slots.slots[1] = {.optom = "OP9", .claimId = "kept"};
  slots.slots[2] = {.optom = "OP1"};
  BBUpMediC(ctx, slots);
  EXPECT_EQ(slots.slots[0].claimId, "X2");
  EXPECT_EQ(slots.slots[1].claimId, "kept");
  EXPECT_EQ(slots.slots[2].claimId, "X1");
}

TEST_F(ClaimSummary, BatchAmountsAndWhenTheyClearTheRecalculation) {
  struct Case {
    const char* billdate;
    double billAmount;
    const char* frecalc;
  };
  // The recalculation mark is cleared when the batch has no billdate and the amount really
  // changes. A dated batch keeps it, and so does 100.004, which is the stored 100 to the cent.
  const Case cases[] = {{"", 120, ""}, {"2026-03-05", 120, "Y"}, {"", 100.004, "Y"}};
  batch({{"billamt", 100.0}});
  ASSERT_TRUE(vbblocate(ctx, "", kBatch));
  holdFirstRow("vBBill");
  // The row is held, so the amount of 1 must not replace the stored 100.
  EXPECT_FALSE(vBBUpdate(ctx, false, 1, 0));
  other.closeAll();
  EXPECT_THAT(storedBatch(), Holds({{"billamt", 100}}));
  for (const Case& c : cases) {
    if (!practice.rows("vBBill").empty()) practice.markDeleted("vBBill", {});
    batch({{"billamt", 100.0}, {"frecalc", "Y"}, {"billdate", c.billdate}, {"taxamt", 1.0}});
    ASSERT_TRUE(vbblocate(ctx, "", kBatch));
    // The last three amounts are the taxable part, the untaxed part and the tax: 100 + 20 = 120,
    // and 100 / 11 is 9.09. They are stored even when the mark stays.
    EXPECT_TRUE(vBBUpdate(ctx, false, c.billAmount, 9.0909, 100, 20, 9.09));
    EXPECT_THAT(storedBatch(), Holds({{"frecalc", c.frecalc},
                                      {"taxamt", 9.0909},
                                      {"taxamt2", 100},
                                      {"untaxamt2", 20},
                                      {"gst2", 9.09}}))
        << c.billdate << c.billAmount;
  }
}

TEST_F(ClaimSummary, TaxPartsOfBatchPayments) {
  struct Case {
    double payment;
    double due;
    double taxable;
    double untaxable;
  };
  // Tax is one eleventh of a taxed amount, so the taxable part is the tax due times 11. For 165
  // with 5 due that is 55, and the other 110 is untaxed.
  const Case cases[] = {
      {110, 10, 110, 0},  {110, 0, 0, 110},   {165, 5, 55, 110},
      {-165, -5, -55, -110},  // a reversal splits as the payment it reverses
      {-110, -10, -110, 0}, {-110, 0, 0, -110},
      {110, 9.9999, 110, 0},  // a rest below the share is rounding
  };
  for (const Case& c : cases) {
    practice.add("vBBPay", {{"billno", kBatch}, {"payamt", c.payment}, {"taxdue", c.due}});
    runtime::vopendb(ctx, "BP");
    xb::WorkArea& bp = ctx.session.area("bp");
    // vBBPCalcTaxAmt takes no key and works on the current row. Payments of earlier cases stay in
    // the table, so the new one is the last.
    bp.goBottom();
    vBBPCalcTaxAmt(ctx);
    EXPECT_NEAR(bp.number("taxamt1"), c.taxable, 0.005) << c.payment << " " << c.due;
    EXPECT_NEAR(bp.number("untaxamt1"), c.untaxable, 0.005) << c.payment << " " << c.due;
    ctx.session.closeAll();
  }
}

}  // namespace
}  // namespace practice
