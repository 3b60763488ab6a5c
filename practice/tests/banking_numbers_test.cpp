/*
 * Checks which banking period a receipt is filed under. vbanklast finds the last period of a
 * location and stream and leaves work area ba on it, or at end of file when there is none.
 * vGetBanking hands out such a number and marks the row for recalculation, or picks a card batch
 * from vBBill instead. Rows go in through practice, calls run on ctx, and stored rows are read
 * back once the session has closed its tables.
 */
#include "practice/banking_numbers.h"

#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

class BankingNumbers : public testkit::PracticeFixture {
 protected:
  BankingNumbers() : PracticeFixture({.tables = {"vBanking", "vBBill"}, .locations = {"NTH", "STH", "WST"}}) {
    ctx.session.settings().hideDeleted = true;
    ctx.flocation_ = true;
  }

  void period(const char* location, const char* stream, const char* number) {
    practice.add("vBanking",
                 {{"location", location}, {"banktype", stream}, {"bankingno", number}, {"totalamt", 50.0}});
  }
  // Numbers rise within each stream across the locations, so the highest of stream A, 000003,
  // belongs to STH. A search that forgets the location would give it to NTH, whose own last is
  // 000002.
  void periods() {
    period("NTH", "A", "000001");
    period("NTH", "A", "000002");
    period("NTH", "D", "100001");
    period("STH", "A", "000003");
    period("STH", "D", "100002");
  }
};

TEST_F(BankingNumbers, TheLastPeriodIsOfTheLocationAndTheStream) {
  periods();
  struct Case {
    const char* location;
    const char* stream;
    int streams;  // nbankcnt_
    const char* last;
  };
  // A blank location takes the last period of the stream anywhere. A blank stream depends on
  // nbankcnt_: for NTH, 1 means stream A and gives 000002, while 2 means D and gives 100001.
  const Case cases[] = {
      {"NTH", "A", 1, "000002"}, {"NTH", "D", 1, "100001"}, {"STH", "A", 1, "000003"},
      {"STH", "D", 1, "100002"}, {"", "A", 1, "000003"},    {"", "D", 1, "100002"},
      {"NTH", "", 1, "000002"},  {"NTH", "", 2, "100001"},  // the default stream
      {"WST", "A", 1, ""},                                  // no period of its own: not a neighbour's
      {"ZZZ", "D", 1, ""},       {"AAA", "A", 1, ""},
  };
  for (const Case& c : cases) {
    ctx.nbankcnt_ = c.streams;
    EXPECT_EQ(vbanklast(ctx, c.location, c.stream), c.last) << c.location << c.stream;
    const xb::WorkArea& ba = ctx.session.area("ba");
    if (*c.last) {
      EXPECT_EQ(ba.text("bankingno"), c.last);
    } else {
      EXPECT_TRUE(ba.eof()) << c.location << c.stream;
    }
  }
  // The misses in the loop have already shown notices, so these are cleared to leave just the next
  // call's.
  program.shown.clear();
  vbanklast(ctx, "WST", "A");
  EXPECT_THAT(program.shown, ElementsAre("vBankLast() : no Banking Period of type 'A' for Loc='WST'"));
}

TEST_F(BankingNumbers, AnEmptyTableHasNoLastPeriod) {
  EXPECT_EQ(vbanklast(ctx, "NTH", "A"), "");
  EXPECT_EQ(vbanklast(ctx, "", "A"), "");
}

TEST_F(BankingNumbers, HandingOutANumberMarksItsPeriodForRecalculation) {
  periods();
  EXPECT_EQ(vGetBanking(ctx, "NTH", "cash", "A"), "000002");
  EXPECT_EQ(vGetBanking(ctx, "STH", "", "D"), "100002");
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBanking", {{"bankingno", "000002"}}), Holds({{"frecalc", "Y"}, {"totalamt", 0}}));
  EXPECT_THAT(practice.row("vBanking", {{"bankingno", "100002"}}), Holds({{"frecalc", "Y"}, {"totalamt", 0}}));
  for (const char* untouched : {"000001", "100001", "000003"}) {
    EXPECT_THAT(practice.row("vBanking", {{"bankingno", untouched}}), Holds({{"frecalc", ""}, {"totalamt", 50}}));
  }
}

TEST_F(BankingNumbers, ALocationWithoutAPeriodGetsNoNumberAndMarksNoNeighbour) {
  periods();
  EXPECT_EQ(vGetBanking(ctx, "WST", "", "A"), "");
  EXPECT_THAT(program.shown, Contains("      Can't find Banking Type 'A'    sLoc='WST'     "));
  ctx.session.closeAll();
  for (const testkit::Record& row : practice.rows("vBanking")) EXPECT_THAT(row, Holds({{"frecalc", ""}}));
}

TEST_F(BankingNumbers, CardsNotBankedByDirectDepositGoToTheirCardBatch) {
  periods();
  practice.add("vBBill", {{"location", "NTH"}, {"billtype", "AX"}, {"billno", "B00007"}});
  practice.add("vBBill", {{"location", "NTH"}, {"billtype", "DC"}, {"billno", "B00008"}});
  practice.update("vDefault", {{"location", "NTH"}}, {{"bankdddc", "Y"}});
  // The type is matched without regard to outer blanks or case, so " ax " finds the AX batch. The
  // 9 ends up in that batch's modkey.
  EXPECT_EQ(vGetBanking(ctx, "NTH", " ax ", "A", 9), "B00007");
  EXPECT_EQ(vGetBanking(ctx, "NTH", "DC", "A"), "000002");  // DC cards are deposited here
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00007"}}), Holds({{"frecalc", "Y"}, {"modkey", 9}}));
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00008"}}), Holds({{"frecalc", ""}}));
}

}  // namespace
}  // namespace practice
