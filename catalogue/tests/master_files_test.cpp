/*
 * Runs DownloadMasterFiles and DownloadMasterFile against a test SFTP server and checks what they
 * leave behind: rows in the catalogue tables, copies under syncwell\masterfiles, stamps in
 * vSupMaster and lines in the logs. A test lists a file in vSupMaster, offers it on the server
 * with a chosen modification time, downloads, and then reads the results back through `practice`.
 * Most tests call session.closeAll() before they read the tables. Where a table or row has to be
 * busy, `other` holds it until other.closeAll().
 */
#include "catalogue/master_files.h"

#include "catalogue/tests/catalogue_fixture.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "runtime/context.h"
#include "runtime/encryption.h"
#include "testkit/sftp_server.h"
#include "testkit/supplier_files.h"

namespace catalogue {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

// The same moment twice: 03:00 as the server's file time and 13:00 local time, ten hours ahead.
// The tests compare vSupMaster.filedate with the local one, so a stamp stored without conversion
// would fail them.
const auto kServerTime = std::chrono::sys_days{std::chrono::year{2026} / 12 / 20} + std::chrono::hours{3};
const xb::DateTime kServerLocalTime = xb::DateTime::of(xb::Date::fromYmd(2026, 12, 20), 13, 0, 0);

class MasterFiles : public CatalogueFixture {
 protected:
  // OpenSFTPTable runs before the update, which only changes a row that matches the location. Each
  // location gets its own account, with the private key stored encrypted, so the installation key
  // is set first.
  MasterFiles() {
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    for (const auto& [location, account] : {std::pair{"NTH", "A1-B2-NTH"}, {"STH", "A1-B3-STH"}}) {
      links::OpenSFTPTable(ctx, location);
      practice.update(
          links::kSftpTable, {{"location", location}},
          {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount(account))}, {"status", "ACTIVE"}});
    }
    session.closeAll();
    fs::create_directories(server.home() / "masterdata");
  }

  // Without `more` the row has neither a file time nor a download time, so recorded() gives a
  // blank DateTime until a load has succeeded.
  void list(const std::string& file, const std::string& location = "NTH", const xb::FieldValues& more = {}) {
    xb::FieldValues values = {{"location", location}, {"filename", file}};
    values.insert(values.end(), more.begin(), more.end());
    practice.add("vSupMaster", values);
  }
  // The time is set after the write, because writing the file would move its modification time to
  // the present.
  void offer(const std::string& file, const std::string& text,
             std::chrono::system_clock::time_point time = kServerTime) {
    platform::writeFile(server.home() / "masterdata" / file, text);
    platform::setModificationTime(server.home() / "masterdata" / file, time);
  }
  xb::DateTime recorded(const std::string& file, const std::string& location = "NTH") const {
    return practice.row("vSupMaster", {{"filename", file}, {"location", location}})["filedate"].dateTime();
  }
  bool copied(const std::string& file, const std::string& location = "NTH") const {
    return practice.exists("syncwell\\masterfiles\\" + location + "\\" + file);
  }
  std::vector<std::string> frames() const { return rows("vmframet", {"location", "sckey"}); }
  std::vector<std::string> sftpLog() const { return testkit::logEntries(practice, "log\\SFTPDebugInfo.txt"); }

  testkit::SftpServer server;
};

// Checking for the key of row 300 as well as the row count shows that the file was read to its
// last line.
TEST_F(MasterFiles, ANewFileIsDownloadedLoadedAndRecordedWithItsStamp) {
  list("master_data_frame.csv");
  const std::string file = testkit::supplierFile("master_data_frame.csv", {.rows = 300});
  offer("master_data_frame.csv", file);
  DownloadMasterFiles(ctx, "NTH");
  session.closeAll();

  EXPECT_THAT(frames(), SizeIs(300));
  EXPECT_THAT(frames(), Contains("NTH|" + testkit::supplierKey("master_data_frame.csv", 300)));
  EXPECT_EQ(recorded("master_data_frame.csv"), kServerLocalTime);
  // Compared as a bool, so that a mismatch does not print the whole file.
  EXPECT_TRUE(practice.readFile("syncwell\\masterfiles\\NTH\\master_data_frame.csv") == file);
  // The stamp goes into every location's row; the validation stamp is not touched.
  EXPECT_THAT(practice.column(links::kSftpTable, "mludate"), ElementsAre(program.clock.now(), program.clock.now()));
  EXPECT_THAT(practice.column(links::kSftpTable, "mvudate"), ElementsAre(xb::DateTime{}, xb::DateTime{}));
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_THAT(sftpLog(), IsEmpty());
}

// The recorded time is compared for being different, not for being newer: a file dated an hour
// earlier is fetched as well.
TEST_F(MasterFiles, OnlyAChangedTimeOrAMissingCopyBringsTheFileAgain) {
  list("wholesale_grouping.csv");
  offer("wholesale_grouping.csv", "code,description\nW1,first\n");
  DownloadMasterFiles(ctx, "NTH");
  session.closeAll();
  ASSERT_THAT(rows("vWholeSalet", {"desc"}), ElementsAre("first"));

  // The cases build on each other, so their order matters: each offered time is compared with the
  // one the case before left recorded. The last case repeats the time of "earlier", which leaves
  // the deleted copy as the only reason to download.
  const struct {
    const char* what;
    std::chrono::system_clock::time_point time;
    bool removeCopy;
    const char* after;
  } cases[] = {
      {"unchanged to the second", kServerTime + 999ms, false, "first"},
      {"a second later", kServerTime + 1s, false, "second"},
      {"earlier", kServerTime - 1h, false, "third"},
      {"unchanged, the copy deleted", kServerTime - 1h, true, "fourth"},
  };
  for (const auto& one : cases) {
    offer("wholesale_grouping.csv", std::string("code,description\nW1,") + one.after + "\n", one.time);
    if (one.removeCopy) fs::remove(practice.path("syncwell\\masterfiles\\NTH\\wholesale_grouping.csv"));
    DownloadMasterFiles(ctx, "NTH");
    session.closeAll();
    EXPECT_THAT(rows("vWholeSalet", {"desc"}), ElementsAre(one.after)) << one.what;
  }
}

// The limit lies between 239 and 241 minutes. At 239 minutes a file with a copy is passed over and
// one without a copy is fetched; at 241 minutes the copy no longer holds the download back. The
// wholesale grouping is fetched after one minute in spite of its copy.
TEST_F(MasterFiles, ARecentDownloadIsPassedOverWhileItsCopyIsThereButForTheWholesaleGrouping) {
  const auto at = [&](int minutes) { return program.clock.now().plusSeconds(-60 * minutes); };
  list("master_data_accessory.csv", "NTH", {{"dwdate", at(239)}});
  list("validation_parameter.csv", "NTH", {{"dwdate", at(239)}});
  list("validation_product_requirement.csv", "NTH", {{"dwdate", at(241)}});
  list("wholesale_grouping.csv", "NTH", {{"dwdate", at(1)}});
  for (const char* file : {"master_data_accessory.csv", "validation_parameter.csv",
                           "validation_product_requirement.csv", "wholesale_grouping.csv"}) {
    offer(file, testkit::supplierFile(file, {.rows = 5}));
  }
  // validation_parameter.csv gets no copy on purpose. The text "local copy" differs from what the
  // server offers, so a copy that still reads so was not replaced.
  masterFile("master_data_accessory.csv", "local copy");
  masterFile("validation_product_requirement.csv", "local copy");
  masterFile("wholesale_grouping.csv", "local copy");
  DownloadMasterFiles(ctx, "NTH");
  session.closeAll();

  EXPECT_EQ(practice.readFile("syncwell\\masterfiles\\NTH\\master_data_accessory.csv"), "local copy");
  EXPECT_THAT(practice.rows("vmsundryt"), IsEmpty());
  EXPECT_THAT(practice.rows("VPARAMETERT"), SizeIs(5));  // no copy, so compared
  EXPECT_THAT(practice.rows("VREQUIREMENTT"), SizeIs(5));
  EXPECT_THAT(practice.rows("vWholeSalet"), SizeIs(5));
}

// Master_Data.csv differs from a real master file name in letter case alone, and the third name
// would lead out of the folder.
TEST_F(MasterFiles, TheAvailabilityFileAndNamesThatAreNoMasterFilesAreNeverDownloaded) {
  list("supplier_stock_availability.csv");
  list("Master_Data.csv");
  list("../Quorlex.ini");
  // These two do lie on the server, so their absence afterwards cannot come from a missing file.
  for (const char* file : {"supplier_stock_availability.csv", "Master_Data.csv"}) offer(file, "connect_pk\nK1\n");
  DownloadMasterFiles(ctx, "NTH");
  EXPECT_FALSE(copied("supplier_stock_availability.csv"));
  EXPECT_FALSE(copied("Master_Data.csv"));
  EXPECT_EQ(recorded("Master_Data.csv"), xb::DateTime{});
  EXPECT_THAT(sftpLog(), IsEmpty());  // not even looked for
}

// One failed file keeps mludate blank for the run, while the other file still gets its own
// filedate.
TEST_F(MasterFiles, AFailedLoadRecordsNothingAndIsTriedAgain) {
  list("master_data.csv");
  list("validation_product_compatibility.csv");
  offer("master_data.csv", testkit::supplierFile("master_data.csv", {.rows = 20}));
  offer("validation_product_compatibility.csv", testkit::supplierFile("validation_product_compatibility.csv"));
  // An open table in the other session is enough to make the loader's exclusive open fail.
  other.use("data\\vLenDatasr");
  DownloadMasterFiles(ctx, "NTH");
  session.closeAll();
  EXPECT_EQ(recorded("master_data.csv"), xb::DateTime{});
  EXPECT_THAT(log(), ElementsAre(StartsWith("Failed open master lens table exclusive")));
  EXPECT_THAT(practice.column(links::kSftpTable, "mludate"), ElementsAre(xb::DateTime{}, xb::DateTime{}));
  // The next file is loaded all the same.
  EXPECT_EQ(recorded("validation_product_compatibility.csv"), kServerLocalTime);
  EXPECT_THAT(practice.rows("VCOMPATIBILITYT"), SizeIs(300));

  // With the table free again, the blank filedate still differs from the server's time, so the
  // second run fetches the file and loads its 20 rows.
  other.closeAll();
  DownloadMasterFiles(ctx, "NTH");
  session.closeAll();
  EXPECT_EQ(recorded("master_data.csv"), kServerLocalTime);
  EXPECT_THAT(practice.rows("vLenDatatr"), SizeIs(20));
}

// The load and the record are separate steps: the 300 rows stay although the stamp could not be
// written. The filedate stays blank, so the file still counts as changed for a later run.
TEST_F(MasterFiles, ALockedRowLoadsTheFileButRecordsNoTime) {
  list("validation_product_group_membership.csv");
  offer("validation_product_group_membership.csv", testkit::supplierFile("validation_product_group_membership.csv"));
  holdFirstRow("vSupMaster");
  DownloadMasterFiles(ctx, "NTH");
  EXPECT_THAT(log(), ElementsAre("Cannot update vSupMaster table"));
  // The wait for the locked row is counted on the test's clock.
  EXPECT_EQ(program.clock.slept, 3s);
  other.closeAll();
  session.closeAll();
  EXPECT_THAT(practice.rows("VGMEMBERSHIPT"), SizeIs(300));
  EXPECT_EQ(recorded("validation_product_group_membership.csv"), xb::DateTime{});
}

// The first call has a working login but no file to fetch. The second has the file but a stored
// key that cannot be used, so the key is spoiled only after the first call. The single log entry
// is the total of both calls.
TEST_F(MasterFiles, WithoutALoginOrAFileOnTheServerNothingHappens) {
  list("master_data_contactlens.csv");
  EXPECT_FALSE(DownloadMasterFile(ctx, "NTH", "master_data_contactlens.csv", {}, masterFileFolder("NTH")));
  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"prikey", "not a key"}});
  offer("master_data_contactlens.csv", "connect_pk\nC1\n");
  EXPECT_FALSE(DownloadMasterFile(ctx, "NTH", "master_data_contactlens.csv", {}, masterFileFolder("NTH")));
  session.closeAll();
  EXPECT_FALSE(copied("master_data_contactlens.csv"));
  EXPECT_THAT(practice.rows("vmclt"), IsEmpty());
  EXPECT_THAT(sftpLog(), SizeIs(1));
}

// Both accounts see the same server file. Its three rows are loaded once for each location, which
// makes six, and the second load leaves the first location's rows alone.
TEST_F(MasterFiles, EachLocationHasItsOwnFilesCopiesAndRows) {
  for (const char* location : {"NTH", "STH"}) list("master_data_frame.csv", location);
  offer("master_data_frame.csv", testkit::supplierFile("master_data_frame.csv", {.rows = 3, .utf8 = true}));
  DownloadMasterFiles(ctx, "NTH");
  DownloadMasterFiles(ctx, "STH");
  session.closeAll();
  EXPECT_TRUE(copied("master_data_frame.csv", "NTH") && copied("master_data_frame.csv", "STH"));
  EXPECT_EQ(recorded("master_data_frame.csv", "STH"), kServerLocalTime);
  EXPECT_THAT(frames(), SizeIs(6));
  // The descriptions came as UTF-8 and are stored in the table's code page.
  EXPECT_THAT(rows("vmframet", {"coldesc"}), Contains(testing::HasSubstr("Caf\xE9")));
}

}  // namespace
}  // namespace catalogue
