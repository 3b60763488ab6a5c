/*
 * Runs the patient import against a fake cloud, from the served page to the stored row, the log
 * and the patient posted back. The fixture starts with patient 1234 at STH, and run() serves the
 * pages and makes one pass. A page is an array whose elements are applied one by one, so it can
 * succeed in part: a bad element sends the file to the error folder on the first pass, together
 * with a text file for its message, while a held row keeps the file queued for a later pass. A
 * stored change goes back to the cloud in the same run; an acknowledgement does not.
 */
#include "import/patient_import.h"

#include "export/patient.h"
#include "import/frame.h"
#include "import/kinds.h"
#include "link/run_settings.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "runtime/installation.h"
#include "runtime/settings.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace importer {
namespace {

using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testkit::Holds;
using testkit::reference;
using Texts = std::vector<std::string>;
using Members = std::vector<std::pair<std::string, std::string>>;

constexpr char kQueue[] = "syncwell\\patient\\STH\\temp\\";
constexpr char kArchive[] = "syncwell\\patient\\STH\\archive\\";
constexpr char kErrors[] = "syncwell\\Patient\\STH\\Error\\";

Json element(const Members& members) {
  Json object = Json::object();
  for (const auto& [key, value] : members) object.append(key, Json(value));
  return object;
}

// A change of patient 1234 of STH (site A1-B3), known to the cloud as cloud-1234.
Json update(const Members& more = {}) {
  Json object = element({{"quorlex_patient_id", "1234"},
                         {"tulo_patient_id", "cloud-1234"},
                         {"site_id", "A1-B3"},
                         {"record_type", "patient"}});
  // With set() a value given by the test replaces the default of the same key, which is how tests
  // blank the patient number or name another site.
  for (const auto& [key, value] : more) object.set(key, Json(value));
  return object;
}

class CloudPatients : public testkit::PracticeFixture {
 protected:
  CloudPatients()
      : PracticeFixture({.tables = {"VPatient", "vPatHist", "vPRelation", "vFrAppro", "VPatFlag", "vCode", "vDoctor",
                                    "vsftpcfg", "vlockfile"},
                         .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "south");
    // The last three fields have values from the start, so that a test can tell whether an element
    // adds to a field, replaces it or leaves it alone.
    practice.add("VPatient", {{"location", "STH"},
                              {"refnum", reference(1234)},
                              {"surname", "Smith"},
                              {"given_name", "Anna"},
                              {"tulopatid", "cloud-1234"},
                              {"tuloeid", "x9"},
                              {"medicexp", "01/2025"},
                              {"clwcpurl", "https://order.example/1234"}});
  }

  // Serves the pages as the cloud's patients and runs the import for STH.
  bool run(const std::vector<Json>& pages, const std::vector<Json>& ackPages = {}) {
    const auto texts = [](const std::vector<Json>& list) {
      std::vector<std::string> out;
      for (const Json& page : list) out.push_back(page.compact());
      return out;
    };
    cloud.servePages("patient_update/", texts(pages));
    cloud.servePages("patient_ack/", texts(ackPages));
    return ProcessFile(ctx, kPatientKind, "STH", {});
  }
  // Spelling out the vector selects the overload above. Tests that serve no new page write an
  // empty std::vector<Json> for the same reason.
  bool run(const Json& page) { return run(std::vector<Json>{page}); }
  // Even a single patient has to be wrapped in an array, because the import rejects a page that is
  // a bare object.
  static Json page(std::initializer_list<Json> elements) {
    Json array = Json::array();
    for (const Json& one : elements) array.append(one);
    return array;
  }

  Texts filesIn(const std::string& folder) const {
    Texts names;
    for (const auto& file : platform::listFiles(practice.path(folder))) names.push_back(file.path.filename().string());
    return names;
  }
  std::vector<Json> sentPatients() const {
    std::vector<Json> sent;
    // Changed patients are fetched from the same endpoint that patients are posted to, so the
    // fetches have to be filtered out.
    for (const auto& request : cloud.requests("patient_update/")) {
      if (request.method == "POST") sent.push_back(Json::parse(request.body));
    }
    return sent;
  }
  testkit::Record patient(int number = 1234) const { return practice.row("VPatient", {{"refnum", reference(number)}}); }
  Texts logged() const { return testkit::logEntries(practice, kPatientKind.log); }

  testkit::FakeCloud cloud;
};

// The counter stands at 105 and both 105 and 106 are in use, so the patient gets 107 and the
// counter moves to 108. The trimmed site id A1-B3 puts the patient at STH; the element's
// store_location NTH does not matter.
TEST_F(CloudPatients, ANewPatientTakesTheNextFreeReferenceAndGoesBackAtOnce) {
  practice.update("vDefault", {{"location", "NTH"}}, {{"parefnum1", 105}});  // the first row counts for all
  practice.add("VPatient", {{"refnum", reference(105)}});
  practice.add("VPatient", {{"refnum", reference(106)}});
  EXPECT_TRUE(run(page({element({{"tulo_patient_id", "cloud-new"},
                                 {"site_id", " A1-B3 "},
                                 {"record_type", "patient"},
                                 {"last_name", "Nguyen"},
                                 {"store_location", "NTH"}})})));

  // The element says nothing of recall and addrflag, so the Y in both is what a new patient starts
  // with. lupload false together with sendcount 1 shows that the patient has been sent and is not
  // waiting to be sent again.
  EXPECT_THAT(patient(107), Holds({{"location", "STH"},
                                   {"surname", "Nguyen"},
                                   {"tulopatid", "cloud-new"},
                                   {"recall", "Y"},
                                   {"addrflag", "Y"},
                                   {"created", program.clock.now()},
                                   {"lupload", false},
                                   {"sendcount", 1}}));
  EXPECT_EQ(practice.row("vDefault", {{"location", "NTH"}})["parefnum1"], 108);
  ASSERT_THAT(sentPatients(), SizeIs(1));
  // The post carries the reference just given, which is how the cloud learns the practice's number
  // for its patient.
  EXPECT_EQ(sentPatients()[0].text("quorlex_patient_id"), "107");
  EXPECT_THAT(filesIn("syncwell\\patient\\STH"), IsEmpty()) << "the sent copy is deleted";
  EXPECT_THAT(filesIn(kArchive), SizeIs(1));
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(CloudPatients, ACounterOfZeroHandsOutOne) {
  // Site id A1-B2 belongs to NTH, so the patient is stored there although the run is made for STH.
  EXPECT_TRUE(run(page({element({{"tulo_patient_id", "cloud-new"}, {"site_id", "A1-B2"}})})));
  EXPECT_THAT(patient(1), Holds({{"location", "NTH"}, {"tulopatid", "cloud-new"}}));
  EXPECT_EQ(practice.row("vDefault", {{"location", "NTH"}})["parefnum1"], 2);
}

TEST_F(CloudPatients, WithoutAReferenceToBeHadNoPatientIsStoredAndTheFileWaits) {
  // While another session holds this row the reference counter cannot be moved on, so there is no
  // number for the new patient.
  holdFirstRow("vDefault");
  EXPECT_FALSE(run(page({element({{"tulo_patient_id", "cloud-new"}, {"site_id", "A1-B3"}})})));
  other.closeAll();
  // The one row is patient 1234. Storing the newcomer without a reference would leave a row that
  // the retry could not tell from a finished one.
  EXPECT_THAT(practice.rows("VPatient"), SizeIs(1));
  EXPECT_THAT(filesIn(kQueue), SizeIs(1));
  EXPECT_FALSE(practice.exists(kErrors));

  // The first pass left a claim on the file. Once it is stale, a run without new pages takes up
  // the queued file, and the counter of 0 gives reference 1.
  program.clock.set(program.clock.now().plusSeconds(301));
  EXPECT_TRUE(run(std::vector<Json>{}));
  EXPECT_THAT(patient(1), Holds({{"tulopatid", "cloud-new"}}));
}

TEST_F(CloudPatients, AChangedPatientIsFoundByReferenceOrByCloudIdentifierAndKeepsWhatTheElementLacks) {
  for (const bool byReference : {true, false}) {
    SCOPED_TRACE(byReference ? "by reference" : "by cloud identifier");
    cloud.clearRequests();
    Json change = update({{"last_name", "Jones"}, {"date_of_birth", "1980-02-29"}, {"recall_flag", "N"}});
    // With the reference blank the patient can be found by cloud-1234 alone. A miss would add a
    // second patient, which the row count below rules out.
    if (!byReference) change.set("quorlex_patient_id", Json(""));
    EXPECT_TRUE(run(page({change})));
    EXPECT_THAT(practice.rows("VPatient"), SizeIs(1));
    EXPECT_THAT(patient(), Holds({{"surname", "Jones"},
                                  {"given_name", "Anna"},
                                  {"birthday", "1980-02-29"},
                                  {"recall", "N"},
                                  {"clwcpurl", "https://order.example/1234"}}));
    EXPECT_THAT(sentPatients(), SizeIs(1));
    // Puts the old surname back, so that the second round has to change it again to pass.
    practice.update("VPatient", {{"refnum", reference(1234)}}, {{"surname", "Smith"}});
  }
}

// The last case lists what a known patient does not take from an element: store_location does not
// move the patient, an empty order address does not wipe the stored one, and is_anonymised is not
// taken over.
TEST_F(CloudPatients, TheSpecialFieldsHaveTheirOwnRules) {
  struct Case {
    Members members;
    xb::FieldValues stored;
  };
  // The two UTF-8 bytes C3 AB are one letter, stored in the table as the single byte EB. The line
  // break inside the encoded text is kept.
  const std::string encoded = "BASE64:" + platform::base64Encode("Zo\xC3\xAB\r\nline");
  // In note1 a written backslash-n becomes a carriage return and backslash-r a line feed; note
  // keeps such text unless it starts with BASE64: and is decoded. A medicare number is stored
  // twice, as 2123456781 and as 2123-45678-1. The expiry 2026-03 turns into 03/2026, but 202603
  // has no separator and gives a blank. Event identifiers are added behind the stored x9, and an
  // empty list adds nothing. 30 February is no date, so the birthday ends up empty.
  const Case cases[] = {
      {{{"note1", "a\\nb\\rc"}}, {{"note1", "a\rb\nc"}}},
      {{{"note", "a\\nb"}}, {{"note", "a\\nb"}}},
      {{{"note", encoded}}, {{"note", "Zo\xEB\r\nline"}}},
      {{{"medicare_number", "2123 45678 1"}}, {{"medicare0", "2123456781"}, {"medicare", "2123-45678-1"}}},
      {{{"medicare_number", ""}}, {{"medicare0", ""}, {"medicare", ""}}},
      {{{"medicare_expiry", "2026-03"}}, {{"medicexp", "03/2026"}}},
      {{{"medicare_expiry", "/"}}, {{"medicexp", ""}}},
      {{{"medicare_expiry", "202603"}}, {{"medicexp", ""}}},
      {{{"tulo_event_ids", "[a1, b2]"}}, {{"tuloeid", "x9,a1,b2"}}},
      {{{"tulo_event_ids", "[  ]"}}, {{"tuloeid", "x9"}}},
      {{{"tulo_event_ids", "[]"}}, {{"tuloeid", "x9"}}},
      {{{"delete_flag", "False"}}, {{"delflag", ""}}},
      {{{"date_of_birth", "2024-02-30"}}, {{"birthday", xb::Date()}}},
      {{{"store_location", "NTH"}, {"next_contacts_cl_order_url", ""}, {"is_anonymised", "True"}},
       {{"location", "STH"}, {"clwcpurl", "https://order.example/1234"}, {"isanonym", false}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.members.front().first + " " + test.members.front().second);
    // The cases share one row. Without the reset, the identifiers added by one event case would
    // still be there in the next.
    practice.update("VPatient", {{"refnum", reference(1234)}},
                    {{"tuloeid", "x9"}, {"note", ""}, {"delflag", ""}, {"birthday", "1990-01-01"}});
    // The export would empty the event identifiers once the cloud took the patient.
    cloud.answer("patient_update/", {.status = 500});
    // The run counts as successful although the cloud answers the post with 500: the change is
    // stored, and a failed return does not fail the page.
    EXPECT_TRUE(run(page({update(test.members)})));
    EXPECT_THAT(patient(), Holds(test.stored));
  }
}

TEST_F(CloudPatients, ADeletionFlagDeletesThePatientOnceItWasSent) {
  // The patient has to be posted before the row is deleted, since afterwards there would be no
  // stored patient left to send.
  EXPECT_TRUE(run(page({update({{"delete_flag", "True"}})})));
  EXPECT_THAT(practice.rows("VPatient"), IsEmpty());
  ASSERT_THAT(sentPatients(), SizeIs(1));
  EXPECT_EQ(sentPatients()[0].text("delete_flag"), "True");
}

TEST_F(CloudPatients, AFileWhoseFirstAndThirdElementsFailGoesToTheErrorFolderAndTheSecondIsApplied) {
  // Site Z9-Z9 is unknown and no patient has reference 999. Neither failure stops the element
  // between them, but the page as a whole counts as failed.
  EXPECT_FALSE(run(page(
      {update({{"site_id", "Z9-Z9"}}), update({{"last_name", "Jones"}}), update({{"quorlex_patient_id", "999"}})})));

  EXPECT_EQ(patient()["surname"], "Jones");
  EXPECT_THAT(filesIn(kQueue), IsEmpty());
  EXPECT_THAT(filesIn(kArchive), IsEmpty());
  const Texts errors = filesIn(kErrors);
  // These are the page itself and one text file for each of the two failed elements.
  ASSERT_THAT(errors, SizeIs(3));
  Texts messages;
  for (const std::string& name : errors) {
    if (name.ends_with(".txt")) {
      messages.push_back(practice.readFile(kErrors + name));
    } else {
      // The page keeps its name and gets eight more characters behind .json, so it does not end in
      // .json any more.
      EXPECT_THAT(name, MatchesRegex(R"(patient[0-9_]+\w{8}\.json\w{8})"));
    }
  }
  // The text files are compared in any order, as they come from a folder listing; the log has to
  // follow the order of the elements.
  EXPECT_THAT(messages, UnorderedElementsAre("Site id Z9-Z9 is not exist in this store",
                                             "Failed to find this Quorlex Patient ID     999 in the Quorlex table"));
  EXPECT_THAT(logged(), ElementsAre("Site id Z9-Z9 is not exist in this store",
                                    "Failed to find this Quorlex Patient ID     999 in the Quorlex table"));
}

// A count of 5000 does not fit the three digits of vp.recallsent: the element is set aside before a new patient's row
// or reference is made, so that no half-made patient is left (and made again) for each pass, and a known patient keeps
// every field as it was.
TEST_F(CloudPatients, AnElementWithAValueThatDoesNotFitMakesNoRowAndIsSetAside) {
  // Starting at 105 makes a drawn reference visible, because the counter would then have moved on.
  practice.update("vDefault", {{"location", "NTH"}}, {{"parefnum1", 105}});
  EXPECT_FALSE(run(page({element({{"tulo_patient_id", "cloud-new"},
                                  {"site_id", "A1-B3"},
                                  {"last_name", "Nguyen"},
                                  {"how_many_time_recall_sent", "5000"}}),
                         update({{"last_name", "Jones"}, {"how_many_time_recall_sent", "5000"}}),
                         update({{"first_name", "Ann"}})})));

  EXPECT_THAT(practice.rows("VPatient"), SizeIs(1));
  EXPECT_EQ(practice.row("vDefault", {{"location", "NTH"}})["parefnum1"], 105) << "no reference was drawn";
  // The second element is refused as a whole, so its surname Jones is not stored although it would
  // fit. Ann comes from the third element, which is applied in spite of the two before it.
  EXPECT_THAT(patient(), Holds({{"surname", "Smith"}, {"given_name", "Ann"}}));
  const std::string unfit = "was not applied: 'how_many_time_recall_sent' (5000) does not fit the field vp.recallsent";
  EXPECT_THAT(logged(), ElementsAre("The patient 'cloud-new' " + unfit, "The patient 'cloud-1234' " + unfit));
  EXPECT_THAT(filesIn(kQueue), IsEmpty());
  EXPECT_THAT(filesIn(kErrors), SizeIs(3));
}

TEST_F(CloudPatients, AnElementWithoutCloudIdentifierOrAFileThatIsNoPageIsSetAside) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A blank identifier counts as empty, the second text breaks off and cannot be parsed, and the
  // third is valid JSON but an object instead of an array.
  const Case cases[] = {
      {page({update({{"tulo_patient_id", " "}})}).compact(), "Tulo Patient ID is empty in the Json file"},
      {"[{\"site_id\":", "Fail to load the response for patient file "},
      {update().compact(), "Fail to load the response for patient file: it holds no JSON array"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    // Each case adds to the log, so the log's size in the name gives each file a name of its own.
    practice.writeFile(std::string(kQueue) + "patient01_12_2026" + std::to_string(logged().size()) + ".json",
                       test.text);
    EXPECT_FALSE(run(std::vector<Json>{}));
    EXPECT_THAT(filesIn(kQueue), IsEmpty());
    ASSERT_FALSE(logged().empty());
    EXPECT_THAT(logged().back(), testing::StartsWith(test.message));
  }
  // Each of the three cases leaves its page and a text file with the message.
  EXPECT_THAT(filesIn(kErrors), SizeIs(6));
}

TEST_F(CloudPatients, AnAcknowledgementSetsTheCloudIdentifierAndChangesNothingElse) {
  practice.update("VPatient", {{"refnum", reference(1234)}}, {{"tulopatid", ""}, {"modiid", 4}});
  // The first acknowledgement is accepted although its modification id 3 differs from the stored
  // 4, and its surname is ignored. The second has no reference and an identifier that nobody has;
  // it neither creates a patient nor fails the run.
  EXPECT_TRUE(run({}, {page({update({{"record_type", "PATIENT_ACK"},
                                     {"tulo_patient_id", "cloud-9"},
                                     {"last_name", "Jones"},
                                     {"quorlex_modification_id", "3"}}),
                             update({{"record_type", "patient_ack"},
                                     {"quorlex_patient_id", ""},
                                     {"tulo_patient_id", "cloud-unknown"}})})}));
  EXPECT_THAT(patient(), Holds({{"tulopatid", "cloud-9"}, {"acked", true}, {"surname", "Smith"}, {"lupload", false}}));
  EXPECT_THAT(practice.rows("VPatient"), SizeIs(1));
  EXPECT_THAT(sentPatients(), IsEmpty());
}

TEST_F(CloudPatients, AHeldPatientKeepsTheFileQueuedUntilItsClaimGoesStale) {
  // A held row is no fault of the page, so the file stays in the queue and no error folder is
  // made.
  holdFirstRow("VPatient");
  EXPECT_FALSE(run(page({update({{"last_name", "Jones"}})})));
  other.closeAll();
  EXPECT_EQ(patient()["surname"], "Smith");
  EXPECT_THAT(filesIn(kQueue), SizeIs(1));
  EXPECT_FALSE(practice.exists(kErrors));

  // Freeing the row is not enough, as the first pass still has its claim on the file; after 301
  // seconds the claim no longer counts.
  program.clock.set(program.clock.now().plusSeconds(301));
  EXPECT_TRUE(run(std::vector<Json>{}));
  EXPECT_EQ(patient()["surname"], "Jones");
}

TEST_F(CloudPatients, APatientSentByTheExporterComesBackAsItWas) {
  const xb::FieldValues values = {{"title", "Dr"},
                                  {"given_name", "Zo\xEB"},
                                  {"birthday", "1980-02-29"},
                                  {"medicare0", "2123456781"},
                                  {"medicare", "2123-45678-1"},
                                  {"medicexp", "03/2027"},
                                  {"note1", "a\r\nb"},
                                  {"note", "Pays in cash"},
                                  {"recallsent", 3},
                                  {"created", "2026-03-07 14:05:09"},
                                  {"email", "anna@example.com"},
                                  {"lupload", true}};
  // The values cover the fields that change their form on the way: single-byte text, dates, the
  // medicare number in both forms, the expiry, a line break and a number.
  practice.update("VPatient", {{"refnum", reference(1234)}}, values);
  ASSERT_EQ(exporter::exportPatient(ctx, "STH", "1234"), exporter::Outcome::Sent);
  // Taken before the import runs, because applying the page posts the patient once more. The row
  // is also read after the export, so that the exporter's own changes are part of what is
  // expected.
  const Json sent = sentPatients().at(0);
  const testkit::Record before = patient();

  // With the fields blanked, their values can only come back from the sent element. created is not
  // blanked, so for that field the comparison shows that its value survives the import.
  practice.update("VPatient", {{"refnum", reference(1234)}},
                  {{"title", ""},
                   {"given_name", ""},
                   {"birthday", xb::Date()},
                   {"medicare0", ""},
                   {"medicare", ""},
                   {"medicexp", ""},
                   {"note1", ""},
                   {"note", ""},
                   {"recallsent", 0},
                   {"email", ""}});
  EXPECT_TRUE(run(page({sent})));
  const testkit::Record after = patient();
  for (const auto& [field, value] : values) {
    // The export flag is set before sending and is left out of the comparison; every other listed
    // field has to match.
    if (field == "lupload") continue;
    EXPECT_EQ(after[field], before[field]) << field;
  }
}

}  // namespace
}  // namespace importer
