/*
 * Drives ProcessFile, the pass that fetches pages from the cloud into a kind's queue folder,
 * claims queued files in vlockfile, hands them to the kind's apply routine and archives those it
 * accepts. The Frame fixture swaps the apply routine for one that notes the file in taken and
 * returns what verdict says, so the tests decide the outcome while the kind's endpoints, names and
 * log stay real. A verdict of false leaves the files in the queue, where their names and text can
 * be read. Time is simulated: tests set program.clock to age claims and read slept to measure
 * waits.
 */
#include "import/frame.h"

#include <sys/stat.h>

#include "import/claims.h"
#include "import/kinds.h"
#include "link/run_settings.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/folder_contents.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/temp_dir.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testkit::Holds;
using Texts = std::vector<std::string>;

const Kind* const kKinds[] = {&kPatientKind, &kConsultKind, &kSpecJobKind, &kCLJobKind, &kBillingKind, &kPaymentKind};

// A program at NTH, with the cloud and the claim table, and kinds whose apply routine the test decides.
class Frame : public testkit::PracticeFixture {
 protected:
  Frame() : PracticeFixture({.tables = {"vlockfile", "vsftpcfg"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = true;
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    // The token belongs to NTH alone, so the "Token north" header proves that the location's own
    // option was used.
    practice.setOption("AppToken", "north", "NTH");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
  }

  // The kind, with an apply routine that notes each file and gives the verdict.
  Kind testKind(const Kind& base) {
    Kind kind = base;
    // verdict is looked up when a file is applied, not when the kind is made, so a test may
    // replace it after this call.
    kind.apply = [this](runtime::Context&, const fs::path& file, const std::string& location) {
      EXPECT_EQ(location, "NTH");
      taken.push_back(file.filename().string());
      return verdict(file);
    };
    return kind;
  }

  bool process(const Kind& kind, const std::string& patientReference = {}) {
    // False tells that the last file in the queue was not applied; a refused file before an
    // applied one does not show.
    return ProcessFile(ctx, kind, "NTH", patientReference);
  }

  std::string queue(const Kind& kind) const { return "syncwell\\" + std::string(kind.name) + "\\NTH\\temp\\"; }
  std::string archive(const Kind& kind) const { return "syncwell\\" + std::string(kind.name) + "\\NTH\\archive\\"; }

  Texts filesIn(const std::string& folder) const {
    Texts names;
    for (const auto& file : platform::listFiles(practice.path(folder))) names.push_back(file.path.filename().string());
    return names;
  }

  // A queued file, last changed that many minutes after 16:00 of 21 December 2026.
  void queueFile(const Kind& kind, const std::string& name, int minutes = 0, const std::string& text = "{}") {
    // The time is set after the write, since writing stamps the file with the real time. The
    // default of 0 makes a file 16 minutes older than the clock.
    practice.writeFile(queue(kind) + name, text);
    platform::setModificationTime(practice.path(queue(kind) + name),
                                  program.clock.instant() - 16min + std::chrono::minutes(minutes));
  }

  Texts logged(const Kind& kind) const { return testkit::logEntries(practice, kind.log); }

  testkit::FakeCloud cloud;
  Texts taken;
  std::function<bool(const fs::path&)> verdict = [](const fs::path&) { return true; };
};

std::string endpoint(const Kind& kind, bool acknowledgements) {
  return "/api/quorlex/" + std::string(acknowledgements ? kind.ackEndpoint : kind.recordEndpoint) + "/";
}

TEST_F(Frame, EachKindFetchesItsPagesUntilTheEndAndNamesThem) {
  // Some kinds ask for records only when this switch is on; both settings are tried so that those
  // kinds are seen with 3 record requests and with none.
  for (const bool newSpecJob : {true, false}) {
    practice.setSwitch("NewSpecJob", "NTH", newSpecJob);
    for (const Kind* base : kKinds) {
      SCOPED_TRACE(std::string(base->name) + (newSpecJob ? " with NewSpecJob" : " without NewSpecJob"));
      const Kind kind = testKind(*base);
      const bool records = newSpecJob || !kind.recordsOnlyWithNewSpecJob;
      const std::string name(kind.name);
      cloud.clearRequests();
      cloud.servePages(endpoint(kind, false), {R"({"id": "r1"})", R"({"id": "r2"})"});
      cloud.servePages(endpoint(kind, true), {R"([{"id": "a1"}])"});
      verdict = [](const fs::path&) { return false; };
      taken.clear();

      EXPECT_FALSE(process(kind));

      const auto recordRequests = cloud.requests(endpoint(kind, false));
      const auto ackRequests = cloud.requests(endpoint(kind, true));
      // Two pages take three requests, the third getting the answer that ends the list; the single
      // acknowledgement page takes two.
      ASSERT_THAT(recordRequests, SizeIs(records ? 3 : 0));
      ASSERT_THAT(ackRequests, SizeIs(2));
      for (const auto& request : cloud.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.query, "site_id=A1-B2");
        EXPECT_EQ(request.header("Authorization"), "Token north");
        EXPECT_NE(request.header("Accept"), "application/json");
      }

      Texts bodies;
      const Texts queued = filesIn(queue(kind));
      for (const std::string& file : queued) {
        bodies.push_back(practice.readFile(queue(kind) + file));
        const bool ack = bodies.back().starts_with("[");
        // Numbered names carry the time and a page number, as in billing21_12_26_04_16_05_PM
        // followed by 8 hex digits and 001. The other names carry the date with a four-digit year
        // and the hex digits.
        if (ack && kind.numberedAckPages) {
          EXPECT_THAT(file, MatchesRegex(name + "21_12_26_04_16_05_PM[0-9a-f]{8}001\\.json"));
        } else {
          EXPECT_THAT(file, MatchesRegex(name + "21_12_2026[0-9a-f]{8}\\.json"));
        }
      }
      if (records) {
        EXPECT_THAT(bodies, UnorderedElementsAre(R"({"id": "r1"})", R"({"id": "r2"})", R"([{"id": "a1"}])"));
      }
      EXPECT_THAT(taken, testing::UnorderedElementsAreArray(queued));
      EXPECT_THAT(logged(kind), IsEmpty());
      std::filesystem::remove_all(practice.path("syncwell"));
    }
  }
}

TEST_F(Frame, TheBillKindNumbersItsAcknowledgementPagesInTheOrderFetched) {
  // With this file present the import logs one Debug entry for each acknowledgement page.
  practice.writeFile("vdebug.txt");
  const Kind kind = testKind(kBillingKind);
  cloud.servePages(endpoint(kind, true), {"[1]", "[2]", "[3]"});
  verdict = [](const fs::path&) { return false; };
  process(kind);
  Texts pages;
  for (const std::string& file : filesIn(queue(kind))) {
    pages.push_back(file.substr(file.size() - 8, 3) + " " + practice.readFile(queue(kind) + file));
  }
  // The hex digits before the number decide the order of the listing, so the pages are sorted by
  // number before they are compared.
  std::ranges::sort(pages);
  EXPECT_THAT(pages, ElementsAre("001 [1]", "002 [2]", "003 [3]"));
  const Texts entries = logged(kind);
  ASSERT_THAT(entries, SizeIs(3));
  EXPECT_THAT(entries[0], MatchesRegex("Debug: Acked file name =.*billing.NTH.temp.billing.*001\\.json"));
}

TEST_F(Frame, NothingToFetchStillTakesTheQueue) {
  const Kind kind = testKind(kSpecJobKind);
  practice.setSwitch("NewSpecJob", "NTH");
  // Each of these bodies means that there are no more pages: an empty one, or an empty array with
  // or without white space around it. Their lengths 0, 6 and 3 give the queued files different
  // names, so no file meets the claim of an earlier round.
  for (const std::string end : {"", " [] \r\n", "\t[]"}) {
    queueFile(kind, "specjob01_12_2026waiting" + std::to_string(end.size()) + ".json");
    taken.clear();
    cloud.answerOnce(endpoint(kind, false), {.body = end});
    cloud.answerOnce(endpoint(kind, true), {.body = end});
    EXPECT_TRUE(process(kind));
    EXPECT_THAT(taken, SizeIs(1));
    EXPECT_THAT(filesIn(queue(kind)), IsEmpty());
  }
  EXPECT_THAT(filesIn(archive(kind)), SizeIs(3));
  queueFile(kind, "specjob01_12_2026waiting9.json");
  EXPECT_THAT(cloud.requests(), SizeIs(6));
  EXPECT_THAT(logged(kind), IsEmpty());

  // Without a token neither endpoint is asked: the message comes once for each, the request count
  // stays at the 6 of the three rounds above, and the waiting file is still applied.
  practice.setOption("AppToken", "", "NTH");
  taken.clear();
  EXPECT_TRUE(process(kind));
  EXPECT_THAT(taken, SizeIs(1));
  EXPECT_THAT(logged(kind), ElementsAre("Failed to find the API URL or Token setting",
                                        "Failed to find the API URL or Token setting"));
  EXPECT_THAT(cloud.requests(), SizeIs(6));
}

TEST_F(Frame, AFailingAnswerIsLoggedAndEndsThatEndpointOnly) {
  // The second failure comes with status 200: the body's result is a string that itself holds JSON
  // with a failed status.
  const struct {
    testkit::CloudAnswer answer;
    std::string status;
  } failures[] = {{{.status = 500, .body = "oops"}, "500"},
                  {{.status = 200, .body = R"({"result": "{\"status\": \"failed\"}"})"}, "200"}};
  for (const auto& [answer, status] : failures) {
    for (const Kind* base : {&kPatientKind, &kConsultKind}) {
      const Kind kind = testKind(*base);
      std::filesystem::remove_all(practice.path("log"));
      cloud.clearRequests();
      cloud.answerOnce(endpoint(kind, false), answer);
      cloud.servePages(endpoint(kind, true), {"[1]"});
      verdict = [](const fs::path&) { return false; };

      process(kind);

      // The failing endpoint is not asked again in this pass, while the acknowledgements still get
      // their page and the end.
      EXPECT_THAT(cloud.requests(endpoint(kind, false)), SizeIs(1));
      EXPECT_THAT(cloud.requests(endpoint(kind, true)), SizeIs(2));
      EXPECT_THAT(logged(kind), ElementsAre("Failed to connect to the API server",
                                            "Server URL = " + cloud.url(endpoint(kind, false)) + "?site_id=A1-B2",
                                            "Server Response = " + answer.body, "loHttp.LastStatus = " + status));
      // The flag tells of the last request, the acknowledgements'.
      EXPECT_THAT(practice.column("vsftpcfg", "lderror"), ElementsAre(false, false));
      std::filesystem::remove_all(practice.path("syncwell"));
    }
  }

  const Kind patients = testKind(kPatientKind);
  cloud.answerOnce(endpoint(patients, true), {.status = 404});
  process(patients);
  // Both rows of vsftpcfg get the flag, that of STH too, although the pass is for NTH.
  EXPECT_THAT(practice.column("vsftpcfg", "lderror"), ElementsAre(true, true));
  const Kind consults = testKind(kConsultKind);
  cloud.answerOnce(endpoint(consults, true), {.status = 404});
  process(consults);
  EXPECT_THAT(practice.column("vsftpcfg", "lderror"), ElementsAre(true, true));
}

TEST_F(Frame, AConsultRetrievalForOnePatientNamesThePatient) {
  // key2 is the part of the site id after the hyphen. With B&2 the id must be sent as A1-B%262, or
  // the ampersand would start a new parameter.
  practice.update("vDefault", {{"location", "NTH"}}, {{"key2", "B&2"}});
  process(testKind(kConsultKind), "     12");
  const auto requests = cloud.requests();
  ASSERT_THAT(requests, SizeIs(2));
  EXPECT_EQ(requests[0].path, "/api/quorlex/consult_record/retrieve_consult/");
  // The reference keeps its padding: five spaces and 12 become five %20 and 12. The
  // acknowledgement request names no patient.
  EXPECT_EQ(requests[0].query, "site_id=A1-B%262&quorlex_patient_id=%20%20%20%20%2012");
  EXPECT_EQ(requests[1].query, "site_id=A1-B%262");
}

TEST_F(Frame, ARepeatedPageOrAnEndlessServerStopsTheRetrieval) {
  const Kind kind = testKind(kConsultKind);
  verdict = [](const fs::path&) { return false; };
  cloud.servePages(endpoint(kind, false), {"{1}", "{1}"});
  cloud.servePages(endpoint(kind, true), {"[1]"});
  process(kind);
  EXPECT_THAT(cloud.requests(endpoint(kind, false)), SizeIs(2));
  EXPECT_THAT(cloud.requests(endpoint(kind, true)), SizeIs(2));
  // The second {1} is fetched but not queued, so the queue holds one record page and one
  // acknowledgement.
  EXPECT_THAT(filesIn(queue(kind)), SizeIs(2));
  EXPECT_THAT(logged(kind), ElementsAre("The cloud sent the same page twice: " + cloud.url(endpoint(kind, false)) +
                                        "?site_id=A1-B2; no more pages are fetched from it in this pass"));

  std::filesystem::remove_all(practice.path("syncwell"));
  std::filesystem::remove_all(practice.path("log"));
  cloud.clearRequests();
  // Each body is a new number, so the check for repeated pages never stops this server and only
  // the limit of 500 does. The 500 pages already fetched stay queued.
  int page = 0;
  cloud.answerWith(endpoint(kind, true),
                   [&page](const auto&) { return testkit::CloudAnswer{.body = std::to_string(++page)}; });
  process(kind);
  EXPECT_THAT(cloud.requests(endpoint(kind, true)), SizeIs(500));
  EXPECT_THAT(filesIn(queue(kind)), SizeIs(500));
  EXPECT_THAT(logged(kind), ElementsAre("Stopped after 500 pages from consult_ack; the rest waits for the next pass"));
}

TEST_F(Frame, QueuedFilesAreTakenOldestFirstAndAppliedOnesArchived) {
  const Kind kind = testKind(kPaymentKind);
  // The modification times decide, not the names: 23 days before 21 December is 28 November, which
  // goes before 2 December although payment02 sorts first by name.
  queueFile(kind, "payment02_12_2026bbbbbbbb.json", -19 * 24 * 60);
  queueFile(kind, "payment28_11_2026aaaaaaaa.json", -23 * 24 * 60);
  queueFile(kind, "payment21_12_2026cccccccc.json", 5);
  // A name in other letter case still counts as a payment file. It has the same time as the next
  // one, so the two are taken in the order of their names.
  queueFile(kind, "Payment21_12_2026dddddddd.JSON", 2);
  queueFile(kind, "payment21_12_2026eeeeeeee.json", 2);
  queueFile(kind, "specjob21_12_2026ffffffff.json", 1);
  queueFile(kind, "payment21_12_2026gggggggg.txt", 1);
  practice.writeFile(archive(kind) + "payment21_12_2026cccccccc.json", "older");
  verdict = [](const fs::path& file) { return file.filename().string().find("dddd") == std::string::npos; };

  EXPECT_TRUE(process(kind));
  EXPECT_THAT(taken, ElementsAre("payment28_11_2026aaaaaaaa.json", "payment02_12_2026bbbbbbbb.json",
                                 "Payment21_12_2026dddddddd.JSON", "payment21_12_2026eeeeeeee.json",
                                 "payment21_12_2026cccccccc.json"));
  EXPECT_THAT(filesIn(queue(kind)), ElementsAre("Payment21_12_2026dddddddd.JSON", "payment21_12_2026gggggggg.txt",
                                                "specjob21_12_2026ffffffff.json"));
  EXPECT_THAT(filesIn(archive(kind)), ElementsAre("payment02_12_2026bbbbbbbb.json", "payment21_12_2026cccccccc.json",
                                                  "payment21_12_2026eeeeeeee.json", "payment28_11_2026aaaaaaaa.json"));
  EXPECT_EQ(practice.readFile(archive(kind) + "payment21_12_2026cccccccc.json"), "{}");

  // The one left is the last one taken, and it is not applied.
  program.clock.set(program.clock.now().plusSeconds(301));
  taken.clear();
  EXPECT_FALSE(process(kind));
  EXPECT_THAT(taken, ElementsAre("Payment21_12_2026dddddddd.JSON"));
}

TEST_F(Frame, TheFoldersAreFoundInAnyLetterCaseAndABlankLocationHasNone) {
  const Kind kind = testKind(kBillingKind);
  practice.writeFile("SyncWell\\Billing\\NTH\\Temp\\billing21_12_2026aaaaaaaa.json", "{}");
  EXPECT_TRUE(process(kind));
  EXPECT_THAT(taken, SizeIs(1));
  EXPECT_TRUE(practice.exists("SyncWell\\Billing\\NTH\\archive\\billing21_12_2026aaaaaaaa.json"));
  // A location is trimmed before it becomes a folder: three blanks leave no folder level at all,
  // and a leading blank is dropped from NT.
  EXPECT_EQ(queueFolder(kind, "   "), "syncwell\\billing\\temp\\");
  EXPECT_EQ(archiveFolder(kind, " NT"), "syncwell\\billing\\NT\\archive\\");
}

TEST_F(Frame, ATableClaimKeepsOthersOutFor300Seconds) {
  for (const Kind* base : {&kSpecJobKind, &kConsultKind}) {
    SCOPED_TRACE(base->name);
    const Kind kind = testKind(*base);
    const std::string file = std::string(kind.name) + "21_12_2026aaaaaaaa.json";
    queueFile(kind, file);
    verdict = [](const fs::path&) { return false; };
    taken.clear();
    EXPECT_FALSE(process(kind));
    const xb::DateTime claimed = program.clock.now();
    EXPECT_THAT(practice.row("vlockfile", {{"filename", file}}), Holds({{"createdate", claimed}}));

    // A claim is still good at exactly 300 seconds and stale at 301.
    program.clock.set(claimed.plusSeconds(300));
    EXPECT_FALSE(process(kind));
    EXPECT_THAT(taken, SizeIs(1));

    program.clock.set(claimed.plusSeconds(301));
    verdict = [](const fs::path&) { return true; };
    EXPECT_TRUE(process(kind));
    EXPECT_THAT(taken, SizeIs(2));
    // The stale row is renewed with the new time rather than joined by a second one, and it stays
    // after the file is archived.
    EXPECT_THAT(practice.rows("vlockfile", {{"filename", file}}),
                ElementsAre(Holds({{"createdate", claimed.plusSeconds(301)}})));
    EXPECT_THAT(filesIn(archive(kind)), ElementsAre(file));
  }
}

TEST_F(Frame, APatientClaimGoesStaleButNotWhileAnotherHoldsTheTable) {
  const Kind kind = testKind(kPatientKind);
  queueFile(kind, "patient21_12_2026aaaaaaaa.json");
  verdict = [](const fs::path&) { return false; };
  EXPECT_FALSE(process(kind));
  const xb::DateTime claimed = program.clock.now();
  program.clock.set(claimed.plusSeconds(300));
  EXPECT_FALSE(process(kind));
  EXPECT_THAT(taken, SizeIs(1));

  program.clock.set(claimed.plusSeconds(301));
  // The other program merely has the table open, with no lock, and that alone keeps a stale
  // patient claim from being taken over.
  other.use("data\\vlockfile");
  EXPECT_FALSE(process(kind));
  EXPECT_THAT(taken, SizeIs(1));
  other.closeAll();
  EXPECT_FALSE(process(kind));
  EXPECT_THAT(taken, SizeIs(2));
}

TEST_F(Frame, TwoProcessesNeverBothApplyAFile) {
  testkit::TestProgram second(practice.folder());
  links::applyRunSettings(second.ctx);
  second.ctx.installation().http = cloud.clientSettings();
  for (const Kind* base : kKinds) {
    SCOPED_TRACE(base->name);
    const Kind kind = testKind(*base);
    Kind secondKind = *base;
    secondKind.apply = [this](runtime::Context&, const fs::path&, const std::string&) {
      taken.push_back("applied by the second");
      return true;
    };
    queueFile(kind, std::string(kind.name) + "21_12_2026aaaaaaaa.json");
    taken.clear();
    // The other process runs while this one applies the file.
    bool secondResult = true;
    verdict = [&](const fs::path&) {
      // Runs inside the first program's apply routine, when the file is claimed and still queued.
      secondResult = ProcessFile(second.ctx, secondKind, "NTH", {});
      return true;
    };
    EXPECT_TRUE(process(kind));
    EXPECT_THAT(taken, SizeIs(1));
    EXPECT_FALSE(secondResult);
  }
}

TEST_F(Frame, AClaimWaitsForTheTableOrTheLockFileAndSkipsWhenNeitherComes) {
  for (const Kind* base : {&kBillingKind, &kConsultKind}) {
    SCOPED_TRACE(base->name);
    const Kind kind = testKind(*base);
    queueFile(kind, std::string(kind.name) + "21_12_2026aaaaaaaa.json");
    // The whole table is locked, so no claim can be written and the file is skipped after at least
    // 5 seconds of simulated waiting.
    ASSERT_TRUE(other.use("data\\vlockfile").lockFile());
    program.clock.slept = 0ms;
    taken.clear();
    EXPECT_FALSE(process(kind));
    EXPECT_THAT(taken, IsEmpty());
    EXPECT_GE(program.clock.slept, 5s);

    // The lock is let go one second beyond the sleep counted so far, so this attempt begins
    // against a locked table and then gets its claim.
    releaseAfter(program.clock.slept + 1s);
    EXPECT_TRUE(process(kind));
    EXPECT_THAT(taken, SizeIs(1));
    program.clock.afterSleep = nullptr;
    other.closeAll();
  }
  // One entry for two kinds: only one of the two waits leaves a message in this log.
  EXPECT_THAT(testkit::logEntries(practice),
              ElementsAre(testing::StartsWith("An error occurred in the FileInProcessV2 function. \r")));

  const Kind consults = testKind(kConsultKind);
  queueFile(consults, "consult21_12_2026bbbbbbbb.json");
  std::filesystem::remove(practice.path("log\\SyncwellLog.txt"));
  {
    // Consult claims also need this lock file. Holding it open makes the claim give up after 4.5
    // to 5 seconds; held closes at the end of the block, and the next pass then succeeds.
    const platform::Descriptor held = platform::openExclusively(practice.path("syncwell\\LockFile.lock"));
    ASSERT_TRUE(held);
    program.clock.slept = 0ms;
    EXPECT_FALSE(process(consults));
    EXPECT_THAT(taken, SizeIs(1));
    EXPECT_GE(program.clock.slept, 4500ms);
    EXPECT_LE(program.clock.slept, 5s);
  }
  EXPECT_THAT(testkit::logEntries(practice), ElementsAre("An error occurred in the TryExclLockFile function."));
  EXPECT_TRUE(process(consults));
  EXPECT_THAT(taken, SizeIs(2));
}

TEST_F(Frame, AnErrorWhileApplyingDropsTheConsultClaimAndEndsTheOtherKinds) {
  verdict = [](const fs::path& file) -> bool {
    if (file.filename().string().find("aaaa") != std::string::npos) xb::raise(xb::err::FileInUse);
    return true;
  };
  const Kind consults = testKind(kConsultKind);
  queueFile(consults, "consult21_12_2026aaaaaaaa.json", 1);
  queueFile(consults, "consult21_12_2026bbbbbbbb.json", 2);
  // An error in one consult file ends only that file: the next is applied, which makes the result
  // true, and the claim of the first is gone.
  EXPECT_TRUE(process(consults));
  EXPECT_THAT(taken, ElementsAre("consult21_12_2026aaaaaaaa.json", "consult21_12_2026bbbbbbbb.json"));
  EXPECT_THAT(filesIn(queue(consults)), ElementsAre("consult21_12_2026aaaaaaaa.json"));
  EXPECT_THAT(practice.rows("vlockfile"), ElementsAre(Holds({{"filename", "consult21_12_2026bbbbbbbb.json"}})));
  EXPECT_FALSE(process(consults));  // taken again at once
  EXPECT_THAT(taken, SizeIs(3));
  EXPECT_THAT(logged(consults),
              testing::Contains(testing::StartsWith("Cannot apply consult21_12_2026aaaaaaaa.json: ")));

  const Kind jobs = testKind(kCLJobKind);
  queueFile(jobs, "cljob21_12_2026aaaaaaaa.json", 1);
  queueFile(jobs, "cljob21_12_2026bbbbbbbb.json", 2);
  taken.clear();
  // For this kind the error leaves ProcessFile, so guarded is needed to catch it. The second file
  // is not reached, and the claim of the first stays in the table.
  const auto error = runtime::guarded(ctx, [&] { process(jobs); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, xb::err::FileInUse);
  EXPECT_THAT(taken, ElementsAre("cljob21_12_2026aaaaaaaa.json"));
  EXPECT_THAT(filesIn(queue(jobs)), SizeIs(2));
  EXPECT_THAT(practice.rows("vlockfile", {{"filename", "cljob21_12_2026aaaaaaaa.json"}}), SizeIs(1));
  EXPECT_THAT(logged(jobs), testing::Contains(testing::StartsWith("Cannot apply cljob21_12_2026aaaaaaaa.json: ")));
}

TEST_F(Frame, AClaimThatCannotBeDroppedIsLoggedAndStays) {
  // The lock is taken inside the apply routine, after the claim was written, so claiming succeeds
  // and only dropping the claim fails. The body has no return statement, so the return type must
  // be written out for std::function<bool>.
  verdict = [&](const fs::path&) -> bool {
    EXPECT_TRUE(other.use("data\\vlockfile").lockRecord());  // the claim's row, held by another workstation
    xb::raise(xb::err::FileInUse);
  };
  const Kind consults = testKind(kConsultKind);
  queueFile(consults, "consult21_12_2026aaaaaaaa.json");
  EXPECT_FALSE(process(consults));
  EXPECT_THAT(practice.rows("vlockfile"), ElementsAre(Holds({{"filename", "consult21_12_2026aaaaaaaa.json"}})));
  EXPECT_THAT(testkit::logEntries(practice),
              ElementsAre(testing::StartsWith("Cannot release the claim on consult21_12_2026aaaaaaaa.json: ")));
}

// Any workstation may put a link, a pipe or a huge file where the queue's files and folders belong. Nothing outside
// the practice is read, written or removed for it, it is told, and the rest of the queue goes on.
TEST_F(Frame, WhatOthersPutInTheQueueLeadsNothingOutOfThePractice) {
  const testkit::TempDir outside;
  const Kind kind = testKind(kPaymentKind);
  const std::string name = "payment21_12_2026aaaaaaaa.json";
  const std::string later = "payment21_12_2026bbbbbbbb.json";
  // Creates the folders above the link first, since syncwell is removed at the start of each case.
  const auto linkTo = [&](const fs::path& target, const std::string& at) {
    fs::create_directories(practice.path(at).parent_path());
    fs::create_symlink(target, practice.path(at));
  };
  struct Case {
    const char* what;
    std::function<void()> put;
    const char* told;  // in the kind's log, or in the error that ended the import
    bool laterApplied;
  };
  const Case cases[] = {
      {"a queued file that is a link", [&] { linkTo(outside.path() / "record.json", queue(kind) + name); },
       "Skipped the queued file", true},
      {"a queued file that is a link to a device", [&] { linkTo("/dev/zero", queue(kind) + name); },
       "Skipped the queued file", true},
      {"a pipe in the queue",
       [&] {
         fs::create_directories(practice.path(queue(kind)));
         // Opening a pipe for reading blocks while nobody writes to it, so a pass that tried would
         // hang here. ASSERT_EQ leaves just this lambda on failure.
         ASSERT_EQ(::mkfifo(practice.path(queue(kind) + name).c_str(), 0600), 0);
       },
       "is not a file", true},
      {"a queued file over the limit", [&] { queueFile(kind, name, 0, std::string(2000, ' ') + "{}"); },
       "is larger than 1000 bytes", true},
      {"an archived file that is a link",
       [&] {
         queueFile(kind, name);
         // The link sits where the applied file would be archived; a copy written through it would
         // change record.json outside.
         linkTo(outside.path() / "record.json", archive(kind) + name);
       },
       "Cannot archive", true},
      {"a queue folder that is a link",
       [&] {
         fs::create_directories(practice.path(queue(kind)).parent_path());
         fs::create_directory_symlink(outside.path(), practice.path(queue(kind)).parent_path() / "temp");
       },
       "is a link that leads out of", false},
      {"an archive folder that is a link",
       [&] {
         fs::create_directories(practice.path(archive(kind)).parent_path());
         fs::create_directory_symlink(outside.path(), practice.path(archive(kind)).parent_path() / "archive");
       },
       "is a link that leads out of", false},
  };
  // This setting also limits queued files: the case over the limit writes 2000 spaces and {},
  // which is 2002 bytes.
  ctx.installation().http.largestBody = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(practice.path("syncwell"));
    fs::remove_all(practice.path("log"));
    platform::writeFile(outside.path() / "record.json", "{\"kept\": true}");
    // Named like a queued payment file, so that it would be picked up if the linked queue folder
    // were read.
    platform::writeFile(outside.path() / name, "{\"kept\": true}");
    c.put();
    if (c.laterApplied) queueFile(kind, later, 1);
    // Taken after the case is set up and before the pass, so any difference comes from the pass.
    const auto before = testkit::folderContents(outside.path());
    taken.clear();
    program.clock.set(program.clock.now().plusSeconds(301));  // the claims of the case before have gone stale

    const auto error = runtime::guarded(ctx, [&] { process(kind); });

    EXPECT_EQ(testkit::folderContents(outside.path()), before);
    const std::string told = error ? error->message : testing::PrintToString(logged(kind));
    EXPECT_THAT(told, testing::HasSubstr(c.told));
    if (c.laterApplied) {
      EXPECT_FALSE(error);
      EXPECT_THAT(taken, testing::Contains(later)) << "the rest of the queue is applied";
      EXPECT_TRUE(practice.exists(archive(kind) + later));
    } else {
      EXPECT_THAT(taken, IsEmpty());
    }
  }
}

TEST_F(Frame, ANameLongerThanItsClaimIsNotApplied) {
  const Kind kind = testKind(kSpecJobKind);
  // The two names are 222 and 223 characters long and alike in their first 217. Cut to fit a
  // claim, they could pass for the same file, so neither is claimed or applied and both stay
  // queued.
  const std::string longName = "specjob21_12_2026" + std::string(200, 'a') + ".json";
  const std::string sameStart = "specjob21_12_2026" + std::string(200, 'a') + "b.json";
  queueFile(kind, longName);
  queueFile(kind, sameStart, 1);
  EXPECT_FALSE(process(kind));
  EXPECT_THAT(taken, IsEmpty());
  EXPECT_THAT(practice.rows("vlockfile"), IsEmpty());
  EXPECT_THAT(testkit::logEntries(practice), testing::Each(testing::HasSubstr("longer than a claim holds")));
  EXPECT_THAT(filesIn(queue(kind)), SizeIs(2));
}

TEST_F(Frame, TheClaimLockFileFollowsNoLink) {
  const testkit::TempDir outside;
  fs::create_directories(practice.path("syncwell"));
  // The target does not exist yet: creating the lock file through the link would make it, and the
  // empty folder outside shows that this does not happen. The claim fails with the same message as
  // when the lock file is held.
  fs::create_symlink(outside.path() / "made", practice.path("syncwell\\LockFile.lock"));
  const Kind consults = testKind(kConsultKind);
  queueFile(consults, "consult21_12_2026aaaaaaaa.json");
  EXPECT_FALSE(process(consults));
  EXPECT_THAT(taken, IsEmpty());
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_THAT(testkit::logEntries(practice), ElementsAre("An error occurred in the TryExclLockFile function."));
}

}  // namespace
}  // namespace importer
