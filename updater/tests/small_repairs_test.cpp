// The small repairs: restock quantities, repeated counter-sale lines, product prices, document keys, Medicare card
// positions and flag rows, the users' consult switch, the balances and dates of a patient and its flag row, and frame
// photos.
#include "updater/small_repairs.h"

#include <gmock/gmock.h>

#include "updater/spectacle_jobs.h"
#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// GoogleTest builds a fixture without arguments, so the country has a default. A derived fixture
// hands in another one and gets the same tables, which lets one repair be tested under the rules
// of two countries.
class SmallRepairsTest : public MigrationFixture {
 protected:
  explicit SmallRepairsTest(std::string country = "AUS")
      : MigrationFixture({.tables = {"vRestock", "vCSItem", "vItem", "wDocument", "VPatient", "VPatFlag", "vUser",
                                     "vFrame"},
                          .country = country}) {}
};

TEST_F(SmallRepairsTest, ImpossibleQuantitiesGoAndOnlyLinesThatRepeatEveryValueAreRemoved) {
  // The limit lies at 9999 itself: 9999 and 12000 are set to 0, while 9998 is still a possible
  // quantity and stays.
  practice.add("vRestock", {{"qty", 9999}, {"qty_old", 12000}, {"qty_new", 9998}});
  const xb::FieldValues line = {{"location", "NTH"}, {"receiptno", "R0000001"}, {"pos", 3}, {"code", "BAG1"},
                                {"qty", 1}, {"price", 20}};
  // The lines are added in record order, and the log names record numbers: 1 is the original, 2
  // holds another position, 3 is the copy and 4 shares only the position.
  practice.add("vCSItem", line);
  practice.add("vCSItem", {{"location", "NTH"}, {"receiptno", "R0000001"}, {"pos", 4}, {"code", "BAG1"}});
  xb::FieldValues copy = line;
  // The modification key is the one value in which the copy differs, so the comparison has to
  // leave it out. With it the copy would count as a different line and stay.
  copy.push_back({"modkey", 7});
  practice.add("vCSItem", copy);
  xb::FieldValues other = line;
  other.push_back({"descptn", "Case, hard"});
  practice.add("vCSItem", other);

  vDBPreUpdate(ctx, run);

  EXPECT_THAT(practice.row("vRestock"), Holds({{"qty", 0}, {"qty_old", 0}, {"qty_new", 9998}}));
  // The copy that a second workstation wrote goes; a line that only shares the position is somebody's sale.
  EXPECT_THAT(practice.rows("vCSItem"), ElementsAre(Holds({{"pos", 3}, {"descptn", ""}}), Holds({{"pos", 4}}),
                                                    Holds({{"pos", 3}, {"descptn", "Case, hard"}})));
  // A removed line is not lost. It is looked up among the kept rows with its own modkey, which
  // proves that record 3 went and not the original.
  ASSERT_THAT(kept("vCSItem"), ElementsAre(Holds({{"pos", 3}, {"modkey", 7}})));
  EXPECT_THAT(log(), HasSubstr("vCSItem record 3 repeats an earlier line of receipt R0000001"));
  // The position is padded in the message, so three blanks stand before the 3. The line is only
  // reported and stays in the table.
  EXPECT_THAT(log(), HasSubstr("vCSItem record 4 shares position   3 of receipt R0000001"));
}

TEST_F(SmallRepairsTest, ProductPricesAreRoundedToCents) {
  // Types P and PR are rounded and S is not, so 12.3456 appears under both rules. As a double
  // 1.005 lies slightly below its decimal value, and cutting or rounding the raw binary number
  // would give 1.00 instead of the expected 1.01.
  for (const auto& [type, amount] : {std::pair{"P", 12.3456}, std::pair{"PR", 1.005}, std::pair{"S", 12.3456}}) {
    practice.add("vItem", {{"type", type}, {"amount", amount}});
  }
  FixVitemPrice(ctx, run);
  EXPECT_THAT(practice.column("vItem", "amount"), ElementsAre(12.35, 1.01, 12.3456));
}

TEST_F(SmallRepairsTest, DocumentsThatShareAKeyKeepItOnceAndTheOthersGetNewKeysAboveEveryKeyInUse) {
  // The stored counter of 5 is below the keys in use. Numbering from it would soon run into
  // existing documents, so new keys start above the largest key, 40.
  practice.update("vDefault", {}, {{"document", 5}});
  for (int key : {17, 3, 17, 40, 17}) practice.add("wDocument", {{"pkey", key}});
  fixDuplicatePkey(ctx, run);
  // The first 17 in record order keeps its key. The third and fifth records get 41 and 42, and the
  // unique keys 3 and 40 are not touched.
  EXPECT_THAT(practice.column("wDocument", "pkey"), ElementsAre(17, 3, 41, 40, 42));
  // A second run finds no shared keys and must change nothing.
  fixDuplicatePkey(ctx, run);
  EXPECT_THAT(practice.column("wDocument", "pkey"), ElementsAre(17, 3, 41, 40, 42));
}

TEST_F(SmallRepairsTest, CardPositionsAreCutAndSecondFlagRowsGo) {
  practice.add("VPatient", {{"refnum", 12}, {"medicord", "12"}});
  practice.add("VPatFlag", {{"refnum", 12}, {"balance", 5}});
  practice.add("VPatFlag", {{"refnum", 13}});
  // The second row for patient 12 goes although its balance is higher: the earlier record wins.
  // The row of patient 13 stays with balance 0, which gives the expected 5 and 0.
  practice.add("VPatFlag", {{"refnum", 12}, {"balance", 9}});
  vvFixDate(ctx, run);
  session.closeAll();  // the run closes them next
  // Only the first character of the card position is left.
  EXPECT_EQ(practice.row("VPatient")["medicord"].text(), "1");
  EXPECT_THAT(practice.column("VPatFlag", "balance"), ElementsAre(5, 0));
  EXPECT_THAT(kept("VPatFlag"), ElementsAre(Holds({{"refnum", 12}, {"balance", 9}})));
}

class NewZealandRepairsTest : public SmallRepairsTest {
 protected:
  NewZealandRepairsTest() : SmallRepairsTest("NZ") {}
};

// The row is the same as in the Australian test, so the country alone decides whether "12" is cut
// to "1".
TEST_F(NewZealandRepairsTest, CardPositionsStayOutsideAustralia) {
  practice.add("VPatient", {{"refnum", 12}, {"medicord", "12"}});
  vvFixDate(ctx, run);
  session.closeAll();
  EXPECT_EQ(practice.row("VPatient")["medicord"].text(), "12");
}

TEST_F(SmallRepairsTest, TheConsultSwitchOfAUserIsCutAway) {
  // The X and the Z behind it both go from anna's flag. The flag of ben has no X and keeps its Z.
  practice.add("vUser", {{"user", "anna"}, {"flag", "YYYYYYYYYYYYYYYYYYXZ"}});
  practice.add("vUser", {{"user", "ben"}, {"flag", "YYYYYYYYYYYYYYYYYYYZ"}});
  vUserConsultYes(ctx, run);
  EXPECT_THAT(practice.column("vUser", "flag"), ElementsAre("YYYYYYYYYYYYYYYYYY", "YYYYYYYYYYYYYYYYYYYZ"));
  // Contains compares whole screen lines here, so the text must match letter for letter.
  EXPECT_THAT(screen, testing::Contains("vUserCsonultyes anna"));
}

TEST_F(SmallRepairsTest, APatientAndItsFlagRowShareBalancesAndTheLaterRecall) {
  // The consult balance is what remains after the dispensing part, 30 - 10 = 20, and as it is not
  // zero the patient is marked outstanding. The flag row has no balances set and ends with 0 and
  // "N".
  practice.add("VPatient", {{"refnum", 12}, {"balance", 30}, {"dispbal", 10}, {"nextrecall", "2026-03-01"},
                            {"firstvisit", "2020-01-02"}, {"optom", "AB"}});
  // Each side holds values that the other lacks. The last visit and the letter go to the patient,
  // the first visit and the optometrist to the flag row, and the later recall of the two goes to
  // both.
  practice.add("VPatFlag", {{"refnum", 12}, {"nextrecall", "2026-06-01"}, {"lastvisit", "2025-05-05"},
                            {"nextrclet", "Recall 2"}});
  // VPDataCheck gets only the context, so the patient table is opened under the alias vp before
  // the call.
  xb::WorkArea& vp = session.use("data\\VPatient", {.alias = "vp"});
  ASSERT_TRUE(VPDataCheck(ctx));
  session.closeAll();

  EXPECT_THAT(practice.row("VPatient"), Holds({{"conbal", 20}, {"foutstand", "Y"}, {"nextrecall", "2026-06-01"},
                                              {"lastvisit", "2025-05-05"}, {"nextrclet", "Recall 2"}}));
  EXPECT_THAT(practice.row("VPatFlag"), Holds({{"nextrecall", "2026-06-01"}, {"firstvisit", "2020-01-02"},
                                              {"optom", "AB"}, {"conbal", 0}, {"foutstand", "N"}}));
  (void)vp;
}

TEST(FramePhotoName, IsMadeOfSafeCharactersOnly) {
  struct Case {
    const char* location;
    const char* frame;
    uint32_t recno;
    const char* name;
  };
  // A name is location, hyphen, frame number, underscore and record number. A blank location drops
  // out with its hyphen. Dots, slashes, colons and wildcards become one underscore each, so
  // "..\..\" gives six and the name cannot lead out of the photo folder, while blanks inside a
  // frame number stay.
  for (const Case& one : {Case{"NTH", "AB 123", 57, "NTH-AB 123_57.jpg"}, Case{"   ", "AB 123", 57, "AB 123_57.jpg"},
                          Case{"N/T", "..\\..\\x", 3, "N_T-______x_3.jpg"}, Case{"", "A:B*?", 1, "A_B___1.jpg"}}) {
    EXPECT_EQ(framePhotoName(one.location, one.frame, one.recno), one.name) << one.frame;
  }
}

TEST_F(SmallRepairsTest, FramePhotosMoveToFilesOnce) {
  practice.add("vFrame", {{"location", "NTH"}, {"framenum", "AB 123"}});
  // The explicit length is needed because the photo contains a zero byte, where a plain C string
  // would end. The seven bytes stop right after that zero, so the test fails if the photo is
  // handled as text.
  practice.add("vFrame", {{"location", "NTH"}, {"framenum", "../up"}, {"photo", std::string("\xFF\xD8jpeg\0x", 7)}});
  vFramePhotoCheck(ctx, run);
  EXPECT_EQ(practice.readFile("FramePhoto\\NTH-___up_2.jpg"), std::string("\xFF\xD8jpeg\0x", 7));
  // The frame without a photo gets no name. The other one has its photo field emptied once the
  // file holds the bytes.
  EXPECT_THAT(practice.rows("vFrame"), ElementsAre(Holds({{"photoname", ""}}),
                                                   Holds({{"photoname", "NTH-___up_2.jpg"}, {"photo", ""}})));
  // With the file removed, a second export would show as a new file. The frame has a name and an
  // empty photo by now, so nothing is written.
  std::filesystem::remove(practice.path("FramePhoto\\NTH-___up_2.jpg"));
  vFramePhotoCheck(ctx, run);
  EXPECT_FALSE(practice.exists("FramePhoto\\NTH-___up_2.jpg"));
}

}  // namespace
}  // namespace updater
