/*
 * Checks bulk bill batches: making a free key for a new one, finding the last or a given one, and
 * marking the current one for recalculation. New keys come from a counter in vDefault, and both
 * that row and a batch can be held by a second session, so waiting and giving up are tested too.
 * Calls run on ctx, and stored rows are read through practice after closeAll().
 */
#include "practice/bulk_bills.h"

#include "runtime/defaults.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

class BulkBills : public testkit::PracticeFixture {
 protected:
  BulkBills() : PracticeFixture({.tables = {"vBBill", "vCode"}, .locations = {"NTH", "STH"}}) {
    ctx.session.settings().hideDeleted = true;
    ctx.flocation_ = true;
  }

  void batch(const char* location, const char* type, const char* number, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"location", location}, {"billtype", type}, {"billno", number}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vBBill", values);
  }
  void keyCounter(double value) { practice.update("vDefault", {{"location", "NTH"}}, {{"pkey", value}}); }
  double keyCounter() const { return practice.row("vDefault", {{"location", "NTH"}})["pkey"].number(); }
};

// Keys are compared as text, right-aligned in eight characters, so 5 is seven blanks and a 5.
std::string key(int number) { return xb::str(number, 8); }

TEST_F(BulkBills, NewKeysAreFreeAmongTheLocationsBatchesAndAdvanceTheSharedCounter) {
  struct Case {
    const char* name;
    double counter;
    std::vector<int> usedHere;   // keys of NTH's batches
    std::vector<int> usedThere;  // keys of STH's batches
    int key;
    double counterAfter;
    size_t waits;
  };
  // The counter holds the next key to try. With 5, 6 and 7 used, the search gives 8 and leaves the
  // counter at 9, with one notice for the whole search. 99,999,999 itself is not given out:
  // reaching it, directly or by stepping up from 99,999,998, gives 1 and leaves 2.
  const Case cases[] = {
      {"free at once", 5, {}, {}, 5, 6, 0},
      {"another location's key does not count", 5, {}, {5, 6}, 5, 6, 0},
      {"used keys are stepped over", 5, {5, 6, 7}, {}, 8, 9, 1},
      {"the counter's top wraps to 1", 99'999'999, {}, {}, 1, 2, 0},
      {"stepping up to the top wraps too", 99'999'998, {99'999'998}, {}, 1, 2, 1},
      {"a counter at 0 gives 1", 0, {}, {}, 1, 2, 0},
  };
  for (const Case& c : cases) {
    if (!practice.rows("vBBill").empty()) practice.markDeleted("vBBill", {});
    for (int used : c.usedHere) batch("NTH", "M ", "B00001", {{"pkey", key(used)}});
    for (int used : c.usedThere) batch("STH", "M ", "B00001", {{"pkey", key(used)}});
    keyCounter(c.counter);
    program.shown.clear();

    EXPECT_EQ(vbbpkeynew(ctx, "NTH"), key(c.key)) << c.name;
    ctx.session.closeAll();
    EXPECT_EQ(keyCounter(), c.counterAfter) << c.name;
    EXPECT_EQ(program.shown.size(), c.waits) << c.name;
  }
}

TEST_F(BulkBills, ANewKeyWaitsForTheDefaultsRowAndGivesUpAfterItsAttempts) {
  keyCounter(40);
  holdFirstRow("vDefault");
  // The row comes free after 300 ms, by which time three waits have been shown; the call then
  // takes key 40.
  releaseAfter(std::chrono::milliseconds(300));
  EXPECT_EQ(vbbpkeynew(ctx, "NTH"), key(40));
  EXPECT_THAT(program.shown, ElementsAre(" Waiting for vDefault to become available 1",
                                         " Waiting for vDefault to become available 2",
                                         " Waiting for vDefault to become available 3"));
  ctx.session.closeAll();
  EXPECT_EQ(keyCounter(), 41);

  program.shown.clear();
  // With the hook gone nothing frees the row, so the attempts run out: 10,000 waits and the
  // failure notice make 10,001.
  program.clock.afterSleep = nullptr;
  holdFirstRow("vDefault");
  EXPECT_EQ(vbbpkeynew(ctx, "NTH"), "");
  EXPECT_EQ(program.shown.size(), 10'001u);
  EXPECT_EQ(program.shown.back(), "      Failed to get new Primary Key to create new Bulk Bill record.      ");
  EXPECT_FALSE(ctx.session.used("de"));  // opened by the call, so closed by it
}

TEST_F(BulkBills, TheLastBatchOfATypeIsOfThatLocationAndType) {
  batch("NTH", "M ", "B00001");
  batch("NTH", "M ", "B00002");
  batch("NTH", "V ", "B00003");
  batch("STH", "M ", "B00004");
  batch("NTH", "AX", "B00005");
  struct Case {
    const char* location;
    const char* type;
    const char* last;
  };
  // The misses have rows close by, such as NTH's V batch for STH, which must not be returned.
  const Case cases[] = {
      {"NTH", "M", "B00002"}, {"NTH", "V ", "B00003"}, {"STH", "M", "B00004"}, {"NTH", "AX", "B00005"},
      {"STH", "V", ""},       {"NTH", "DC", ""},       {"ZZZ", "M", ""},  // past every key
      {"AAA", "M", ""},  // before every key
  };
  // Leaves de selected beforehand, so the loop can tell that vbblast2 returns to the caller's work
  // area.
  runtime::vdefaultopen(ctx);
  for (const Case& c : cases) {
    EXPECT_EQ(vbblast2(ctx, c.location, c.type), c.last) << c.location << c.type;
    EXPECT_EQ(ctx.session.selectedAlias(), "de");
  }
}

TEST_F(BulkBills, TheCurrentBatchIsMarkedForRecalculation) {
  const xb::FieldValues paid = {{"frecalc", ""}, {"outstand", "N"}, {"billamt", 120.5}, {"modkey", 3}};
  batch("NTH", "M ", "B00001", paid);
  batch("NTH", "M ", "B00002", paid);

  // Three different answers: a blank type gives six blanks, the width of a batch number; a
  // location without a batch gives an empty string; otherwise the last batch is reset and its
  // number returned.
  EXPECT_EQ(getbulkb(ctx, "NTH", "  "), "      ");
  EXPECT_EQ(getbulkb(ctx, "STH", "M "), "");
  EXPECT_EQ(getbulkb(ctx, "NTH", "M ", 77), "B00002");
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00002"}}),
              Holds({{"frecalc", "Y"}, {"outstand", "Y"}, {"billamt", 0}, {"modkey", 77}}));
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00001"}}), Holds(paid));

  // Without a modification key the batch keeps its own.
  EXPECT_EQ(getbulkb(ctx, "NTH", "M"), "B00002");
  ctx.session.closeAll();
  EXPECT_THAT(practice.row("vBBill", {{"billno", "B00002"}}), Holds({{"modkey", 77}}));
}

TEST_F(BulkBills, ACurrentBatchThatStaysLockedIsNoBatch) {
  batch("NTH", "M ", "B00001", {{"frecalc", ""}});
  holdFirstRow("vBBill");
  // A batch that cannot be marked is not handed out; the notice names it.
  EXPECT_EQ(getbulkb(ctx, "NTH", "M "), "");
  EXPECT_THAT(program.shown, Contains(testing::HasSubstr("B00001")));
  ctx.session.closeAll();
  // The second session holds the row and lets go of it here, before the row is read back.
  other.closeAll();
  EXPECT_THAT(practice.row("vBBill"), Holds({{"frecalc", ""}}));
}

TEST_F(BulkBills, BatchesAreFoundByNumberAndType) {
  batch("NTH", "M ", "B00001");
  // Both batches share a number, so location and type have to tell them apart. When the type is
  // left out, it is not checked.
  batch("STH", "V ", "B00001");
  EXPECT_TRUE(vbblocate(ctx, "NTH", "B00001"));
  EXPECT_TRUE(vbblocate(ctx, "STH", "B00001", "V"));
  EXPECT_EQ(ctx.session.area("bb").text("location"), "STH");
  EXPECT_FALSE(vbblocate(ctx, "NTH", "B00001", "V"));
  EXPECT_FALSE(vbblocate(ctx, "NTH", "B00002"));
  EXPECT_EQ(vBBill2Type(ctx, "STH", "B00001"), "V ");
  EXPECT_EQ(vBBill2Type(ctx, "NTH", "B00009"), "");
}

TEST_F(BulkBills, BillTypesBelongToAStreamAndHaveATitle) {
  practice.addAll("vCode", {{{"group", "BB"}, {"code", "M"}, {"descptn", " Medicare "}, {"xfield3", " consult"}},
                            {{"group", "BB"}, {"code", "AX"}, {"descptn", "Amex"}, {"xfield3", "CARD"}}});
  struct Case {
    const char* type;
    const char* oneStream;
    const char* twoStreams;
    const char* title;
  };
  // With two streams, a type whose xfield3 reads CONSULT, blanks and case aside, stays in A; the
  // others, even one without a code row, go to D. With one stream each of them is A.
  const Case cases[] = {
      {"M ", "A", "A", "Medicare"}, {"AX", "A", "D", "Amex"}, {"ZZ", "A", "D", ""},  // no code row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vConsultType(ctx, c.type), c.oneStream) << c.type;
    EXPECT_EQ(vBBTitle(ctx, c.type), c.title) << c.type;
  }
  practice.update("vDefault", {{"location", "NTH"}}, {{"bankcnt", 2}});
  for (const Case& c : cases) EXPECT_EQ(vConsultType(ctx, c.type), c.twoStreams) << c.type;
  EXPECT_FALSE(ctx.session.used("de"));
}

}  // namespace
}  // namespace practice
