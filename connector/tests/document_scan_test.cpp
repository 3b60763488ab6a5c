#include "connector/document_scan.h"

#include "link/run_settings.h"
#include "platform/files.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testkit::dateTime;
using testkit::Holds;

// The clock reads 21 December 2026, 16:16:05. Two watched folders; the documents of A, B and C have been sent.
class DocumentScan : public testkit::PracticeFixture {
 protected:
  DocumentScan() : PracticeFixture({.tables = {"wDocument", "vDocUploadTime"}}) {
    links::applyRunSettings(ctx);
    practice.addAll("vDocUploadTime", {{{"foldername", "Scans\\One"}, {"uploadtime", "2026-12-21 10:00:00"}},
                                       {{"foldername", "Scans\\Two"}, {"uploadtime", "2026-12-21 10:00:00"}}});
    practice.addAll("wDocument", {{{"pkey", 1}, {"filename", "A.PDF"}, {"sendcount", 3}},
                                  {{"pkey", 2}, {"filename", "b.pdf"}, {"sendcount", 2}, {"lupload", true}},
                                  {{"pkey", 3}, {"filename", "C.PDF"}}});
  }

  void addFile(const std::string& path, std::string_view localTime) {
    practice.writeFile(path, "x");
    const xb::DateTime time = dateTime(localTime);
    const auto moment = program.clock.instant() + std::chrono::seconds(time.secondsSince(program.clock.now()));
    platform::setModificationTime(practice.path(path), moment);
  }

  testkit::Record document(int key) const { return practice.row("wDocument", {{"pkey", key}}); }
  std::vector<xb::Value> scanTimes() const { return practice.column("vDocUploadTime", "uploadtime"); }
};

TEST_F(DocumentScan, MarksTheDocumentsOfFilesChangedSinceTheLastScan) {
  addFile("Scans\\One\\a.pdf", "2026-12-21 10:00:00");  // at the last scan: seen, and its name in another case
  addFile("Scans\\One\\C.PDF", "2026-12-21 09:59:59");  // before it
  addFile("Scans\\Two\\B.PDF", "2026-12-21 12:00:00");  // already waiting: its attempts start again
  addFile("Scans\\Two\\Z.PDF", "2026-12-21 12:00:00");  // no document
  addFile("Scans\\Two\\.hidden", "2026-12-21 12:00:00");

  CheckDocumentFolder(ctx);

  EXPECT_THAT(document(1), Holds({{"lupload", true}, {"sendcount", 1}}));
  EXPECT_THAT(document(2), Holds({{"lupload", true}, {"sendcount", 1}}));
  EXPECT_THAT(document(3), Holds({{"lupload", false}, {"sendcount", 0}}));
  EXPECT_THAT(scanTimes(), ElementsAre(dateTime("2026-12-21 16:16:04"), dateTime("2026-12-21 16:16:04")));
}

TEST_F(DocumentScan, AFolderNeverScannedMarksEveryDocumentInIt) {
  practice.update("vDocUploadTime", {{"foldername", "Scans\\One"}}, {{"uploadtime", xb::DateTime()}});
  addFile("Scans\\One\\A.PDF", "2020-01-01 08:00:00");
  addFile("Scans\\One\\C.PDF", "2001-01-01 08:00:00");
  addFile("Scans\\Two\\placeholder.txt", "2001-01-01 08:00:00");
  CheckDocumentFolder(ctx);
  EXPECT_THAT(document(1), Holds({{"lupload", true}}));
  EXPECT_THAT(document(3), Holds({{"lupload", true}}));
}

TEST_F(DocumentScan, AMissingFolderKeepsItsScanTime) {
  addFile("Scans\\Two\\C.PDF", "2026-12-21 11:00:00");
  CheckDocumentFolder(ctx);
  EXPECT_THAT(testkit::logEntries(practice), Contains("Cannot find the document folder Scans\\One"));
  EXPECT_THAT(scanTimes(), ElementsAre(dateTime("2026-12-21 10:00:00"), dateTime("2026-12-21 16:16:04")));
  // A file that appears later with an older time is still seen.
  addFile("Scans\\One\\A.PDF", "2026-12-21 10:30:00");
  CheckDocumentFolder(ctx);
  EXPECT_THAT(document(1), Holds({{"lupload", true}}));
}

TEST_F(DocumentScan, TheScanTimeStaysBeforeADocumentThatCouldNotBeMarked) {
  addFile("Scans\\One\\A.PDF", "2026-12-21 11:00:00");
  addFile("Scans\\One\\C.PDF", "2026-12-21 12:00:00");
  addFile("Scans\\Two\\placeholder.txt", "2001-01-01 08:00:00");
  xb::WorkArea& held = other.use("data\\wDocument");
  held.goTo(1);
  ASSERT_TRUE(held.lockRecord());

  CheckDocumentFolder(ctx);
  EXPECT_THAT(document(3), Holds({{"lupload", true}}));
  EXPECT_THAT(scanTimes()[0], dateTime("2026-12-21 11:00:00"));

  other.closeAll();
  CheckDocumentFolder(ctx);
  EXPECT_THAT(document(1), Holds({{"lupload", true}, {"sendcount", 1}}));
  EXPECT_THAT(scanTimes()[0], dateTime("2026-12-21 16:16:09"));  // the first scan waited 5 seconds for the lock
}

}  // namespace
}  // namespace connector
