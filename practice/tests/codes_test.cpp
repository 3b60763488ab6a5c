/*
 * Runs the lookups, key counters and code-adding routines against seeded tables, and reads the
 * rows back to see what was stored. Each test adds rows through practice, calls a routine with
 * ctx, then checks the result and the side effects: the selected work area, the order and row of a
 * table the caller had open, the messages in program.shown. The keys come from counters in
 * vDefault, so an expected key depends on what earlier calls in the same test drew. holdFirstRow
 * keeps a row locked from elsewhere, and other.closeAll ends that lock before a counter is read
 * back.
 */
#include "practice/codes.h"

#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testkit::Holds;

class Codes : public testkit::PracticeFixture {
 protected:
  Codes() : PracticeFixture({.tables = {"vCode", "vClCode", "vRestock", "vSupplir"}}) {
    // With deleted rows hidden, a code marked deleted has to count as missing;
    // ValidityAndLensGroups relies on this for OLD.
    ctx.session.settings().hideDeleted = true;
  }

  // The ElementsAre checks depend on the order of these rows: seeded rows come first, added ones
  // after them.
  std::vector<testkit::Record> codes(const char* group) const { return practice.rows("vCode", {{"group", group}}); }
  // The counter holds the number at which the next draw starts, not the last one given.
  xb::Value counter(const char* field) const { return practice.row("vDefault")[field]; }
};

TEST_F(Codes, DescriptionsOfCodesFoundAndMissing) {
  // The padding and lower case in the first row show the clean-up: descptn and alias come back
  // trimmed, xfield3 in capitals, coflag both trimmed and in capitals.
  practice.addAll("vCode", {{{"pkey", 7},
                             {"group", "BB"},
                             {"code", "RB"},
                             {"descptn", " Rebate "},
                             {"alias", " 10 "},
                             {"xfield3", "consult"},
                             {"coflag", " y "}},
                            {{"pkey", 8}, {"group", "PM"}, {"code", "CASH"}, {"descptn", "Cash"}},
                            {{"pkey", 9}, {"group", "PM"}, {"code", "EFT"}, {"descptn", "Eftpos"}}});
  struct Case {
    const char* group;
    const char* code;
    const char* description;
    CodeDetails details;  // what the caller gets back from details holding found, "K", "A" and "F"
  };
  // A missing code gives itself as the description, trimmed: CHQ gives "CHQ" and three blanks give
  // an empty text. In details, found turns false and alias empty, while kind and flag keep what
  // the caller had put there.
  const Case cases[] = {
      {"BB", "RB", "Rebate", {true, "CONSULT", "10", "Y"}},
      {"bb", "rb", "Rebate", {true, "CONSULT", "10", "Y"}},  // the tag is in capitals
      {"PM", "CASH", "Cash", {true, "", "", ""}},
      {"PM", "CHQ", "CHQ", {false, "K", "", "F"}},
      {"BB", "CASH", "CASH", {false, "K", "", "F"}},  // another group's code
      {"PM", "", "", {false, "K", "", "F"}},
      {"PM", "   ", "", {false, "K", "", "F"}},
  };
  for (const Case& c : cases) {
    // The preset values occur in no row, so a field set to empty can be told from one left alone:
    // CASH is found without xfield3 and clears kind, CHQ is missing and leaves "K".
    CodeDetails details{true, "K", "A", "F"};
    EXPECT_EQ(xcodedesc(ctx, c.group, c.code, &details), c.description) << c.code;
    EXPECT_EQ(details.found, c.details.found) << c.code;
    EXPECT_EQ(details.kind, c.details.kind) << c.code;
    EXPECT_EQ(details.alias, c.details.alias) << c.code;
    EXPECT_EQ(details.flag, c.details.flag) << c.code;
  }
  EXPECT_EQ(xcodedesc(ctx, "PM", "EFT"), "Eftpos");
}

TEST_F(Codes, DescriptionLookupsLeaveTheCodeTableAsTheyFoundIt) {
  practice.addAll("vCode", {{{"pkey", 3}, {"group", "PM"}, {"code", "EFT"}, {"descptn", "Eftpos"}},
                            {{"group", "PM"}, {"code", "CASH"}, {"descptn", "Cash"}},
                            {{"pkey", 1}, {"group", "JS"}, {"code", "Buddy"}, {"descptn", "Buddy"}}});
  session.use("vClCode", {.alias = "cl"});
  // The caller has co open, so a lookup may leave no trace in it: order, row and selected area
  // must be as before.
  xb::WorkArea& co = session.use("vCode", {.alias = "co"});
  struct Position {
    const char* order;
    uint32_t recno;  // 0: past the end
  };
  for (const Position& before : {Position{"codesc", 1}, Position{"", 2}, Position{"pkey", 3}, Position{"", 0}}) {
    co.setOrder(before.order);
    before.recno ? co.goTo(before.recno) : co.goEnd();
    session.select("cl");
    // Both a hit and a miss are tried, since a failed search could leave the table at its end.
    for (const char* code : {"CASH", "NONE"}) {
      xcodedesc(ctx, "PM", code);
      // order() gives the name in capitals, so the expected name is raised too; an empty name
      // means no order.
      EXPECT_EQ(co.order(), xb::upper(before.order)) << before.order << before.recno << code;
      EXPECT_EQ(co.eof() ? 0u : co.recno(), before.recno) << before.order << code;
      EXPECT_EQ(session.selectedAlias(), "cl");
    }
  }
}

TEST_F(Codes, ContactLensDescriptions) {
  practice.add("vClCode", {{"clcode", "C1"}, {"cldesc", " Daily "}});
  struct Case {
    const char* code;
    bool withCode;
    const char* fallback;
    const char* description;
  };
  // A known code ignores the fallback. An unknown one gives the fallback, or the code just as
  // passed when there is none, so " C9" keeps its blank. With the code in front, both parts are
  // trimmed and joined by " - ", and " C9 " without a fallback gives "C9 - ".
  const Case cases[] = {
      {"c1", false, "", "Daily"},      {"C1", true, "Other", "C1 - Daily"}, {" C9", false, "", " C9"},
      {"C9", false, "Other", "Other"}, {" C9 ", true, "", "C9 - "},         {"C9", true, " Other ", "C9 - Other"},
  };
  for (const Case& c : cases) EXPECT_EQ(vcldesc(ctx, c.code, c.withCode, "SUP", c.fallback), c.description) << c.code;
  EXPECT_FALSE(session.used("cl")) << "closed by the call that opened it";

  // From here the caller has the table open itself: the call must leave it open, keep its order
  // and hand the selection back to co, which was opened last.
  session.use("vClCode", {.alias = "cl"}).setOrder("cldesc");
  session.use("vCode", {.alias = "co"});
  EXPECT_EQ(vcldesc(ctx, "C1"), "Daily");
  EXPECT_TRUE(session.used("cl"));
  EXPECT_EQ(session.area("cl").order(), "CLDESC");
  EXPECT_EQ(session.selectedAlias(), "co");
}

TEST_F(Codes, ValidityAndLensGroups) {
  practice.addAll("vCode", {{{"pkey", 1}, {"group", "LG"}, {"code", "SV"}},
                            {{"pkey", 2}, {"group", "LG"}, {"code", "OLD"}},
                            {{"pkey", 3}, {"group", "EX"}, {"code", "BIF"}}});
  practice.markDeleted("vCode", {{"code", "OLD"}});
  session.use("vClCode", {.alias = "cl"});
  EXPECT_TRUE(vcodevalid(ctx, "LG", "SV"));
  // vcodevalid leaves co on the row it found, so a caller can read more of its fields without a
  // second search.
  EXPECT_EQ(session.area("co").trimmed("code"), "SV");
  EXPECT_TRUE(vcodevalid(ctx, "lg", "sv"));
  // OLD is deleted and BIF belongs to group EX, so neither is valid in LG.
  EXPECT_FALSE(vcodevalid(ctx, "LG", "OLD"));
  EXPECT_FALSE(vcodevalid(ctx, "LG", "BIF"));
  EXPECT_EQ(session.selectedAlias(), "cl");

  EXPECT_TRUE(vlensgroupcheck(ctx, "SV", "Single vision"));
  // BIF is missing from LG, so this call adds it. The repeat finds it and changes nothing, which
  // is why the row below still says "Bifocal".
  EXPECT_TRUE(vlensgroupcheck(ctx, "BIF", "Bifocal"));
  EXPECT_TRUE(vlensgroupcheck(ctx, "BIF", "Bifocal again"));
  EXPECT_EQ(session.selectedAlias(), "cl");
  EXPECT_THAT(codes("LG"), ElementsAre(Holds({{"code", "SV"}}),
                                       Holds({{"pkey", 1}, {"code", "BIF"}, {"descptn", "Bifocal"}, {"alias", "B"}})));

  holdFirstRow("vDefault");  // the counter PK gives no key
  EXPECT_FALSE(vlensgroupcheck(ctx, "PROG", "Progressive"));
  EXPECT_THAT(codes("LG"), testing::SizeIs(2));
  EXPECT_THAT(program.shown, testing::Contains(HasSubstr("the code was not added")));
}

TEST_F(Codes, FreeCodeKeys) {
  practice.addAll("vCode", {{{"pkey", 5}}, {{"pkey", 6}}, {{"pkey", 9'999'998}}});
  struct Case {
    int counter;
    int64_t key;
    int after;
  };
  // A draw starts at the counter and passes over keys in use: from 5, both 5 and 6 are taken, so 7
  // is given and 8 stored. A counter of 0 starts at 1. From 9'999'998, which is in use, the search
  // goes back to 1, as it does from the two higher counters.
  const Case cases[] = {{0, 1, 2}, {5, 7, 8}, {9'999'998, 1, 2}, {9'999'999, 1, 2}, {12'000'000, 1, 2}};
  for (const Case& c : cases) {
    practice.update("vDefault", {}, {{"pkey", c.counter}});
    EXPECT_EQ(vnxtcopkey(ctx), c.key) << c.counter;
    EXPECT_EQ(counter("pkey"), c.after) << c.counter;
  }
  EXPECT_FALSE(session.used("de")) << "closed by the call that opened it";

  holdFirstRow("vDefault");
  EXPECT_EQ(vnxtcopkey(ctx), 0);
  // The call waits just under ten seconds for the locked counter row, then gives up with 0, which
  // is no key.
  EXPECT_EQ(program.clock.slept, std::chrono::milliseconds(9'990));
  other.closeAll();
  // Still 2 from the last case: a draw that fails does not move the counter.
  EXPECT_EQ(counter("pkey"), 2);
}

TEST_F(Codes, NoFreeCodeKeyGivesNone) {
  std::vector<xb::FieldValues> used;
  for (int key = 1; key <= 10'000; ++key) used.push_back({{"pkey", key}});
  practice.addAll("vCode", used);
  // With keys 1 to 10'000 in use, one call passes over all of them and stops there, though 10'001
  // is free.
  EXPECT_EQ(vnxtcopkey(ctx), 0);
  // The counter is stored even without a key found, so later calls get through a long run of used
  // keys instead of starting over.
  EXPECT_EQ(counter("pkey"), 10'001);
  EXPECT_EQ(vnxtcopkey(ctx), 10'001) << "the next call goes on from there";
}

TEST_F(Codes, FreeStockMovementIds) {
  // A new counter gives 0 first, which is no id.
  EXPECT_EQ(vNxtRSId(ctx), 1);
  EXPECT_EQ(counter("rsid"), 2);

  practice.addAll("vRestock", {{{"id", 2}}, {{"id", 3}}});
  // The counter stands at 2, and ids 2 and 3 are in use, so 4 is given and 5 stored. Each used id
  // shows one message; the 0 passed over earlier showed none.
  EXPECT_EQ(vNxtRSId(ctx), 4);
  EXPECT_EQ(counter("rsid"), 5);
  EXPECT_THAT(program.shown, ElementsAre(" Getting next RS-Id 2", " Getting next RS-Id 3"));

  holdFirstRow("vDefault");
  EXPECT_EQ(vNxtRSId(ctx), 0);
  other.closeAll();
  EXPECT_EQ(counter("rsid"), 5);
}

TEST_F(Codes, FixedJobStatusesAndSaleGroups) {
  practice.addAll("vCode", {{{"pkey", 1}, {"group", "JS"}, {"code", "Buddy"}, {"descptn", "My buddy"}},
                            {{"pkey", 2}, {"group", "SA"}, {"code", "Spectaplan"}},
                            {{"pkey", 3}, {"group", "JS"}, {"code", "Spectaplan"}, {"descptn", "first"}},
                            {{"pkey", 4}, {"group", "JS"}, {"code", "Spectaplan"}, {"descptn", "second"}}});
  practice.update("vDefault", {}, {{"pkey", 10}});
  // Of the two JS rows the first goes and "second" stays; the SA row with the same code is not
  // touched.
  vRemoveSpectaplanCode(ctx);
  // The second run shows that the inserts can be repeated: codes already there are left as they
  // are, so Buddy keeps "My buddy" and the list ends at key 13.
  for (int run = 0; run < 2; ++run) {
    vInsertBuddyCode(ctx);
    vInsertProShopCode(ctx);
  }
  EXPECT_THAT(codes("JS"), ElementsAre(Holds({{"code", "Buddy"}, {"descptn", "My buddy"}}),
                                       Holds({{"code", "Spectaplan"}, {"descptn", "second"}}),
                                       Holds({{"pkey", 10}, {"code", "2ndPair"}, {"descptn", "Second Pair"}}),
                                       Holds({{"pkey", 11}, {"code", "2 for 1"}, {"descptn", "Two for one"}}),
                                       Holds({{"pkey", 12}, {"code", "No Gap"}, {"descptn", "No Gap"}}),
                                       Holds({{"pkey", 13}, {"code", "ProShop"}, {"descptn", "ProShop"}})));
  EXPECT_THAT(codes("SA"), ElementsAre(Holds({{"code", "Spectaplan"}})));
}

TEST_F(Codes, SaleGroupsCopyTheJobStatusesTheyLack) {
  practice.addAll("vCode", {{{"pkey", 1},
                             {"group", "JS"},
                             {"code", "ProShop"},
                             {"descptn", "Pro shop"},
                             {"amount", 12.5},
                             {"coflag", "Y"},
                             {"note", "a memo"}},
                            {{"pkey", 2}, {"group", "JS"}, {"code", "Buddy"}},
                            {{"pkey", 3}, {"group", "SA"}, {"code", "Buddy"}, {"descptn", "kept"}}});
  practice.update("vDefault", {}, {{"pkey", 20}});
  // ProShop is missing from SA and is copied under a new key, 20, but without its memo. Buddy is
  // there already and keeps its own description. The second call finds nothing left to copy.
  vInsertSaleGroupCode(ctx);
  vInsertSaleGroupCode(ctx);
  EXPECT_THAT(codes("SA"), ElementsAre(Holds({{"code", "Buddy"}, {"descptn", "kept"}}), Holds({{"pkey", 20},
                                                                                               {"code", "ProShop"},
                                                                                               {"descptn", "Pro shop"},
                                                                                               {"amount", 12.5},
                                                                                               {"coflag", "Y"},
                                                                                               {"note", ""}})));
  EXPECT_THAT(codes("JS"), testing::SizeIs(2));
}

TEST_F(Codes, SupplierBusinessNumbers) {
  practice.add("vSupplir", {{"sup_code", "ESS"}, {"abn", " 51 824 753 556 "}});
  session.use("vClCode", {.alias = "cl"});
  EXPECT_EQ(vSupABN(ctx, "ess"), "51 824 753 556");
  // An unknown supplier gives one blank, not an empty text, so a caller has to trim before testing
  // for empty.
  EXPECT_EQ(vSupABN(ctx, "XYZ"), " ");
  EXPECT_EQ(session.selectedAlias(), "cl");
}

}  // namespace
}  // namespace practice
