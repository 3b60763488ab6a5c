// The four validations of the consult references, their repairs and the total in Index.Log.
#include "reindex/consult_validations.h"

#include <gmock/gmock.h>

#include "reindex/consult_checks.h"
#include "reindex/tests/consult_fixture.h"
#include "testkit/practice_matchers.h"

namespace reindex {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;
using testkit::Holds;
using testkit::reference;

// Each index row here is judged by the table its type belongs to: Cnslt rows 10 and 20 by
// vConSpec, CLens row 30 by vc6Con, and CL row 40 by vc6Order. Row 40 already agrees with its
// order on patient 4, so it must come through uncounted and unlogged.
TEST_F(MultiLocation, TheIndexValidationKeepsOneRowOfADuplicateAndGivesARowItsRecordsPatient) {
  // Reference 10 has three index rows, and the one with a contuloid stands between two without. A
  // repair that simply kept the first or the last row would lose c-10 and fail below.
  add({{"vConSpec", {{"location", "STH"}, {"conrefnum", reference(10)}, {"refnum", reference(1)}}},
       {"vConsult", {{"location", "STH"}, {"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vConsult",
        {{"location", "STH"}, {"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)},
         {"contuloid", "c-10"}}},
       {"vConsult", {{"location", "STH"}, {"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vConSpec", {{"location", "STH"}, {"conrefnum", reference(20)}, {"refnum", reference(2)}}},
       {"vConsult",
        {{"location", "STH"}, {"conrefnum", reference(20)}, {"type", "Cnslt"}, {"refnum", reference(9)},
         {"contuloid", "c-20"}, {"tulomoid", 3}, {"modiid", 5}, {"acked", true}, {"billno", "A0000020"}}},
       {"vc6Con", {{"location", "STH"}, {"c6conref", reference(30)}, {"refnum", reference(3)}}},
       {"vConsult", {{"location", "STH"}, {"conrefnum", reference(30)}, {"type", "CLens"}, {"refnum", reference(8)}}},
       {"vc6Order", {{"location", "NTH"}, {"o6jobnum", reference(40)}, {"refnum", reference(4)}}},
       {"vConsult", {{"location", "NTH"}, {"conrefnum", reference(40)}, {"type", "CL"}, {"refnum", reference(4)}}}});
  // Two surplus rows of reference 10 and two wrong patients, 9 for 2 and 8 for 3, make 4.
  EXPECT_EQ(zVCValidate(run, true, 0), 4);
  EXPECT_THAT(summary(practice, "vConsult"),
              UnorderedElementsAre("STH/10/Cnslt/1", "STH/20/Cnslt/2", "STH/30/CLens/3", "NTH/40/CL/4"));
  // The other two rows had no contuloid, so finding c-10 here shows which of the three was kept.
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(10)}}), Holds({{"contuloid", "c-10"}}));
  // Only the patient of row 20 may change, from 9 to 2. The remaining columns must survive, which
  // rules out a repair that deletes the row and builds a new one from vConSpec.
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(20)}}),
              Holds({{"contuloid", "c-20"}, {"tulomoid", 3}, {"modiid", 5}, {"acked", true}, {"billno", "A0000020"}}));
  // The order is part of the expectation: both duplicates are logged before the patient
  // mismatches. Three rows of one reference give two lines, one for each surplus row. References
  // and patients are padded to seven characters.
  EXPECT_THAT(logged(),
              ElementsAre("zVCValidate() : VC.ConRefNum : duplicate 1st=STH-     10 Type=Cnslt 2nd=STH-     10 Type=Cnslt",
                          "zVCValidate() : VC.ConRefNum : duplicate 1st=STH-     10 Type=Cnslt 2nd=STH-     10 Type=Cnslt",
                          "zVCValidate() vcSP mismatch : STH-     20 Pat=      9 Type=Cnslt vcSP.RefNum=      2",
                          "zVCValidate() C6 mismatch : STH-     30 Pat=      8 Type=CLens C6.RefNum=      3"));
}

// With false as the repair argument the faults are still counted and logged, but no row may be
// added or renumbered.
TEST_F(ConsultReferences, WithoutRepairTheValidationsCountAndChangeNothing) {
  add({{"vConSpec", {{"conrefnum", reference(11)}, {"refnum", reference(1)}}},
       {"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(2)}}},
       {"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(3)}}}});
  // The count is one vConSpec row and two vc6Con rows without an index row. That the two vc6Con
  // rows share reference 21 adds nothing to the 3, nor does it give a line in the log.
  EXPECT_EQ(vvConRefCheck(run, false), 3);
  EXPECT_THAT(practice.rows("vConsult"), IsEmpty());
  EXPECT_THAT(practice.column("vc6Con", "c6conref"), ElementsAre(reference(21), reference(21)));
  // The total comes last, after the lines of the separate validations, and equals the number of
  // fault lines above it.
  EXPECT_THAT(logged(), ElementsAre("zvcSPValidate () : vcSP not found in VC    -     11",
                                    "vC6ConRefVCCheck() : C6 not found in VC    -     21",
                                    "vC6ConRefVCCheck() : C6 not found in VC    -     21",
                                    "3 Consult problem detected !"));
}

// Five references, each with its own state: 10 is held by two patients, 11 has no index row, 12
// has an index row of another patient, and 13 is also the number of another patient's order. After
// the duplicate is renumbered, 300 is a sixth that has no index row yet.
TEST_F(ConsultReferences, SpectacleConsultsGetTheirRowsAndADuplicateANumberOfItsOwn) {
  // New references are drawn from conref1, so setting it beforehand fixes the number that the
  // duplicate gets: 300.
  practice.update("vDefault", {}, {{"conref1", 300}});
  add({{"vConSpec", {{"conrefnum", reference(10)}, {"refnum", reference(1)}, {"condate", "2026-03-07"}}},
       {"vConSpec", {{"conrefnum", reference(10)}, {"refnum", reference(2)}, {"condate", "2026-03-08"}}},
       {"vConsult", {{"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vConSpec", {{"conrefnum", reference(11)}, {"refnum", reference(1)}, {"optom", "JD"}}},
       {"vConSpec", {{"conrefnum", reference(12)}, {"refnum", reference(1)}}},
       {"vConsult", {{"conrefnum", reference(12)}, {"type", "Cnslt"}, {"refnum", reference(7)}, {"contuloid", "c-12"}}},
       {"vConSpec", {{"conrefnum", reference(13)}, {"refnum", reference(1)}, {"condate", "2026-03-09"}}},
       {"vConsult", {{"conrefnum", reference(13)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vc6Order", {{"o6jobnum", reference(13)}, {"refnum", reference(5)}, {"rxdate", "2026-04-01"}}}});
  // The 5 is made up of the duplicate of 10, the order conflict of 13, the missing index rows of
  // 300 and 11, and the mismatch of 12. Renumbering must come before the search for missing index
  // rows, or 300 would be left without one.
  EXPECT_EQ(zvcSPValidate(run, true, 0), 5);
  // The first row of reference 10 keeps its number, and with it the index row of patient 1; the
  // second, of patient 2, moves to 300. The location is empty in this fixture, which is why each
  // line starts with a slash.
  EXPECT_THAT(summary(practice, "vConSpec"), ElementsAre("/10/1", "/300/2", "/11/1", "/12/1", "/13/1"));
  EXPECT_THAT(summary(practice, "vConsult"),
              UnorderedElementsAre("/10/Cnslt/1", "/12/Cnslt/1", "/13/Cnslt/1", "/11/Cnslt/1", "/300/Cnslt/2"));
  // An index row that is added takes over columns of its consult, here the optom, and does not
  // merely hold the reference and patient.
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(11)}}), Holds({{"optom", "JD"}, {"lupload", false}}));
  // The row of reference 12 is corrected in place from patient 7 to 1, so its contuloid is still
  // there.
  EXPECT_THAT(practice.row("vConsult", {{"conrefnum", reference(12)}}), Holds({{"contuloid", "c-12"}}));
  // Seven lines for a count of 5, because each of the two added index rows also logs a "VC added"
  // line. Dates are written day first, and a consult without a date shows only the slashes.
  EXPECT_THAT(logged(),
              UnorderedElementsAre(
                  "zvcSPValidate () : vConSpec.ConRefNum Duplicate    -     10 2nd=   -     10",
                  "vvcSPO6Check() : vcSP.ConRefNum O6 conflict    -     13 Pat=      1 09/03/2026 O6=   -     13 Pat=      5 "
                  "01/04/2026",
                  "zvcSPValidate () : vcSP not found in VC    -    300", "VC added    -    300 Pat-      2 08/03/2026 Type=Cnslt",
                  "zvcSPValidate () : vcSP not found in VC    -     11", "VC added    -     11 Pat-      1   /  /     Type=Cnslt",
                  "zvcSPValidate () : vcSP VC::RefNum mismatch    -     12 Pat=      1 VC.RefNum=      7   /  /     Cnslt"));
}

// Here a mismatch is settled the other way round than for spectacle consults: index row 24 keeps
// patient 9, and the contact lens consult of patient 5 moves to a new reference with an index row
// of its own.
TEST_F(ConsultReferences, ContactLensConsultsTakeTheirPatientAndCollidingOnesANewReference) {
  // Three rows need a new number, and the numbers show the order of the checks: 400 goes to the
  // duplicate of 21, 401 to the row that shares 22 with a spectacle consult, and 402 to the
  // mismatch at 24.
  practice.update("vDefault", {}, {{"conref1", 400}});
  add({{"vc6Con", {{"c6conref", reference(20)}, {"c6optom", "JD"}}},
       {"vConsult", {{"conrefnum", reference(20)}, {"type", "CLens"}, {"refnum", reference(2)}}},
       {"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(3)}}},
       {"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(3)}}},
       {"vConsult", {{"conrefnum", reference(21)}, {"type", "CLens"}, {"refnum", reference(3)}}},
       {"vConSpec", {{"conrefnum", reference(22)}, {"refnum", reference(1)}}},
       {"vConsult", {{"conrefnum", reference(22)}, {"type", "Cnslt"}, {"refnum", reference(1)}}},
       {"vc6Con", {{"c6conref", reference(22)}, {"refnum", reference(4)}}},
       {"vc6Con", {{"c6conref", reference(24)}, {"refnum", reference(5)}}},
       {"vConsult", {{"conrefnum", reference(24)}, {"type", "CLens"}, {"refnum", reference(9)}}}});
  const int count = zC6Validate(run, true, 0);
  EXPECT_EQ(count, 5);
  // The row of reference 20 was added without a patient and takes 2 from its index row; it keeps
  // its reference.
  EXPECT_THAT(summary(practice, "vc6Con"), ElementsAre("/20/2", "/21/3", "/400/3", "/401/4", "/402/5"));
  // The four index rows that were there are unchanged, and each renumbered consult has gained a
  // CLens row under its new number.
  EXPECT_THAT(summary(practice, "vConsult"),
              UnorderedElementsAre("/20/CLens/2", "/21/CLens/3", "/22/Cnslt/1", "/24/CLens/9", "/400/CLens/3",
                                   "/401/CLens/4", "/402/CLens/5"));
  // The duplicate of a repaired vc6Con reference is told on the screen and not in Index.Log, as
  // the last expectation of this test confirms.
  EXPECT_THAT(program.shown, Contains(HasSubstr("vC6ConRefDuplicateCheck() : C6 c6ConRef duplicate 1st=")));
  // Reading the lines closes the log, so they are fetched once and kept for the expectations that
  // follow.
  const std::vector<std::string> log = logged();
  EXPECT_THAT(log, Contains("C6 missing RefNum : VC.RefNum=      2"));
  EXPECT_THAT(log, Contains(HasSubstr("vC6ConRefCheck() : C6 vcSP Duplicate     -     22 Pat=      4")));
  EXPECT_THAT(log, Contains("vC6ConRefVCCheck() : C6 VC::RefNum mismatch    -     24 Pat=      5 VC.RefNum=      9   /  /"
                            "     Type=CLens"));
  // The match is case-sensitive. The line "C6 vcSP Duplicate" with its capital D is in the log and
  // does not disturb this expectation.
  EXPECT_THAT(log, Not(Contains(HasSubstr("duplicate"))));
}

TEST_F(ConsultReferences, ADuplicateThatGetsNoNewReferenceIsLeftAndTold) {
  add({{"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(3)}}},
       {"vc6Con", {{"c6conref", reference(21)}, {"refnum", reference(3)}}}});
  // The counter conref1 is in vDefault, so while its row is held no new reference can be drawn.
  holdFirstRow("vDefault");
  // The check is called here by itself and not through zC6Validate, so vc6Con has to be opened
  // first.
  vC6Open(run, "locconref");
  // A duplicate that could not be renumbered does not count as repaired, hence 0, although it is
  // logged.
  EXPECT_EQ(vC6ConRefDuplicateCheck(run, true, 0), 0);
  EXPECT_THAT(practice.column("vc6Con", "c6conref"), ElementsAre(reference(21), reference(21)));
  EXPECT_THAT(logged(), ElementsAre("vC6ConRefDuplicateCheck() : C6 c6ConRef duplicate left    -     21 Pat=      3: "
                                    "no new reference was to be had"));
}

// An order that gets a new number has to take along the contact lens consult that points to it.
// Consult 35 belongs to patient 4, as does the second order of 30, so its c6jobnum must follow
// that order to 500.
TEST_F(ConsultReferences, OrdersOfOneReferenceAreSeparatedAndWrongLinksUndone) {
  practice.update("vDefault", {}, {{"conref1", 500}});
  add({{"vc6Order", {{"o6jobnum", reference(30)}, {"refnum", reference(3)}}},
       {"vc6Order", {{"o6jobnum", reference(30)}, {"refnum", reference(4)}}},
       {"vc6Con", {{"c6conref", reference(35)}, {"refnum", reference(4)}, {"c6jobnum", reference(30)}}},
       {"vc6Con", {{"c6conref", reference(31)}, {"refnum", reference(6)}, {"c6jobnum", reference(32)},
                   {"condate", "2026-02-01"}}},
       {"vc6Order", {{"o6jobnum", reference(32)}, {"refnum", reference(7)}, {"rxdate", "2026-02-02"}}},
       {"vc6Order", {{"o6jobnum", reference(33)}, {"refnum", reference(3)}}},
       {"vConsult", {{"conrefnum", reference(33)}, {"type", "CL"}, {"refnum", reference(8)}, {"date", "2026-01-05"}}}});
  // Three faults were set up: the second order of 30, the index row of 33 with another patient,
  // and the link from consult 31 to an order of patient 7.
  EXPECT_EQ(zO6Validate(run, true, 0), 3);
  EXPECT_THAT(summary(practice, "vc6Order"), ElementsAre("/30/3", "/500/4", "/32/7", "/33/3"));
  // Had the link stayed at 30, the consult of patient 4 would point to the order of patient 3.
  EXPECT_THAT(practice.row("vc6Con", {{"c6conref", reference(35)}}), Holds({{"c6jobnum", reference(500)}}));
  // The link to order 32 is cleared because the patients differ, 6 against 7. The order's patient
  // is kept in refnum0.
  EXPECT_THAT(practice.row("vc6Con", {{"c6conref", reference(31)}}), Holds({{"c6jobnum", ""}, {"refnum0", reference(7)}}));
  // The renumbered order leaves no line here, so there are two lines for a count of 3. The date in
  // the first is that of the index row, 5 January.
  EXPECT_THAT(logged(),
              ElementsAre("**** vO6VCCheck() : O6 VC::RefNum mismatch    -     33 Pat=      3 VC.RefNum=      8 05/01/2026 "
                          "Type=CL   ",
                          "      3  vO6JobNumCheck() : C6 O6::RefNum mismatch    -     31 Pat=      6 01/02/2026 "
                          "O6.RefNum=      7 02/02/2026"));
}

// Four faults meet on reference 10: an index row with the wrong patient, a second copy of it, a
// missing bill number, and an order of another patient under the same number. The checks run one
// after another, so none may undo what an earlier one repaired.
TEST_F(MultiLocation, ACloudConsultRepairedByTheChecksKeepsWhatTheImportMatchesItBy) {
  add({{"vConSpec",
        {{"location", "STH"}, {"conrefnum", reference(10)}, {"refnum", reference(1)}, {"billno", "A0000001"},
         {"ocontuloid", "c-10"}}},
       {"vConsult",
        {{"location", "STH"}, {"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(9)},
         {"contuloid", "c-10"}, {"tulomoid", 6}, {"modiid", 2}, {"acked", true}}},
       {"vConsult", {{"location", "STH"}, {"conrefnum", reference(10)}, {"type", "Cnslt"}, {"refnum", reference(9)}}},
       {"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(10)}, {"refnum", reference(3)}}}});
  // The counter is kept for each location. Only that of STH is set, and the order at STH is
  // expected to get 50 from it.
  practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 50}});
  vcCheck(run, true, &run.log);
  vConCheck(run);
  vvConRefCheck(run, true);
  vConRefCheck(run);
  const std::vector<testkit::Record> cloud = practice.rows("vConsult", {{"contuloid", "c-10"}});
  // This stops the test when the row is gone or doubled, since the next line reads the first
  // element.
  ASSERT_EQ(cloud.size(), 1);
  // Patient and bill number come from the consult, while the other columns are those the index row
  // had before.
  EXPECT_THAT(cloud[0], Holds({{"location", "STH"}, {"conrefnum", reference(10)}, {"refnum", reference(1)},
                               {"tulomoid", 6}, {"modiid", 2}, {"acked", true}, {"billno", "A0000001"}}));
  // Counted without the contuloid, so a leftover duplicate or an index row for the order under 10
  // would show up.
  EXPECT_EQ(practice.rows("vConsult", {{"location", "STH"}, {"conrefnum", reference(10)}}).size(), 1);
  EXPECT_THAT(practice.row("vConSpec"), Holds({{"conrefnum", reference(10)}, {"billno", "A0000001"}}));
  // Of the two that share reference 10, the order has to give way; the consult keeps the number
  // under which its index row is found.
  EXPECT_THAT(practice.row("vc6Order"), Holds({{"o6jobnum", reference(50)}}));
}

}  // namespace
}  // namespace reindex
