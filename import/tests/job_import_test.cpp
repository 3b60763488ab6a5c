/*
 * Runs the import of spectacle and contact-lens jobs against a fake cloud and a practice's tables.
 * The fixture prepares patient 12 and the connection; run() serves JSON pages at a kind's two
 * endpoints and starts one pass, and the other helpers read back folders, log, counters and posted
 * requests. A page is queued as a file: once dealt with it goes to the archive, after repeated
 * failure to the Error folder, and while its row is held it waits. Rows, requests and files last
 * through a test, so tests that loop over cases clear what the next case would trip over.
 */
#include "import/spectacle_job_import.h"

#include "export/cl_job.h"
#include "export/spec_job.h"
#include "import/frame.h"
#include "import/kinds.h"
#include "import/set_aside.h"
#include "link/run_settings.h"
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
using testkit::Holds;
using testkit::reference;
using Texts = std::vector<std::string>;
using Members = std::vector<std::pair<std::string, std::string>>;

Json record(const Members& members) {
  Json object = Json::object();
  // With set() a later member replaces an earlier one of the same key. The two job builders rely
  // on this, as they put the caller's members after their defaults.
  for (const auto& [key, value] : members) object.set(key, Json(value));
  return object;
}

// A spectacle job of patient 12 at STH, entered in the cloud.
Json specJob(const Members& more = {}) {
  // The blanks around the site id show that the acknowledgement carries it trimmed.
  // tulo_modification_id 5 is stored as tulomoid and decides whether a later page is older or
  // newer; quorlex_modification_id 2 is stored as modiid.
  Members members = {{"record_type", "spectacle_job"}, {"patient_number", "12"},  {"tulo_spec_job_id", "job-1"},
                     {"tulo_modification_id", "5"},    {"site_id", " A1-B3 "},    {"store_location", "STH"},
                     {"patient_name", "Smith"},        {"job_status", "ORDERED"}, {"right_lab_description", "Lab R"},
                     {"quorlex_modification_id", "2"}};
  members.insert(members.end(), more.begin(), more.end());
  return record(members);
}

// A contact-lens order of patient 12 at STH, entered in the cloud.
Json clJob(const Members& more = {}) {
  // right_status is stored as rstatus and job_date as rxdate, so a test that overrides one of
  // these keys finds the result under the other name.
  Members members = {{"record_type", "contact_lens_job"},
                     {"patient_number", "12"},
                     {"tulo_cl_job_id", "cl-1"},
                     {"tulo_modification_id", "5"},
                     {"site_id", "A1-B3"},
                     {"store_location", "STH"},
                     {"right_status", "NOR"},
                     {"job_date", "2026-12-20"}};
  members.insert(members.end(), more.begin(), more.end());
  return record(members);
}

class CloudJobs : public testkit::PracticeFixture {
 protected:
  // The base class and the member cloud are constructed before this body runs, so ctx, practice
  // and the fake server's address can be used here.
  CloudJobs()
      : PracticeFixture({.tables = {"vSpec", "vSpec1", "vSpecStatus", "vSupplir", "vc6Order", "vc6Con", "vConsult",
                                    "vConSpec", "vClCode", "vCode", "vDoctor", "VPatient", "vsftpcfg", "vlockfile"},
                         .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "south");
    // Both switches name STH, the location that run() imports for.
    practice.setSwitch("NewSpecJob", "STH");
    practice.setSwitch("AppSyncJob", "STH");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    // The jobs built above carry patient_number 12; this is the patient they refer to, and the
    // same reference is expected as refnum in the stored job.
    practice.add("VPatient", {{"refnum", reference(12)}, {"tulopatid", "cloud-12"}});
  }

  // Serves the pages as the kind's records and runs the import for STH.
  bool run(const Kind& kind, const std::vector<Json>& pages, const std::vector<Json>& ackPages = {}) {
    const auto texts = [](const std::vector<Json>& list) {
      std::vector<std::string> out;
      for (const Json& page : list) out.push_back(page.compact());
      return out;
    };
    // Both endpoints are set on every run, so a run with empty lists brings nothing new and works
    // on files that an earlier run or the test itself left in the queue folder.
    cloud.servePages(std::string(kind.recordEndpoint) + "/", texts(pages));
    cloud.servePages(std::string(kind.ackEndpoint) + "/", texts(ackPages));
    // The result is true when nothing is left to do, which includes jobs passed over as too old or
    // as a transient customer's. It is false when a file fails or has to wait.
    return ProcessFile(ctx, kind, "STH", {});
  }

  static std::string folder(const Kind& kind, std::string_view part) {
    return "syncwell\\" + std::string(kind.name) + "\\STH\\" + std::string(part) + "\\";
  }
  Texts filesIn(const std::string& path) const {
    Texts names;
    for (const auto& file : platform::listFiles(practice.path(path))) names.push_back(file.path.filename().string());
    return names;
  }
  // The acknowledgement endpoint is used in both directions: the cloud's acknowledgements are
  // fetched from it and the import's own are posted to it. Keeping the POST requests alone leaves
  // the fetches out.
  std::vector<std::string> posted(const Kind& kind) const {
    std::vector<std::string> bodies;
    for (const auto& request : cloud.requests(std::string(kind.ackEndpoint) + "/")) {
      if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
  }
  Texts logged(const Kind& kind) const { return testkit::logEntries(practice, kind.log); }
  double counter(std::string_view field) const {
    return practice.row("vDefault", {{"location", "STH"}})[field].number();
  }

  // Marks the rows of both job tables as deleted, so that the next case of a loop starts without
  // jobs. A table that has no rows is left alone.
  void clearJobs() {
    for (std::string_view table : {"vSpec", "vSpec1"}) {
      if (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
  }

  testkit::FakeCloud cloud;
};

// The counter starts at 0, which gives job 1 and leaves 2 as the next number. Both rows must carry
// the same location and number, since that key is what joins them into one job.
TEST_F(CloudJobs, ANewSpectacleJobIsNumberedFromTheCounterWrittenToBothTablesAndAcknowledged) {
  EXPECT_TRUE(run(kSpecJobKind, {specJob()}));

  EXPECT_THAT(practice.row("vSpec"), Holds({{"location", "STH"},
                                            {"jobnum", reference(1)},
                                            {"refnum", reference(12)},
                                            {"patname", "Smith"},
                                            {"status", "ORDERED"}}));
  EXPECT_THAT(practice.row("vSpec1"), Holds({{"location", "STH"},
                                             {"jobnum", reference(1)},
                                             {"tulojobid", "job-1"},
                                             {"tulomoid", 5},
                                             {"modiid", 2},
                                             {"rlabdesc", "Lab R"}}));
  EXPECT_EQ(counter("dpjobnum"), 2) << "a counter of 0 hands out 1";
  // The bodies are compared as text, so the order of the keys counts too.
  EXPECT_THAT(posted(kSpecJobKind), ElementsAre(R"({"site_id":"A1-B3","tulo_spec_job_id":"job-1",)"
                                                R"("tulo_modification_id":"5","record_type":"SPEC_JOB_ACK"})"));
  EXPECT_THAT(filesIn(folder(kSpecJobKind, "archive")), SizeIs(1));
  EXPECT_THAT(logged(kSpecJobKind), IsEmpty());
}

// With 50 in use at STH the job becomes 51 and the counter 52. With 50 in use at NTH only, the
// number is free for STH, so the job becomes 50 and the counter 51.
TEST_F(CloudJobs, AJobNumberInUseAtTheLocationIsSkippedButOneUsedOnlyElsewhereIsTaken) {
  struct Case {
    std::string heldAt;
    int expected;
  };
  for (const Case& c : {Case{"STH", 51}, Case{"NTH", 50}}) {
    SCOPED_TRACE("job 50 at " + c.heldAt);
    // Both cases import the cloud job job-1. Without the clearing, the second case would find the
    // first one's job and change it instead of drawing a number.
    clearJobs();
    practice.update("vDefault", {{"location", "STH"}}, {{"dpjobnum", 50}});
    practice.add("vSpec", {{"location", c.heldAt}, {"jobnum", reference(50)}});
    EXPECT_TRUE(run(kSpecJobKind, {specJob()}));
    // vSpec also holds the planted row, so the new job is looked for in vSpec1, where it is the
    // only one.
    EXPECT_THAT(practice.rows("vSpec1"), ElementsAre(Holds({{"jobnum", reference(c.expected)}})));
    EXPECT_EQ(counter("dpjobnum"), c.expected + 1);
  }
}

// The stored modification is 5. A page with 4 or with an empty id changes nothing, while 5 and 6
// are applied; as an equal id is enough, a page that arrives twice is applied and acknowledged
// twice. A page passed over still counts as a successful run.
TEST_F(CloudJobs, AChangedJobIsAppliedUnlessItIsOlderThanTheStoredOne) {
  struct Case {
    std::string modification;
    bool applied;
  };
  for (const Case& c : {Case{"4", false}, Case{"", false}, Case{"5", true}, Case{"6", true}}) {
    SCOPED_TRACE("tulo_modification_id " + c.modification);
    cloud.clearRequests();
    // Job number 7 exists at both locations. The change must reach the STH row and leave North
    // alone, which a search by number without location would not ensure.
    practice.addAll("vSpec", {{{"location", "NTH"}, {"jobnum", reference(7)}, {"patname", "North"}},
                              {{"location", "STH"}, {"jobnum", reference(7)}, {"patname", "Old"}}});
    practice.add("vSpec1", {{"location", "STH"}, {"jobnum", reference(7)}, {"tulojobid", "job-1"}, {"tulomoid", 5}});
    EXPECT_TRUE(run(kSpecJobKind, {specJob({{"tulo_modification_id", c.modification}})}));
    EXPECT_THAT(practice.row("vSpec", {{"location", "STH"}}), Holds({{"patname", c.applied ? "Smith" : "Old"}}));
    EXPECT_THAT(practice.row("vSpec", {{"location", "NTH"}}), Holds({{"patname", "North"}}));
    EXPECT_THAT(practice.rows("vSpec1"), SizeIs(1));
    EXPECT_THAT(posted(kSpecJobKind), SizeIs(c.applied ? 1 : 0));
    // The job is found by its cloud identifier in vSpec1, so no number is drawn.
    EXPECT_EQ(counter("dpjobnum"), 0);
    clearJobs();
  }
}

// The transient customer's job is neither stored nor acknowledged. The acknowledgement marks job 7
// as acked, its modification id 3 being equal to the stored modiid. Both pages count as dealt
// with, so two files are archived.
TEST_F(CloudJobs, TransientCustomersAndAcknowledgementsChangeNoJobOfTheirOwn) {
  practice.add("vSpec1", {{"location", "STH"}, {"jobnum", reference(7)}, {"modiid", 3}});
  Json acks = Json::array();
  acks.append(record({{"record_type", "SPEC_JOB_ACK"},
                      {"store_location", "STH"},
                      {"quorlex_spec_job_id", "7"},
                      {"quorlex_modification_id", "3"}}));
  EXPECT_TRUE(run(kSpecJobKind, {specJob({{"is_transient_customer", "True"}})}, {acks}));
  EXPECT_THAT(practice.rows("vSpec"), IsEmpty());
  EXPECT_THAT(practice.rows("vSpec1"), ElementsAre(Holds({{"acked", true}})));
  EXPECT_THAT(posted(kSpecJobKind), IsEmpty());
  EXPECT_THAT(filesIn(folder(kSpecJobKind, "archive")), SizeIs(2));
}

TEST_F(CloudJobs, APageThatCanNeverApplyIsSetAsideAfterFivePasses) {
  struct Case {
    const Kind* kind;
    std::string text;
    std::string message;
  };
  // This row has no partner in vSpec. The identifier job-gone leads to job 9 and from there to
  // nothing, which gives the third message; the key in it is the location followed by the padded
  // number.
  practice.add("vSpec1", {{"location", "STH"}, {"jobnum", reference(9)}, {"tulojobid", "job-gone"}});
  const Case cases[] = {
      {&kSpecJobKind, specJob({{"patient_number", " "}}).compact(),
       "Cannot create spec job record since Quorlex patient ID is empty"},
      {&kSpecJobKind, "{\"patient_number\":", "Fail to load the response for spec job file "},
      {&kSpecJobKind, specJob({{"tulo_spec_job_id", "job-gone"}}).compact(),
       "Cannot find the spec job record in Quorlex for 'STH      9'"},
      {&kCLJobKind, clJob({{"patient_number", ""}}).compact(),
       "Cannot create cl job record since Quorlex patient ID is empty"},
      {&kCLJobKind, "[1,", "Fail to load the response for CL job file "},
      // Checked before a number is drawn, so no half-made job is left behind, and none is made again each pass.
      {&kSpecJobKind, specJob({{"quorlex_modification_id", "123456789012"}}).compact(),
       "The spectacle job 'job-1' was not applied: 'quorlex_modification_id' (123456789012) does not fit the field "
       "vspec1.modiid"},
      {&kCLJobKind, clJob({{"quorlex_modification_id", "123456789012"}}).compact(),
       "The CL job 'cl-1' was not applied: 'quorlex_modification_id' (123456789012) does not fit the field "
       "o6.modiid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string queue = folder(*c.kind, "temp");
    const std::string name = std::string(c.kind->name) + "01_12_2026aaaaaaaa.json";
    // The file is put straight into the queue and the passes serve no pages, so this file alone
    // decides the result of each run.
    practice.writeFile(queue + name, c.text);
    for (int pass = 1; pass <= kPassesBeforeSetAside; ++pass) {
      SCOPED_TRACE(pass);
      EXPECT_THAT(filesIn(queue), testing::Contains(name));
      EXPECT_FALSE(run(*c.kind, {}));
      // The last pass logs the failure and then the move, so the failure is second from the end
      // there; on the passes before, it is the last entry.
      EXPECT_THAT(logged(*c.kind).at(logged(*c.kind).size() - (pass == kPassesBeforeSetAside ? 2 : 1)),
                  testing::StartsWith(c.message));
      // A pass leaves a claim on the file. After 301 seconds the claim is stale and the next pass
      // can take the file up again.
      program.clock.set(program.clock.now().plusSeconds(301));
    }
    EXPECT_THAT(filesIn(queue), IsEmpty());
    EXPECT_THAT(filesIn(folder(*c.kind, "Error")), ElementsAre(name));
    EXPECT_THAT(logged(*c.kind).back(), testing::StartsWith("Moved " + name + " into "));
    // Cases of one kind reuse the same file name, so the lock row and the file in the Error folder
    // must go before the next case starts.
    practice.markDeleted("vlockfile", {{"filename", name}});
    std::filesystem::remove(practice.path(folder(*c.kind, "Error") + name));
  }
  EXPECT_THAT(practice.rows("vSpec"), IsEmpty());
  // The one row is the planted job 9; no case added another.
  EXPECT_THAT(practice.rows("vSpec1"), SizeIs(1));
  EXPECT_THAT(practice.rows("vc6Order"), IsEmpty());
  EXPECT_EQ(counter("dpjobnum"), 0) << "no job number was drawn";
  EXPECT_EQ(counter("conref1"), 0);
}

// A row held by another session is a passing state. The loop makes one pass more than it takes to
// set a broken file aside, yet the job is applied once the row is free. Had the waits been
// counted, the last run would have found an empty queue.
TEST_F(CloudJobs, AHeldJobWaitsUnacknowledgedAndIsNotCountedAsBroken) {
  practice.add("vSpec", {{"location", "STH"}, {"jobnum", reference(7)}});
  practice.add("vSpec1", {{"location", "STH"}, {"jobnum", reference(7)}, {"tulojobid", "job-1"}});
  holdFirstRow("vSpec");
  for (int pass = 1; pass <= kPassesBeforeSetAside + 1; ++pass) {
    // The page is served on the first pass only, so the later ones depend on the file kept in the
    // queue.
    EXPECT_FALSE(run(kSpecJobKind, {pass == 1 ? std::vector<Json>{specJob()} : std::vector<Json>{}}));
    program.clock.set(program.clock.now().plusSeconds(301));
  }
  other.closeAll();
  // Checked after the row is released but before the next run: an acknowledgement may not go out
  // while the change is not stored.
  EXPECT_THAT(posted(kSpecJobKind), IsEmpty());
  EXPECT_TRUE(run(kSpecJobKind, {}));
  EXPECT_THAT(practice.row("vSpec"), Holds({{"patname", "Smith"}}));
  EXPECT_THAT(posted(kSpecJobKind), SizeIs(1));
}

// The counter stands at 40, which a consult row at STH uses. An order at NTH uses 41, but that
// does not count for STH, so the new order gets 41 and the counter moves to 42.
TEST_F(CloudJobs, ANewContactLensOrderTakesTheNextFreeConsultReferenceAndKeepsFieldsTheCloudHasNoKeyFor) {
  practice.update("vDefault", {{"location", "STH"}}, {{"conref1", 40}});
  practice.add("vConSpec", {{"location", "STH"}, {"conrefnum", reference(40)}});
  practice.add("vc6Order", {{"location", "NTH"}, {"o6jobnum", reference(41)}});
  EXPECT_TRUE(run(kCLJobKind, {clJob({{"ordstatus", "cloud"}, {"XXordstatus", "cloud"}})}));

  EXPECT_THAT(practice.row("vc6Order", {{"location", "STH"}}), Holds({{"o6jobnum", reference(41)},
                                                                      {"refnum", reference(12)},
                                                                      {"tulojobid", "cl-1"},
                                                                      {"tulomoid", 5},
                                                                      {"rstatus", "NOR"},
                                                                      {"rxdate", "2026-12-20"},
                                                                      {"ordstatus", ""}}));
  EXPECT_EQ(counter("conref1"), 42);
  EXPECT_THAT(posted(kCLJobKind), ElementsAre(R"({"site_id":"A1-B3","tulo_cl_job_id":"cl-1",)"
                                              R"("tulo_modification_id":"5","record_type":"CL_JOB_ACK"})"));

  // A later change keeps what the practice alone holds, and an older one changes nothing.
  practice.update("vc6Order", {{"location", "STH"}}, {{"ordstatus", "practice"}, {"ltulopro", true}});
  // The pages take effect in the order served: 6 replaces the stored 5, and 4 is then older than
  // 6, so CAS does not reach the row.
  EXPECT_TRUE(run(kCLJobKind, {clJob({{"tulo_modification_id", "6"}, {"right_status", "EOR"}}),
                               clJob({{"tulo_modification_id", "4"}, {"right_status", "CAS"}})}));
  EXPECT_THAT(practice.rows("vc6Order", {{"location", "STH"}}), ElementsAre(Holds({{"o6jobnum", reference(41)},
                                                                                   {"rstatus", "EOR"},
                                                                                   {"ordstatus", "practice"},
                                                                                   {"ltulopro", true},
                                                                                   {"tulomoid", 6}})));
  // One acknowledgement is for the new order and one for modification 6; the older page gets none.
  EXPECT_THAT(posted(kCLJobKind), SizeIs(2));
}

// What the exporter sends of a job comes back into the same rows, once the cloud has given it its identifier.
TEST_F(CloudJobs, AJobSentByTheExporterComesBackAsItWas) {
  struct Case {
    const Kind* kind;
    std::string table, numberField, idKey;
    xb::FieldValues values;
  };
  const Case cases[] = {
      {&kSpecJobKind,
       "vSpec",
       "jobnum",
       "tulo_spec_job_id",
       {{"patname", "Zo\xEB"}, {"status", "ORDERED"}, {"orderdate", "2026-12-01"}, {"billno", "A0000001"}}},
      {&kCLJobKind,
       "vc6Order",
       "o6jobnum",
       "tulo_cl_job_id",
       {{"rstatus", "NOR"}, {"rxdate", "2026-12-01"}, {"rlab", "LAB"}, {"o6optom", "JD"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    xb::FieldValues job = {
        {"location", "STH"}, {c.numberField, reference(30)}, {"refnum", reference(12)}, {"lupload", true}};
    job.insert(job.end(), c.values.begin(), c.values.end());
    practice.add(c.table, job);
    // A spectacle job needs its vSpec1 partner to be complete, whereas a contact-lens order is a
    // single row.
    if (c.table == "vSpec") practice.add("vSpec1", {{"location", "STH"}, {"jobnum", reference(30)}});
    cloud.clearRequests();
    const bool sent =
        c.table == "vSpec" ? exporter::specjobjson(ctx, "30", "STH") : exporter::cljobjson(ctx, "30", "STH");
    ASSERT_TRUE(sent);
    const std::vector<testkit::CloudRequest> requests = cloud.requests(std::string(c.kind->recordEndpoint) + "/");
    ASSERT_THAT(requests, SizeIs(1));
    Json body = Json::parse(requests[0].body);
    body.set(c.idKey, Json("from-cloud"));
    // Read after the export, so that whatever the exporter changed in the row is already part of
    // the expected values.
    const testkit::Record before = practice.row(c.table, {{c.numberField, reference(30)}});
    // With the old rows gone and the counters at 30, the import has to create the job anew and
    // draws the same number, so the row can be looked up under its old key.
    practice.markDeleted(c.table, {{c.numberField, reference(30)}});
    if (c.table == "vSpec") practice.markDeleted("vSpec1", {{"jobnum", reference(30)}});
    practice.update("vDefault", {{"location", "STH"}}, {{"dpjobnum", 30}, {"conref1", 30}});

    EXPECT_TRUE(run(*c.kind, {body}));
    const testkit::Record after = practice.row(c.table, {{c.numberField, reference(30)}});
    for (const auto& [field, value] : job) {
      // This flag is left out, so the test says nothing about its value after the import.
      if (field == "lupload") continue;
      EXPECT_EQ(after[field], before[field]) << field;
    }
  }
}

}  // namespace
}  // namespace importer
