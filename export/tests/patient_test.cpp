#include "export/patient.h"

#include <unistd.h>

#include "export/tests/record_members.h"
#include "link/run_settings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "runtime/installation.h"
#include "runtime/tables.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace exporter {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;
using testing::StartsWith;
using testkit::Holds;

// The process's part of a local copy's name.
std::string processCharacters() {
  std::string digits(5, '0');
  for (auto [at, pid] = std::pair{5, static_cast<unsigned long>(::getpid())}; at-- > 0 && pid > 0; pid /= 36)
    digits[at] = "0123456789abcdefghijklmnopqrstuvwxyz"[pid % 36];
  return digits;
}

constexpr char kLog[] = "log\\PatientUpdateLog.txt";
constexpr char kPatient[] = "   1234";
const xb::FieldValues kThePatient = {{"refnum", kPatient}};

// Patient 1234 of STH waiting, with a row of every kind that goes into the record, and patient 5678 beside it.
class PatientExport : public testkit::PracticeFixture {
 protected:
  PatientExport()
      : PracticeFixture({.tables = {"vPatHist", "vPRelation", "vFrAppro", "VPatFlag", "vCode", "vDoctor", "vsftpcfg"},
                         .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.setOption("AppToken", "south", "STH");
    practice.addAll("VPatient", {{{"location", "STH"},
                                  {"refnum", kPatient},
                                  {"surname", "Smith"},
                                  {"given_name", "Zo\xEB"},
                                  {"birthday", "1980-02-29"},
                                  {"medicexp", "03/27"},
                                  {"note1", "a\r\nb"},
                                  {"hfund", "mbf"},
                                  {"optom", "JD"},
                                  {"doctor", "ZZ"},
                                  {"acccode", "GEN"},
                                  {"recall", "Y"},
                                  {"balance", 99},
                                  {"note", " Pays in cash \r\n"},
                                  {"clwcpurl", "https://order.example/1234"},
                                  {"pourl", "https://instrument.example/1234"},
                                  {"created", "2026-03-07 14:05:09"},
                                  {"tulopatid", "cloud-1234"},
                                  {"tuloeid", "e1, e2,e3"},
                                  {"lupload", true},
                                  {"sendcount", 1}},
                                 {{"location", "STH"}, {"refnum", "   5678"}, {"lupload", true}}});
    practice.add("VPatFlag", {{"location", "STH"},
                              {"refnum", kPatient},
                              {"lastvisit", "2026-11-02"},
                              {"rcperiod", "12 "},
                              {"balance", 12.5},
                              {"tulobal", -3},
                              {"instype2", "Glasses"},
                              {"instype10", " Spare pair"}});
    practice.addAll(
        "vPatHist",
        {{{"phrefnum", kPatient},
          {"phtype", "H"},
          {"pkey", 1},
          {"phdate", "2026-01-05"},
          {"phcode", "gl"},
          {"phcode3", "NONE"},
          {"note", "left out"},
          {"phnote", "Drops\r\ntwice"}},
         {{"phrefnum", kPatient}, {"phtype", "C"}, {"pkey", 2}, {"phcode", "DIAB"}, {"extref", "gone"}},
         {{"phrefnum", kPatient},
          {"phtype", "T"},
          {"pkey", 3},
          {"phcode", "CALL"},
          {"phcode2", "CALL"},
          {"phcode3", "gone"},
          {"note", "Ring back"},
          {"phnote", ""}},
         {{"phrefnum", kPatient}, {"phtype", "X"}, {"pkey", 4}, {"phcode", "EXT"}, {"extref", "R-9"}, {"note", "gone"}},
         {{"phrefnum", kPatient}, {"phtype", "M"}, {"pkey", 5}, {"note", "Hard of hearing"}},
         {{"phrefnum", kPatient}, {"phtype", "N"}, {"pkey", 6}, {"note", ""}},
         {{"phrefnum", "   5678"}, {"phtype", "H"}, {"pkey", 7}},
         {{"phrefnum", kPatient}, {"phtype", "H"}, {"pkey", 8}, {"phcode", "NEW"}}});
    practice.addAll("vPRelation",
                    {{{"prkey", 1}, {"pat1ref", "   5678"}, {"pat2ref", kPatient}, {"relation", "Child"}},
                     {{"prkey", 2}, {"pat1ref", kPatient}, {"pat2ref", "   5678"}, {"relation", "Mother"}}});
    practice.add("vFrAppro", {{"patref", kPatient}, {"framenum", "F-1"}, {"note1", "On hold"}, {"note2", ""}});
    practice.addAll("vCode", {{{"group", "HF"}, {"code", "MBF"}, {"descptn", "Medibank"}},
                              {{"group", "PH"}, {"code", "GL"}, {"descptn", "Glaucoma"}},
                              {{"group", "PC"}, {"code", "DIAB"}, {"descptn", "Diabetes"}},
                              {{"group", "TD"}, {"code", "CALL"}, {"descptn", "Call back"}},
                              {{"group", "XR"}, {"code", "EXT"}, {"descptn", "Referral"}},
                              {{"group", "CR"}, {"code", "GEN"}, {"descptn", "General"}},
                              {{"group", "RC"}, {"code", "Y"}, {"descptn", "Recall"}}});
    practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}});
  }

  Outcome send(PatientSending sending = {}) { return exportPatient(ctx, "STH", "1234", sending); }
  void change(const xb::FieldValues& values) { practice.update("VPatient", kThePatient, values); }
  testkit::Record patient() const { return practice.row("VPatient", kThePatient); }
  Json lastPosted() const { return Json::parse(cloud.requests().back().body); }
  std::vector<platform::FileInfo> copies(std::string_view folder = "syncwell\\patient\\STH") const {
    return platform::listFiles(practice.path(folder));
  }

  testkit::FakeCloud cloud;
};

TEST_F(PatientExport, PostsThePatientWithEveryPartOfTheRecord) {
  EXPECT_EQ(send(), Outcome::Sent);

  ASSERT_THAT(cloud.requests(), SizeIs(1));
  const testkit::CloudRequest request = cloud.requests()[0];
  EXPECT_EQ(request.path, "/api/quorlex/patient_update/");
  EXPECT_EQ(request.header("Authorization"), "Token south");
  EXPECT_EQ(recordMembers(request.body), goldenMembers("patient.json"));

  ASSERT_THAT(copies(), SizeIs(1));
  EXPECT_THAT(copies()[0].path.filename().string(),
              MatchesRegex(R"(patient\.1234\.20261221-161605)" + processCharacters() + R"([0-9a-z]{2}\.json)"));
  EXPECT_EQ(platform::readFile(copies()[0].path), platform::fromUtf8(request.body));
  EXPECT_THAT(patient(),
              Holds({{"lupload", false}, {"sendcount", 2}, {"tuloeid", ""}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_FALSE(practice.exists(kLog));
}

TEST_F(PatientExport, EncodesTheSpecialFields) {
  struct Case {
    xb::FieldValues values;
    const char* member;
    const char* sent;
  };
  const Case cases[] = {
      {{{"medicexp", "03/27"}}, "medicare_expiry", "2027-03"},
      {{{"medicexp", "3/2027"}}, "medicare_expiry", "2027-3"},
      {{{"medicexp", "/"}}, "medicare_expiry", ""},
      {{{"medicexp", "0327"}}, "medicare_expiry", ""},
      {{{"medicexp", "/27"}}, "medicare_expiry", ""},
      {{{"medicexp", ""}}, "medicare_expiry", ""},
      {{{"tuloeid", ""}}, "tulo_event_ids", "[]"},
      {{{"tuloeid", " a\"1 ,b\\2"}}, "tulo_event_ids", "[a1,b2]"},
      {{{"note1", "a\r\nb"}}, "note1", "a\\n\\rb"},
      {{{"delflag", "Y"}}, "delete_flag", "True"},
      {{{"delflag", "N"}}, "delete_flag", "N"},
      {{{"note", ""}}, "note", nullptr},
      {{{"note", "x"}}, "note", "BASE64:eA=="},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.member);
    change({{"lupload", true}, {"sendcount", 0}});
    change(test.values);
    ASSERT_EQ(send(), Outcome::Sent);
    const Json record = lastPosted();
    const Json* member = record.find(test.member);
    if (test.sent) {
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(member->text(), test.sent);
    } else {
      EXPECT_EQ(member, nullptr);
    }
  }
}

TEST_F(PatientExport, ADeletionReachesTheCloudAlsoForADeletedRowAndChangesNothing) {
  change({{"delflag", "N"}, {"modified", "2026-01-01 08:00:00"}});
  practice.markDeleted("VPatient", kThePatient);
  EXPECT_EQ(send(), Outcome::Failed) << "hidden, outside deletion mode";
  EXPECT_THAT(cloud.requests(), IsEmpty());

  EXPECT_EQ(send({.deletion = true}), Outcome::Sent);
  EXPECT_EQ(lastPosted().text("delete_flag"), "True");
  EXPECT_EQ(lastPosted().text("tulo_event_ids"), "[e1,e2,e3]");
  const testkit::Record row = practice.rowsWithDeleted("VPatient").at(0);
  EXPECT_TRUE(row.deleted());
  EXPECT_THAT(
      row, Holds({{"lupload", true}, {"sendcount", 1}, {"tuloeid", "e1, e2,e3"}, {"modified", "2026-01-01 08:00:00"}}));
}

TEST_F(PatientExport, ALockThatTheCallerHoldsStaysTheCallers) {
  runtime::vopendb(ctx, "VP");
  xb::WorkArea& patients = session.area("vp");
  patients.setOrder("VPREFNUM");
  ASSERT_TRUE(patients.seek(kPatient));
  ASSERT_TRUE(patients.lockRecord());

  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_EQ(program.clock.slept, 0s);
  EXPECT_EQ(patients.text("refnum"), kPatient);
  EXPECT_TRUE(patients.holdsLock());
  EXPECT_FALSE(otherCanLock("VPatient", 1));
  EXPECT_THAT(patient(), Holds({{"lupload", false}, {"sendcount", 2}}));

  patients.unlock();
  change({{"lupload", true}});
  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_FALSE(patients.holdsLock());
  EXPECT_TRUE(otherCanLock("VPatient", 1)) << "the export releases a lock that it took";
}

TEST_F(PatientExport, ChecksComeInTheirOrder) {
  struct Case {
    const char* name;
    xb::FieldValues before;
    bool locked;
    Outcome outcome;
    int attempts;
  };
  const Case cases[] = {
      {"not waiting", {{"lupload", false}}, false, Outcome::Failed, 0},
      {"locked", {}, true, Outcome::Skipped, 0},
      {"attempts used up", {{"sendcount", 4}}, false, Outcome::Skipped, 4},
      {"unknown to the cloud, last attempt", {{"tulopatid", ""}, {"sendcount", 3}}, false, Outcome::Sent, 4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    change({{"lupload", true}, {"sendcount", 0}, {"tulopatid", "cloud-1234"}});
    change(test.before);
    if (test.locked) holdFirstRow("VPatient");
    program.clock.slept = {};
    EXPECT_EQ(send(), test.outcome);
    EXPECT_EQ(program.clock.slept, test.locked ? 3s : 0s);
    EXPECT_THAT(patient(), Holds({{"sendcount", test.attempts}}));
    other.closeAll();
  }
  EXPECT_FALSE(patrelay(ctx, "STH", "999"));
  EXPECT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_FALSE(practice.exists(kLog));
}

TEST_F(PatientExport, AFailedPostDropsTheCopyAndAnAcceptedOneKeepsItUnlessAsked) {
  cloud.answerOnce("", {400, "bad patient"});
  EXPECT_EQ(send(), Outcome::Failed);
  EXPECT_THAT(testkit::logEntries(practice, kLog),
              ElementsAre(EndsWith("Failed to post Json file bad patient"), StartsWith("Http header = HTTP/1.1 400"),
                          StartsWith("Json file content = {"), "Not sent: the patient 1234"));
  EXPECT_THAT(patient(), Holds({{"lupload", true}, {"sendcount", 2}, {"tuloeid", "e1, e2,e3"}}));
  EXPECT_THAT(copies(), IsEmpty());

  EXPECT_EQ(send({.deletesCopy = true}), Outcome::Sent);
  EXPECT_THAT(copies(), IsEmpty());
  EXPECT_THAT(patient(), Holds({{"lupload", false}}));
}

TEST_F(PatientExport, EmptyStandsForTheBlankLocation) {
  practice.add("VPatient", {{"refnum", "     77"}, {"lupload", true}});
  EXPECT_TRUE(patrelay(ctx, "Empty", "77"));
  EXPECT_EQ(cloud.requests().back().header("Authorization"), "Token common");
  EXPECT_EQ(lastPosted().text("quorlex_patient_id"), "77");
  EXPECT_EQ(lastPosted().text("site_id"), "A1-B2");
  EXPECT_THAT(copies("syncwell\\patient"), SizeIs(1));
}

TEST_F(PatientExport, LeavesThePatientsWhereTheyStoodWithTheirFlagRow) {
  for (const char* code : {"VP", "VPF"}) runtime::vopendb(ctx, code);
  xb::WorkArea& patients = session.area("vp");
  patients.setOrder("");
  patients.goTo(2);
  session.select("vp");

  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_EQ(session.selectedAlias(), "vp");
  EXPECT_EQ(patients.order(), "");
  EXPECT_EQ(patients.recno(), 2u);
  EXPECT_EQ(session.area("vpf").text("refnum"), "   5678") << "made for the patient on which VPatient stands";
  EXPECT_THAT(practice.rows("VPatFlag"), SizeIs(2));
}

}  // namespace
}  // namespace exporter
