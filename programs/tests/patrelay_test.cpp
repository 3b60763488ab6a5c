/*
 * Runs the patrelay program as a separate process on a test practice with a fake cloud, and judges
 * it by its exit code, the requests the cloud received, the patient's row and the log. The fixture
 * fills in the settings and the waiting patient, and its run method starts the program with the
 * words a test gives. A second fixture builds the same practice with two locations, to show which
 * location word is accepted for a patient.
 */
#include <gmock/gmock.h>

#include "platform/files.h"
#include "platform/json.h"
#include "testkit/capture.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice.h"
#include "testkit/practice_matchers.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::capture;
using testkit::Holds;

constexpr char kLog[] = "log\\PatientUpdateLog.txt";

// A single-location practice with patient 1234 waiting, and the cloud in its all-locations settings.
class Patrelay : public testing::Test {
 protected:
  // The default, one location with an empty name, is the practice for which the command line says
  // "Empty". The fixture below passes two named locations instead.
  explicit Patrelay(std::vector<std::string> locations = {""})
      : practice({.tables = {"VPatient", "VPatFlag", "vPatHist", "vPRelation", "vFrAppro", "vCode", "vDoctor"},
                  .locations = std::move(locations)}) {
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.add("VPatient", {{"refnum", "   1234"}, {"surname", "Smith"}, {"lupload", true}});
  }

  // The words follow the program's path, so they reach patrelay and not env. An empty word is
  // passed on as an empty argument.
  testkit::Captured run(std::vector<std::string> words) {
    std::vector<std::string> command = {"env",
                                        "QUORLEX_FOLDER=" + practice.folder().string(),
                                        "QUORLEX_KEY=" + std::string(64, '7'),
                                        "QUORLEX_ECHO=1",
                                        "QUORLEX_CA_FILE=" + cloud.caFile().string(),
                                        QX_PATRELAY};
    command.insert(command.end(), words.begin(), words.end());
    return capture(command, "/");
  }

  testkit::Record patient() const { return practice.row("VPatient"); }

  testkit::Practice practice;
  testkit::FakeCloud cloud;
};

TEST_F(Patrelay, SendsThePatientAndLeavesItsCopy) {
  const testkit::Captured result = run({"Empty", "1234", "F"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out + result.err, "");
  // ASSERT rather than EXPECT, because the lines below index the first request and must not run
  // without one.
  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(cloud.requests()[0].path, "/api/quorlex/patient_update/");
  EXPECT_EQ(cloud.requests()[0].header("Authorization"), "Token common");
  const platform::Json record = platform::Json::parse(cloud.requests()[0].body);
  EXPECT_EQ(record.text("quorlex_patient_id"), "1234");
  EXPECT_EQ(record.text("last_name"), "Smith");
  EXPECT_EQ(record.text("delete_flag"), "");
  EXPECT_THAT(patient(), Holds({{"lupload", false}, {"sendcount", 1}}));
  EXPECT_THAT(platform::listFiles(practice.path("syncwell\\patient")), SizeIs(1));
  EXPECT_THAT(practice.rows("VPatFlag"), SizeIs(1)) << "the patient's flag row is made";
}

// "T" as the third word sets delete_flag to "True", where "F" leaves it empty. The row keeps
// lupload and a sendcount of 0, so a deletion does not use up the patient's pending upload.
TEST_F(Patrelay, ADeletionIsSentWithoutChangingThePatient) {
  EXPECT_EQ(run({"Empty", "1234", "T"}).exitCode, 0);
  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(platform::Json::parse(cloud.requests()[0].body).text("delete_flag"), "True");
  EXPECT_THAT(patient(), Holds({{"lupload", true}, {"sendcount", 0}}));
}

// Ten lines, each wrong in one way: the number of words, the form of the location, the reference
// or the flag. "12345678", for one, is a character longer than the seven of a stored refnum. With
// the data folder gone, an attempt to open a table would end differently from the expected 1.
TEST_F(Patrelay, AnyOtherCommandLineIsLoggedAndEndsBeforeATableIsOpened) {
  std::filesystem::remove_all(practice.path("data"));  // what the export would open first
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"Empty", "1234"},
      {"Empty", "1234", "F", "F"},
      {"NTHX", "1234", "F"},
      {"N;T", "1234", "F"},
      {"..", "1234", "F"},
      {"Empty", "12345678", "F"},
      {"Empty", "12 4", "F"},
      {"Empty", "1234", "Y"},
      {"Empty", "1234", "true"},
  };
  for (const std::vector<std::string>& line : lines) {
    const testkit::Captured result = run(line);
    EXPECT_EQ(result.exitCode, 1) << testing::PrintToString(line);
  }
  const std::vector<std::string> log = testkit::logEntries(practice, kLog);
  EXPECT_THAT(log, SizeIs(lines.size()));
  EXPECT_THAT(log, testing::Each(HasSubstr("not a location, a patient and T or F")));
  // Entry 4, counted from 0, belongs to the fifth line, as each run adds exactly one entry. The
  // message quotes the words as they were given.
  EXPECT_THAT(log.at(4), HasSubstr("'N;T' '1234' 'F'"));
  EXPECT_THAT(cloud.requests(), IsEmpty());
}

// Patient 1234 of STH; the first row of vDefault is NTH's.
class PatrelayAtTwoLocations : public Patrelay {
 protected:
  PatrelayAtTwoLocations() : Patrelay({"NTH", "STH"}) {
    practice.update("VPatient", {{"refnum", "   1234"}}, {{"location", "STH"}});
  }
};

// The word names the vDefault row whose site the patient is posted under: any word but the patient's own location
// would send it to another site, or to none.
TEST_F(PatrelayAtTwoLocations, OnlyThePatientsOwnLocationSendsIt) {
  // The empty word fails the check of the command line's form. The others pass it and fail against
  // the tables: "sth" because case counts, "NTH" because it has a row but is not this patient's
  // location.
  const std::pair<std::string, const char*> refused[] = {
      {"WST", "the location 'WST' has no row in vDefault"},
      {"sth", "the location 'sth' has no row in vDefault"},
      {"Empty", "the location 'Empty' has no row in vDefault"},
      {"NTH", "the patient '1234' is of the location 'STH', not 'NTH'"},
      {"", "not a location, a patient and T or F"},
  };
  for (const auto& [word, told] : refused) {
    SCOPED_TRACE(word);
    // Each word starts without a log, so the single entry expected below can only be its own.
    std::filesystem::remove_all(practice.path("log"));
    const testkit::Captured result = run({word, "1234", "F"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(testkit::logEntries(practice, kLog), ElementsAre(HasSubstr(told)));
    EXPECT_THAT(result.err, HasSubstr(told));
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
  // Has to be checked before the accepted run below, since a successful send leaves its copy under
  // this folder.
  EXPECT_FALSE(std::filesystem::exists(practice.path("syncwell"))) << "no folder is made for a word";
  EXPECT_THAT(patient(), Holds({{"lupload", true}, {"sendcount", 0}}));

  EXPECT_EQ(run({"STH", "1234", "F"}).exitCode, 0);
  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(platform::Json::parse(cloud.requests()[0].body).text("site_id"), "A1-B3");
}

}  // namespace
