#include "connector/stock_availability.h"

#include "catalogue/availability.h"
#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr char kLocal[] = "syncwell\\availability\\NTH\\supplier_stock_availability.csv";
constexpr char kArchived[] = "syncwell\\availability\\NTH\\Archive_Json\\supplier_stock_availability.csv";
const auto kServerTime = std::chrono::sys_days{std::chrono::year{2026} / 12 / 20} + std::chrono::hours{3};

class StockAvailability : public testkit::PracticeFixture {
 protected:
  StockAvailability()
      : PracticeFixture(
            {.tables = {links::kSftpTable, "vSupMaster", catalogue::kStagingAvailability, catalogue::kLiveAvailability},
             .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    links::OpenSFTPTable(ctx, "NTH");
    practice.update(
        links::kSftpTable, {{"location", "NTH"}},
        {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2-NTH"))}, {"status", "ACTIVE"}});
    session.closeAll();
    practice.add("vSupMaster", {{"location", "NTH"}, {"filename", "wholesale_grouping.csv"}});
    practice.add("vSupMaster", {{"location", "NTH"}, {"filename", kAvailabilityFile}});
    practice.addAll(catalogue::kLiveAvailability, {{{"location", "NTH"}, {"code", "A1"}, {"avail", "was"}},
                                                   {{"location", "NTH"}, {"code", "OLD"}, {"avail", "gone"}},
                                                   {{"location", "NTH"}, {"code", "_KEEP"}, {"avail", "kept"}},
                                                   {{"location", "STH"}, {"code", "OLD"}, {"avail", "theirs"}}});
    fs::create_directories(server.home() / "availability");
  }

  void offer(const std::string& text) {
    platform::writeFile(onServer(), text);
    platform::setModificationTime(onServer(), kServerTime);
  }
  fs::path onServer() const { return server.home() / "availability" / kAvailabilityFile; }
  std::vector<std::string> live() const {
    std::vector<std::string> rows;
    for (const testkit::Record& row : practice.rows(catalogue::kLiveAvailability)) {
      rows.push_back(row["location"].text() + "|" + row["code"].text() + "|" + row["avail"].text());
    }
    return rows;
  }
  xb::Value fileDate() const { return practice.row("vSupMaster", {{"filename", kAvailabilityFile}})["filedate"]; }
  std::vector<std::string> log() const { return testkit::logEntries(practice); }

  testkit::SftpServer server;
};

const char kList[] =
    "connect_pk,availability,note,d,e,f\n"
    "A1,In stock,x,,,\n"
    "\"B,2\",\"Out \"\"soon\"\"\",y\n"
    ",blank,w\n";

TEST_F(StockAvailability, ANewFileIsMergedThenRemovedFromTheServerAndArchived) {
  offer(kList);
  DownloadAvailabilityFile(ctx, "NTH");

  EXPECT_THAT(live(),
              UnorderedElementsAre("NTH|A1|In stock", "NTH|_KEEP|kept", "STH|OLD|theirs", "NTH|B,2|Out \"soon\""));
  EXPECT_FALSE(fs::exists(onServer()));
  EXPECT_FALSE(practice.exists(kLocal));
  EXPECT_EQ(practice.readFile(kArchived), kList);
  EXPECT_EQ(fileDate(), xb::DateTime::of(xb::Date::fromYmd(2026, 12, 20), 13, 0, 0));
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(StockAvailability, AFileOfTheStoredTimeIsNotFetchedWhileTheLocalCopyWaits) {
  offer("connect_pk,availability\nA1,fetched\n");
  practice.update("vSupMaster", {{"filename", kAvailabilityFile}},
                  {{"filedate", xb::DateTime::of(xb::Date::fromYmd(2026, 12, 20), 13, 0, 0)}});
  practice.writeFile(kLocal, "connect_pk,availability\nA1,local\n");
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_THAT(live(), testing::Contains("NTH|A1|local"));
  EXPECT_FALSE(fs::exists(onServer()));  // the same file: merged, so it goes

  // The same time again, but no local copy: fetched.
  offer("connect_pk,availability\nA1,fetched\n");
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_THAT(live(), testing::Contains("NTH|A1|fetched"));
}

TEST_F(StockAvailability, ABlockedMergeKeepsTheFileForTheNextRun) {
  offer(kList);
  other.use("data\\" + std::string(catalogue::kStagingAvailability));
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_TRUE(practice.exists(kLocal));
  EXPECT_TRUE(fs::exists(onServer()));
  EXPECT_FALSE(practice.exists(kArchived));
  EXPECT_THAT(live(), testing::Contains("NTH|OLD|gone"));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_THAT(log()[0], testing::StartsWith("Failed open stock availability table exclusive,please close all the "
                                            "programs and try again. "));

  other.closeAll();
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_FALSE(practice.exists(kLocal));
  EXPECT_FALSE(fs::exists(onServer()));
  EXPECT_THAT(live(), testing::Contains("NTH|B,2|Out \"soon\""));
}

// A file that no careful writer wrote changes no row, stays on the server and is not archived; the log names the
// file, the row and the cause. A file that came short of its length is never applied either.
TEST_F(StockAvailability, AMalformedFileIsNotAppliedAtAll) {
  const struct {
    std::string text, cause;
  } cases[] = {
      {"connect_pk,availability\nA1,\"never closed\nB2,x\n", "at row 2"},
      {"connect_pk,availability\nA1,yes\n\"", "at row 3"},
      {"connect_pk,availability\nA1,yes\nOLD\n", "row 3: 1 value, where the columns used need 2"},
      {"connect_pk,availability\nA1,y\"es\n", "at row 2"},
  };
  const std::vector<std::string> before = live();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    offer(c.text);
    DownloadAvailabilityFile(ctx, "NTH");
    EXPECT_EQ(live(), before);
    EXPECT_TRUE(fs::exists(onServer()));
    EXPECT_FALSE(practice.exists(kArchived));
    ASSERT_FALSE(log().empty());
    EXPECT_THAT(log().back(), testing::HasSubstr("supplier_stock_availability.csv is not applied: "));
    EXPECT_THAT(log().back(), testing::HasSubstr(c.cause));
    fs::remove(practice.path(kLocal));
  }
}

TEST_F(StockAvailability, NothingHappensWithoutTheLocationsRowOrWithAHeaderAlone) {
  offer(kList);
  practice.markDeleted("vSupMaster", {{"filename", kAvailabilityFile}});
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_TRUE(fs::exists(onServer()));
  EXPECT_FALSE(practice.exists(kLocal));

  practice.add("vSupMaster", {{"location", "NTH"}, {"filename", kAvailabilityFile}});
  offer("connect_pk,availability\n");
  const std::vector<std::string> before = live();
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_EQ(live(), before);
  EXPECT_TRUE(practice.exists(kArchived));
}

TEST_F(StockAvailability, CodesBeginningWithAnUnderscoreAreReplacedOnlyByTheirOwnKind) {
  practice.writeFile(kLocal, " CONNECT_PK ,Availability\n_NEW,yes\n");
  DownloadAvailabilityFile(ctx, "NTH");
  EXPECT_THAT(live(), UnorderedElementsAre("NTH|A1|was", "NTH|OLD|gone", "STH|OLD|theirs", "NTH|_NEW|yes"));
  EXPECT_EQ(catalogue::GetSAFieldName(" Connect_PK "), "code");
  EXPECT_EQ(catalogue::GetSAFieldName("availability"), "avail");
  EXPECT_EQ(catalogue::GetSAFieldName("location"), "");
}

}  // namespace
}  // namespace connector
