// The consult-reference allocator and the checks of the consult index against its records.
#include "reindex/consult_checks.h"

#include <gmock/gmock.h>

#include "reindex/tests/consult_fixture.h"
#include "testkit/practice_matchers.h"

namespace reindex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;
using testkit::Holds;
using testkit::reference;

// The location's counter holds the next number to try. The allocator starts there, passes over
// numbers in use at that location, goes back to 1 after 8000000 and stores the number after the
// one it gave.
TEST_F(MultiLocation, TheAllocatorSkipsWhatTheLocationHoldsAndWrapsAtTheEndOfTheSeries) {
  struct Case {
    const char* name;
    double counter;
    const char* kind;
    std::vector<Row> rows;
    int expected;
    // The counter as stored afterwards. It may stand at 8000001, past the end of the series; the
    // wrap then happens at the next call, as the second case shows.
    double after;
  };
  // Two cases need more than one step. With 57 held by a spectacle consult and 58 by an order, the
  // result is 59 and the counter 60. With 8000000 held by an order, the search wraps to 1, finds
  // it held by a consult and gives 2, leaving 3.
  const Case cases[] = {
      {"the highest number", 8000000, "", {}, 8000000, 8000001},
      {"past the highest", 8000001, "", {}, 1, 2},
      {"a counter of 0 hands out 1, never 0", 0, "", {}, 1, 2},
      {"a counter below 0", -4, "", {}, 1, 2},
      {"an index row here", 57, "", {{"vConsult", {{"location", "STH"}, {"conrefnum", reference(57)}}}}, 58, 59},
      {"a spectacle consult here and an order here",
       57,
       "",
       {{"vConSpec", {{"location", "STH"}, {"conrefnum", reference(57)}}},
        {"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(58)}}}},
       59,
       60},
      {"numbers held at another location only", 57, "",
       {{"vConsult", {{"location", "NTH"}, {"conrefnum", reference(57)}}},
        {"vConSpec", {{"location", "NTH"}, {"conrefnum", reference(57)}}}},
       57, 58},
      {"an order here, for an order", 57, "O6", {{"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(57)}}}}, 58,
       59},
      {"the end of the series in use", 8000000, "C6",
       {{"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(8000000)}}},
        {"vConSpec", {{"location", "STH"}, {"conrefnum", reference(1)}}}},
       2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::string_view table : {"vConsult", "vConSpec", "vc6Con", "vc6Order"}) {
      // The cases share one practice, so the rows of the case before must go first.
      if (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    add(c.rows);
    practice.update("vDefault", {{"location", "STH"}}, {{"conref1", c.counter}});
    EXPECT_EQ(vNxtConRef(run, c.kind, "STH"), reference(c.expected));
    EXPECT_EQ(counter("STH"), c.after);
    // Closes whatever is still open before the next case changes the rows.
    ctx.session.closeAll();
  }
}

// In both situations the caller gets empty text in place of a reference and must be ready for it.
TEST_F(ConsultReferences, TheAllocatorGivesNothingOnceTheRunHasFailedOrWhileTheCounterIsHeld) {
  ctx.ferror_ = true;
  EXPECT_EQ(vNxtConRef(run, "", ""), "");
  ctx.ferror_ = false;
  holdFirstRow("vDefault");
  EXPECT_EQ(vNxtConRef(run, "", ""), "");
  // Neither attempt used up a number.
  EXPECT_EQ(counter(), 0);
}

TEST_F(ConsultReferences, TheIndexCheckRemovesWhatHasNoRecordAndKeepsWhatHas) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // An entry reads location/reference/type/patient. The location is blank in this practice,
    // hence the leading slash.
    std::vector<std::string> index;  // what stays of vConsult
    std::vector<std::string> lines;  // of Index.Log
  };
  // Shared by two cases: one where a contact-lens consult names the order, and one where the order
  // stands alone.
  const xb::FieldValues order = {{"o6jobnum", reference(30)}, {"refnum", reference(3)}, {"rxdate", "2026-05-01"}};
  // The type of an index row tells where its record must be: Cnslt in vConSpec, CLens in vc6Con,
  // CL in vc6Order. A missing contact-lens consult or order is logged, while a missing spectacle
  // consult, a duplicate or a row without a reference goes silently. An order named by a consult's
  // c6jobnum is covered by that consult's row, so its own CL row is dropped without a line.
  const Case cases[] = {
      {"three rows of one reference: one stays, the cloud's",
       {{"vConSpec", {{"conrefnum", reference(10)}, {"refnum", reference(1)}}},
        {"vConsult", {{"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
        {"vConsult", {{"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}, {"contuloid", "c-1"}}},
        {"vConsult", {{"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}}}},
       {"/10/Cnslt/1"},
       {}},
      {"a row without a reference",
       {{"vConsult", {{"type", "Cnslt"}, {"refnum", reference(1)}}}},
       {},
       {}},
      {"a contact-lens consult's row without the consult",
       {{"vConsult", {{"conrefnum", reference(20)}, {"type", "CLens"}, {"refnum", reference(2)}}}},
       {},
       {"vcCheck() : vc6Con not found      20 Pat=      2"}},
      {"an order's row without the order",
       {{"vConsult", {{"conrefnum", reference(30)}, {"type", "CL"}, {"refnum", reference(3)}}}},
       {},
       {"vcCheck() : vc6Order not found      30 Pat=      3"}},
      {"an order's row while a contact-lens consult stands for the order",
       {{"vConsult", {{"conrefnum", reference(30)}, {"type", "CL"}, {"refnum", reference(3)}}},
        {"vConsult", {{"conrefnum", reference(31)}, {"type", "CLens"}, {"refnum", reference(3)}}},
        {"vc6Con", {{"c6conref", reference(31)}, {"refnum", reference(3)}, {"c6jobnum", reference(30)}}},
        {"vc6Order", order}},
       {"/31/CLens/3"},
       {}},
      {"a spectacle consult's row without the consult",
       {{"vConsult", {{"conrefnum", reference(40)}, {"type", "Cnslt"}, {"refnum", reference(4)}}}},
       {},
       {}},
      {"an order without a row gets one",
       {{"vc6Order", order}},
       {"/30/CL/3"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new practice for each case, because Index.Log is compared as a whole and lines of earlier
    // cases would count.
    testkit::Practice fresh({.tables = {"vConsult", "vConSpec", "vc6Con", "vc6Order"}});
    testkit::TestProgram program(fresh.folder());
    // qkenvinit does not run here, so the setting that hides deleted rows has to be made by hand.
    program.ctx.session.settings().hideDeleted = true;
    reindex::Run check(program.ctx, CommandWords{});
    check.log.create(fresh.path("Index.Log"));
    for (const Row& row : c.rows) fresh.add(row.table, row.values);
    vcCheck(check, true, &check.log);
    qkLogClose(check.log);
    EXPECT_THAT(summary(fresh, "vConsult"), UnorderedElementsAreArray(c.index));
    EXPECT_THAT(logLines(fresh), testing::ElementsAreArray(c.lines));
    // The summary does not show contuloid, so the survivor is checked separately. The row that
    // carries it stands second of three: keeping simply the first or the last would fail here.
    if (std::string(c.name).starts_with("three")) {
      EXPECT_EQ(fresh.row("vConsult")["contuloid"].text(), "c-1");
    }
  }
}

TEST_F(ConsultReferences, WithoutRepairTheIndexCheckOnlyTellsAndStillRemovesDuplicates) {
  add({{"vConsult", {{"conrefnum", reference(20)}, {"type", "CLens"}, {"refnum", reference(2)}}},
       {"vConsult", {{"conrefnum", reference(20)}, {"type", "CLens"}, {"refnum", reference(2)}}}});
  // False means no repair, and without a log the message goes to the notifier.
  vcCheck(run, false, nullptr);
  // One of the two equal rows goes; the other stays although its consult is missing, since that
  // removal belongs to the repair.
  EXPECT_EQ(practice.rows("vConsult").size(), 1);
  EXPECT_THAT(logged(), IsEmpty());
  EXPECT_THAT(program.shown, testing::Contains("vcCheck() : vc6Con not found      20 Pat=      2"));
}

// The consult's own date wins over the index row's, and the correction leaves no line in the log.
TEST_F(ConsultReferences, TheIndexRowTakesTheDateOfItsConsult) {
  add({{"vConSpec", {{"conrefnum", reference(10)}, {"refnum", reference(1)}, {"condate", "2026-03-07"}}},
       {"vConsult", {{"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}, {"date", "2026-03-01"}}}});
  vcCheck(run, true, &run.log);
  EXPECT_THAT(practice.row("vConsult"), Holds({{"date", "2026-03-07"}}));
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(MultiLocation, AnOrderWhoseReferenceAConsultHoldsIsRenumberedAndTheConsultKeepsItsRow) {
  // The first free number for STH: the renumbered order must get 500 and leave the counter at 501.
  practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 500}});
  add({{"vConSpec", {{"location", "STH"}, {"conrefnum", reference(30)}, {"refnum", reference(1)}}},
       {"vConsult",
        {{"location", "STH"}, {"conrefnum", reference(30)}, {"type", "Cnslt"}, {"refnum", reference(1)},
         {"contuloid", "c-1"}, {"tulomoid", 4}, {"billno", "A0000009"}}},
       {"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(30)}, {"refnum", reference(3)}}},
       // A reference held by a consult of another location is no conflict.
       {"vc6Order", {{"location", "NTH"}, {"o6jobnum", reference(41)}, {"refnum", reference(5)}}},
       {"vConSpec", {{"location", "STH"}, {"conrefnum", reference(41)}, {"refnum", reference(6)}}},
       {"vConsult", {{"location", "STH"}, {"conrefnum", reference(41)}, {"type", "Cnslt"}, {"refnum", reference(6)}}}});
  vcCheck(run, true, &run.log);
  // At STH order 30 meets consult 30 and has to move. Order 41 belongs to NTH while consult 41
  // belongs to STH, so that order keeps its number.
  EXPECT_THAT(practice.row("vc6Order", {{"location", "STH"}}), Holds({{"o6jobnum", reference(500)}}));
  EXPECT_THAT(practice.row("vc6Order", {{"location", "NTH"}}), Holds({{"o6jobnum", reference(41)}}));
  // The consult's index row must come through whole, including the fields that the order's row has
  // no values for.
  EXPECT_THAT(practice.row("vConsult", {{"contuloid", "c-1"}}),
              Holds({{"conrefnum", reference(30)}, {"tulomoid", 4}, {"billno", "A0000009"}}));
  // Both orders also gain a CL row of their own, the moved one under its new number.
  EXPECT_THAT(summary(practice, "vConsult"),
              UnorderedElementsAre("STH/30/Cnslt/1", "STH/500/CL/3", "STH/41/Cnslt/6", "NTH/41/CL/5"));
  EXPECT_EQ(counter("STH"), 501);
  // The patient in the line is 1, the one of the consult that holds the reference; the order's
  // patient is 3.
  EXPECT_THAT(logged(), ElementsAre("O6Check3() : Update o6JobNum PatRef='      1' from 'STH-     30' to '    500'"));
  EXPECT_TRUE(run.fo6error_);
}

TEST_F(ConsultReferences, ARenumberedOrderTakesItsContactLensConsultsAlongAndNeedsNoRowOfItsOwn) {
  practice.update("vDefault", {}, {{"conref1", 700}});
  add({{"vConSpec", {{"conrefnum", reference(30)}, {"refnum", reference(1)}}},
       {"vConsult", {{"conrefnum", reference(30)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vc6Order", {{"o6jobnum", reference(30)}, {"refnum", reference(3)}}},
       {"vc6Con", {{"c6conref", reference(31)}, {"refnum", reference(3)}, {"c6jobnum", reference(30)}}},
       {"vc6Con", {{"c6conref", reference(32)}, {"refnum", reference(3)}, {"c6jobnum", reference(30)}}},
       {"vConsult", {{"conrefnum", reference(31)}, {"type", "CLens"}, {"refnum", reference(3)}}},
       {"vConsult", {{"conrefnum", reference(32)}, {"type", "CLens"}, {"refnum", reference(3)}}}});
  vcCheck(run, true, &run.log);
  // Both consults point to the order by c6jobnum and must follow it from 30 to 700, or they would
  // lose their order.
  EXPECT_THAT(practice.column("vc6Con", "c6jobnum"), ElementsAre(reference(700), reference(700)));
  EXPECT_THAT(practice.row("vc6Order"), Holds({{"o6jobnum", reference(700)}}));
  // There is no /700/CL/3: the consults 31 and 32 already stand for the order in the index.
  EXPECT_THAT(summary(practice, "vConsult"), UnorderedElementsAre("/30/Cnslt/1", "/31/CLens/3", "/32/CLens/3"));
}

// The same conflict as in the renumbering tests, but with a reference that begins with a star: the
// order keeps it and nothing is logged.
TEST_F(ConsultReferences, AnOrderMarkedWithAStarIsNotReconciled) {
  add({{"vConSpec", {{"conrefnum", "*30"}, {"refnum", reference(1)}}},
       {"vConsult", {{"conrefnum", "*30"}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vc6Order", {{"o6jobnum", "*30"}, {"refnum", reference(3)}}}});
  vcCheck(run, true, &run.log);
  EXPECT_THAT(practice.column("vc6Order", "o6jobnum"), ElementsAre("*30"));
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(ConsultReferences, TheCompletionGivesEveryNumberedConsultItsRowAndOneBillNumber) {
  // The rows cover both directions. Consults 10 and 20 lack an index row; consult 11 has one that
  // holds the bill number the consult itself lacks. One consult of each kind has no reference and
  // so can get no row.
  add({{"vConSpec", {{"conrefnum", reference(10)}, {"refnum", reference(1)}, {"billno", "A0000001"},
                     {"condate", "2026-03-07"}, {"optom", "JD"}, {"contype", "10900M"}}},
       {"vConSpec", {{"conrefnum", reference(11)}, {"refnum", reference(1)}}},
       {"vConsult", {{"conrefnum", reference(11)}, {"type", "Cnslt"}, {"refnum", reference(1)}, {"billno", "A0000002"}}},
       {"vConSpec", {{"refnum", reference(1)}, {"billno", "A0000003"}}},
       {"vc6Con", {{"c6conref", reference(20)}, {"refnum", reference(2)}, {"c6billno", "A0000004"}}},
       {"vc6Con", {{"refnum", reference(2)}}},
       {"vConsult", {{"type", "CLens"}, {"refnum", reference(2)}, {"conrefnum", reference(21)}}},
       {"vConsult", {{"type", "CLens"}, {"refnum", reference(2)}}}});
  vConCheck(run);
  ctx.session.closeAll();
  // Row 21 stays although no consult 21 exists, as this step does not look for orphans; the index
  // row without a reference goes.
  EXPECT_THAT(summary(practice, "vConsult"), UnorderedElementsAre("/10/Cnslt/1", "/11/Cnslt/1", "/20/CLens/2",
                                                                  "/21/CLens/2"));
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(10)}}),
              Holds({{"billno", "A0000001"}, {"date", "2026-03-07"}, {"optom", "JD"}, {"contype", "10900M"},
                     {"lupload", true}}));
  // Here the bill number travels from the index row back to the consult.
  EXPECT_THAT(practice.row("vConSpec", {{"conrefnum", reference(11)}}), Holds({{"billno", "A0000002"}}));
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(20)}}), Holds({{"billno", "A0000004"}}));
}

// One counter past 8000000 is enough to reset the counters of all locations, even one that is
// still in range.
TEST_F(MultiLocation, ACounterPastTheEndResetsEveryLocationAboveItsHighestReference) {
  practice.update("vDefault", {{"location", "NTH"}}, {{"conref1", 8000005}});
  practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 77}});
  // Of these references 40 is the highest that counts for NTH. 9000000 lies beyond the series,
  // 8000000 is its very end, ABC is no number, and 90 belongs to the blank location.
  add({{"vConsult", {{"location", "NTH"}, {"conrefnum", reference(12)}}},
       {"vConSpec", {{"location", "NTH"}, {"conrefnum", reference(9000000)}}},
       {"vc6Con", {{"location", "NTH"}, {"c6conref", reference(40)}}},
       {"vc6Order", {{"location", "NTH"}, {"o6jobnum", "ABC"}}},
       {"vc6Order", {{"location", "NTH"}, {"o6jobnum", reference(8000000)}}},
       {"vConsult", {{"location", "   "}, {"conrefnum", reference(90)}}}});
  EXPECT_TRUE(vConRefCheck(run));
  EXPECT_EQ(counter("NTH"), 41);
  // STH holds no references, so its counter starts again at 1 although 77 was in range.
  EXPECT_EQ(counter("STH"), 1);
  // This call gives the highest reference itself, one below the new counter.
  EXPECT_EQ(vConRefCheckX(run, "NTH"), 40);

  // NTH now stands at 41, so the second check finds no counter past the end.
  practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 77}});
  EXPECT_TRUE(vConRefCheck(run));
  EXPECT_EQ(counter("STH"), 77);  // no counter past the end: nothing changes
}

}  // namespace
}  // namespace reindex
