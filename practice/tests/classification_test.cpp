/*
 * Checks how the amount of an account line finds its income category from the kind of payment, the
 * stock code and the item code. The fixture loads one small catalogue for the whole set,
 * vviamttype3 adds an amount of 10 to a Categories, and holding() tells which sum received it. The
 * remaining tests call the smaller lookups directly: item group, alias, sunglasses, consultation
 * and the rebate mark by date.
 */
#include "practice/classification.h"

#include "practice/records.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

// The values serve as indexes into the names below, so both lists must keep the same order and
// length.
enum class Category { None, Sundry, Sunglasses, Consultation, ContactLenses, Frames, Misc };

// Lets a failed comparison print the category as a word instead of a number.
std::ostream& operator<<(std::ostream& out, Category category) {
  static const char* const names[] = {"none",           "sundry", "sunglasses", "consultation",
                                      "contact lenses", "frames", "misc"};
  return out << names[static_cast<int>(category)];
}

// Which category holds the amount; None when none does.
Category holding(const Categories& c) {
  const std::pair<double, Category> sums[] = {{c.sundry, Category::Sundry},
                                              {c.sunglasses, Category::Sunglasses},
                                              {c.consultation, Category::Consultation},
                                              {c.contactLenses, Category::ContactLenses},
                                              {c.frames, Category::Frames},
                                              {c.misc, Category::Misc}};
  // A second sum that isn't zero turns the answer back to None: 10 in both frames and misc gives
  // None, so an amount added twice doesn't pass for Frames.
  Category found = Category::None;
  for (const auto& [sum, category] : sums) {
    if (sum != 0) found = found == Category::None ? category : Category::None;
  }
  return found;
}

// The catalogue has an item or product for each group the cases ask about, and the codes resemble
// their groups so that the tables below can be read without looking back.
class Classification : public testkit::PracticeFixture {
 protected:
  Classification() : PracticeFixture({.tables = {"vCode", "vItem", "vClCode", "vFrame", "vProduct"}}) {
    // VX has an alias and a period with both ends, OL has an end but no start, and RB has neither.
    // CT1 is a consultation by its code group and is not in the item table.
    practice.addAll("vCode", {{{"group", "BB"}, {"code", "RB"}, {"coflag", "Y"}},
                              {{"group", "BB"},
                               {"code", "VX"},
                               {"alias", "VET"},
                               {"coflag", "N"},
                               {"codate", "2026-01-01"},
                               {"codate2", "2026-06-30"}},
                              {{"group", "BB"}, {"code", "OL"}, {"coflag", "Y"}, {"codate2", "2020-01-01"}},
                              {{"group", "CT"}, {"code", "CT1"}}});
    const char* const items[][2] = {
        {"CONS1", "CONSULT"}, {"FRAMES1", "FRAMES"}, {"FRAME1", "FRAME"},   {"CLIP1", "CLIPON"}, {"MISC1", "MISC"},
        {"LENS1", "LENSES"},  {"SPEC1", "SPEC"},     {"SUNDRY1", "SUNDRY"}, {"CLENS1", "CLENS"}, {"SG1", "SUNGLASSES"}};
    for (const auto& [number, group] : items)
      practice.add("vItem", {{"type", "P"}, {"itemno", number}, {"group", group}});
    // Stored under "VET" and not "P", so it can be found just through the alias of VX.
    practice.add("vItem", {{"type", "VET"}, {"itemno", "V1"}, {"group", "MISC"}});
    practice.add("vClCode", {{"clcode", "CLX"}});
    // The framegroup "S" makes SGF a sunglass frame; FR1 is a plain one.
    practice.addAll("vFrame", {{{"framenum", "FR1"}}, {{"framenum", "SGF"}, {"framegroup", "S"}}});
    const char* const products[][2] = {{"PRFR", "FRAMES"},     {"PRSUN", "SUNWEAR"}, {"PRSUNDRY", "SUNDRY"},
                                       {"PRLENS", "LENSCARE"}, {"PRCL", "CLENSES"},  {"PROTHER", "BOOKS"}};
    for (const auto& [code, group] : products) practice.add("vProduct", {{"prodcode", code}, {"group", group}});
  }
};

TEST_F(Classification, EachLineToItsCategory) {
  struct Case {
    const char* paidBy;
    const char* code;
    const char* item;
    Category category;
  };
  // Many rows fit more than one test, and the expected category shows which test wins. CLX sold
  // with SUNGLASS01 is a contact lens because the stock code goes before the item name. PRSUNDRY
  // is sundry although its group begins with "SUN" like SUNWEAR. None means that the line is
  // accepted but adds to no sum.
  const Case cases[] = {
      // Stock and product sales.
      {"PS", "CLX", "SUNGLASS01", Category::ContactLenses},
      {"PS", "PROTHER", "SUNGLASS01", Category::Sunglasses},
      {"PS", "SGF", "ANY", Category::Sunglasses},
      {"PS", "PRSUN", "ANY", Category::Sunglasses},
      {"PS", "PROTHER", "FRAME1", Category::Frames},
      {"PS", "PRFR", "ANY", Category::Frames},
      {"PS", "PRSUNDRY", "ANY", Category::Sundry},
      {"PS", "PRLENS", "ANY", Category::None},
      {"PS", "PRCL", "ANY", Category::ContactLenses},
      {"PS", "PROTHER", "ANY", Category::Sundry},
      {"PS", "NOSUCH", "ANY", Category::Sundry},
      // Lines with a fee item.
      {"P", "", "SUNGLASS9", Category::Sunglasses},
      {"P", "FR1", "FRAME1", Category::Frames},
      {"P", "SGF", "FRAME1", Category::Sunglasses},
      {"P", "", "SG1", Category::Sunglasses},
      {"P", "", "SPEC1", Category::None},
      {"P", "", "MISC1", Category::Misc},
      {"P", "", "CONS1", Category::Consultation},
      {"P", "", "SUNDRY1", Category::Sundry},
      {"P", "", "LENS1", Category::None},
      {"P", "", "CLENS1", Category::ContactLenses},
      {"P", "", "CLIP1", Category::Misc},
      {"P", "", "FRAMES1", Category::Frames},
      {"PF", "", "SUNDRY1", Category::Sundry},  // found under type "P"
      // The later tests.
      {"PC", "", "NOSUCH", Category::ContactLenses},
      {"PF", "FR1", "NOSUCH", Category::Frames},
      {"PF", "SGF", "NOSUCH", Category::Sunglasses},
      {"P", "", "", Category::Frames},  // the frame item code is empty
      {"P", "SGF", "", Category::Sunglasses},
      {"", "", "CT1", Category::Consultation},
      {"P", "", "NOSUCH", Category::Misc},
      {"PL", "", "NOSUCH", Category::None},
      {"C", "", "NOSUCH", Category::None},
  };
  for (const Case& c : cases) {
    // A fresh set for each case, because the routine adds to what is there and an old amount would
    // spoil holding().
    Categories sums;
    // The result is true even where no category gets the amount; false is kept for bulk-bill
    // kinds.
    EXPECT_TRUE(vviamttype3(ctx, "", c.paidBy, c.code, c.item, 10, sums));
    EXPECT_EQ(holding(sums), c.category) << c.paidBy << " " << c.code << " " << c.item;
  }
}

// RB is a code of group BB. The item and stock codes would find a category under another kind, so
// the sum staying at 1 shows that the kind is tested first.
TEST_F(Classification, ABulkBillKindAddsNothing) {
  Categories sums{.sundry = 1};
  EXPECT_FALSE(vviamttype3(ctx, "", "RB", "CLX", "MISC1", 10, sums));
  EXPECT_EQ(sums.sundry, 1);
  EXPECT_EQ(holding(sums), Category::Sundry);
}

TEST_F(Classification, TheFrameItemCodeOfTheLocation) {
  // With no code set, an empty item equals the empty frame code and counts as frames, as in the
  // table above. Once the code is "FRM" the empty item falls through to misc, while "frm" matches
  // in spite of its case.
  practice.update("vDefault", {}, {{"frameitem", "FRM"}});
  Categories sums;
  vviamttype3(ctx, "", "P", "", "", 10, sums);
  EXPECT_EQ(holding(sums), Category::Misc);
  sums = {};
  vviamttype3(ctx, "", "P", "", "frm", 10, sums);
  EXPECT_EQ(holding(sums), Category::Frames);
}

TEST_F(Classification, Lookups) {
  std::string type;
  // "PF" has no item of its own here, so the one under "P" is used, and lower case finds it.
  EXPECT_EQ(vitemgroup(ctx, "frames1", "PF", &type), "FRAMES");
  EXPECT_EQ(type, "F");
  EXPECT_EQ(vitemgroup(ctx, "CLIP1", "P", &type), "CLIPON");
  EXPECT_EQ(type, "C");
  EXPECT_EQ(vitemgroup(ctx, "V1", "VX", &type), "MISC");  // the kind's fee-item type
  EXPECT_EQ(type, "L");
  // Nothing is found under RB, and the type is emptied too, so the "L" of the call before can't be
  // taken for an answer.
  EXPECT_EQ(vitemgroup(ctx, "V1", "RB", &type), "");
  EXPECT_EQ(type, "");
  // The result is filled up to four characters. A kind without an alias, or one that is not in the
  // table at all, such as PY, comes back as itself.
  EXPECT_EQ(vaitemalias(ctx, "VX"), "VET ");
  EXPECT_EQ(vaitemalias(ctx, "RB"), "RB  ");
  EXPECT_EQ(vaitemalias(ctx, "PY"), "PY  ");
  // The code may be a frame or a product: SGF is found by its frame group, PRSUN by its product
  // group.
  EXPECT_TRUE(vIsSunGlass(ctx, "SGF"));
  EXPECT_TRUE(vIsSunGlass(ctx, "PRSUN"));
  EXPECT_FALSE(vIsSunGlass(ctx, "PRSUNDRY"));
  EXPECT_FALSE(vIsSunGlass(ctx, ""));
  // A consultation is recognised by a code of group CT or by the group of its fee item.
  EXPECT_TRUE(vIsConsult(ctx, "CT1"));
  EXPECT_TRUE(vIsConsult(ctx, "CONS1"));
  EXPECT_FALSE(vIsConsult(ctx, "MISC1"));
  EXPECT_TRUE(vIsClens2(ctx, "CLENS1"));
  EXPECT_FALSE(vIsClens2(ctx, "CLIP1"));
  EXPECT_TRUE(vIsBulkBill(ctx, "RB"));
  EXPECT_FALSE(vIsBulkBill(ctx, "P"));
}

TEST_F(Classification, PatientRebateMarkByDate) {
  struct Case {
    const char* kind;
    const char* date;
    const char* mark;
  };
  // Both ends of the period belong to it: 1 January and 30 June 2026 give "N", the days just
  // outside give a blank. OL ended in 2020 but still gives "Y" in 2026, because its end date
  // doesn't count without a start. An unknown kind gives one blank, not empty text.
  for (const Case& c : {Case{"RB", "2030-01-01", "Y"}, Case{"OL", "2026-03-07", "Y"},  // no start: any date
                        Case{"VX", "2025-12-31", " "}, Case{"VX", "2026-01-01", "N"}, Case{"VX", "2026-06-30", "N"},
                        Case{"VX", "2026-07-01", " "}, Case{"ZZ", "2026-03-07", " "}}) {
    EXPECT_EQ(vBBPatRebate(ctx, c.kind, testkit::date(c.date)), c.mark) << c.kind << " " << c.date;
  }
}

TEST_F(Classification, TheSelectedTableStays) {
  // The three calls look in several tables. A caller in the middle of its own table relies on it
  // still being selected afterwards.
  session.use("data\\vIX", {.alias = "mine"});
  Categories sums;
  vviamttype3(ctx, "", "PS", "PRFR", "ANY", 10, sums);
  vBBPatRebate(ctx, "RB");
  vitemgroup(ctx, "MISC1");
  EXPECT_EQ(session.selectedAlias(), "mine");
}

}  // namespace
}  // namespace practice
