/*
 * Takes document 17 through exportDocument, which asks the cloud to prepare the upload, posts the
 * file to the store with the form from that answer and then confirms to the cloud. The tests vary
 * the row, the file or the answers and check the requests of each step. The document stops waiting
 * once it is confirmed, reported as a duplicate or found to be a message. A failure leaves it
 * waiting, writes to the log and sets ldoerror for both locations.
 */
#include "export/document.h"

#include "link/run_settings.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/fake_object_store.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace exporter {
namespace {

using platform::Json;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Not;
using testing::SizeIs;
using testkit::Holds;

constexpr char kLog[] = "log\\DocumentLog.txt";
// Fifteen bytes long, in agreement with the filesize of the fixture's row.
constexpr char kContent[] = "%PDF-1.4 a scan";
const xb::FieldValues kTheDocument = {{"pkey", 17}};

// The names keep the order in which the parts were sent. That order matters, as a store of the S3
// kind ignores form fields that follow the file.
std::vector<std::string> partNames(const testkit::CloudRequest& request) {
  std::vector<std::string> names;
  for (const auto& part : request.form) names.push_back(part.name);
  return names;
}

// A waiting drawing of a patient whom the cloud knows, at STH, with its file in Documents\Drawings.
class DocumentUpload : public testkit::PracticeFixture {
 protected:
  DocumentUpload() : PracticeFixture({.tables = {"wDocument"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    // The switch is on at NTH while the document is at STH, so the sends below also show that one
    // location's switch is enough.
    practice.setSwitch("AppSyncDoc", "NTH");
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    practice.addAll("VPatient", {{{"refnum", 11}, {"location", "STH"}},
                                 {{"refnum", 12}, {"location", "STH"}, {"tulopatid", "cloud-12"}}});
    // The file is written under Documents\Drawings and not in the c:\old of path0, so a send that
    // succeeds has not taken it from there. The row has no uuid yet.
    practice.add("wDocument", {{"location", "STH"},
                               {"pkey", 17},
                               {"refnum", 12},
                               {"type", "Drawing"},
                               {"descptn", "Eye scan"},
                               {"filename", "A123.PDF"},
                               {"filesize", 15},
                               {"docdate", "2026-03-07"},
                               {"path0", "c:\\old"},
                               {"lupload", true}});
    practice.writeFile("Documents\\Drawings\\A123.PDF", kContent);
    // A good answer is the default. Its file-77 must come back to the cloud as tulo_file in the
    // confirmation.
    prepareWith(store.presignedForm("uploads/A123.PDF", "file-77"));
  }

  // A later call replaces the earlier answer; tests rely on this to override the constructor's.
  void prepareWith(const std::string& answer, int status = 200) {
    cloud.answer("/prepare_upload/", {.status = status, .body = answer});
  }
  void change(const xb::FieldValues& values) { practice.update("wDocument", kTheDocument, values); }
  testkit::Record document() const { return practice.row("wDocument", kTheDocument); }
  Outcome send(std::string_view location = "STH") { return exportDocument(ctx, "17", location); }
  std::vector<xb::Value> errorFlags() const { return practice.column("vsftpcfg", "ldoerror"); }
  std::vector<std::string> log() const { return testkit::logEntries(practice, kLog); }

  testkit::FakeCloud cloud;
  testkit::FakeObjectStore store{cloud};
};

TEST_F(DocumentUpload, PreparesStoresAndConfirms) {
  // The description becomes the name in the preparation, with the extension of the stored file
  // added. Its quotes and backslash must be escaped there, while the store still gets the name
  // A123.PDF.
  change({{"descptn", "Eye \"scan\" \\ left"}});

  EXPECT_EQ(send(), Outcome::Sent);

  // Made during the export, hence read back from the row. The same value must appear as legacy_id
  // in the preparation and as do_uuid in the confirmation.
  const std::string uuid = document()["uuid"].text();
  EXPECT_THAT(uuid, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
  const auto prepared = cloud.requests("/prepare_upload/");
  ASSERT_THAT(prepared, SizeIs(1));
  EXPECT_EQ(prepared[0].path, "/api/quorlex/prepare_upload/");
  const Json request = Json::parse(prepared[0].body);
  EXPECT_EQ(request.compact(), Json::parse(R"({"filename": "Eye \"scan\" \\ left.PDF",
    "file_storage_category": "QUORLEX_COBALT", "site_id": "A1-B3", "legacy_id": ")" +
                                           uuid + R"(", "patient": "cloud-12"})")
                                   .compact());

  ASSERT_THAT(store.files(), SizeIs(1));
  EXPECT_EQ(store.files()[0].key, "uploads/A123.PDF");
  EXPECT_EQ(store.files()[0].fileName, "A123.PDF");
  EXPECT_EQ(store.files()[0].content, kContent);
  const testkit::CloudRequest form = store.requests().at(0);
  EXPECT_EQ(form.path, "/bucket/");
  EXPECT_EQ(form.header("User-Agent"), "XXX/8.0.15");
  EXPECT_EQ(form.header("Accept"), "text/html");
  // The form carries its own signature, so the cloud's token must not go along to the store.
  EXPECT_EQ(form.header("Authorization"), "");

  const auto confirmed = cloud.requests("/confirm_upload/");
  ASSERT_THAT(confirmed, SizeIs(1));
  const Json confirmation = Json::parse(confirmed[0].body);
  std::vector<std::string> members;
  // The names are collected by position, so the check below covers their order as well as their
  // presence.
  for (size_t i = 0; i < confirmation.size(); ++i) members.push_back(confirmation.nameAt(i));
  EXPECT_THAT(members,
              ElementsAre("location", "pkey", "class", "refnum", "document_date", "type", "description", "filename",
                          "file_size", "do_uuid", "tulo_file", "patient", "record_type", "site_id", "quorlex_version"));
  EXPECT_EQ(confirmation.text("do_uuid"), uuid);
  EXPECT_EQ(confirmation.text("tulo_file"), "file-77");
  EXPECT_EQ(confirmation.text("pkey"), "17");
  EXPECT_EQ(confirmation.text("record_type"), "document");
  EXPECT_THAT(document(), Holds({{"lupload", false}, {"sendcount", 1}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(errorFlags(), Each(false));
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(DocumentUpload, DebugLinesHideTheFormsCredentialsAndRaiseNoFlag) {
  // This file turns the debug lines on; without it a good send is expected to leave the log empty.
  practice.writeFile("vdebug.txt");
  EXPECT_EQ(send(), Outcome::Sent);
  const std::vector<std::string> entries = log();
  EXPECT_THAT(entries, Contains(HasSubstr("Debug Prepare Upload response")));
  for (const std::string& entry : entries) {
    // These two texts belong to the form's credentials and may stand in no entry, whichever step
    // wrote it.
    EXPECT_THAT(entry, Not(HasSubstr("c2lnbmVkIGJ5IHRoZSBmYWtlIHN0b3Jl")));
    EXPECT_THAT(entry, Not(HasSubstr("FAKEACCESSKEY")));
  }
  // Just the secret values are masked: the same entry still shows the key of the upload, so it
  // stays useful for tracing.
  EXPECT_THAT(entries, Contains(AllOf(HasSubstr("\"signature\":\"***\""), HasSubstr("uploads/A123.PDF"))));
  EXPECT_THAT(entries.back(), HasSubstr("Debug before return"));
  // Debug lines share the log with failures, but must not raise the flag that failures raise.
  EXPECT_THAT(errorFlags(), Each(false));
}

TEST_F(DocumentUpload, AFormWithoutASecurityTokenHasNoSuchPart) {
  // The last argument leaves the security token out of the form. The part must then be missing
  // altogether, not sent empty, and the file still comes last.
  prepareWith(store.presignedForm("k", "file-1", false));
  EXPECT_EQ(send(), Outcome::Sent);
  ASSERT_THAT(store.requests(), SizeIs(1));
  EXPECT_THAT(partNames(store.requests()[0]), ElementsAre("key", "AWSAccessKeyId", "policy", "signature", "file"));
}

// Whatever goes wrong before the confirmation, the document stays waiting and the cloud is not told of it.
TEST_F(DocumentUpload, AFailedStepLeavesTheDocumentWaiting) {
  // The member prepared tells whether the failure comes after the cloud was asked to prepare the
  // upload.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string logged;
    bool prepared;
  };
  // The first seven cases fail once the preparation has been posted: through the store, the
  // cloud's refusal or an answer that cannot be used. The last four fail on the file or its name,
  // before any request goes out.
  const std::vector<Case> cases = {
      {"store refuses", [this] { store.refuseWith(403); }, "Upload document file fails the store answered 403", true},
      {"preparation refused", [this] { prepareWith(R"({"detail":"no"})", 400); },
       "Failed to post Json file {\"detail\":\"no\"}", true},
      {"plain http store",
       [this] {
         std::string answer = store.presignedForm("k", "1");
         answer.replace(answer.find("https://"), 8, "http://");
         prepareWith(answer);
       },
       "Upload document file fails the store's address is no https address: http://", true},
      {"answer no JSON", [this] { prepareWith("<html>"); }, "Fail to load the response for prepare upload ", true},
      {"answer an array", [this] { prepareWith(R"([{"url": "https://store"}])"); },
       "The response for prepare upload is not a JSON object: [{", true},
      {"answer a text", [this] { prepareWith(R"("https://store")"); },
       "The response for prepare upload is not a JSON object: \"https", true},
      {"answer null", [this] { prepareWith("null"); }, "The response for prepare upload is not a JSON object: null",
       true},

      {"file missing",
       [this] {
         change({{"filename", "GONE.PDF"}});
       },
       "cannot find the file = ", false},
      {"name with a folder",
       [this] {
         // Backslash, slash and drive colon have a case each, because such a name joined to a
         // folder could lead to another folder.
         change({{"filename", "..\\A123.PDF"}});
       },
       "The document's file name is not a plain name: ..\\A123.PDF", false},
      {"name with a slash",
       [this] {
         change({{"filename", "x/A123.PDF"}});
       },
       "The document's file name is not a plain name: x/A123.PDF", false},
      {"name with a drive",
       [this] {
         change({{"filename", "C:A123.PDF"}});
       },
       "The document's file name is not a plain name: C:A123.PDF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the requests, the answer, the store's refusal, the row and
    // the flags are all reset before the case makes its own change. Calling arrange earlier would
    // undo that change.
    cloud.clearRequests();
    prepareWith(store.presignedForm("uploads/A123.PDF", "file-77"));
    store.refuseWith(0);
    change({{"filename", "A123.PDF"}, {"lupload", true}, {"sendcount", 0}});
    practice.update("vsftpcfg", {}, {{"ldoerror", false}});
    c.arrange();
    EXPECT_EQ(send(), Outcome::Failed);
    EXPECT_THAT(log(), Contains(HasSubstr(c.logged)));
    EXPECT_THAT(cloud.requests("/prepare_upload/"), SizeIs(c.prepared ? 1 : 0));
    EXPECT_THAT(cloud.requests("/confirm_upload/"), IsEmpty());
    EXPECT_THAT(store.files(), IsEmpty());
    // A failed attempt counts even when nothing was posted, as with the missing file.
    EXPECT_THAT(document(), Holds({{"lupload", true}, {"sendcount", 1}}));
    EXPECT_THAT(errorFlags(), Each(true));
  }
}

TEST_F(DocumentUpload, ADuplicateAnswerMarksTheDocumentSent) {
  // The status is 400, as in the refused preparation above; the detail about the duplicated
  // legacy_id makes the difference. The cloud already has the document, so it is marked as done
  // without a file being stored.
  prepareWith(R"({"detail":"The legacy_id is duplicated."})", 400);
  EXPECT_EQ(send(), Outcome::NothingToSend);
  EXPECT_THAT(document(), Holds({{"lupload", false}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(store.requests(), IsEmpty());
  EXPECT_THAT(cloud.requests("/confirm_upload/"), IsEmpty());
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(DocumentUpload, MessagesAreNeverSentAndWaitNoLonger) {
  for (const char* type : {"SMS", "Letter5"}) {
    // The first pass has cleared lupload, so it is set again for the second type.
    change({{"type", type}, {"lupload", true}});
    EXPECT_EQ(send(), Outcome::NothingToSend);
    // The sendcount stays 0: a message is recognised without using up an attempt.
    EXPECT_THAT(document(), Holds({{"lupload", false}, {"sendcount", 0}}));
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
}

TEST_F(DocumentUpload, ADrawingElsewhereComesFromTheImageFolder) {
  // Nothing named B9.PDF lies under Documents\Drawings, so the export has to go on to the
  // imagepath of the document's location.
  practice.update("vDefault", {{"location", "STH"}}, {{"imagepath", "images"}});
  practice.writeFile("images\\B9.PDF", "from the image folder");
  // The description already ends in the file's extension, though in small letters, so the name
  // sent is report.pdf and not report.pdf.PDF.
  change({{"filename", "B9.PDF"}, {"descptn", "report.pdf"}});
  EXPECT_EQ(send(), Outcome::Sent);
  ASSERT_THAT(store.files(), SizeIs(1));
  EXPECT_EQ(store.files()[0].content, "from the image folder");
  EXPECT_EQ(Json::parse(cloud.requests("/prepare_upload/")[0].body).text("filename"), "report.pdf");

  // A word-processor document has no second place.
  change({{"type", "Word Doc"}, {"lupload", true}});
  EXPECT_EQ(send(), Outcome::Failed);
  EXPECT_THAT(log(), Contains(HasSubstr("cannot find the file = ")));
}

TEST_F(DocumentUpload, ABlankLocationIsThePatientsInAPracticeOfSeveral) {
  ctx.flocation_ = true;
  // The row and the call both leave the location blank, so patient 12's row, which says STH, has
  // to supply it.
  change({{"location", ""}});
  // With a token for STH alone, both requests show that the location was settled before the first
  // of them.
  practice.setOption("AppToken", "south", "STH");
  EXPECT_EQ(send(""), Outcome::Sent);
  const auto confirmed = cloud.requests("/confirm_upload/");
  ASSERT_THAT(confirmed, SizeIs(1));
  EXPECT_EQ(Json::parse(confirmed[0].body).text("location"), "STH");
  EXPECT_EQ(Json::parse(confirmed[0].body).text("site_id"), "A1-B3");
  EXPECT_EQ(confirmed[0].header("Authorization"), "Token south");
  EXPECT_EQ(cloud.requests("/prepare_upload/")[0].header("Authorization"), "Token south");
}

TEST_F(DocumentUpload, NothingIsDoneWhileTheSwitchIsOffEverywhere) {
  practice.setSwitch("AppSyncDoc", "NTH", false);
  EXPECT_EQ(send(), Outcome::NothingToSend);
  EXPECT_THAT(cloud.requests(), IsEmpty());
  // The last argument sends the document in spite of the switch. This works on the same row
  // because the call above left it waiting.
  EXPECT_EQ(exportDocument(ctx, "17", "STH", true), Outcome::Sent);
}

}  // namespace
}  // namespace exporter
