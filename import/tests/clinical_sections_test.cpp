/*
 * Runs the writers that turn the sections of one cloud consult record into practice table rows,
 * and compares the rows left behind. A test fills the shared record, wraps it with consult() and
 * hands it to a writer together with ctx, then closes the session before reading rows back through
 * practice. Lens sections go through applyLenses(), because trials, the final and deletions work
 * on the same rows and depend on their order. Record and tables both keep their content within a
 * test, so tests that loop over cases clear them at the start of each pass.
 */
#include <functional>

#include "import/consult_steps.h"
#include "runtime/settings.h"
#include "testkit/practice_fixture.h"

namespace importer {
namespace {

using platform::Json;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::reference;

// The tables that the tests below read or write, apart from vDefault, which is updated without
// being listed here.
const std::vector<std::string> kTables = {"vConsult", "vConSpec", "vc6Con",   "vc6Order",
                                          "vKRead",   "vTPres",   "vRecommend", "VPatient", "VPatFlag"};

// The sections of a consult of patient 12 at STH, applied by calling the writers as the consult import does.
class ClinicalSections : public testkit::PracticeFixture {
 protected:
  // The base is built first, so the locations exist by the time the multi-branch flag is read and
  // the STH row of vDefault is changed. Setting conref1 to 100 keeps it well above 57, the
  // reference of the consult itself.
  ClinicalSections() : PracticeFixture({.tables = kTables, .locations = {"NTH", "STH"}}) {
    ctx.flocation_ = runtime::vmultibranch(ctx);
    practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 100}});
    // Sections without a date of their own are expected to carry this one. A test that replaces
    // record with an empty object loses it.
    record.set("consult_date", Json("2026-12-20"));
    // The consult itself, as the consult import leaves it.
    practice.add("vConsult", {{"location", "STH"},
                              {"conrefnum", reference(57)},
                              {"refnum", reference(12)},
                              {"type", "Cnslt"},
                              {"contuloid", "cloud-1"}});
    // This row carries the consult's cloud identifier in ocontuloid, which is how
    // overRefractions() tells it from the rows that the lens writers add.
    practice.add("vConSpec", {{"location", "STH"},
                              {"conrefnum", reference(57)},
                              {"refnum", reference(12)},
                              {"ocontuloid", "cloud-1"}});
  }

  // The reference, patient and cloud identifier match the two rows added by the constructor;
  // change them together. Tests call this after they have finished changing record, once for each
  // application.
  ImportedConsult consult() const {
    return {.record = record,
            .location = "STH",
            .reference = reference(57),
            .patient = reference(12),
            .cloudId = "cloud-1",
            .optom = "JD",
            .served = "STH"};
  }

  // The lens writers in the order of the consult import.
  bool applyLenses() {
    const ImportedConsult c = consult();
    // Each writer stands to the left of && so that it runs even when an earlier one failed. With
    // the operands swapped, the first false would skip the remaining writers, and a held row would
    // also stop unrelated sections.
    bool done = true;
    if (record.count("contact_lenses.trials") > 0) done = CreateContactLens(ctx, c) && done;
    // The final is applied without looking for its key, so this writer also has to cope with a
    // record that has no final_rx.
    done = CreateContactLensFinal(ctx, c) && done;
    // Deletions come after the trials and the final. The last argument is false for deleted trials
    // and true for deleted finals.
    if (record.count("contact_lenses.deleted_trials") > 0) done = DeleteContactLens(ctx, c, false) && done;
    if (record.count("contact_lenses.deleted_finals") > 0) done = DeleteContactLens(ctx, c, true) && done;
    // The session is closed after a failure too, so a second application in the same test does not
    // start with what the first one left open.
    ctx.session.closeAll();
    return done;
  }

  // A trial as the cloud sends it, with base, combined and over-refraction powers.
  void setTrial(size_t at, const std::string& id, const std::string& combination) {
    // Index 0 gives the prefix "contact_lenses.trials[0]." and, below, the sequence number "1".
    const std::string path = "contact_lenses.trials[" + std::to_string(at) + "].";
    // Base and combined powers differ on purpose: a right sphere of -1.00 in a row shows that the
    // base value was taken, -1.25 the combined one.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"id", id},
             {"rx_combination", combination},
             {"date", "2026-12-19"},
             {"sequence_number", std::to_string(at + 1)},
             {"comment", "fits well"},
             {"right_base_sphere", "-1.00"},
             {"right_combined_sphere", "-1.25"},
             {"left_base_cyl", "-0.50"},
             {"left_combined_cyl", "-0.75"},
             {"right_over_rx_sphere", "+0.25"},
             {"left_over_rx_va", "6/6"},
             {"right_base_bcor", "8.60"},
             {"right_lens_name", "Daily"},
             {"right_lens_price", "45.50"}}) {
      record.set(path + key, Json(value));
    }
  }

  // Rows of vConSpec that are not the consult's own section. An over-refraction holds the
  // identifier of its trial in ocontuloid, such as "trial-1", where the consult's own row holds
  // "cloud-1".
  std::vector<testkit::Record> overRefractions() const {
    std::vector<testkit::Record> rows;
    for (const auto& row : practice.rows("vConSpec")) {
      if (row["ocontuloid"] != "cloud-1") rows.push_back(row);
    }
    return rows;
  }

  // The cloud record under test. It starts with nothing but consult_date, and the tests add their
  // sections by path.
  Json record = Json::object();
};

TEST_F(ClinicalSections, EachRecordReplacesTheConsultsReadingsPrescriptionsAndRecommendations) {
  struct Case {
    // idField names the column that ties a row to its consult: contuloid for recommendations,
    // tuloconid for the other two tables.
    std::string array, table, idField;
    std::function<bool(runtime::Context&, const ImportedConsult&)> writer;
  };
  const Case sections[] = {
      {"keratometry", "vKRead", "tuloconid", CreateKeratometry},
      {"therapeutic_rx", "vTPres", "tuloconid", CreatelnTherapeutic},
      {"recommendations", "vRecommend", "contuloid", CreateRecommendation},
  };
  struct Shape {
    std::string name;
    int elements;  // -1: the key is missing
  };
  for (const Case& section : sections) {
    for (const Shape& shape : {Shape{"two elements", 2}, Shape{"an empty array", 0}, Shape{"no key", -1}}) {
      SCOPED_TRACE(section.array + ", " + shape.name);
      if (!practice.rows(section.table).empty()) practice.markDeleted(section.table, {});
      // Two old rows of this consult must go, while the cloud-2 row of patient 13 must stay. Were
      // the old rows kept, the shape with two elements would end with four rows instead of two.
      practice.add(section.table, {{section.idField, "cloud-1"}, {"refnum", reference(12)}});
      practice.add(section.table, {{section.idField, "cloud-1"}, {"refnum", reference(12)}});
      practice.add(section.table, {{section.idField, "cloud-2"}, {"refnum", reference(13)}});
      record = Json::object();
      // An empty array and a missing key are different records: 0 sets the key with nothing in it,
      // -1 leaves the key out.
      if (shape.elements >= 0) record.set(section.array, Json::array());
      for (int at = 0; at < shape.elements; ++at) {
        const std::string element = section.array + "[" + std::to_string(at) + "].";
        record.set(element + "consult", Json("cloud-1"));  // a recommendation names its consult
        record.set(element + "id", Json("id-" + std::to_string(at)));
      }

      EXPECT_TRUE(section.writer(ctx, consult()));
      ctx.session.closeAll();
      // The -1 of a missing key becomes 0 here, so a record that omits the section must clear the
      // old rows just as an empty array does.
      EXPECT_THAT(practice.rows(section.table, {{section.idField, "cloud-1"}}), SizeIs(std::max(shape.elements, 0)));
      EXPECT_THAT(practice.rows(section.table, {{section.idField, "cloud-2"}}), SizeIs(1));
      for (const auto& row : practice.rows(section.table, {{section.idField, "cloud-1"}})) {
        EXPECT_EQ(row["refnum"], reference(12));
      }
    }
  }
}

TEST_F(ClinicalSections, AReadingTakesTheNumbersGivenAndAKeyFromTheCounter) {
  // The counter value is put on the NTH row although the reading is expected at STH. The last
  // check asks for a key above 0, not for a particular number.
  practice.update("vDefault", {{"location", "NTH"}}, {{"pkey", 40}});
  record.set("keratometry[0].right_reading_mm1", Json("7.85"));
  record.set("keratometry[0].right_reading_at1", Json("180"));
  record.set("keratometry[0].right_reading_cyl", Json(""));
  record.set("keratometry[0].left_ave_reading_d", Json("43.25"));
  record.set("keratometry[0].reading_note", Json("steep"));
  EXPECT_TRUE(CreateKeratometry(ctx, consult()));
  ctx.session.closeAll();
  ASSERT_THAT(practice.rows("vKRead"), SizeIs(1));
  // Numeric text arrives as numbers: "7.85" as 7.85, "180" as 180 and the empty cylinder as 0. The
  // element has no date, so condate is the consult's. An empty result from differences means that
  // the listed fields all match.
  EXPECT_EQ(practice.row("vKRead").differences({{"location", "STH"},
                                                {"refnum", reference(12)},
                                                {"condate", "2026-12-20"},
                                                {"tuloconid", "cloud-1"},
                                                {"note", "steep"},
                                                {"k_rm1", 7.85},
                                                {"k_ra1", 180},
                                                {"k_rcyl", 0},
                                                {"k_ld3", 43.25}}),
            "");
  EXPECT_GT(practice.row("vKRead")["pkey"].number(), 0);
}

TEST_F(ClinicalSections, OnlyTrueMeansBrandSubstitution) {
  // The comparison is exact, including case: "true" and "TRUE" count as no substitution, just like
  // an empty value.
  const std::pair<std::string, bool> cases[] = {{"True", true}, {"true", false}, {"TRUE", false}, {"", false}};
  for (size_t at = 0; at < std::size(cases); ++at) {
    record.set("therapeutic_rx[" + std::to_string(at) + "].brand_substitution", Json(cases[at].first));
    // The drug text is what finds each row again afterwards, since the prescription number is
    // chosen by the writer.
    record.set("therapeutic_rx[" + std::to_string(at) + "].drug", Json("drug " + std::to_string(at)));
  }
  record.set("therapeutic_rx[0].create_date", Json("2026-12-20"));
  // The number is text of seven characters, right-aligned with blanks. The row has no tuloconid,
  // so it does not belong to the consult whose prescriptions are being replaced.
  practice.add("vTPres", {{"location", "STH"}, {"tpresno", "      1"}});  // a number in use is skipped
  EXPECT_TRUE(CreatelnTherapeutic(ctx, consult()));
  ctx.session.closeAll();
  for (size_t at = 0; at < std::size(cases); ++at) {
    SCOPED_TRACE(cases[at].first);
    const testkit::Record row = practice.row("vTPres", {{"drug1", "drug " + std::to_string(at)}});
    EXPECT_EQ(row["brandsubst"].logical(), cases[at].second);
    EXPECT_EQ(row["optom"], "JD");
    EXPECT_NE(row["tpresno"], "      1");
  }
  // The two dates are separate: rxdate agrees with the record's 2026-12-20, while created is a day
  // later, a date that appears nowhere in the record.
  EXPECT_EQ(practice.row("vTPres", {{"drug1", "drug 0"}}).differences({{"rxdate", "2026-12-20"}, {"created", "2026-12-21"}}),
            "");
}

TEST_F(ClinicalSections, ARecommendationIsFoundByItsCloudIdentifierButOneWithoutIsNew) {
  // This row has an empty recid, the same as the first incoming element. If an empty identifier
  // were looked up like any other, the element would overwrite the row of patient 99.
  practice.add("vRecommend", {{"recid", ""}, {"refnum", reference(99)}, {"rxtype", "practice's own"}});
  // Stored under another consult, cloud-0, so that the second element has to move it rather than
  // add a second rec-7.
  practice.add("vRecommend", {{"recid", "rec-7"}, {"contuloid", "cloud-0"}, {"refnum", reference(12)}});
  record.set("recommendations[0].id", Json(""));
  record.set("recommendations[0].consult", Json("cloud-1"));
  record.set("recommendations[0].recommendation_type", Json("Spectacles"));
  // Nested eye values land in flat columns: the right sphere in r_sphere, the direction of the
  // left vertical prism in l_vprismd.
  record.set("recommendations[0].prescription.right_eye.sph", Json("-2.00"));
  record.set("recommendations[0].prescription.left_eye.prism.v.direction", Json("Up"));
  record.set("recommendations[1].id", Json("rec-7"));
  record.set("recommendations[1].consult", Json("cloud-1"));
  EXPECT_TRUE(CreateRecommendation(ctx, consult()));
  ctx.session.closeAll();

  EXPECT_EQ(practice.row("vRecommend", {{"refnum", reference(99)}})["rxtype"], "practice's own");
  EXPECT_EQ(practice.row("vRecommend", {{"rxtype", "Spectacles"}})
                .differences({{"recid", ""},
                              {"contuloid", "cloud-1"},
                              {"refnum", reference(12)},
                              {"condate", "2026-12-20"},
                              {"optom", "JD"},
                              {"r_sphere", "-2.00"},
                              {"l_vprismd", "Up"}}),
            "");
  // The cloud's recommendation moves to the consult that it names.
  EXPECT_THAT(practice.rows("vRecommend", {{"recid", "rec-7"}}), SizeIs(1));
  EXPECT_EQ(practice.row("vRecommend", {{"recid", "rec-7"}})["contuloid"], "cloud-1");
}

TEST_F(ClinicalSections, ANewTrialGetsItsConsultOrderAndOverRefraction) {
  setTrial(0, "trial-1", "SEPARATE");
  // The blanks around the letter are deliberate. The order expected below does not hang on this
  // key: the next test gets one for a trial without it.
  record.set("dispense_enabled", Json(" Y "));
  EXPECT_TRUE(applyLenses());

  const testkit::Record lens = practice.row("vc6Con");
  // The row has two links: contuloid is the trial's own identifier, ocontuloid that of the consult
  // it came from. Base powers go to the columns ending in 1 and over-refraction powers to those
  // ending in 2. The date is the trial's 2026-12-19, not the consult's 2026-12-20.
  EXPECT_EQ(lens.differences({{"location", "STH"},
                              {"c6jobloc", "STH"},
                              {"refnum", reference(12)},
                              {"contuloid", "trial-1"},
                              {"ocontuloid", "cloud-1"},
                              {"isfinal", false},
                              {"c6optom", "JD"},
                              {"condate", "2026-12-19"},
                              {"sequence", "1"},
                              {"note1", "fits well"},
                              {"rsph1", "-1.00"},
                              {"lcyl1", "-0.50"},
                              {"rsph2", "+0.25"},
                              {"lva2", "6/6"}}),
            "");
  // Consult reference and job number must be two different values; the order below is tied to the
  // lens row by both.
  EXPECT_NE(lens["c6conref"], lens["c6jobnum"]);
  EXPECT_EQ(practice.row("vConsult", {{"conrefnum", lens["c6conref"]}})
                .differences({{"type", "CLens"}, {"contuloid", "trial-1"}, {"location", "STH"}, {"date", "2026-12-19"}}),
            "");
  // For SEPARATE the order takes the base powers, hence -1.00 and not -1.25. The price text
  // "45.50" becomes the number 45.5.
  EXPECT_EQ(practice.row("vc6Order")
                .differences({{"o6jobnum", lens["c6jobnum"]},
                              {"c6conref", lens["c6conref"]},
                              {"contuloid", "trial-1"},
                              {"ocontuloid", "cloud-1"},
                              {"rsph", "-1.00"},
                              {"lcyl", "-0.50"},
                              {"rradius", "8.60"},
                              {"rlensname", "Daily"},
                              {"rlensprice", 45.5},
                              {"ltulopro", true}}),
            "");
  ASSERT_THAT(overRefractions(), SizeIs(1));
  const testkit::Record over = overRefractions()[0];
  // The trial number in the note agrees with the sequence "1" of the lens row.
  EXPECT_EQ(over.differences({{"location", "STH"},
                              {"refnum", reference(12)},
                              {"ocontuloid", "trial-1"},
                              {"optom", "JD"},
                              {"r_sphere5", "+0.25"},
                              {"l_va5", "6/6"},
                              {"condate", "2026-12-19"},
                              {"rxnote", "Given Rx is an over-refraction from Trial #1 in CL consult"}}),
            "");
  // The over-refraction has an index row of its own, with the type and cloud identifier of the
  // main consult rather than those of the trial. Looking up vConsult by "cloud-1" therefore finds
  // both, and conrefnum is needed to tell them apart.
  EXPECT_EQ(practice.row("vConsult", {{"conrefnum", over["conrefnum"]}})
                .differences({{"type", "Cnslt"}, {"contuloid", "cloud-1"}}),
            "");
}

// A trial's later records: each case starts from the trial applied once as SEPARATE.
TEST_F(ClinicalSections, ATrialFollowsItsLaterRecords) {
  struct Case {
    std::string name;
    // Runs between two calls of applyLenses(), so the expected counts describe the rows after the
    // second call.
    std::function<void()> change;  // of the record and the rows, after the first application
    size_t overRefractions, lensConsults, orders;
    std::string orderSphere;  // rsph of the order afterwards
    bool isFinal;
  };
  const Case cases[] = {
      {"applied again", []  {}, 1, 1, 1, "-1.00", false},
      {"combined", [this] { setTrial(0, "trial-1", "COMBINED"); }, 0, 1, 1, "-1.25", false},
      {"combined, but billed",
       [this] {
         // COMBINED removes the over-refraction row and moves the order to the combined sphere,
         // -1.25.
         setTrial(0, "trial-1", "COMBINED");
         // A bill number freezes the order: it stays at -1.00 although the trial is now combined.
         // The over-refraction is still removed.
         practice.update("vc6Order", {}, {{"billno", "A0000009"}});
       },
       0, 1, 1, "-1.00", false},
      {"without a combination, and ordered",
       [this] {
         // An empty combination removes the over-refraction just as COMBINED does. The date set in
         // lodate keeps the order as it was, like a bill number.
         setTrial(0, "trial-1", "");
         practice.update("vc6Order", {}, {{"lodate", xb::Date::fromYmd(2026, 12, 20)}});
       },
       0, 1, 1, "-1.00", false},
      {"now the final",
       [this] {
         // The same identifier now arrives as the final and is no longer among the trials. The
         // existing lens row must be turned into the final, not joined by a second one, and its
         // over-refraction stays.
         record.set("contact_lenses.trials", Json::array());
         record.set("contact_lenses.final_rx.id", Json("trial-1"));
         record.set("contact_lenses.final_rx.rx_combination", Json("SEPARATE"));
         record.set("contact_lenses.final_rx.right_base_sphere", Json("-1.00"));
       },
       1, 1, 1, "-1.00", true},
      {"deleted, dispensing",
       [this] {
         record.set("contact_lenses.trials", Json::array());
         // The blanks around the identifier must not keep it from matching the stored "trial-1".
         record.set("contact_lenses.deleted_trials[0]", Json(" trial-1 "));
         record.set("dispense_enabled", Json("Y"));
       },
       0, 0, 0, "", false},
      {"deleted, not dispensing",
       [this] {
         // Without dispense_enabled the lens consult and over-refraction go, but the order stays.
         record.set("contact_lenses.trials", Json::array());
         record.set("contact_lenses.deleted_trials[0]", Json("trial-1"));
       },
       0, 0, 1, "-1.00", false},
      {"deleted, but billed",
       [this] {
         record.set("contact_lenses.trials", Json::array());
         record.set("contact_lenses.deleted_trials[0]", Json("trial-1"));
         record.set("dispense_enabled", Json("Y"));
         // The bill number outweighs dispensing: the order survives the deletion of its trial.
         practice.update("vc6Order", {}, {{"billno", "A0000009"}});
       },
       0, 0, 1, "-1.00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so rows left by the previous case would spoil the counts below.
    for (std::string_view table : {"vc6Con", "vc6Order"}) {
      while (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    for (const auto& row : overRefractions()) {
      practice.markDeleted("vConSpec", {{"conrefnum", row["conrefnum"]}});
      // The index row of an over-refraction has to be found by conrefnum. Its contuloid is
      // "cloud-1", and deleting by that would take the consult's own index row too.
      practice.markDeleted("vConsult", {{"conrefnum", row["conrefnum"]}});
    }
    if (!practice.rows("vConsult", {{"contuloid", "trial-1"}}).empty()) {
      practice.markDeleted("vConsult", {{"contuloid", "trial-1"}});
    }
    // Starting from an empty object also drops the deletion list and dispense_enabled of the
    // previous case.
    record = Json::object();
    setTrial(0, "trial-1", "SEPARATE");
    ASSERT_TRUE(applyLenses());
    // Noted before the change, because after a deletion there is no lens row left to read it from.
    const std::string lensReference = practice.row("vc6Con")["c6conref"].text();
    c.change();

    EXPECT_TRUE(applyLenses());
    EXPECT_THAT(overRefractions(), SizeIs(c.overRefractions));
    EXPECT_THAT(practice.rows("vc6Con"), SizeIs(c.lensConsults));
    // Looking for the first reference shows two things: applying a trial again keeps its
    // reference, and deleting it removes the index row as well.
    EXPECT_THAT(practice.rows("vConsult", {{"conrefnum", lensReference}}), SizeIs(c.lensConsults));
    // One row for the consult itself plus one for each over-refraction; the lens consult has the
    // type CLens and is not counted.
    EXPECT_THAT(practice.rows("vConsult", {{"type", "Cnslt"}}), SizeIs(1 + c.overRefractions));
    ASSERT_THAT(practice.rows("vc6Order"), SizeIs(c.orders));
    if (c.orders > 0) {
      EXPECT_EQ(practice.row("vc6Order")["rsph"], c.orderSphere);
    }
    if (c.lensConsults > 0) {
      EXPECT_EQ(practice.row("vc6Con")["isfinal"].logical(), c.isFinal);
    }
    // The consult's own section and index row are never the lens writer's.
    EXPECT_THAT(practice.rows("vConSpec", {{"ocontuloid", "cloud-1"}}), SizeIs(1));
  }
}

TEST_F(ClinicalSections, ADeletedElementNamingTheConsultLeavesItsOwnSection) {
  // The consult's own section holds "cloud-1" in ocontuloid, the column where an over-refraction
  // holds its trial's identifier. A deletion that matched on that column alone would remove it.
  // Trials and finals are both tried, with dispensing on.
  record.set("contact_lenses.deleted_trials[0]", Json("cloud-1"));
  record.set("contact_lenses.deleted_finals[0]", Json("cloud-1"));
  record.set("dispense_enabled", Json("Y"));
  EXPECT_TRUE(applyLenses());
  EXPECT_THAT(practice.rows("vConSpec"), SizeIs(1));
  EXPECT_THAT(practice.rows("vConsult"), SizeIs(1));
}

TEST_F(ClinicalSections, AnElementWithoutIdentifierWritesNothing) {
  // An identifier of one blank counts as missing. The element is skipped without being reported as
  // a failure, and no over-refraction is written for it either.
  setTrial(0, " ", "SEPARATE");
  EXPECT_TRUE(applyLenses());
  EXPECT_THAT(practice.rows("vc6Con"), IsEmpty());
  EXPECT_THAT(practice.rows("vc6Order"), IsEmpty());
  EXPECT_THAT(practice.rows("vConSpec"), SizeIs(1));
}

TEST_F(ClinicalSections, AHeldRowIsReportedAndWrittenAgainLater) {
  setTrial(0, "trial-1", "SEPARATE");
  ASSERT_TRUE(applyLenses());
  record.set("contact_lenses.trials[0].comment", Json("changed"));
  // Another session holds the lens row, so the change cannot be written: the result is false and
  // the old note remains.
  holdFirstRow("vc6Con");
  EXPECT_FALSE(applyLenses());
  other.closeAll();
  EXPECT_EQ(practice.row("vc6Con")["note1"], "fits well");
  // The record is the same as in the failed attempt. Applying it again once the row is released is
  // enough to catch up, and it updates the existing row instead of adding one.
  EXPECT_TRUE(applyLenses());
  EXPECT_EQ(practice.row("vc6Con")["note1"], "changed");
  EXPECT_THAT(practice.rows("vc6Con"), SizeIs(1));
}

TEST_F(ClinicalSections, TheRecallAndVisitsOfThePatient) {
  struct Case {
    std::string name;
    std::string recallDate, recallPeriod, optom;
    xb::FieldValues stored;    // in both rows before
    xb::FieldValues expected;  // in both rows after
  };
  const xb::Date dec1 = xb::Date::fromYmd(2026, 12, 1), dec20 = xb::Date::fromYmd(2026, 12, 20),
                 jan1 = xb::Date::fromYmd(2027, 1, 1), later = xb::Date::fromYmd(2027, 12, 20);
  // An empty or blank recall date or period leaves the stored value alone, but an empty optom does
  // overwrite: "ZZ" becomes "". With a consult on 2026-12-20, firstvisit is filled when empty and
  // otherwise kept, while lastvisit only moves forward: 2026-12-01 becomes 2026-12-20, but
  // 2027-01-01 stays.
  const Case cases[] = {
      {"first visit",
       "2027-12-20",
       "12",
       "JD",
       {},
       {{"nextrecall", later}, {"rcperiod", "12"}, {"optom", "JD"}, {"firstvisit", dec20}, {"lastvisit", dec20}}},
      {"an earlier patient",
       "",
       " ",
       "",
       {{"nextrecall", jan1}, {"rcperiod", "6"}, {"optom", "ZZ"}, {"firstvisit", dec1}, {"lastvisit", dec1}},
       {{"nextrecall", jan1}, {"rcperiod", "6"}, {"optom", ""}, {"firstvisit", dec1}, {"lastvisit", dec20}}},
      {"a later visit kept",
       "2027-12-20",
       "",
       "JD",
       {{"firstvisit", dec1}, {"lastvisit", jan1}},
       {{"nextrecall", later}, {"firstvisit", dec1}, {"lastvisit", jan1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::string_view table : {"VPatient", "VPatFlag"}) {
      while (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    // Both tables get the same starting row, so one list of expected values serves for both.
    xb::FieldValues patient = c.stored;
    patient.push_back({"refnum", reference(12)});
    practice.add("VPatient", patient);
    practice.add("VPatFlag", patient);
    record.set("recall_date", Json(c.recallDate));
    record.set("recall_period", Json(c.recallPeriod));
    ImportedConsult imported = consult();
    // The optom comes from the consult's own field, not from the record, so it is replaced after
    // consult() has filled in "JD".
    imported.optom = c.optom;
    EXPECT_TRUE(UpdatePatientRecall(ctx, imported));
    ctx.session.closeAll();
    EXPECT_EQ(practice.row("VPatient").differences(c.expected), "");
    EXPECT_EQ(practice.row("VPatient")["lastloc"], "STH");
    EXPECT_EQ(practice.row("VPatFlag").differences(c.expected), "");
  }
  // Another patient's consult makes no flag row.
  while (!practice.rows("VPatFlag").empty()) practice.markDeleted("VPatFlag", {});
  // The VPatient row of the last case is still there. The missing flag row is neither created nor
  // reported as a failure.
  EXPECT_TRUE(UpdatePatientRecall(ctx, consult()));
  ctx.session.closeAll();
  EXPECT_THAT(practice.rows("VPatFlag"), IsEmpty());
}

}  // namespace
}  // namespace importer
