// The lab and lens migrations: the prescription labs, the lens codes with their groups, and the lens ranges.
#include "updater/lenses.h"

#include <gmock/gmock.h>

#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;
using testing::SizeIs;

// Supplies the lens tables empty, among them the four lab tables that vwlensupdate reads. The
// steps run on rows added by the test, and calling a step twice shows that it recognises its own
// earlier rows.
class LensesTest : public MigrationFixture {
 protected:
  LensesTest()
      : MigrationFixture({.tables = {"vpvsup", "vLenCode", "vLenCod1", "vCode", "veoRange", "OSAlensCode",
                                     "CITlensCode", "PRElensCode", "WALlensCode"}}) {}
};

TEST_F(LensesTest, LabsAreAddedOnceAndOnlyTheirLabNameChanges) {
  practice.add("vpvsup", {{"supcode", "7556"}, {"supdesc", "Our Sydney lab"}});
  // This code is the beginning of 7556, and its row must come through untouched: codes have to be
  // compared over their full length.
  practice.add("vpvsup", {{"supcode", "75"}, {"supdesc", "A lab of our own"}, {"labname", "Own"}});
  insertsupcode(ctx, run);
  insertsupcode(ctx, run);
  const std::vector<testkit::Record> labs = practice.rows("vpvsup");
  // Of the 16 rows two are the practice's own, so the step added 14; lab 7556 was there already
  // and got a lab name while keeping its description.
  ASSERT_THAT(labs, SizeIs(16));
  EXPECT_THAT(labs[0], Holds({{"supdesc", "Our Sydney lab"}, {"labname", "Essilor"}}));
  // Lab 75 is not lab 7556 or any other that begins with it.
  EXPECT_THAT(labs[1], Holds({{"supcode", "75"}, {"labname", "Own"}}));
  EXPECT_THAT(practice.row("vpvsup", {{"supcode", "7672"}}), Holds({{"supdesc", "Wallace - RX"}, {"labname", "OSA"}}));
}

TEST_F(LensesTest, LensCodesLoseTheirDeletedRowsAndAddTheirGroups) {
  practice.add("vLenCode", {{"lencode", "BF1"}, {"lcuser1", "Bifocals"}, {"lensgroup", "BIF"},
                            {"lcgrpdesc", "Bifocal lenses"}});
  practice.add("vLenCode", {{"lencode", "PR1"}, {"lcuser1", "Progressives x"}, {"lensgroup", "BIF"}});
  practice.add("vLenCode", {{"lencode", "SV1"}, {"lcuser1", "Bifocal"}, {"lensgroup", "SV"}});
  practice.add("vLenCode", {{"lencode", "OLD"}});
  practice.markDeleted("vLenCode", {{"lencode", "OLD"}});
  practice.add("vCode", {{"group", "LG"}, {"code", "SV"}, {"descptn", "Single vision"}});

  upLensCode(ctx, run);

  // Deleted rows are counted as well, so the result of 3 means that OLD is physically gone and not
  // just marked.
  EXPECT_THAT(practice.rowsWithDeleted("vLenCode"), SizeIs(3));
  // Longer wordings are cut to the standard ones: "Bifocals" becomes "Bifocal" and "Progressives
  // x" becomes "Progressive".
  EXPECT_THAT(practice.column("vLenCode", "lcuser1"), ElementsAre("Bifocal", "Progressive", "Bifocal"));
  EXPECT_THAT(practice.rows("vLenCod1"), SizeIs(3));
  // Two lens codes share the group BIF, yet it is added once, with the description from the first
  // of them. SV had its row in vCode and gets no second one.
  EXPECT_THAT(practice.rows("vCode", {{"group", "LG"}}),
              ElementsAre(Holds({{"code", "SV"}}), Holds({{"code", "BIF"}, {"descptn", "Bifocal lenses"},
                                                          {"alias", "B"}})));
}

TEST_F(LensesTest, LensRangesComeFromTheFourLabTablesOnce) {
  // A range is known by supplier and lens code together. This row keeps OSA's SV15 from being
  // added again, while SV15 from WAL is a range of its own.
  practice.add("veoRange", {{"supplier", "OSA"}, {"lenscode", "SV15"}, {"desc", "Ours"}});
  practice.add("OSAlensCode", {{"supplier", "OSA"}, {"lcsup", "SV15"}, {"supdesc", "Single 1.5"}});
  practice.add("OSAlensCode", {{"supplier", "OSA"}, {"lcsup", "PR16"}, {"supdesc", "Prog 1.6"}, {"type", "PROG"},
                               {"lcuser1", "Progressive"}});
  practice.add("WALlensCode", {{"supplier", "WAL"}, {"lcsup", "SV15"}, {"supdesc", "Wallace single"}});
  vwlensupdate(ctx, run);
  vwlensupdate(ctx, run);
  // The lab's lcsup arrives as lenscode, supdesc as desc and lcuser1 as vtdesc. New rows follow
  // the practice's own, and the second run adds none.
  EXPECT_THAT(practice.rows("veoRange"),
              ElementsAre(Holds({{"supplier", "OSA"}, {"lenscode", "SV15"}, {"desc", "Ours"}}),
                          Holds({{"lenscode", "PR16"}, {"desc", "Prog 1.6"}, {"type", "PROG"},
                                 {"vtdesc", "Progressive"}}),
                          Holds({{"supplier", "WAL"}, {"lenscode", "SV15"}, {"desc", "Wallace single"}})));
}

}  // namespace
}  // namespace updater
