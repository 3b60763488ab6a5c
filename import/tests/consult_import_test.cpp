/*
 * Runs the cloud consult import and its billing against a fake cloud and a practice of test
 * tables, then checks the rows, queue folders, log and posted requests that are left. The base
 * fixture's run() serves records as pages and calls ProcessFile; a direct call of ProcessFile
 * makes a pass over files already in the queue. Derived fixtures add prices and batches so that
 * the import goes on to bill, or call the billing step alone on rows that an unconfirmed import
 * wrote. Most expectations hang on two pieces of shared state: the reference counter, which starts
 * at 57, and the program clock, which decides when a claim is stale. Failures are provoked through
 * a second session, "other", whose row locks last until its closeAll.
 */
#include "import/consult_import.h"

#include "import/consult_steps.h"

#include "export/consult.h"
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
using testing::SizeIs;
using testkit::reference;
using Texts = std::vector<std::string>;

// The tables the practice is created with. Besides the consult's own three they cover the clinical
// sections, the bills with their items and batches, and the claims in vlockfile and vlockbill, so
// a test that reaches a further table has to add it here.
const std::vector<std::string> kTables = {"vConsult",  "vConSpec", "vConSpec1", "vc6Con", "vc6Order", "vDoctor",
                                          "vlockfile", "vsftpcfg", "VPatient",  "vKRead", "vTPres",   "vCode", "vRecommend", "VPatFlag", "vAccount", "vAccItem",
                                          "vItem", "vBBill", "vlockbill", "vPayment", "vPayItem"};

// A consult entered in the cloud for patient 12 at STH, with Medicare and veterans items.
Json cloudConsult() {
  // Several values are there to be ignored or cleaned. The optometrist "ZZ", the consult number
  // 999, the bill number "CLOUD" and "consult_date1" must not reach the rows, and the blanks
  // around the site and provider numbers must be trimmed. Tests change single keys of this record,
  // so a new value here touches nearly all of them.
  Json record = Json::object();
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"record_type", "consult"},
                                                        {"patient_no", "12"},
                                                        {"tulo_consult_id", "cloud-1"},
                                                        {"tulo_modification_id", "5"},
                                                        {"store_location", "STH"},
                                                        {"site_id", " A1-B3 "},
                                                        {"billing_status", "PENDING"},
                                                        {"medicare_service_provider_number", " 2345678A "},
                                                        {"consult_date", "2026-12-20"},
                                                        {"consult_date1", "2026-01-01"},
                                                        {"consult_optom", "ZZ"},
                                                        {"consult_number", "999"},
                                                        {"bill_number", "CLOUD"},
                                                        {"cover_d", "ORTHO"},
                                                        {"note1", "BASE64:" + platform::base64Encode("Zo\xC3\xAB")},
                                                        {"right_sphere7", "+1.25"},
                                                        {"upload_flag", "False"},
                                                        {"quorlex_modification_id", "3"}}) {
    record.set(key, Json(value));
  }
  // A key with an index builds an element of an array. The payer comes from the array's name: one
  // Medicare item and two veterans items give the consult type "10918M,10916V,10940V", Medicare
  // first.
  record.set("consult_medicare_items[0].item_number", Json("10918"));
  record.set("consult_veterans_items[0].item_number", Json("10916"));
  record.set("consult_veterans_items[1].item_number", Json("10940"));
  return record;
}

// The practice on one side and the cloud on the other. The constructor may call served() because
// the base fixture has already created the rows of vDefault by then.
class CloudConsults : public testkit::PracticeFixture {
 protected:
  // Two locations by default, of which STH is the one served; a single blank location makes a
  // practice without location codes.
  explicit CloudConsults(std::vector<std::string> locations = {"NTH", "STH"})
      : PracticeFixture({.tables = kTables, .locations = std::move(locations)}) {
    // The run settings and the location flag are put in place by hand because these tests call the
    // import directly and do not pass through the entry point.
    links::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);  // as the entry point does
    ctx.installation().http = cloud.clientSettings();
    ctx.notifier.debugLog = [this](const std::string& text) { debugLines.push_back(text); };
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "south");
    // Acknowledgements are posted only while this switch is on for the served location; one test
    // turns it off again.
    practice.setSwitch("NewSpecJob", served());
    // The first new consult therefore gets reference 57 and leaves the counter at 58. A counter
    // still at 57 shows that no reference was taken.
    practice.update("vDefault", {{"location", served()}}, {{"conref1", 57}});
    // The provider number equals the one in the cloud record once that is trimmed, so imported
    // consults get the optometrist "JD".
    practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}, {"provider", "2345678A"}});
  }

  // Decided by the number of rows in vDefault: two locations give "STH", a single one gives the
  // blank location.
  std::string served() const { return practice.rows("vDefault").size() > 1 ? "STH" : ""; }
  // With two locations this is syncwell\consult\STH\temp\, with one it is syncwell\consult\temp\.
  // A file here still waits to be applied; one that was applied moves to the archive folder beside
  // it.
  std::string queue() const { return "syncwell\\consult\\" + (served().empty() ? "" : served() + "\\") + "temp\\"; }
  std::string archive() const {
    return "syncwell\\consult\\" + (served().empty() ? "" : served() + "\\") + "archive\\";
  }

  // Serves the pages as the cloud's consults and runs the import for the served location.
  bool run(const std::vector<Json>& pages, const std::vector<std::string>& ackPages = {}) {
    // Both endpoints are served anew at each call, so leaving out the acknowledgement pages means
    // the cloud has none to give. The result is that of ProcessFile: false when a record could not
    // be applied in this pass.
    std::vector<std::string> texts;
    for (const Json& page : pages) texts.push_back(page.compact());
    cloud.servePages("consult_record/retrieve_consult/", texts);
    cloud.servePages("consult_ack/", ackPages);
    return ProcessFile(ctx, kConsultKind, served(), {});
  }

  // Names only, in the order the listing gives them. The test of the error folder relies on that
  // order to tell a record from its note.
  Texts filesIn(const std::string& folder) const {
    Texts names;
    for (const auto& file : platform::listFiles(practice.path(folder))) names.push_back(file.path.filename().string());
    return names;
  }

  std::vector<std::string> postedAcks() const {
    std::vector<std::string> bodies;
    // The import also fetches acknowledgement pages from this endpoint, so the method separates
    // what it sent from what it asked for.
    for (const auto& request : cloud.requests("consult_ack/")) {
      if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
  }

  Texts logged() const { return testkit::logEntries(practice, kConsultKind.log); }
  // The next reference of the served location, as its row of vDefault holds it now.
  double counter() const { return practice.row("vDefault", {{"location", served()}})["conref1"].number(); }

  testkit::FakeCloud cloud;
  Texts debugLines;
};

// Follows one new record through a whole pass: three rows under one reference, the counter moved
// on, the file archived and one acknowledgement posted.
TEST_F(CloudConsults, ANewConsultIsNumberedFromTheCounterAndAcknowledged) {
  EXPECT_TRUE(run({cloudConsult()}));

  const testkit::Record consult = practice.row("vConsult");
  // The optometrist comes from the provider number and not from "ZZ", and the bill number stays
  // blank although the cloud sent "CLOUD", since bills are numbered by the practice. The text
  // "False" becomes a logical false.
  EXPECT_EQ(consult.differences({{"location", "STH"},
                                 {"conrefnum", reference(57)},
                                 {"refnum", reference(12)},
                                 {"date", "2026-12-20"},
                                 {"contype", "10918M,10916V,10940V"},
                                 {"optom", "JD"},
                                 {"type", "Cnslt"},
                                 {"billno", ""},
                                 {"contuloid", "cloud-1"},
                                 {"tulomoid", 5},
                                 {"modiid", 3},
                                 {"lupload", false}}),
            "");
  // The section repeats the consult's keys and adds its own fields. The note travels as base64 of
  // UTF-8 and is stored in a single-byte code page, so the two bytes C3 AB end as the one byte EB.
  const testkit::Record section = practice.row("vConSpec");
  EXPECT_EQ(section.differences({{"location", "STH"},
                                 {"conrefnum", reference(57)},
                                 {"refnum", reference(12)},
                                 {"condate", "2026-12-20"},  // the consult's date, not "consult_date1"
                                 {"contype", "10918M,10916V,10940V"},
                                 {"optom", "JD"},
                                 {"ocontuloid", "cloud-1"},
                                 {"billno", ""},
                                 {"coverd", "ORTHO"},
                                 {"note1", "Zo\xEB"}}),
            "");
  EXPECT_EQ(
      practice.row("vConSpec1")
          .differences(
              {{"location", "STH"}, {"conrefnum", reference(57)}, {"refnum", reference(12)}, {"r_sphere7", "+1.25"}}),
      "");
  EXPECT_EQ(counter(), 58);
  EXPECT_THAT(filesIn(queue()), IsEmpty());
  EXPECT_THAT(filesIn(archive()), SizeIs(1));
  // The acknowledgement repeats the cloud's identifier and modification number, with the site
  // number trimmed. Its text is compared whole, so the order of the members counts too.
  EXPECT_THAT(postedAcks(), ElementsAre(R"({"site_id":"A1-B3","tulo_consult_id":"cloud-1",)"
                                        R"("tulo_modification_id":"5","record_type":"CONSULT_ACK"})"));
  EXPECT_THAT(logged(), IsEmpty());
}

// The stored consult has modification 5. Number 4 is older and is dropped; 5 again, 6, or no
// number at all is applied. The dropped record still counts as handled: the pass returns true and
// the file leaves the queue, but nothing is acknowledged.
TEST_F(CloudConsults, AChangedConsultIsFoundByItsCloudIdentifierUnlessItIsOlder) {
  struct Case {
    std::string modification;
    bool applied;
  };
  for (const Case& c : {Case{"4", false}, Case{"5", true}, Case{"", true}, Case{"6", true}}) {
    SCOPED_TRACE("tulo_modification_id " + c.modification);
    // The cases share one practice, so the counter, the three tables and the recorded requests are
    // put back before each. Without that the row counts below would include the case before.
    practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 57}});
    for (std::string_view table : {"vConsult", "vConSpec", "vConSpec1"}) {
      for (const auto& row : practice.rows(table)) practice.markDeleted(table, {{"conrefnum", row["conrefnum"]}});
    }
    // The practice already billed this consult under reference 42. Both the reference and the bill
    // number must survive, while the optometrist, left blank here, shows whether the record was
    // applied.
    practice.add("vConsult", {{"location", "STH"},
                              {"conrefnum", reference(42)},
                              {"refnum", reference(12)},
                              {"billno", "A0000001"},
                              {"contuloid", "cloud-1"},
                              {"tulomoid", 5}});
    // The extension row exists but the section row does not, so an applied record has to overwrite
    // the one and create the other.
    practice.add("vConSpec1", {{"location", "STH"}, {"conrefnum", reference(42)}, {"r_sphere7", "-2.00"}});
    cloud.clearRequests();
    Json record = cloudConsult();
    record.set("tulo_modification_id", Json(c.modification));

    EXPECT_TRUE(run({record}));
    ASSERT_THAT(practice.rows("vConsult"), SizeIs(1));
    const testkit::Record consult = practice.row("vConsult");
    EXPECT_EQ(consult["conrefnum"], reference(42));
    EXPECT_EQ(consult["billno"], "A0000001");
    EXPECT_EQ(consult["optom"], c.applied ? "JD" : "");
    EXPECT_EQ(practice.rows("vConSpec").size(), c.applied ? 1u : 0u);
    ASSERT_THAT(practice.rows("vConSpec1"), SizeIs(1));
    EXPECT_EQ(practice.row("vConSpec1")["r_sphere7"], c.applied ? "+1.25" : "-2.00");
    // The consult was found by its cloud identifier and kept reference 42, so the counter was not
    // touched.
    EXPECT_EQ(counter(), 57);
    EXPECT_THAT(postedAcks(), SizeIs(c.applied ? 1 : 0));
    EXPECT_THAT(filesIn(queue()), IsEmpty());
  }
}

// The switch governs what is sent to the cloud, not what is written: the consult is stored as
// usual and only the acknowledgement is missing.
TEST_F(CloudConsults, WithoutNewSpecJobNothingIsPosted) {
  practice.setSwitch("NewSpecJob", "STH", false);
  EXPECT_TRUE(run({cloudConsult()}));
  EXPECT_THAT(practice.rows("vConsult"), SizeIs(1));
  EXPECT_THAT(postedAcks(), IsEmpty());
}

// A lock held by another workstation is a passing failure. The file stays queued, its claim is
// given up and the cloud is not told, so a later pass can apply the same file.
TEST_F(CloudConsults, AHeldRowKeepsTheFileQueuedAndUnacknowledged) {
  practice.add("vConsult", {{"location", "STH"}, {"conrefnum", reference(42)}, {"contuloid", "cloud-1"}});
  holdFirstRow("vConsult");
  EXPECT_FALSE(run({cloudConsult()}));
  other.closeAll();
  // The held row was not partly filled, and the section was not written ahead of it.
  EXPECT_EQ(practice.row("vConsult")["refnum"], "");
  EXPECT_THAT(practice.rows("vConSpec"), IsEmpty());
  EXPECT_THAT(filesIn(queue()), SizeIs(1));
  EXPECT_THAT(practice.rows("vlockfile"), IsEmpty());  // the next pass takes it again
  EXPECT_THAT(postedAcks(), IsEmpty());

  // A pass over the file left in the queue, with no new record served. It succeeds now that the
  // lock is gone, and the single acknowledgement is sent then.
  EXPECT_TRUE(ProcessFile(ctx, kConsultKind, "STH", {}));
  EXPECT_EQ(practice.row("vConsult")["refnum"], reference(12));
  EXPECT_THAT(postedAcks(), SizeIs(1));
}

// These records might be applied later, once the location or the patient is known, so each is
// logged and its file remains queued.
TEST_F(CloudConsults, RecordsThatCannotBeAppliedStayQueued) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string logged;  // empty for nothing
  };
  // The log shows the location code padded to its three characters, which is why the blank one
  // reads as three spaces between the quotes.
  const Case cases[] = {
      {"foreign location", [](Json& r) { r.set("store_location", Json("WST")); },
       "Cannot find the quorlex store location code for 'WST'"},
      {"blank location", [](Json& r) { r.set("store_location", Json("")); },
       "Cannot find the quorlex store location code for '   '"},
      {"no patient", [](Json& r) { r.set("patient_no", Json(" ")); },
       "Cannot create Consult record since Quorlex patient ID is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = cloudConsult();
    c.change(record);
    // Each case starts with an empty log, since exactly one entry is expected at its end.
    practice.writeFile("log\\ConsultUpdateLog.txt");
    EXPECT_FALSE(run({record}));
    EXPECT_THAT(practice.rows("vConsult"), IsEmpty());
    EXPECT_EQ(logged(), c.logged.empty() ? Texts{} : Texts{c.logged});
    // The file would otherwise be taken again by the next case and log its own failure there.
    std::filesystem::remove_all(practice.path(queue()));
  }
}

// No later pass could apply them either: each is logged once, with its file, and leaves the queue for the error
// folder. Nothing of it is written, and no reference is taken.
TEST_F(CloudConsults, RecordsThatCanNeverBeAppliedAreSetAsideWhole) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string told;
  };
  // The last case matters most: 1200 does not fit a field of the section, while the consult's own
  // row would have taken the record. It has to be refused before that row is written, or half a
  // consult would remain.
  const Case cases[] = {
      {"no cloud identifier", [](Json& r) { r.set("tulo_consult_id", Json("   ")); }, "has no tulo_consult_id"},
      {"a number wider than its field", [](Json& r) { r.set("tulo_modification_id", Json("12345678901234567890")); },
       "'tulo_modification_id' (12345678901234567890) does not fit the field vc.tulomoid"},
      {"a number too wide for the section", [](Json& r) { r.set("recall_mth", Json("1200")); },
       "'recall_mth' (1200) does not fit the field vcsp.recallmth"},
  };
  const std::string error = "syncwell\\consult\\STH\\Error\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = cloudConsult();
    c.change(record);
    practice.writeFile("log\\ConsultUpdateLog.txt");
    // Clears the queue and the error folder together, so that the two files counted below belong
    // to this case.
    std::filesystem::remove_all(practice.path("syncwell"));

    EXPECT_FALSE(run({record}));
    EXPECT_THAT(practice.rows("vConsult"), IsEmpty());
    EXPECT_THAT(practice.rows("vConSpec"), IsEmpty());
    EXPECT_EQ(counter(), 57);
    EXPECT_THAT(filesIn(queue()), IsEmpty());
    // Two files are expected, the record exactly as it was received and after it a note holding
    // the same text as the log entry. The entry also names the file, which is compared without the
    // last eight characters of the name.
    const Texts setAside = filesIn(error);
    ASSERT_THAT(setAside, SizeIs(2));
    EXPECT_EQ(practice.readFile(error + setAside[0]), record.compact());
    ASSERT_THAT(logged(), SizeIs(1));
    EXPECT_THAT(logged()[0], testing::HasSubstr(c.told));
    EXPECT_THAT(logged()[0], testing::HasSubstr(setAside[0].substr(0, setAside[0].size() - 8)));
    EXPECT_EQ(practice.readFile(error + setAside[1]), logged()[0]);

    // With the file out of the queue the next pass has nothing that can fail: it returns true and
    // adds no second entry to the log.
    EXPECT_TRUE(ProcessFile(ctx, kConsultKind, served(), {})) << "nothing is left to take";
    EXPECT_THAT(logged(), SizeIs(1));
  }
}

// The broken file is put straight into the queue, as no served record could be malformed. Only the
// start of the entry is compared, up to the point where the reason for the failure follows.
TEST_F(CloudConsults, AFileThatIsNoRecordIsLogged) {
  practice.writeFile(queue() + "consult01.json", "{not json");
  EXPECT_FALSE(ProcessFile(ctx, kConsultKind, "STH", {}));
  ASSERT_THAT(logged(), SizeIs(1));
  EXPECT_TRUE(logged()[0].starts_with("Fail to load the response for consult file consult01.json: "));
}

// A confirmed consult of patient 12 with fee items priced for the three payers, and bulk-bill batches for two.
class ConfirmedConsults : public CloudConsults {
 protected:
  // One fee item number may have a price per payer: 10918 costs 110 under Medicare and 22 for the
  // patient. Medicare's payer code M finds its items under type MC by way of the alias in vCode; P
  // and V are item types themselves.
  ConfirmedConsults() {
    practice.update("vDefault", {{"location", "STH"}}, {{"medicare", "Medicare"}});
    practice.addAll("vItem", {{{"type", "MC"}, {"itemno", "10918"}, {"descptn", "Consult"}, {"amount", 110}, {"taxpc", 10}},
                              {{"type", "MC"}, {"itemno", "23"}, {"descptn", "Short"}, {"amount", 40}},
                              {{"type", "P"}, {"itemno", "10918"}, {"descptn", "Gap"}, {"amount", 22}, {"taxpc", 10}},
                              {{"type", "V"}, {"itemno", "10916"}, {"descptn", "Veteran"}, {"amount", 50}}});
    practice.add("vCode", {{"group", "BB"}, {"code", "M"}, {"alias", "MC"}});
    // Two Medicare batches at STH show which one is chosen, 000009 rather than 000007. The
    // veterans' batch belongs to NTH, so a veterans bill made at STH gets none.
    practice.addAll("vBBill", {{{"location", "STH"}, {"billtype", "M "}, {"billno", "000007"}},
                               {{"location", "STH"}, {"billtype", "M "}, {"billno", "000009"}},
                               {{"location", "NTH"}, {"billtype", "V "}, {"billno", "000003"}}});
    // The old balance of 15 must be replaced by the 22 the patient owes after billing, not added
    // to it.
    practice.add("VPatFlag", {{"refnum", reference(12)}, {"conbal", 15}});
    record.set("billing_status", Json("CONFIRMED"));
    record.set("consult_patient_items[0].item_number", Json("10918"));
  }

  // No filter by method is applied here, so any request to this endpoint counts, and an empty
  // result means the cloud was not contacted about billing.
  std::vector<std::string> billingPosts() const {
    std::vector<std::string> bodies;
    for (const auto& request : cloud.requests("update_billing/")) bodies.push_back(request.body);
    return bodies;
  }
  std::vector<testkit::Record> bills() const { return practice.rows("vAccount"); }
  // A claim 299 seconds old still holds and one of 301 seconds is stale. The claim of a finished
  // billing stays in vlockbill, so tests that bill the same consult again move the clock first.
  void staleClaims() { program.clock.set(program.clock.now().plusSeconds(301)); }

  // Members are initialised before the constructor's body runs, so the body can already change
  // this record.
  Json record = cloudConsult();
};

// The three payers are billed in the order Medicare, patient, veterans, which gives the numbers
// A0000001 to A0000003. The cloud hears of the billing once for the whole consult, not once per
// bill.
TEST_F(ConfirmedConsults, AreBilledOncePerPayerAndTheCloudIsTold) {
  EXPECT_TRUE(run({record}));
  ASSERT_THAT(bills(), SizeIs(3));
  const auto bill = [&](const char* number) { return practice.row("vAccount", {{"accnum", number}}); };
  // The price includes the tax: 110 at 10 per cent contains 110 * 10 / 110 = 10. The patient's 22
  // contains 2 in the same way, and the veterans item has no tax rate and so no tax.
  EXPECT_EQ(bill("A0000001").differences({{"location", "STH"},
                                          {"acctype", "A"},
                                          {"refnum", reference(12)},
                                          {"accdate", "2026-12-21"},
                                          {"servicedat", "2026-12-20"},
                                          {"crtws", "Tulo"},
                                          {"status", "E"},
                                          {"optom", "JD"},
                                          {"saleby", "JD"},
                                          {"mamount", 110},
                                          {"pamount", 0},
                                          {"confee", 110},
                                          {"taxamt", 10},
                                          {"jobnum", reference(57)},
                                          {"jobtype", "SpecC"},
                                          {"tulobillid", ""}}),
            "");
  EXPECT_EQ(bill("A0000002").differences({{"pamount", 22}, {"mamount", 0}, {"confee", 22}, {"taxamt", 2}}), "");
  EXPECT_EQ(bill("A0000003").differences({{"bamount", 50}, {"confee", 50}, {"taxamt", 0}}), "");
  EXPECT_EQ(practice.row("vAccItem", {{"accnum", "A0000001"}})
                .differences({{"ipos", 1}, {"paidby", "M "}, {"itemcode", "10918"}, {"itemdesc", "MEDICARE - Consult"},
                              {"itemamt", 110}, {"taxpc", 10}, {"taxamt", 10}, {"billing", "000009"}, {"qty", 1}}),
            "");
  EXPECT_EQ(practice.row("vAccItem", {{"accnum", "A0000002"}}).differences({{"paidby", "P "}, {"billing", ""}}), "");
  EXPECT_EQ(practice.row("vAccItem", {{"accnum", "A0000003"}, {"ipos", 1}}).differences({{"itemdesc", "Veteran"}, {"billing", ""}}),
            "");  // the veterans' batch is another location's
  // The batch that received the line is flagged for recalculation.
  EXPECT_EQ(practice.row("vBBill", {{"billno", "000009"}})["frecalc"], "Y");
  // The section lists all the bill numbers, while the consult's row keeps the first followed by
  // dots. The section's list is the one that tells a later pass which bills exist.
  EXPECT_EQ(practice.row("vConSpec")["billno"], "A0000001,A0000002,A0000003");
  EXPECT_EQ(practice.row("vConsult")["billno"], "A0000001......");
  EXPECT_EQ(practice.row("VPatFlag")["conbal"].number(), 22);  // what the patient owes
  EXPECT_EQ(bill("A0000001")["openbal"].number(), 0);
  EXPECT_THAT(billingPosts(), ElementsAre(R"({"consult_id":"cloud-1"})"));
  EXPECT_THAT(postedAcks(), SizeIs(1));

  // A later record of the billed consult makes no bill and tells the cloud nothing.
  staleClaims();
  EXPECT_TRUE(run({record}));
  EXPECT_THAT(bills(), SizeIs(3));
  EXPECT_THAT(billingPosts(), SizeIs(1));
}

// A blank entry between commas keeps its place as a line without item or amount, so "23,,10918"
// gives three lines. A comma at the end opens no further entry, and a list of blanks makes no bill
// at all.
TEST_F(ConfirmedConsults, AnItemListGivesALineForEachEntry) {
  ASSERT_TRUE(run({cloudConsult()}));  // the consult, unconfirmed
  struct Case {
    std::string items;
    std::vector<std::string> lines;  // item numbers, in position order
  };
  const Case cases[] = {{"23,,10918", {"23", "", "10918"}}, {"23,", {"23"}}, {" ,23", {"", "23"}}, {"  ", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.items + "'");
    // Lines are counted over the whole table, and the section must look unbilled again, so both
    // are reset for each case.
    for (std::string_view table : {"vAccount", "vAccItem"}) {
      if (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    practice.update("vConSpec", {}, {{"billno", ""}});
    const BillOutcome outcome = createbill(ctx, "M ", "cloud-1", c.items);
    EXPECT_EQ(outcome, c.lines.empty() ? BillOutcome::NothingToBill : BillOutcome::Billed);
    const auto lines = practice.rows("vAccItem");
    ASSERT_THAT(lines, SizeIs(c.lines.size()));
    for (size_t at = 0; at < lines.size(); ++at) {
      EXPECT_EQ(lines[at].differences({{"ipos", static_cast<int>(at + 1)}, {"itemcode", c.lines[at]}}), "");
      if (c.lines[at].empty()) {
        EXPECT_EQ(lines[at].differences({{"itemamt", 0}, {"itemdesc", ""}}), "");
      }
    }
  }
}

// A0000001 and A0000002 are taken at STH, so the bill becomes A0000003 even though NTH has a bill
// of that number. The counter is then left at 4, the next one to try.
TEST_F(ConfirmedConsults, BillNumbersSkipThoseInUseAtTheLocation) {
  ASSERT_TRUE(run({cloudConsult()}));  // the consult, unconfirmed
  practice.addAll("vAccount", {{{"location", "STH"}, {"accnum", "A0000001"}, {"acctype", "A"}},
                               {{"location", "STH"}, {"accnum", "A0000002"}, {"acctype", "A"}},
                               {{"location", "NTH"}, {"accnum", "A0000003"}, {"acctype", "A"}}});
  EXPECT_EQ(createbill(ctx, "P ", "cloud-1", "10918"), BillOutcome::Billed);
  // The new bill is looked up by its job number, because two locations now share its bill number.
  EXPECT_THAT(practice.rows("vAccount", {{"jobnum", reference(57)}}), SizeIs(1));
  EXPECT_EQ(practice.row("vAccount", {{"jobnum", reference(57)}})["accnum"], "A0000003");
  EXPECT_EQ(practice.row("vDefault", {{"location", "STH"}})["accnum"].number(), 4);
  // An unknown cloud identifier has its own outcome, distinct from a list with nothing to bill.
  EXPECT_EQ(createbill(ctx, "P ", "cloud-9", "10918"), BillOutcome::NoConsult);
}

// The consult's rows as the import left them, and the billing step called as the import calls it.
class ConsultBilling : public ConfirmedConsults {
 protected:
  // Imports the consult unconfirmed before each test, so its rows exist under reference 57 and no
  // bill has been made yet.
  void SetUp() override { ASSERT_TRUE(run({cloudConsult()})); }
  bool bill(runtime::Context& context) {
    const ImportedConsult consult{.record = record, .location = "STH", .reference = reference(57),
                                  .patient = reference(12), .cloudId = "cloud-1", .optom = "JD", .served = "STH"};
    // The three lists are the item numbers for Medicare, the patient and the veterans, in that
    // order.
    const bool billed = BillConfirmedConsult(context, consult, {"10918", "10918", "10916"});
    // Closed after each call, so that one attempt leaves no open table or lock behind for the
    // next, whether it succeeded or not.
    context.session.closeAll();
    return billed;
  }
};

// Bills are made and written back one payer at a time, so a failure part of the way leaves a
// consistent start for the next attempt. The first bill must be kept and the other two added to
// it.
TEST_F(ConsultBilling, AFailureAfterTheFirstBillResumesWithTheOthers) {
  // The section is held while the Medicare bill waits to be written back; then the counter is held instead, so that
  // the patient's bill gets no number.
  holdFirstRow("vConSpec");
  // The billing step sleeps while it waits for a lock, and this runs after such a sleep. Changing
  // the held row there places the failure exactly between the first bill and the second.
  program.clock.afterSleep = [&] {
    // Does nothing until one bill exists, and nothing again once the counter is held, so the
    // exchange of locks happens a single time.
    if (practice.rows("vAccount").size() != 1 || other.aliases().empty() || other.used("vdefault")) return;
    other.closeAll();
    xb::WorkArea& defaults = other.use("data\\vDefault");
    ASSERT_TRUE(defaults.locate([&] { return defaults.text("location") == "STH"; }) && defaults.lockRecord());
  };
  EXPECT_FALSE(bill(ctx));
  // The hook must be gone before the second attempt, which would otherwise start with one bill as
  // well.
  program.clock.afterSleep = nullptr;
  other.closeAll();
  EXPECT_THAT(bills(), SizeIs(1));
  EXPECT_EQ(practice.row("vConSpec")["billno"], "A0000001");
  EXPECT_THAT(billingPosts(), IsEmpty());
  EXPECT_THAT(practice.rows("vlockbill"), IsEmpty());  // released: the next pass goes on at once

  EXPECT_TRUE(bill(ctx));
  EXPECT_THAT(bills(), SizeIs(3));
  EXPECT_EQ(practice.row("vConSpec")["billno"], "A0000001,A0000002,A0000003");
  EXPECT_THAT(billingPosts(), SizeIs(1));
}

// The opposite of the case above: the bill exists but its number is not recorded with the consult.
// The claim in vlockbill is therefore kept, since an immediate retry might bill Medicare a second
// time.
TEST_F(ConsultBilling, ABillNumberThatCannotBeWrittenBackKeepsTheClaimAndNoSecondBillIsMade) {
  holdFirstRow("vConsult");
  EXPECT_FALSE(bill(ctx));
  other.closeAll();
  EXPECT_THAT(bills(), SizeIs(1));
  EXPECT_EQ(practice.row("vConSpec")["billno"], "");
  EXPECT_THAT(practice.rows("vlockbill"), SizeIs(1));
  EXPECT_THAT(billingPosts(), IsEmpty());

  // Within the claim's life the consult waits; then the bill made is written back, and the others made.
  EXPECT_FALSE(bill(ctx));
  staleClaims();
  // Once the claim is stale the unrecorded bill is found again and its number written back. The
  // total is three bills, not four.
  EXPECT_TRUE(bill(ctx));
  EXPECT_THAT(bills(), SizeIs(3));
  EXPECT_EQ(practice.row("vConSpec")["billno"], "A0000001,A0000002,A0000003");
  EXPECT_THAT(billingPosts(), SizeIs(1));
}

// Two processes work on the same folder, each with its own context and its own clock. Only the
// claim in the shared table keeps them apart.
TEST_F(ConsultBilling, TwoProcessesBillingOneConsultMakeOneSetOfBills) {
  testkit::TestProgram second{practice.folder()};
  links::applyRunSettings(second.ctx);
  second.ctx.flocation_ = ctx.flocation_;
  second.ctx.installation().http = cloud.clientSettings();
  // This process has claimed the consult; the other is kept off while the claim lives.
  EXPECT_FALSE(BillInProcess(ctx, "cloud-1"));
  EXPECT_FALSE(bill(second.ctx));
  EXPECT_THAT(bills(), IsEmpty());
  // Only the second process's clock moves, so it sees the claim as 301 seconds old and takes it
  // over.
  second.clock.set(program.clock.now().plusSeconds(301));
  EXPECT_TRUE(bill(second.ctx));
  staleClaims();
  // The process that claimed first comes late and finds the consult billed. It reports success,
  // makes no bill and sends the cloud nothing more.
  EXPECT_TRUE(bill(ctx));
  EXPECT_THAT(bills(), SizeIs(3));
  EXPECT_THAT(billingPosts(), SizeIs(1));
}

// The consult's file waits together with its bills: until the other claim expires the import
// fails, the file stays queued and no acknowledgement goes out.
TEST_F(ConfirmedConsults, AFreshClaimOfAnotherProcessMakesTheConsultWait) {
  practice.add("vlockbill", {{"contuloid", "cloud-1"}, {"createdate", program.clock.now().plusSeconds(-299)}});
  EXPECT_FALSE(run({record}));
  EXPECT_THAT(bills(), IsEmpty());
  EXPECT_THAT(filesIn(queue()), SizeIs(1));
  EXPECT_THAT(postedAcks(), IsEmpty());

  // A claim older than its life is taken over.
  program.clock.set(program.clock.now().plusSeconds(2));
  EXPECT_TRUE(ProcessFile(ctx, kConsultKind, "STH", {}));
  EXPECT_THAT(bills(), SizeIs(3));
  // The stale row was reused or replaced; a second claim beside it would leave two.
  EXPECT_THAT(practice.rows("vlockbill"), SizeIs(1));
  EXPECT_THAT(billingPosts(), SizeIs(1));
}

// The status is compared with regard to case, so "Confirmed" does not bill. FINAL has to come
// last, because its three bills would still be counted in any case after it.
TEST_F(ConfirmedConsults, OnlyAConfirmedOrFinalStatusBills) {
  for (const char* status : {"Confirmed", "PENDING", "", "FINAL"}) {
    SCOPED_TRACE(status);
    record.set("billing_status", Json(status));
    EXPECT_TRUE(run({record}));
    EXPECT_THAT(bills(), SizeIs(std::string_view(status) == "FINAL" ? 3 : 0));
  }
}

// The clinical sections are written with the consult, before it is acknowledged; a row of theirs that is held keeps
// the consult queued and unacknowledged, and the next pass writes them.
TEST_F(CloudConsults, AConsultIsAcknowledgedOnlyWithItsClinicalSections) {
  // The patient's row must exist because the recall date is written to it; holding that row is
  // what makes the first pass fail.
  practice.add("VPatient", {{"refnum", reference(12)}});
  Json record = cloudConsult();
  record.set("keratometry[0].right_reading_mm1", Json("7.80"));
  record.set("therapeutic_rx[0].drug", Json("Chloramphenicol"));
  record.set("recommendations[0].id", Json("rec-1"));
  record.set("recommendations[0].consult", Json("cloud-1"));
  // A trial and a final prescription are stored alike, which gives the two rows expected in both
  // vc6Con and vc6Order.
  record.set("contact_lenses.trials[0].id", Json("trial-1"));
  record.set("contact_lenses.final_rx.id", Json("final-1"));
  record.set("recall_date", Json("2027-12-20"));

  holdFirstRow("VPatient");
  // The pass fails as a whole although only the recall could not be written, so the cloud is not
  // told of a consult that is still incomplete.
  EXPECT_FALSE(run({record}));
  other.closeAll();
  EXPECT_THAT(filesIn(queue()), SizeIs(1));
  EXPECT_THAT(practice.rows("vlockfile"), IsEmpty());
  EXPECT_THAT(postedAcks(), IsEmpty());

  EXPECT_TRUE(ProcessFile(ctx, kConsultKind, "STH", {}));
  EXPECT_THAT(filesIn(archive()), SizeIs(1));
  EXPECT_THAT(postedAcks(), SizeIs(1));
  EXPECT_THAT(practice.rows("vKRead"), SizeIs(1));  // replaced, not added to, by the second pass
  EXPECT_THAT(practice.rows("vTPres"), SizeIs(1));
  EXPECT_THAT(practice.rows("vRecommend"), SizeIs(1));
  EXPECT_THAT(practice.rows("vc6Con"), SizeIs(2));
  EXPECT_THAT(practice.rows("vc6Order"), SizeIs(2));
  EXPECT_EQ(practice.row("VPatient")["nextrecall"].date(), xb::Date::fromYmd(2027, 12, 20));
  EXPECT_EQ(practice.row("vKRead")["k_rm1"], 7.8);
}

// Runs the other direction, where the cloud confirms consults the practice had sent. Only the
// consult named in the page, 42, is marked and 43 is left alone; 44 does not exist and is logged,
// yet the page is archived and the pass succeeds.
TEST_F(CloudConsults, AnAcknowledgementPageMarksTheConsultsTheCloudStored) {
  practice.addAll("vConsult", {{{"location", "STH"}, {"conrefnum", reference(42)}, {"modiid", 2}},
                               {{"location", "STH"}, {"conrefnum", reference(43)}, {"modiid", 2}}});
  EXPECT_TRUE(run({}, {R"([{"record_type": "CONSULT_ACK", "store_location": "STH", "quorlex_consult_id": "42",
                           "quorlex_modification_id": "2"},
                          {"record_type": "CONSULT_ACK", "store_location": "STH", "quorlex_consult_id": "44",
                           "quorlex_modification_id": "2"}])"}));
  EXPECT_TRUE(practice.row("vConsult", {{"conrefnum", reference(42)}})["acked"].logical());
  EXPECT_FALSE(practice.row("vConsult", {{"conrefnum", reference(43)}})["acked"].logical());
  // The key in the message is the three characters of the location followed by the reference,
  // right-aligned in seven.
  EXPECT_THAT(logged(), ElementsAre("Cannot find the consult record in Quorlex for 'STH     44'"));
  EXPECT_THAT(filesIn(archive()), SizeIs(1));
}

// Calls the numbering on its own. It starts at the counter, skips numbers that are in use at the
// same location and leaves the counter one past the number it gave.
TEST_F(CloudConsults, AReferenceIsTheCounterUnlessATableOfTheLocationHoldsIt) {
  struct Case {
    std::string name;
    double counter;
    std::string kind;
    std::vector<std::pair<std::string, xb::FieldValues>> rows;
    int expected;
    double after;
  };
  // Outside the range 1 to 8000000 the count starts again at 1. With 57 held by a consult and 58
  // by a section, the result is 59 and the counter 60. A row of another location does not block a
  // number, nor does a contact-lens consult that has no row in vConsult at its location.
  const Case cases[] = {
      {"counter at 0", 0, "", {}, 1, 2},
      {"above the highest", 8000001, "", {}, 1, 2},
      {"the highest", 8000000, "", {}, 8000000, 8000001},
      {"an order's job number here",
       57,
       "",
       {{"vc6Order", {{"location", "STH"}, {"o6jobnum", reference(57)}}}},
       58,
       59},
      {"an order's job number elsewhere",
       57,
       "",
       {{"vc6Order", {{"location", "NTH"}, {"o6jobnum", reference(57)}}}},
       57,
       58},
      {"a consult and a section",
       57,
       "",
       {{"vConsult", {{"location", "STH"}, {"conrefnum", reference(57)}}},
        {"vConSpec", {{"location", "STH"}, {"conrefnum", reference(58)}}}},
       59,
       60},
      {"a contact-lens consult without its index row",
       57,
       "O6",
       {{"vc6Con", {{"location", "STH"}, {"c6conref", reference(57)}}}},
       57,
       58},
      {"a contact-lens consult with its index row",
       57,
       "C6",
       {{"vc6Con", {{"location", "STH"}, {"c6conref", reference(57)}}},
        {"vConsult", {{"location", "NTH"}, {"conrefnum", reference(57)}}}},
       57,
       58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::string_view table : {"vConsult", "vConSpec", "vc6Con", "vc6Order"}) {
      while (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
    for (const auto& [table, values] : c.rows) practice.add(table, values);
    practice.update("vDefault", {{"location", "STH"}}, {{"conref1", c.counter}});
    EXPECT_EQ(vNxtConRef1(ctx, c.kind, "STH"), reference(c.expected));
    EXPECT_EQ(counter(), c.after);
  }
}

// Without the lock on the counter no number may be given out, since another workstation could get
// the same one. The blank result makes the import fail before it writes a row.
TEST_F(CloudConsults, NoReferenceWhileTheCounterIsHeld) {
  xb::WorkArea& defaults = other.use("data\\vDefault");
  ASSERT_TRUE(defaults.locate([&] { return defaults.text("location") == "STH"; }));
  ASSERT_TRUE(defaults.lockRecord());
  EXPECT_EQ(vNxtConRef1(ctx, "", "STH"), "");
  EXPECT_FALSE(run({cloudConsult()}));
  EXPECT_THAT(practice.rows("vConsult"), IsEmpty());
}

// The code comes back padded to its four characters. The number has to match in full: its first
// seven characters find nobody, and a blank number gives a blank code.
TEST_F(CloudConsults, TheOptometristIsFoundByProviderNumber) {
  EXPECT_EQ(FindOptom(ctx, "2345678A"), "JD  ");
  EXPECT_EQ(FindOptom(ctx, "2345678"), "");
  EXPECT_EQ(FindOptom(ctx, ""), "");
}

// The prefix names the table a field belongs to. The consult's date and the section's both read
// "consult_date", so the two rows cannot disagree, and a name without a key of its own comes back
// unchanged.
TEST(ConsultKeys, DifferFromTheExportsWhereTheImportReadsOtherwise) {
  EXPECT_EQ(GetJsonFieldName("vc_date"), "consult_date");
  EXPECT_EQ(GetJsonFieldName("vcsp_condate"), "consult_date");
  EXPECT_EQ(GetJsonFieldName("vcsp_ocontuloid"), "tulo_consult_id");
  EXPECT_EQ(GetJsonFieldName("vcsp1_r_sphere7"), "right_sphere7");
  EXPECT_EQ(GetJsonFieldName("vcsp_nosuchfield"), "vcsp_nosuchfield");
  EXPECT_EQ(GetJsonFieldName("kr_condate"), "kr_condate");  // keratometry is read by its own keys
}

// A single-location practice: its rows have the blank location, whatever the cloud says.
class SingleLocationCloudConsults : public CloudConsults {
 protected:
  // One location leaves one row in vDefault, so served() is blank and the queue folders have no
  // location part.
  SingleLocationCloudConsults() : CloudConsults({""}) {}
};

TEST_F(SingleLocationCloudConsults, WritesTheBlankLocation) {
  // The record still says "STH", which a practice with several locations would look up; here it is
  // ignored.
  EXPECT_TRUE(run({cloudConsult()}));
  EXPECT_EQ(practice.row("vConsult").differences({{"location", ""}, {"conrefnum", reference(57)}}), "");
  EXPECT_EQ(practice.row("vConSpec")["location"], "");
  EXPECT_EQ(practice.row("vConSpec1")["location"], "");
}

// A consult of the practice sent by the consult export, stored by the cloud under its identifier and sent back
// unchanged: its rows stay as they were. Where fields of the sections share a key the record carries it once, so
// such fields hold the same value here; and the record tells of the consult as it waited for upload.
TEST_F(CloudConsults, AnExportedConsultImportedBackKeepsItsRows) {
  // Prepares the sending side: the switch for the exports, a settings row for each location and a
  // patient who already has a cloud identifier.
  practice.setSwitch("AppSyncJob", "STH");
  practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
  practice.add("VPatient", {{"refnum", reference(12)}, {"tulopatid", "cloud-12"}});
  practice.add("vConsult", {{"location", "STH"},
                            {"conrefnum", reference(42)},
                            {"refnum", reference(12)},
                            {"date", "2026-12-20"},
                            {"optom", "JD"},
                            {"contype", "10918M"},
                            {"type", "Cnslt"},
                            {"billno", "A0000001"},
                            {"modkey", 17},
                            {"modified0", "2026-12-18 08:00:00"},
                            {"xfer", "2026-12-20 09:00:00"},
                            {"lupload", true},
                            {"modiid", 4}});
  practice.add("vConSpec", {{"location", "STH"},
                            {"conrefnum", reference(42)},
                            {"refnum", reference(12)},
                            {"condate", "2026-12-20"},
                            {"contype", "10918M"},
                            {"optom", "JD"},
                            {"billno", "A0000001"},
                            {"coverd", "ORTHO"},
                            {"pd", "64"},
                            {"note1", "Zo\xEB \"fit\""},
                            {"ophth1", "Clear"},
                            {"modkey", 17},                        // "modify_key", as in vConsult
                            {"location1", "STH"},                  // "location1", as vConSpec1's location
                            {"modified0", "2026-12-19 08:00:00"},  // "vcsp_modify_date", as its modified
                            {"modified", "2026-12-19 08:00:00"}});
  practice.add("vConSpec1",
               {{"location", "STH"}, {"conrefnum", reference(42)}, {"refnum", reference(12)}, {"r_sphere7", "+1.25"}});
  // An assertion, because the next line takes the body of the last request and would have none if
  // nothing was sent.
  ASSERT_EQ(exporter::exportConsult(ctx, "42", "STH"), exporter::Outcome::Sent);
  Json record = Json::parse(cloud.requests("consult_record/").back().body);
  // The values the cloud adds or the import reads under other keys. Without the provider number
  // and the item list the import could not arrive again at "JD" and "10918M".
  record.set("tulo_consult_id", Json("cloud-42"));
  record.set("medicare_service_provider_number", Json("2345678A"));
  record.set("consult_medicare_items[0].item_number", Json("10918"));
  // The identifier lets the import find reference 42 instead of numbering a new consult. The
  // upload flag is set back to true, as the record was written while it was set and will bring
  // that value.
  practice.update("vConsult", {}, {{"contuloid", "cloud-42"}, {"lupload", true}});
  practice.update("vConSpec", {}, {{"ocontuloid", "cloud-42"}});
  const auto before = [&](std::string_view table) { return practice.row(table); };
  // Taken after these updates and just before the import, so any difference found later is the
  // import's doing.
  const testkit::Record consult = before("vConsult"), section = before("vConSpec"), extension = before("vConSpec1");
  ctx.session.closeAll();

  EXPECT_TRUE(run({record}));
  // Walks the table's whole structure rather than a list of names, so a field added later is
  // compared too, and a failure names the field.
  const auto same = [](const testkit::Record& was, const testkit::Record& is, const xb::Structure& fields) {
    for (const xb::Field& field : fields.fields) EXPECT_EQ(is[field.name], was[field.name]) << field.name;
  };
  xb::Session reader(practice.folder());
  for (const auto& [table, was] : {std::pair{"vConsult", consult}, {"vConSpec", section}, {"vConSpec1", extension}}) {
    SCOPED_TRACE(table);
    // A second row would mean the consult was added again and not recognised.
    ASSERT_THAT(practice.rows(table), SizeIs(1));
    xb::WorkArea& area = reader.use(std::string("data\\") + table);
    same(was, practice.row(table), reader.structureOf(area));
  }
}

}  // namespace
}  // namespace importer
