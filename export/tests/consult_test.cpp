/*
 * Sends consult 42 of STH through exportConsult and consultjson to a fake cloud, then checks the
 * posted members, the local copy and the state left in the tables. In the consult's row lupload
 * means that it waits and sendcount counts its attempts; a good send clears the first and raises
 * the second. A rejection leaves it waiting and sets lcoerror in the vsftpcfg rows of both
 * locations. The fixture's consult has no section rows, so a test adds those it needs.
 */
#include "export/consult.h"

#include "export/tests/clinical_fixture.h"
#include "export/tests/record_members.h"
#include "testkit/log_entries.h"

namespace exporter {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::Holds;

constexpr char kLog[] = "log\\ConsultUpdateLog.txt";
// The number is stored right-aligned in seven characters, while the tests pass "42" or " 42 ". The
// export has to bring it to this form to find the row.
const xb::FieldValues kTheConsult = {{"location", "STH"}, {"conrefnum", "     42"}};

// One waiting consult at STH of a patient whom the cloud knows, and the switch on at the other location only.
class ConsultExport : public ClinicalExport {
 protected:
  ConsultExport()
      : ClinicalExport({"vConsult", "vConSpec", "vConSpec1", "vc6Con", "vKRead", "vTPres"}, "syncwell\\consult") {
    // Patient 12 is the one with a cloud identifier; patient 11 has none. No sendcount is given,
    // and the first good send is expected to leave 1.
    practice.add("vConsult", {{"location", "STH"},
                              {"conrefnum", "     42"},
                              {"refnum", "     12"},
                              {"date", testkit::date("2026-12-20")},
                              {"optom", "JD"},
                              {"billno", "A0000001"},
                              {"xfer", testkit::dateTime("2026-12-20 09:00:00")},
                              {"lupload", true}});
  }

  Outcome send() { return exportConsult(ctx, "42", "STH"); }
  testkit::Record consult() const { return practice.row("vConsult", kTheConsult); }
};

TEST_F(ConsultExport, PostsEverySectionWithTheValuesWrittenLast) {
  // JD is the consult's optom and AB that of a vConSpec row, so a mix-up of the two would show in
  // the names.
  practice.addAll("vDoctor", {{{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}, {"provider", "2345678A"}},
                              {{"code", "AB"}, {"gname", "Al"}, {"sname", "Brown"}, {"provider", "3456789B"}}});
  // The section rows below use these codes as "ortho" in small letters, as "EXO", and with
  // "MISSING", which has no row here.
  practice.addAll("vCode", {{{"group", "CV"}, {"code", "ORTHO"}, {"descptn", "Orthophoric"}},
                            {{"group", "CV"}, {"code", "EXO"}, {"descptn", "Exophoria"}}});
  // Two rows belong to consult 42 of STH. The other two differ from them in the location or in the
  // number, and so test both halves of the key. The byte 0xEB in note3 is not valid UTF-8 by
  // itself, so it must be converted before it can stand in JSON.
  practice.addAll("vConSpec", {{{"location", "STH"},
                                {"conrefnum", "     42"},
                                {"contype", "10918"},
                                {"coverd", "ortho"},
                                {"optom", "AB"},
                                {"note1", "replaced by the next row's"},
                                {"modified0", testkit::dateTime("2026-12-19 08:00:00")},
                                {"modified", testkit::dateTime("2026-12-20 10:00:00")}},
                               {{"location", "NTH"}, {"conrefnum", "     42"}, {"contype", "OTHER"}},
                               {{"location", "STH"},
                                {"conrefnum", "     42"},
                                {"contype", "10916"},
                                {"coverd", "EXO"},
                                {"covern", "MISSING"},
                                {"conv", "8cm"},
                                {"npc", "6cm"},
                                {"note3", "Zo\xEB"}},
                               {{"location", "STH"}, {"conrefnum", "     43"}, {"contype", "NEXT"}}});
  practice.add("vConSpec1", {{"location", "STH"}, {"conrefnum", "     42"}, {"r_sphere7", "+1.25"}});
  // The fields lva and lva1 share the key left_va, and c6billno shares bill_number with the
  // consult's billno, so the order of writing decides which value stays. The quotes in note2 must
  // be escaped in the JSON.
  practice.addAll("vc6Con", {{{"location", "STH"},
                              {"c6conref", "     42"},
                              {"condate", testkit::date("2026-12-21")},
                              {"c6billno", "A0000002"},
                              {"delete", "Y"},
                              {"lva", "6/9"},
                              {"lva1", "6/6"},
                              {"note2", "lens \"fit\""}},
                             {{"location", "STH"}, {"c6conref", "     42"}, {"c6billno", "A0000003"}}});
  // These rows carry no consult number, just a patient and a date. The values 7.8 and 7.9 fit
  // patient 12 on the consult's day; 7.1 is a month older and 7.2 is patient 11's.
  practice.addAll("vKRead", {{{"refnum", "     12"}, {"condate", testkit::date("2026-12-20")}, {"k_rm1", 7.8}},
                             {{"refnum", "     12"}, {"condate", testkit::date("2026-11-20")}, {"k_rm1", 7.1}},
                             {{"refnum", "     11"}, {"condate", testkit::date("2026-12-20")}, {"k_rm1", 7.2}},
                             {{"refnum", "     12"}, {"condate", testkit::date("2026-12-20")}, {"k_rm1", 7.9}}});
  practice.addAll("vTPres", {{{"refnum", "     12"},
                              {"rxdate", testkit::date("2026-12-20")},
                              {"tpresno", "      7"},
                              {"optom", "JD"},
                              {"drug1", "Chloramphenicol"}}});

  EXPECT_EQ(send(), Outcome::Sent);

  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(cloud.requests()[0].path, "/api/quorlex/consult_record/");
  EXPECT_EQ(recordMembers(lastPosted()), goldenMembers("consult.json"));
  EXPECT_THAT(copies(), SizeIs(1));
  EXPECT_THAT(consult(), Holds({{"lupload", false}, {"sendcount", 1}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(practice.column("vsftpcfg", "lcoerror"), ElementsAre(false, false));
}

TEST_F(ConsultExport, AConsultWithoutSectionsHasOnlyItsOwnMembersAndTheTrailer) {
  EXPECT_TRUE(consultjson(ctx, " 42 ", "STH"));
  const auto members = recordMembers(lastPosted());
  // The 25 is the size of kConsultKeys, which gives each field a member even when it is empty; the
  // 4 are the trailer checked below.
  ASSERT_THAT(members, SizeIs(25 + 4));
  EXPECT_THAT(members[0], testing::Eq(Member("store_location", "STH")));
  EXPECT_THAT(members[3], testing::Eq(Member("consult_date", "2026-12-20")));
  EXPECT_THAT(std::vector(members.end() - 4, members.end()),
              ElementsAre(Member("tulo_patient_id", "cloud-12"), Member("record_type", "consult"),
                          Member("site_id", "A1-B3"), Member("quorlex_version", "26.1.17")));
}

TEST_F(ConsultExport, AConsultFromTheCloudUsesAnAttemptAndStopsWaitingUnsent) {
  // A filled contuloid marks the consult as the cloud's own. The attempt still counts, from 2 to
  // 3, although nothing is posted and no copy is written.
  practice.update("vConsult", kTheConsult, {{"contuloid", "c-42"}, {"sendcount", 2}});
  EXPECT_EQ(send(), Outcome::NothingToSend);
  EXPECT_THAT(consult(), Holds({{"lupload", false}, {"sendcount", 3}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies(), IsEmpty());
}

TEST_F(ConsultExport, ChecksComeInTheirOrder) {
  struct Case {
    const char* name;
    xb::FieldValues before;
    Outcome outcome;
    int attempts;
  };
  // The attempts show how far a case got. An unknown patient is noticed after the attempt is
  // counted, hence 1; a consult that is not waiting is turned away before, hence 0. With 4
  // attempts used the count stays at 4 and the outcome is Skipped, not Failed.
  const Case cases[] = {
      {"patient unknown to the cloud", {{"refnum", "     11"}}, Outcome::Failed, 1},
      {"not waiting", {{"lupload", false}}, Outcome::Failed, 0},
      {"attempts used up", {{"sendcount", 4}}, Outcome::Skipped, 4},
      {"another location's", {{"location", "NTH"}}, Outcome::Failed, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The filter is empty because a case may change the location, after which kTheConsult would no
    // longer find the row.
    practice.update("vConsult", {}, {{"location", "STH"}, {"refnum", "     12"}, {"lupload", true}, {"sendcount", 0}});
    practice.update("vConsult", {}, test.before);
    EXPECT_EQ(send(), test.outcome);
    EXPECT_THAT(practice.row("vConsult"), Holds({{"sendcount", test.attempts}}));
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies(), IsEmpty());
  // These refusals write nothing to the log, unlike a rejection by the cloud.
  EXPECT_FALSE(practice.exists(kLog));
}

TEST_F(ConsultExport, ARejectionIsLoggedInTheConsultLog) {
  cloud.answerOnce("", {400, "bad consult"});
  EXPECT_FALSE(consultjson(ctx, "42", "STH"));
  EXPECT_THAT(testkit::logEntries(practice, kLog), SizeIs(4));
  EXPECT_EQ(testkit::logEntries(practice, kLog).back(), "Not sent: the consult 42");
  // Both locations are flagged although the consult belongs to STH.
  EXPECT_THAT(practice.column("vsftpcfg", "lcoerror"), ElementsAre(true, true));
  // The consult stays waiting for another try, but the failed attempt has been counted.
  EXPECT_THAT(consult(), Holds({{"lupload", true}, {"sendcount", 1}}));
  EXPECT_THAT(copies(), IsEmpty());
}

}  // namespace
}  // namespace exporter
