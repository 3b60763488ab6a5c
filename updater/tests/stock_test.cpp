// The stock migrations: movements completed and numbered, frame and product keys with their movements, frames that
// share a key, the stock-transfer records and the last sale dates of frames.
#include "updater/stock.h"

#include <gmock/gmock.h>

#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

// Most tests use only the frames, products and movements. VPatient and vBBPay are here for
// upStockXX, which also looks after modification keys outside the stock tables.
class StockTest : public MigrationFixture {
 protected:
  StockTest()
      : MigrationFixture({.tables = {"vFrame", "vProduct", "vRestock", "vFrOrder", "vFrAppro", "vAppoint", "vSpec",
                                     "vAccount", "vAccItem", "xCheque", "vCSale", "vC6Order", "vBanking", "vBBill",
                                     "vBBPay", "VPatient"}}) {}
};

TEST_F(StockTest, MovementsAreCompletedClassifiedAndNumbered) {
  // The last movement below needs this frame: its supplier "***" is replaced by LUX. The frame is
  // found from "Fab123", so the code behind the leading F is matched without regard to case.
  practice.add("vFrame", {{"framenum", "AB123"}, {"supplier", "LUX"}});
  struct Case {
    xb::FieldValues movement;
    xb::FieldValues expected;
  };
  // A stock code is the stock type followed by the code, so "FAB123" splits into F and AB123. In
  // the first movement the quantity is the difference of the two counts, 5 - 2 = 3. The older
  // product type P becomes S in the type and in the stock code, which turns "PBAG1" into "SBAG1".
  const std::vector<Case> cases = {
      // A numbered restock whose type, code and stock type come from its reason and stock code.
      {{{"id", 5}, {"reason", "Restock from supplier"}, {"stockcode", "FAB123"}, {"qty_old", 2}, {"qty_new", 5}},
       {{"id", 5}, {"type", "R"}, {"code", "AB123"}, {"stocktype", "F"}, {"qty", 3}}},
      {{{"id", 12}, {"type", "S"}, {"reason", "Sale"}, {"key", "A0000001"}, {"stockcode", "FAB123"}, {"qty", -1}},
       {{"id", 12}, {"type", "S"}, {"qty", -1}}},
      // Without a reference a cancelled sale is no sale: it is classed a restock, and then not one either.
      {{{"reason", "Sale Cancel"}, {"stockcode", "FAB123"}}, {{"id", 13}, {"type", "S"}}},
      // An older product movement, and an adjustment that takes the frame's supplier.
      {{{"reason", "Count"}, {"stocktype", "P"}, {"stockcode", "PBAG1"}}, {{"id", 14}, {"stocktype", "S"},
                                                                             {"stockcode", "SBAG1"}, {"code", "BAG1"}}},
      {{{"reason", "Stocktake"}, {"supplier", "***"}, {"stockcode", "Fab123"}},
       {{"id", 15}, {"type", "A"}, {"supplier", "LUX"}}},
  };
  // Two movements bring the numbers 5 and 12. The others are numbered from 13 in record order,
  // above the largest number in use, and the gap between 5 and 12 is not filled.
  for (const Case& one : cases) practice.add("vRestock", one.movement);

  upRestock(ctx, run);

  const std::vector<testkit::Record> rows = practice.rows("vRestock");
  // The loop below indexes rows by case, so a differing count has to stop the test here.
  ASSERT_THAT(rows, SizeIs(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_THAT(rows[i], Holds(cases[i].expected)) << "movement " << i;
  // After 13, 14 and 15 have been given out, the counter holds the next free number.
  EXPECT_EQ(practice.row("vDefault")["rsid"].number(), 16);
}

TEST_F(StockTest, FramesProductsAndApprovalsGetKeysAndTheirMovementsFollow) {
  // One counter serves frames, products and approvals in that order: the frame takes 40, the
  // product 41 and the approval 42. Keys are text, right-aligned in seven characters, so they have
  // to be compared with their leading blanks.
  practice.update("vDefault", {}, {{"pkey", 40}});
  // The average and previous cost are empty and both take the cost price of 80. The frame status
  // moves to status2, and the old status and prosupply are cleared.
  practice.add("vFrame", {{"framenum", "AB123"}, {"quantity", 12000}, {"costprice", 80}, {"frstatus", "DS"},
                          {"status", "OK"}, {"prosupply", "F"}});
  // A frame that has a key keeps it and uses none from the counter. Its average cost of 60 also
  // stays, and only the empty previous cost is filled. The quantity limit works upwards only:
  // 12000 becomes 0, but -9999 stays.
  practice.add("vFrame", {{"framenum", "CD9"}, {"pkey", "      7"}, {"quantity", -9999}, {"avgcost", 60},
                          {"costprice", 80}, {"excostpr", 70}});
  practice.add("vProduct", {{"prodcode", "BAG1"}});
  practice.add("vRestock", {{"stockcode", "FAB123"}, {"reason", "Sale"}});
  // A movement that is already linked keeps its link, even though frame CD9 has the key 7 and not
  // 3. Only empty links are filled.
  practice.add("vRestock", {{"stockcode", "FCD9"}, {"fkey", "      3"}});
  practice.add("vRestock", {{"stockcode", "SBAG1"}});
  // The index date is the delivery date where there is one, and otherwise the order date, as in
  // the next row.
  practice.add("vFrOrder", {{"framenum", "AB123"}, {"orderdate", "2026-03-01"}, {"deldate", "2026-03-09"}});
  practice.add("vFrOrder", {{"framenum", "CD9"}, {"orderdate", "2026-04-01"}});
  practice.add("vFrAppro", {{"note1", "on hold for Mrs Lee"}});
  // An approval with no patient, frame or note is taken out, but it goes to the kept rows and is
  // named in the log. The note alone saves the approval before it.
  practice.add("vFrAppro", {});

  upStock(ctx, run);

  EXPECT_THAT(practice.rows("vFrame"),
              ElementsAre(Holds({{"pkey", "     40"}, {"quantity", 0}, {"avgcost", 80}, {"prevcost", 80},
                                 {"status", ""}, {"status2", "DS"}, {"prosupply", ""}}),
                          Holds({{"pkey", "      7"}, {"quantity", -9999}, {"avgcost", 60}, {"prevcost", 80},
                                 {"exavgcost", 70}, {"exprevcost", 70}})));
  EXPECT_THAT(practice.rows("vProduct"), ElementsAre(Holds({{"pkey", "     41"}})));
  EXPECT_THAT(practice.rows("vRestock"),
              ElementsAre(Holds({{"fkey", "     40"}, {"code", "AB123"}, {"stocktype", "F"}}),
                          Holds({{"fkey", "      3"}, {"code", "CD9"}}), Holds({{"fkey", "     41"}})));
  EXPECT_THAT(practice.rows("vFrOrder"),
              ElementsAre(Holds({{"dindex", "2026-03-09"}}), Holds({{"dindex", "2026-04-01"}})));
  EXPECT_THAT(practice.rows("vFrAppro"), ElementsAre(Holds({{"pkey", "     42"}, {"note1", "on hold for Mrs Lee"}})));
  EXPECT_THAT(kept("vFrAppro"), SizeIs(1));
  EXPECT_THAT(log(), HasSubstr("vFrAppro record 2 is an approval without patient, frame or note, kept in"));
}

TEST_F(StockTest, OnlyTheLaterFramesOfASharedKeyAreRenumberedAndTheirMovementsRelinked) {
  // The counter of 3 is below the largest key, 25. It is raised first, so that the new keys are 26
  // and 27.
  practice.update("vDefault", {}, {{"pkey", 3}});
  practice.add("vFrame", {{"framenum", "AB1"}, {"pkey", "      7"}});
  // AB1 comes first and keeps the shared key 7, so AB2 gets 26. AB4, which has no key at all, gets
  // 27.
  practice.add("vFrame", {{"framenum", "AB2"}, {"pkey", "      7"}});
  practice.add("vFrame", {{"framenum", "AB3"}, {"pkey", "     25"}});
  practice.add("vFrame", {{"framenum", "AB4"}});
  practice.add("vRestock", {{"stockcode", "FAB1"}, {"fkey", "      7"}});
  // This movement carries the shared key but belongs to AB2. Its stock code shows which frame it
  // means, so its link moves to 26 while that of AB1 stays at 7.
  practice.add("vRestock", {{"stockcode", "FAB2"}, {"fkey", "      7"}});
  practice.add("vRestock", {{"stockcode", "FAB2"}});
  practice.add("vRestock", {{"stockcode", "FAB4"}});

  // The check gives true before the repair and false after it, so its result tells whether
  // vFrPKeyFix is needed.
  ASSERT_TRUE(vFRPKey(ctx, run));
  vFrPKeyFix(ctx, run);

  // The counter goes above the largest key in use first, so no new key is one that a frame holds.
  EXPECT_THAT(practice.column("vFrame", "pkey"), ElementsAre("      7", "     26", "     25", "     27"));
  EXPECT_THAT(practice.column("vRestock", "fkey"), ElementsAre("      7", "     26", "     26", "     27"));
  EXPECT_FALSE(vFRPKey(ctx, run));
}

TEST_F(StockTest, TransferRecordsGetKeysAndModificationKeysOfAtLeastOne) {
  // A modification key below 1 is raised to 1, here from -3, and a patient without one gets 1 as
  // well. The larger keys 9 and 4 are left alone.
  practice.add("vFrame", {{"framenum", "AB1"}, {"modkey", -3}});
  practice.add("vProduct", {{"prodcode", "BAG1"}, {"pkey", "      2"}, {"modkey", 9}});
  practice.add("vRestock", {{"stockcode", "FAB1"}});
  practice.add("VPatient", {{"refnum", 12}});
  practice.add("vBBPay", {{"modkey", 4}});
  // The table is opened exclusively for building the tag and closed again before upStockXX uses
  // it. DTOS writes a day as year, month and day, so movements of one code sort by date.
  ctx.session.use("data\\vRestock", {.mode = xb::OpenMode::Exclusive});
  ctx.session.createTag(ctx.session.current(), {.name = "stockcode", .key = "UPPER(stockcode) + DTOS(date)"});
  ctx.session.closeAll();

  upStockXX(ctx, run);

  EXPECT_EQ(practice.row("vDefault")["lastsent"].number(), 2);
  EXPECT_THAT(practice.row("vFrame"), Holds({{"modkey", 1}, {"pkey", "      1"}}));
  EXPECT_THAT(practice.row("vProduct"), Holds({{"modkey", 9}, {"pkey", "      2"}}));
  EXPECT_THAT(practice.row("vRestock"), Holds({{"fkey", "      1"}}));
  EXPECT_EQ(practice.row("VPatient")["modkey"].number(), 1);
  EXPECT_EQ(practice.row("vBBPay")["modkey"].number(), 4);
}

TEST_F(StockTest, TheLastSaleDateComesFromTheSalesOnceUntilTheMarkerGoes) {
  // The date already on the frame is replaced by the one found in the movements, 2026-03-01.
  practice.add("vFrame", {{"location", ""}, {"framenum", "AB1"}, {"frstatus2", "SO"}, {"lastsale", "2026-01-05"}});
  practice.add("vFrame", {{"framenum", "AB2"}});
  // "Sale" and "Sale to staff" both count, and the later of them wins. The cancellation and the
  // restock are later still and must not, so neither the newest movement nor every reason that
  // starts with "Sale" will do.
  for (const auto& [reason, day] : {std::pair{"Sale", "2026-02-01"}, std::pair{"Sale Cancel", "2026-05-01"},
                                    std::pair{"Sale to staff", "2026-03-01"}, std::pair{"Restock", "2026-06-01"}}) {
    practice.add("vRestock", {{"code", "AB1"}, {"reason", reason}, {"date", day}});
  }
  // This sale is not taken over, because frame AB2 does not have "SO" in frstatus2 and keeps its
  // empty date.
  practice.add("vRestock", {{"code", "AB2"}, {"reason", "Sale"}, {"date", "2026-04-01"}});

  vvFixFrameSaleDate(ctx, run);
  EXPECT_THAT(practice.column("vFrame", "lastsale"),
              ElementsAre(xb::Value(testkit::date("2026-03-01")), xb::Value(xb::Date{})));
  EXPECT_EQ(practice.readFile("UpdateFrameSaleDate.txt"), "Update Frame Sale Date on 21/12/2026\r\n");

  // The date is set back by hand to see whether the second run touches it. The marker file exists
  // now, so the run leaves the date as it is.
  practice.update("vFrame", {{"framenum", "AB1"}}, {{"lastsale", "2026-01-05"}});
  vvFixFrameSaleDate(ctx, run);
  EXPECT_EQ(practice.row("vFrame", {{"framenum", "AB1"}})["lastsale"].date(), testkit::date("2026-01-05"));
}

}  // namespace
}  // namespace updater
