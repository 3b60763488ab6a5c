// The patient-side repairs: history keys and names, the derived data of every patient, appointment keys and the short
// consults of an older release.
#include "updater/patients.h"

#include <gmock/gmock.h>

#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;
using testing::SizeIs;

// The practice starts with these tables and with vDefault rows for two locations, the blank one
// and NTH, where the tests set the key counters.
class PatientsTest : public MigrationFixture {
 protected:
  PatientsTest()
      : MigrationFixture({.tables = {"vPatHist", "VPatient", "VPatFlag", "wDocument", "vPPhone", "vSpec", "vc6Order",
                                     "vAppoint", "vConSpec"},
                          .locations = {"", "NTH"}}) {}
};

TEST_F(PatientsTest, EveryPatientGetsItsFlagsMarksPhonesAndHistoryNames) {
  // The counter's own value is the first key given: the history row of patient 12, which has no
  // pkey, gets 50, while the rows with 7 and 8 keep theirs.
  practice.update("vDefault", {{"location", ""}}, {{"pkey", 50}});
  practice.add("VPatient", {{"refnum", 12}, {"surname", "Lee"}, {"given_name", "Ann"}, {"phone3", "0412 345 678"}});
  // Patient 13 already has a mobile, so phone3 must not replace it; patient 12 has none and gets
  // phone3 without its blanks, "0412 345 678" becoming 0412345678.
  practice.add("VPatient", {{"refnum", 13}, {"mobile", "0499"}, {"phone3", "0412 000 000"}});
  practice.add("VPatient", {{"refnum", 14}});
  // The phtype of a history row decides which mark its patient gets: T gives ftodo, X gives
  // fextref and C gives fcode. Patient 13 has two rows and gets both marks.
  practice.add("vPatHist", {{"phrefnum", 12}, {"phtype", "T"}});
  practice.add("vPatHist", {{"phrefnum", 13}, {"phtype", "X"}, {"pkey", 7}, {"name", "Kept"}});
  practice.add("vPatHist", {{"phrefnum", 13}, {"phtype", "C"}, {"pkey", 8}});
  practice.add("VPatFlag", {{"refnum", 14}, {"spcnt", 3}, {"clcnt", 2}});  // counts of jobs long gone
  // Of these two jobs the ORDERED one counts and the QUOTED one does not, so spcnt of patient 12
  // comes to 1.
  practice.add("vSpec", {{"refnum", 12}, {"status", "ORDERED"}});
  practice.add("vSpec", {{"refnum", 12}, {"status", "QUOTED"}});
  // A letter that is a word document sets fletter, here even with its class in small letters; the
  // PDF letter of patient 13 does not. A DRAW document sets fdrawing without having a type.
  practice.add("wDocument", {{"refnum", 12}, {"class", "let"}, {"type", "word doc"}, {"pkey", 1}});
  practice.add("wDocument", {{"refnum", 13}, {"class", "LET"}, {"type", "PDF"}, {"pkey", 2}});
  practice.add("wDocument", {{"refnum", 13}, {"class", "DRAW"}, {"pkey", 3}});

  upPatCode(ctx, run);

  EXPECT_THAT(practice.rows("vPatHist"), ElementsAre(Holds({{"pkey", 50}, {"name", "Ann Lee"}}),
                                                     Holds({{"pkey", 7}, {"name", "Kept"}}), Holds({{"pkey", 8}})));
  EXPECT_THAT(practice.rows("VPatient"),
              ElementsAre(Holds({{"mobile", "0412345678"}, {"fextref", "N"}, {"ftodo", "Y"}, {"fhistory", "N"},
                                 {"fcode", "N"}, {"foutstand", "N"}}),
                          Holds({{"mobile", "0499"}, {"fextref", "Y"}, {"ftodo", "N"}, {"fcode", "Y"}}),
                          Holds({{"fextref", "N"}, {"ftodo", "N"}, {"fhistory", "N"}, {"fcode", "N"}})));
  // ElementsAre checks the order too: patient 14 had a flag row before the run and stays first,
  // and the rows made for 12 and 13 follow.
  EXPECT_THAT(practice.rows("VPatFlag"),
              ElementsAre(Holds({{"refnum", 14}, {"fextref", "N"}, {"spcnt", 0}, {"clcnt", 0}}),
                          Holds({{"refnum", 12}, {"ftodo", "Y"}, {"fletter", "Y"}, {"fdrawing", ""}, {"spcnt", 1}}),
                          Holds({{"refnum", 13}, {"fextref", "Y"}, {"fletter", ""}, {"fdrawing", "Y"}})));
  EXPECT_THAT(practice.rows("vPPhone", {{"refnum", 12}}), SizeIs(1));
}

// A second run visits only the patients whose rows differ from what the first run left, each of them for whatever
// part differs.
TEST_F(PatientsTest, ASecondRunMendsWhatChangedSinceTheFirst) {
  for (int refnum = 21; refnum <= 25; ++refnum) {
    practice.add("VPatient",
                 {{"refnum", refnum}, {"surname", "Patient"}, {"phone3", "0412 000 0" + std::to_string(refnum)}});
  }
  practice.add("vSpec", {{"refnum", 25}, {"status", "ORDERED"}});
  upPatCode(ctx, run);
  // Each patient drifts in its own way: a count or a mark in the flag row (21, 24), a balance or a
  // phone in the patient row (22, 23). For 25 both rows stay untouched and only vSpec grows, from
  // one ORDERED job to two.
  practice.update("VPatFlag", {{"refnum", 21}}, {{"spcnt", 5}});
  practice.update("VPatient", {{"refnum", 22}}, {{"balance", 7}});
  practice.update("VPatient", {{"refnum", 23}}, {{"phone3", "0499 111 222"}});
  practice.update("VPatFlag", {{"refnum", 24}}, {{"fhistory", "Y"}});
  practice.add("vSpec", {{"refnum", 25}, {"status", "ORDERED"}});

  upPatCode(ctx, run);

  EXPECT_THAT(practice.rows("VPatFlag"),
              ElementsAre(Holds({{"refnum", 21}, {"spcnt", 0}}), Holds({{"refnum", 22}}),
                          Holds({{"refnum", 23}}), Holds({{"refnum", 24}, {"fhistory", "N"}}),
                          Holds({{"refnum", 25}, {"spcnt", 2}})));
  EXPECT_THAT(practice.rows("VPatient", {{"refnum", 22}}), ElementsAre(Holds({{"conbal", 7}, {"foutstand", "Y"}})));
  EXPECT_THAT(practice.rows("vPPhone", {{"refnum", 23}}), ElementsAre(Holds({{"phone", "0499111222"}})));
}

// The dates, the balances and the marks that the data check keeps in step between a patient and its flag row: each
// drift after a first run is mended by the second, whichever of the two rows it is in.
TEST_F(PatientsTest, ASecondRunPutsBackInStepWhatDriftedBetweenThePatientAndItsFlagRow) {
  const xb::Date early = xb::Date::fromYmd(2025, 3, 1), late = xb::Date::fromYmd(2026, 5, 9);
  struct Drift {
    const char* table;
    xb::FieldValues drifted;
    const char* mendedTable;
    xb::FieldValues mended;
  };
  // In step does not mean equal. With a balance of 3, foutstand is N in the flag row and Y in the
  // patient row, and a dispbal of 4 makes conbal -4 in the flag row while the patient's conbal
  // returns to 3. For nextrecall the later date wins, whichever row holds it.
  const Drift drifts[] = {
      {"VPatFlag", {{"lastvisit", xb::Date()}}, "VPatFlag", {{"lastvisit", early}}},
      {"VPatient", {{"firstvisit", xb::Date()}}, "VPatient", {{"firstvisit", early}}},
      {"VPatFlag", {{"nextrecall", late}}, "VPatient", {{"nextrecall", late}}},
      {"VPatient", {{"nextrecall", late}}, "VPatFlag", {{"nextrecall", late}}},
      {"VPatFlag", {{"optom", ""}}, "VPatFlag", {{"optom", "AB"}}},
      {"VPatient", {{"nextrclet", ""}}, "VPatient", {{"nextrclet", "R2"}}},
      {"VPatFlag", {{"foutstand", "Y"}}, "VPatFlag", {{"foutstand", "N"}}},
      {"VPatient", {{"foutstand", ""}}, "VPatient", {{"foutstand", "Y"}}},
      {"VPatFlag", {{"dispbal", 4}}, "VPatFlag", {{"conbal", -4}}},
      {"VPatient", {{"conbal", 1}}, "VPatient", {{"conbal", 3}}},
      {"VPatFlag", {{"fdrawing", "Y"}}, "VPatFlag", {{"fdrawing", ""}}},
      {"VPatient", {{"fcode", "Y"}}, "VPatient", {{"fcode", "N"}}},
  };
  // One patient for each drift, 41 to 52 for the twelve here, so that no repair hides another; a
  // drift added to the list gets its patient by itself.
  for (int refnum = 41; refnum <= 40 + static_cast<int>(std::size(drifts)); ++refnum) {
    practice.add("VPatient", {{"refnum", refnum}, {"surname", "Patient"}, {"balance", 3}, {"firstvisit", early},
                              {"lastvisit", early}, {"nextrecall", early}, {"nextrclet", "R2"}, {"optom", "AB"}});
  }
  upPatCode(ctx, run);
  int refnum = 40;
  for (const Drift& drift : drifts) practice.update(drift.table, {{"refnum", ++refnum}}, drift.drifted);

  upPatCode(ctx, run);

  refnum = 40;
  for (const Drift& drift : drifts) {
    ++refnum;
    SCOPED_TRACE(std::string(drift.table) + " drifted in " + drift.drifted.front().field);
    EXPECT_THAT(practice.rows(drift.mendedTable, {{"refnum", refnum}}), ElementsAre(Holds(drift.mended)));
  }
}

TEST_F(PatientsTest, AppointmentsWithoutAKeyGetOneOfTheirLocation) {
  // Key 30 is both the counter of NTH and already on a row, so the row without a key gets 31. The
  // 4, though below the counter, is left alone.
  practice.update("vDefault", {{"location", "NTH"}}, {{"appoint", 30}});
  practice.add("vAppoint", {{"location", "NTH"}, {"pkey", 30}});
  practice.add("vAppoint", {{"location", "NTH"}});
  practice.add("vAppoint", {{"location", "NTH"}, {"pkey", 4}});
  verifyap(ctx, run);
  session.closeAll();
  EXPECT_THAT(practice.column("vAppoint", "pkey"), ElementsAre(30, 31, 4));
}

TEST_F(PatientsTest, ShortConsultsBecomeSectionsOnce) {
  practice.create("vcShort");
  practice.add("vcShort", {{"scconref", 5}, {"refnum", 12}, {"scoptom", "AB"}, {"scr_sph1", "+1.25"},
                           {"scl_sph2", "-0.50"}, {"scnote1", "Happy, a long note"}});
  // Consult 6 already has a section, so its short consult must neither add a second one nor
  // overwrite the optom CD.
  practice.add("vcShort", {{"scconref", 6}, {"refnum", 13}});
  practice.add("vConSpec", {{"conrefnum", 6}, {"refnum", 13}, {"optom", "CD"}});
  vCShortConv(ctx, run);
  vCShortConv(ctx, run);
  // The numbers in the field names do not carry over as they are: scr_sph1 lands in r_sphere1, but
  // scl_sph2 lands in l_sphere5.
  EXPECT_THAT(practice.rows("vConSpec"),
              ElementsAre(Holds({{"conrefnum", 6}, {"optom", "CD"}}),
                          Holds({{"conrefnum", 5}, {"refnum", 12}, {"optom", "AB"}, {"r_sphere1", "+1.25"},
                                 {"l_sphere5", "-0.50"}, {"note1", "Happy, a long note"}})));
}

}  // namespace
}  // namespace updater
