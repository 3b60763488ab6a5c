/*
 * Exercises the routines that keep the catalogue tables in step: search texts, the drug table, the
 * newest supplier dates, the import dates and the hiding of old contact lens codes. A test puts
 * rows in through `practice`, runs a routine on `ctx`, and reads the stored columns back through
 * `practice`. Tables still open in `session` are closed before such a reading. Locks held by
 * another user are played by `other`, and waiting is measured on `program.clock`.
 */
#include "practice/catalogue_upkeep.h"

#include "platform/files.h"
#include "runtime/tables.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testkit::Holds;

// A test can add rows just to the tables named here, so a routine that starts to use another table
// needs it in this list. No test adds rows to vmframet.
class CatalogueUpkeep : public testkit::PracticeFixture {
 protected:
  CatalogueUpkeep()
      : PracticeFixture({.tables = {"vLenCode", "vFrame", "vClCode", "vProduct", "vpbsdrugs", "vpbsdrugt",
                                    "vTesProduct", "vLenDatatr", "vmclt", "vmframet", "vlabconfig"}}) {}

  // Gives one value per row in the order the rows were added, which is why the expectations can
  // list texts by position.
  std::vector<xb::Value> searchTexts(const char* table) const { return practice.column(table, "searchfld"); }
};

// The order of the parts differs by table. Numbers take a fixed number of decimals: an index of
// 1.5 becomes "1.50" and a water content of 38 becomes "38.0".
TEST_F(CatalogueUpkeep, SearchTextsJoinTheTrimmedPartsInUpperCase) {
  // The blanks around the description must go before joining, or the text would begin with a blank
  // and hold two in a row after "VISION".
  practice.add("vLenCode", {{"supdesc", " Single vision "},
                            {"lcsup", "sv15"},
                            {"supplier", "ESS"},
                            {"lencode", "L1"},
                            {"lenssize", "70"},
                            {"rindex", 1.5}});
  // An alias row with its own description. The bulk run below leaves "Own name" out and gives
  // "PROG P ESS L2 65 1.67"; the single-row routine later gives "OWN NAME P PROG ESS L2 65 1.67".
  practice.add("vLenCode", {{"invdesc", "Own name"},
                            {"supdesc", "Prog"},
                            {"lcsup", "p"},
                            {"supplier", "ESS"},
                            {"lencode", "L2"},
                            {"lenssize", "65"},
                            {"rindex", 1.67},
                            {"isalias", true}});
  practice.add("vFrame", {{"istockcode", "st1"},
                          {"supplier", "LUX"},
                          {"framenum", "F9"},
                          {"manufact", "Ray"},
                          {"model", "Aviator"},
                          {"supbarcode", "123"},
                          {"fcolour", "gold"},
                          {"size", "58"}});
  practice.add("vClCode", {{"supcode", "ac1"},
                           {"cldesc", "Daily"},
                           {"supplier", "CIB"},
                           {"clcode", "C1"},
                           {"power", "-1.00"},
                           {"watercont", 38},
                           {"brand", "Acme"}});
  practice.add(
      "vProduct",
      {{"supbarcode", "999"}, {"desc", "Lens cloth"}, {"supplier", "ACC"}, {"prodcode", "P1"}, {"group", "cloths"}});

  EXPECT_TRUE(vupdlenssearchfld(ctx));
  EXPECT_TRUE(vupdframesearchfld(ctx));
  EXPECT_TRUE(vupdcontactlenssearchfld(ctx));
  EXPECT_TRUE(vupdaccessorysearchfld(ctx));
  session.closeAll();

  EXPECT_THAT(searchTexts("vLenCode"), ElementsAre("SINGLE VISION SV15 ESS L1 70 1.50", "PROG P ESS L2 65 1.67"));
  EXPECT_THAT(searchTexts("vFrame"), ElementsAre("ST1 LUX F9 RAY AVIATOR 123 GOLD 58"));
  EXPECT_THAT(searchTexts("vClCode"), ElementsAre("AC1 DAILY CIB C1 -1.00 38.0 ACME"));
  EXPECT_THAT(searchTexts("vProduct"), ElementsAre("999 LENS CLOTH ACC P1 CLOTHS"));

  // The single-row routine gives an alias row its own description first, and puts the table back as it was.
  runtime::vopendb(ctx, "LC");
  // An order and a row are set first so that there is something to restore. The lens asked for is
  // in row 2, so ending on row 1 shows that the position was put back.
  session.area("lc").setOrder("lensdesc");
  session.area("lc").goTo(1);
  // The code is matched without regard to case and outer blanks: " l2 " finds "L2".
  EXPECT_TRUE(UpdateSearchfldForLens(ctx, " l2 "));
  EXPECT_EQ(session.area("lc").order(), "LENSDESC");
  EXPECT_EQ(session.area("lc").recno(), 1u);
  EXPECT_TRUE(UpdateSearchfldForContactLens(ctx, "c1", "NTH"));
  // No product has this code, and the answer is still true, so a caller can't use the result to
  // learn whether a row was found.
  EXPECT_TRUE(UpdateSearchfldForAccessory(ctx, "nothing"));
  session.closeAll();
  EXPECT_THAT(searchTexts("vLenCode"),
              ElementsAre("SINGLE VISION SV15 ESS L1 70 1.50", "OWN NAME P PROG ESS L2 65 1.67"));
}

TEST_F(CatalogueUpkeep, AnUnchangedTextIsNotWrittenAndALockedRowKeepsItsText) {
  // `stored` is the search text already in the row. The other parts are fixed, so the routine
  // should build "9 <desc> ACC <code> G".
  const auto product = [&](const char* desc, const char* code, const char* stored) {
    practice.add("vProduct", {{"supbarcode", "9"},
                              {"desc", desc},
                              {"supplier", "ACC"},
                              {"prodcode", code},
                              {"group", "G"},
                              {"searchfld", stored}});
  };
  // P1 already holds the text that the routine builds, so it needs no write. P2 holds "old" and
  // does.
  product("A", "P1", "9 A ACC P1 G");
  product("B", "P2", "old");
  holdFirstRow("vProduct");  // the unchanged row: no wait for its lock
  EXPECT_TRUE(vupdaccessorysearchfld(ctx));
  // Any attempt to wait for the held first row would have moved this clock.
  EXPECT_EQ(program.clock.slept, std::chrono::milliseconds(0));
  other.closeAll();

  // The new description makes P2 need a write again. Without it the run would skip the row and
  // never meet the lock.
  practice.update("vProduct", {{"prodcode", "P2"}}, {{"desc", "C"}});
  xb::WorkArea& theirs = other.use("data\\vProduct");
  theirs.goTo(2);
  ASSERT_TRUE(theirs.lockRecord());
  // A row that stays locked costs at least three seconds of waiting and is then passed over; the
  // run still reports success.
  EXPECT_TRUE(vupdaccessorysearchfld(ctx));
  EXPECT_GE(program.clock.slept, std::chrono::milliseconds(3000));
  other.closeAll();
  session.closeAll();
  // P2 keeps "B" from the first run although its description is now "C".
  EXPECT_THAT(searchTexts("vProduct"), ElementsAre("9 A ACC P1 G", "9 B ACC P2 G"));
}

// Running twice shows that the second run replaces the first one's rows instead of adding to them.
// Unlike the catalogue texts above, these keep their upper and lower case.
TEST_F(CatalogueUpkeep, TheDrugTableIsRebuiltWithTheOldRowsDeleted) {
  practice.add("vpbsdrugs", {{"item_code", "1"}, {"brand", " Panadol "}, {"descptn", "Tablet 500 mg"}});
  practice.add("vpbsdrugs", {{"item_code", "2"}, {"brand", "Nurofen"}, {"descptn", "Caplet"}, {"active_ing", "ib"}});
  updatedrugcodes(ctx);
  updatedrugcodes(ctx);
  EXPECT_FALSE(session.used("vpbsdrugt"));
  EXPECT_THAT(practice.column("vpbsdrugt", "searchfld"), ElementsAre("Panadol Tablet 500 mg", "Nurofen Caplet"));
  EXPECT_THAT(practice.rows("vpbsdrugt").back(), Holds({{"item_code", "2"}, {"active_ing", "ib"}}));
  // Two live rows from the second run and two deleted ones from the first: the old rows are
  // marked, not removed from the file.
  EXPECT_EQ(practice.rowsWithDeleted("vpbsdrugt").size(), 4u);
}

TEST_F(CatalogueUpkeep, CatalogueDatesAreTheNewestPerSupplierAndType) {
  // Dates arrive as text with dashes or slashes. The later of the two for ESS is 2024-04-01, and
  // ZEI has a blank one.
  practice.addAll("vLenDatatr", {{{"supplier", "ESS"}, {"suputdate", "2024-03-05"}},
                                 {{"supplier", "ESS"}, {"suputdate", "2024/04/01"}},
                                 {{"supplier", "ZEI"}, {"suputdate", ""}}});
  practice.add("vmclt", {{"supplier", "ESS"}, {"supdate", "2023-01-01"}});
  // Both rows start from the same old date, so a change to the wrong type would show.
  practice.add("vTesProduct", {{"supcode", "ESS"}, {"ptype", "CLLens"}, {"maxupdate", "2020-01-01"}});
  practice.add("vTesProduct", {{"supcode", "ESS"}, {"ptype", "Lens"}, {"maxupdate", "2020-01-01"}});

  vupdatescdate(ctx, "Lens");
  session.closeAll();
  // ZEI had no row before. It gets one even though its only date is blank, and the date stays
  // empty.
  EXPECT_THAT(practice.rows("vTesProduct"),
              ElementsAre(Holds({{"ptype", "CLLens"}, {"maxupdate", "2020-01-01"}}),
                          Holds({{"ptype", "Lens"}, {"maxupdate", "2024-04-01"}}),
                          Holds({{"supcode", "ZEI"}, {"ptype", "Lens"}, {"maxupdate", xb::Date{}}})));

  // Without a type the contact lens row is brought up to date too, with the date from vmclt.
  vupdatescdate(ctx);
  session.closeAll();
  EXPECT_EQ(practice.row("vTesProduct", {{"ptype", "CLLens"}})["maxupdate"], testkit::date("2023-01-01"));

  EXPECT_EQ(GetDateValue("2024-03-05 10:00"), testkit::date("2024-03-05"));
  // Blank text, day first, mixed separators and a day that doesn't exist (30 February) give an
  // empty date, not an error. A time after a good date is ignored.
  for (const char* unread : {"", "  ", "05/03/2024", "2024-03/05", "2024-02-30"}) {
    EXPECT_EQ(GetDateValue(unread), xb::Date{}) << unread;
  }
}

// A row gets its import date from maxupdate when the supplier is approved and has a keyed row of
// that same type. ESS passes for lenses but has no frames, the ZEI lens has no key, and HOY has a
// keyed frame but is still pending.
TEST_F(CatalogueUpkeep, ImportDatesAreSeededOnlyForSuppliersWithCloudRows) {
  practice.add("vlabconfig", {{"supcode", "ESS"}, {"agstatus", "Approved"}});
  practice.add("vlabconfig", {{"supcode", "ZEI"}, {"agstatus", "Approved"}});
  practice.add("vlabconfig", {{"supcode", "HOY"}, {"agstatus", "Pending"}});
  // The key sits in optidirpk for lenses and in sckey for frames.
  practice.add("vLenCode", {{"supplier", "ESS"}, {"lencode", "L1"}, {"optidirpk", "k1"}});
  practice.add("vLenCode", {{"supplier", "ZEI"}, {"lencode", "L2"}});
  practice.add("vFrame", {{"supplier", "HOY"}, {"sckey", "k2"}});
  practice.addAll("vTesProduct", {{{"supcode", "ESS"}, {"ptype", "Lens"}, {"maxupdate", "2024-03-05"}},
                                  {{"supcode", "ESS"}, {"ptype", "Frame"}, {"maxupdate", "2024-03-06"}},
                                  {{"supcode", "ZEI"}, {"ptype", "Lens"}, {"maxupdate", "2024-03-07"}},
                                  {{"supcode", "HOY"}, {"ptype", "Frame"}, {"maxupdate", "2024-03-08"}}});
  vinitialscimport(ctx);
  session.closeAll();
  EXPECT_THAT(practice.column("vTesProduct", "maximport"),
              ElementsAre(testkit::date("2024-03-05"), xb::Date{}, xb::Date{}, xb::Date{}));
}

TEST_F(CatalogueUpkeep, LegacyContactLensCodesOfApprovedLabsAreHiddenAfterABackup) {
  // The blank after "Approved" must not keep the lab from counting as approved.
  practice.add("vlabconfig", {{"supcode", "CIB"}, {"agstatus", "Approved "}, {"isdisleg", true}});
  // ACU is approved and flagged, but has no code with an sckey. Its old code stays on offer, or
  // the lab would be left with none.
  practice.add("vlabconfig", {{"supcode", "ACU"}, {"agstatus", "Approved"}, {"isdisleg", true}});
  practice.add("vlabconfig", {{"supcode", "BAU"}, {"agstatus", "Approved"}, {"isdisleg", false}});
  practice.addAll("vClCode", {{{"supplier", "CIB"}, {"clcode", "NEW"}, {"sckey", "k"}},
                              {{"supplier", "CIB"}, {"clcode", "OLD"}, {"picklistl", true}},
                              {{"supplier", "ACU"}, {"clcode", "ONLYOLD"}, {"picklistl", true}},
                              {{"supplier", "BAU"}, {"clcode", "B1"}, {"sckey", "k"}},
                              {{"supplier", "BAU"}, {"clcode", "B2"}, {"picklistl", true}}});
  vdisablelegacy(ctx);
  session.closeAll();
  // Just OLD changes: its picklist becomes "N" and its picklistl is cleared. BAU is left alone
  // because isdisleg is off.
  EXPECT_THAT(practice.column("vClCode", "picklist"), ElementsAre("", "N", "", "", ""));
  EXPECT_THAT(practice.column("vClCode", "picklistl"), ElementsAre(false, false, true, false, true));
  const auto backups = platform::listFiles(practice.path("syncwell\\data"), "vclcode_*.dbf");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].path.filename(), "vclcode_12_21_26_04_16_05_PM.dbf");

  // Nothing is offered any more: no second backup.
  program.clock.sleep(std::chrono::seconds(5));
  // The clock moved on five seconds, so a second backup would have had a name of its own and
  // raised the count.
  vdisablelegacy(ctx);
  EXPECT_EQ(platform::listFiles(practice.path("syncwell\\data"), "vclcode_*.dbf").size(), 1u);
}

TEST_F(CatalogueUpkeep, TwoLabsInOneSecondGetABackupEach) {
  practice.add("vlabconfig", {{"supcode", "CIB"}, {"agstatus", "Approved"}, {"isdisleg", true}});
  practice.add("vlabconfig", {{"supcode", "BAU"}, {"agstatus", "Approved"}, {"isdisleg", true}});
  practice.addAll("vClCode", {{{"supplier", "CIB"}, {"clcode", "C1"}, {"sckey", "k"}},
                              {{"supplier", "CIB"}, {"clcode", "C2"}},
                              {{"supplier", "BAU"}, {"clcode", "B1"}, {"sckey", "k"}},
                              {{"supplier", "BAU"}, {"clcode", "B2"}}});
  // This name is already taken, so the second backup has to go on to "_3" and leave the older file
  // as it is.
  practice.writeFile("syncwell\\data\\vclcode_12_21_26_04_16_05_PM_2.dbf", "an older run's");
  vdisablelegacy(ctx);
  session.closeAll();
  EXPECT_THAT(practice.column("vClCode", "picklist"), ElementsAre("", "N", "", "N"));
  // The first holds every code as it was; the second was made after the first lab's codes were hidden.
  EXPECT_THAT(practice.column("syncwell\\data\\vclcode_12_21_26_04_16_05_PM", "picklist"), ElementsAre("", "", "", ""));
  // C2 is hidden here and B2 is not, so a backup is made for each lab just before that lab's own
  // change.
  EXPECT_THAT(practice.column("syncwell\\data\\vclcode_12_21_26_04_16_05_PM_3", "picklist"),
              ElementsAre("", "N", "", ""));
  EXPECT_EQ(practice.readFile("syncwell\\data\\vclcode_12_21_26_04_16_05_PM_2.dbf"), "an older run's");
}

}  // namespace
}  // namespace practice
