// The weekly maintenance repairs.
#include "reindex/maintenance.h"

#include <gmock/gmock.h>

#include "runtime/text.h"
#include "testkit/practice_fixture.h"
#include "testkit/practice_matchers.h"

namespace reindex {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::UnorderedElementsAre;
using testkit::Holds;
using testkit::reference;

// Fills a few tables of a fixture practice, calls one repair on run and compares the rows that are
// left. The repairs work through ctx.session, while the tests write and read the rows through
// practice. Tests that call a single repair which leaves tables open close the session before they
// read. The counters that hand out keys and the number of bank streams are in the one row of
// vDefault, so a test sets them there first.
class Maintenance : public testkit::PracticeFixture {
 protected:
  Maintenance()
      : PracticeFixture({.tables = {"vBBill", "vCode", "vFrame", "vFrBrand", "vAppoint", "vRestock", "vPayItem",
                                    "vBanking", "vHOClaim", "vHicPay", "vLenCode"}}) {
    // Rows that markDeleted has marked must stay out of the repairs' sight: the tests that loop
    // over cases clear their tables that way.
    ctx.session.settings().hideDeleted = true;
    ctx.slocation_ = "   ";
    ctx.userid_ = "Sorvek";
  }

  // Being a member, it is constructed before the constructor body above sets ctx, so those values
  // count only because they are looked up in ctx when a repair runs.
  reindex::Run run{ctx, CommandWords{}};
};

// The next key is one above the highest in use. If that highest key is already near the end of the
// range, the highest key in the lower half counts instead: with 9500000, 4000000 and 6000000 the
// answer is 4000001, as 6000000 is in the upper half. With nothing in the lower half counting
// starts again at 1.
TEST_F(Maintenance, ACounterAboutToWrapStartsAboveTheKeysInUse) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, xb::FieldValues>> rows;
    // Each case names the repair it asks, as frames, appointments and stock movements have
    // counters of their own; the appointment range is ten times as long.
    int64_t (*test)(reindex::Run&);
    int64_t expected;
  };
  const Case cases[] = {
      {"frame keys low", {{"vFrame", {{"pkey", 1234567}}}, {"vFrame", {{"pkey", 17}}}}, vPKeyTest, 1234568},
      {"frame keys high: above the highest of the lower half",
       {{"vFrame", {{"pkey", 9500000}}}, {"vFrame", {{"pkey", 4000000}}}, {"vFrame", {{"pkey", 6000000}}}},
       vPKeyTest,
       4000001},
      {"frame keys high, none in the lower half", {{"vFrame", {{"pkey", 9500000}}}}, vPKeyTest, 1},
      {"no keys at all", {}, vPKeyTest, 1},
      {"the code table draws on the counter too",
       {{"vFrame", {{"pkey", 1234567}}}, {"vCode", {{"group", "PB"}, {"pkey", 2000000}}}},
       vPKeyTest,
       2000001},
      {"so do the payment items and the batches",
       {{"vPayItem", {{"pkey", 3000000}}}, {"vBBill", {{"pkey", "9100000"}}}, {"vBBill", {{"pkey", "  40000"}}}},
       vPKeyTest,
       3000001},
      {"appointments high", {{"vAppoint", {{"pkey", 95000000}}}, {"vAppoint", {{"pkey", 12}}}}, vAPPKeyTest, 13},
      {"appointments low", {{"vAppoint", {{"pkey", 89999999}}}}, vAPPKeyTest, 90000000},
      {"stock movements", {{"vRestock", {{"id", 9100000}}}, {"vRestock", {{"id", 4999999}}}}, vRSPKeyTest, 5000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the tables are cleared and not just those of the case, since one counter serves several
    // of them. A leftover 4000000 from the second case would turn the expected 1 of the third into
    // 4000001.
    for (const char* table : {"vFrame", "vCode", "vPayItem", "vBBill", "vAppoint", "vRestock"}) {
      if (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    for (const auto& [table, values] : c.rows) practice.add(table, values);
    EXPECT_EQ(c.test(run), c.expected);
  }
}

// The appointment counter at 99999990 is not yet near enough to its end and stays. As vAppoint has
// no rows, a reset would show as 1. The other two are reset to one above the highest key in their
// tables, 1234567 and 77.
TEST_F(Maintenance, OnlyTheCountersNearTheirEndAreReset) {
  practice.update("vDefault", {}, {{"pkey", 9999995}, {"appoint", 99999990}, {"rsid", 9999991}});
  practice.add("vFrame", {{"pkey", 1234567}});
  practice.add("vRestock", {{"id", 77}});
  VerifyDB(run);
  EXPECT_THAT(practice.row("vDefault"), Holds({{"pkey", 1234568}, {"appoint", 99999990}, {"rsid", 78}}));
}

// Newest is judged within a billing type: B00003 is the last of BB and B00004 the only one of DV,
// so both stay open although B00004 is the later of the two.
TEST_F(Maintenance, BatchesGetKeysAndEveryBatchButTheNewestOfItsKindIsClosed) {
  practice.update("vDefault", {}, {{"pkey", 41}});
  practice.addAll("vBBill", {{{"location", "NTH"}, {"billtype", "BB"}, {"billno", "B00001"}, {"pkey", "1"},
                              {"fromdate", "2026-01-01"}},
                             {{"location", "NTH"}, {"billtype", "BB"}, {"billno", "B00002"}, {"pkey", "2"},
                              {"fromdate", "2026-02-01"}, {"todate", "2026-02-20"}},
                             {{"location", "NTH"}, {"billtype", "BB"}, {"billno", "B00003"}, {"fromdate", "2026-03-01"}},
                             {{"location", "NTH"}, {"billtype", "DV"}, {"billno", "B00004"}, {"pkey", "4"},
                              {"fromdate", "2026-03-02"}}});
  VerifyDB(run);
  // A batch left open is closed on its own start date, not on the day before the next batch
  // begins.
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00001"}}), Holds({{"todate", "2026-01-01"}}));
  // An end date that is already there is not overwritten.
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00002"}}), Holds({{"todate", "2026-02-20"}}));
  // The batch without a key takes the counter's value, 41, and the key is text, set to the right
  // in eight places.
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00003"}}), Holds({{"todate", xb::Date{}}, {"pkey", "      41"}}));
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00004"}}), Holds({{"todate", xb::Date{}}}));
}

// A PB row needs a BB row of the same code, so PB/XY goes and PB/RB stays. PB/PY stays without
// one: it is a payment type of its own and no twin of a bulk bill type.
TEST_F(Maintenance, CodeRowsWithoutGroupOrTwiceInARowGoAndPaidByCodesNeedTheirType) {
  practice.addAll("vCode", {{{"group", ""}, {"code", "X"}},
                            {{"group", "BB"}, {"code", "RB"}},
                            {{"group", "PB"}, {"code", "RB"}},
                            {{"group", "PB"}, {"code", "XY"}},
                            {{"group", "PB"}, {"code", "PY"}},
                            {{"group", "PB"}, {"code", "PY"}, {"location", "NTH"}},
                            {{"group", "LG"}, {"code", "SV"}, {"descptn", "first"}},
                            {{"group", "LG"}, {"code", "SV"}, {"descptn", "second"}}});
  VerifyDB(run);
  std::vector<std::string> left;
  for (const testkit::Record& row : practice.rows("vCode")) {
    left.push_back(row["location"].text() + "/" + row["group"].text() + "/" + row["code"].text());
  }
  // The second PY row survives because its location differs; only rows alike in location, group
  // and code count as repeated.
  EXPECT_THAT(left, UnorderedElementsAre("/BB/RB", "/PB/RB", "/PB/PY", "NTH/PB/PY", "/LG/SV"));
  // Of two repeated rows the first is kept, even where their descriptions differ.
  EXPECT_EQ(practice.row("vCode", {{"group", "LG"}})["descptn"], "first");
}

// With one stream there must be a period of type A, numbered from 000001; with two there is also
// type D, numbered from 100001. If the newest period is closed it is opened again, so 000002 loses
// its end date and no 000003 is added.
TEST_F(Maintenance, EveryStreamHasAPeriodAndItsNewestIsOpen) {
  struct Case {
    const char* name;
    int streams;
    std::vector<xb::FieldValues> periods;
    std::vector<std::string> expected;  // type, number, end date: "" when open
  };
  const Case cases[] = {
      {"no period", 1, {}, {"A 000001 "}},
      {"no period, two streams", 2, {}, {"A 000001 ", "D 100001 "}},
      {"the newest closed",
       1,
       {{{"banktype", "A"}, {"bankingno", "000001"}, {"enddate", "2026-01-31"}, {"bankdate", "2026-01-31"}},
        {{"banktype", "A"}, {"bankingno", "000002"}, {"enddate", "2026-02-28"}, {"bankdate", "2026-02-28"}}},
       {"A 000001 2026-01-31", "A 000002 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!practice.rows("vBanking").empty()) practice.markDeleted("vBanking", {});
    practice.addAll("vBanking", c.periods);
    practice.update("vDefault", {}, {{"bankcnt", c.streams}});
    EXPECT_TRUE(VerifyBank(run, "   "));
    // The tables the repair has used through ctx.session are closed before practice reads them.
    ctx.session.closeAll();
    std::vector<std::string> periods;
    for (const testkit::Record& row : practice.rows("vBanking")) {
      periods.push_back(row["banktype"].text() + " " + row["bankingno"].text() + " " + runtime::vdtoc(row["enddate"]));
      // The banking date goes together with the end date: a period that is opened again must lose
      // both.
      EXPECT_EQ(row["enddate"].date().empty(), row["bankdate"].date().empty());
    }
    EXPECT_THAT(periods, ElementsAreArray(c.expected));
  }
  // Once more without periods, for the start date, which the cases above leave out. The stream
  // count is still 1 from the last case, so there is a single row to look at.
  practice.markDeleted("vBanking", {});
  EXPECT_TRUE(VerifyBank(run, "   "));
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBanking"), Holds({{"startdate", ctx.clock.today()}}));
}

// RB has neither a batch nor a PB row and gets both; DV has both, but its newest batch is closed
// and has to be opened again.
TEST_F(Maintenance, EveryBulkBillTypeGetsAnOpenBatchAndItsPaidByTwin) {
  practice.update("vDefault", {}, {{"pkey", 60}});
  practice.addAll("vCode", {{{"group", "BB"}, {"code", "RB"}, {"descptn", " Rebate "}, {"coflag", "Y"}, {"alias", "10"},
                             {"xfield3", "consult"}},
                            {{"group", "BB"}, {"code", "DV"}, {"descptn", "Veterans"}},
                            {{"group", "PB"}, {"code", "DV"}, {"descptn", "kept"}}});
  practice.addAll("vBBill", {{{"billtype", "DV"}, {"billno", "B00011"}, {"pkey", "1"}, {"fromdate", "2026-01-01"},
                              {"todate", "2026-01-31"}},
                             {{"billtype", "DV"}, {"billno", "B00012"}, {"pkey", "2"}, {"fromdate", "2026-02-01"},
                              {"todate", "2026-02-28"}}});
  EXPECT_TRUE(VerifyBB(run, "   "));
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00012"}}), Holds({{"todate", xb::Date{}}}));
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00011"}}), Holds({{"todate", "2026-01-31"}}));
  // The new number follows the highest one of any type, B00012, and not the type's own. The user
  // field holds the repair's name with the user's id in brackets.
  EXPECT_THAT(practice.row("vBBill", {{"billtype", "RB"}}),
              Holds({{"billno", "B00013"}, {"user", "VerifyBB(Sorvek)"}, {"outstand", "Y"}, {"paycount", 0},
                     {"fromdate", ctx.clock.today()}, {"todate", xb::Date{}}, {"pkey", "      60"}}));
  // The twin copies the fields of the BB row with the description trimmed, and its xfield1 is what
  // vBBPatType gives for RB with the flag Y. It is made after the batch and draws on the same
  // counter, so the batch has 60 and the row 61.
  EXPECT_THAT(practice.row("vCode", {{"group", "PB"}, {"code", "RB"}}),
              Holds({{"descptn", "Rebate"}, {"coflag", "Y"}, {"alias", "10"}, {"xfield3", "consult"},
                     {"xfield1", "Patient rebate"}, {"pkey", 61}}));
  // A twin that is already there is left alone; its description does not become Veterans.
  EXPECT_THAT(practice.row("vCode", {{"group", "PB"}, {"code", "DV"}}), Holds({{"descptn", "kept"}}));

  // A second run finds everything in place.
  EXPECT_TRUE(VerifyBB(run, "   "));
  ctx.session.closeAll();
  // Two DV batches and the new RB one; below, the three code rows and the new PB/RB.
  EXPECT_EQ(practice.rows("vBBill").size(), 3);
  EXPECT_EQ(practice.rows("vCode").size(), 4);
}

TEST_F(Maintenance, ANewBatchIsNumberedAfterTheLastOfItsLocationAndNeverPastFiveDigits) {
  // With this set the last number is looked for within the location only: NTH goes from 3 to 4
  // although STH is at 7.
  ctx.flocation_ = true;
  practice.addAll("vBBill", {{{"location", "NTH"}, {"billtype", "RB"}, {"billno", "B00003"}, {"pkey", "1"}},
                             {{"location", "STH"}, {"billtype", "RB"}, {"billno", "B00007"}, {"pkey", "2"}},
                             {{"location", "WST"}, {"billtype", "RB"}, {"billno", "B99999"}, {"pkey", "3"}}});
  EXPECT_TRUE(AddNewBB(run, "RB", "NTH", "me"));
  EXPECT_TRUE(AddNewBB(run, "RB", "EST", "me"));
  // After B99999 the number would need a sixth digit, so the call answers false and adds no row.
  EXPECT_FALSE(AddNewBB(run, "RB", "WST", "me"));
  ctx.session.closeAll();
  // The older NTH batch is still there, so back() is needed to get at the added one.
  EXPECT_EQ(practice.rows("vBBill", {{"location", "NTH"}}).back()["billno"], "B00004");
  EXPECT_EQ(practice.rows("vBBill", {{"location", "EST"}}).back()["billno"], "B00001");
  EXPECT_EQ(practice.rows("vBBill", {{"location", "WST"}}).size(), 1);
}

// The whole code counts and not its first letter: PC is Bulk Billing, while P, PF and PY are the
// patient's. The flag is trimmed before it is compared, so " Y " makes RB a rebate and N does not;
// on DC it changes nothing.
TEST(PaidByTypes, AreDescribedByCodeAndFlag) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"AX", "", ""},           {"DC", "Y", ""},           {"P", "", "Patient charge"},
      {"PF", "", "Patient charge"}, {"PY", "", "Patient payment"}, {"RF", "", "Patient refund"},
      {"RB", " Y ", "Patient rebate"}, {"RB", "N", "Bulk Billing"},  {"PC", "", "Bulk Billing"}};
  for (const auto& [code, flag, description] : cases) EXPECT_EQ(vBBPatType(code, flag), description) << code;
}

// Claim and payment belong together when location, claim id and date agree, the claim's senddate
// being matched with the payment's claimdate.
TEST_F(Maintenance, AClaimPaymentTakesTheBatchOfItsClaim) {
  practice.addAll("vHOClaim", {{{"location", "NTH"}, {"bbillno", "B00007"}, {"claimid", "C1"}, {"senddate", "2026-03-01"}},
                               {{"location", "NTH"}, {"bbillno", "B00008"}, {"claimid", "C1"}, {"senddate", "2026-03-01"}},
                               {{"location", "NTH"}, {"bbillno", "B00009"}, {"claimid", "C2"}, {"senddate", "2026-03-02"}}});
  practice.addAll("vHicPay",
                  {{{"location", "NTH"}, {"bbilling", "B00001"}, {"claimid", "C1"}, {"claimdate", "2026-03-01"}},
                   {{"location", "NTH"}, {"bbilling", "B00008"}, {"claimid", "C1"}, {"claimdate", "2026-03-01"}},
                   {{"location", "NTH"}, {"bbilling", "B00001"}, {"claimid", "C2"}, {"claimdate", "2026-03-05"}},
                   {{"location", "STH"}, {"bbilling", "B00001"}, {"claimid", "C2"}, {"claimdate", "2026-03-02"}}});
  EXPECT_TRUE(vHICPayCheck(run));
  // The first payment names no batch of its claim and takes the first one, B00007. The second
  // already names one of them, B00008, and stays. The third differs in the date and the fourth in
  // the location, so neither finds a claim and both keep B00001.
  EXPECT_THAT(practice.column("vHicPay", "bbilling"), ElementsAre("B00007", "B00008", "B00001", "B00001"));
  EXPECT_THAT(program.shown, testing::Contains(testing::HasSubstr("B00001 -> B00007")));
}

// Case does not count: RAY is covered by Ray, and Oakley is added once, in the spelling met first.
// A blank brand is listed too, also just once.
TEST_F(Maintenance, EveryFrameBrandIsListedOnce) {
  practice.add("vFrBrand", {{"brand", "Ray"}});
  practice.addAll("vFrame", {{{"manufact", "RAY"}}, {{"manufact", "Oakley"}}, {{"manufact", "oakley"}}, {{"manufact", ""}},
                             {{"manufact", ""}}});
  EXPECT_TRUE(vFrameBrand(run));
  EXPECT_THAT(practice.column("vFrBrand", "brand"), ElementsAre("Ray", "Oakley", ""));
}

TEST_F(Maintenance, LensCodesTakeTheUseOfTheirGroup) {
  practice.addAll("vCode", {{{"group", "LG"}, {"code", "SV"}, {"alias", "S"}}});
  practice.addAll("vLenCode", {{{"lencode", "A"}, {"lensgroup", "SV"}, {"use", "X"}},
                               {{"lencode", "B"}, {"lensgroup", "MF"}, {"use", "M"}},
                               {{"lencode", "C"}, {"use", "Q"}}});
  EXPECT_TRUE(vLensUse(run));
  // A takes S from the alias of its group SV. B keeps M because no LG row has the code MF, and C
  // keeps Q because it has no group.
  EXPECT_THAT(practice.column("vLenCode", "use"), ElementsAre("S", "M", "Q"));
}

}  // namespace
}  // namespace reindex
