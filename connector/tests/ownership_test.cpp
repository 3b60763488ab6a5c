/*
 * Tests the conditions under which a computer may work for a location, and the UTC conversions.
 * IsBackUpHours compares the clock with a window set by the BackupHour option. IsSameComputer
 * reads the recorded computer and its last run from the link row, and may record this computer in
 * its place. The tests set the practice's clock or the stored times, so that both sides of each
 * limit can be checked to the second.
 */
#include "connector/ownership.h"

#include "connector/utc_time.h"
#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Gates : public testkit::PracticeFixture {
 protected:
  Gates() : PracticeFixture({.tables = {links::kSftpTable, "vlabconfig"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
  }
  // Changes the time but keeps the date, so a window that crosses midnight is checked by hour
  // alone.
  void at(const std::string& time) { program.clock.set(testkit::dateTime("2026-12-21 " + time)); }
  std::vector<std::string> log() const { return testkit::logEntries(practice); }
};

TEST_F(Gates, TheBackUpWindowRunsFromAQuarterBeforeItsHourToTheEndOfTheThird) {
  // Setting, time of day and whether it is inside. An empty setting means 23, so the window opens
  // at 22:45:00 and closes at 02:00:00, after the hours 23, 0 and 1. Hour 0 opens on the evening
  // before, at 23:45. Settings 24 and 99 give no window at the times tried, and blanks around a
  // number are ignored.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"", "22:44:59", false},   {"", "22:45:00", true},    {"", "01:59:59", true},     {"", "02:00:00", false},
      {"21", "20:44:59", false}, {"21", "20:45:00", true},  {"21", "23:59:59", true},   {"21", "00:00:00", false},
      {"0", "23:45:00", true},   {"0", "02:59:59", true},   {"0", "03:00:00", false},   {"9", "08:44:59", false},
      {"9", "08:45:00", true},   {"9", "11:59:59", true},   {"9", "12:00:00", false},   {"24", "23:59:00", false},
      {"24", "00:00:00", false}, {"99", "23:50:00", false}, {"soon", "23:50:00", true}, {" 5 ", "06:30:00", true},
  };
  for (const auto& [setting, time, inside] : cases) {
    practice.setOption("BackupHour", setting, "NTH");
    at(time);
    EXPECT_EQ(IsBackUpHours(ctx, "NTH"), inside) << "'" << setting << "' at " << time;
  }
  // Hours are two characters wide with a leading blank, and wrap after 23: 22 gives "22", "23", "
  // 0".
  EXPECT_THAT(GetBackUpHours(22), ElementsAre("22", "23", " 0"));
  EXPECT_THAT(GetBackUpHours(23), ElementsAre("23", " 0", " 1"));
  EXPECT_THAT(GetBackUpHours(7), ElementsAre(" 7", " 8", " 9"));
}

// Asking creates the option for STH with an empty value, which then counts as hour 23.
TEST_F(Gates, AMissingBackUpHourIsMadeEmptyAndMeansEleven) {
  at("23:00:00");
  EXPECT_TRUE(IsBackUpHours(ctx, "STH"));
  EXPECT_THAT(practice.column("vIX", "option1", {{"location", "STH"}}), ElementsAre(""));
}

// One case: what the link row and the lab table say beforehand, and what must follow.
struct Owner {
  const char* computer;
  int64_t silence;       // seconds since lastrun; negative for none
  const char* agstatus;  // of the location's only lab; null for none
  bool patientSync;
  bool served;
  bool recorded;  // whether this computer is the recorded one afterwards
};

TEST_F(Gates, AnotherComputerTakesALocationOverOnlyAfterItsSilence) {
  const std::string me = thisComputer();
  // Two limits are at work. With patient sync on or an active lab, another computer's silence must
  // exceed 14400 seconds, or 4 hours; otherwise it must exceed 180000 seconds, or 50 hours.
  // Exactly 14400 is still refused and 14401 is accepted. An "=" stands for this computer's own
  // name, which is known only at run time.
  const Owner cases[] = {
      {"OTHER", -1, nullptr, false, true, false},             // no heartbeat yet: served, nothing recorded
      {"", 60, nullptr, false, true, true},                   // nobody recorded: this one records itself
      {"=", 60, nullptr, false, true, true},                  // this one
      {"OTHER", 14400, "APPROVED", false, false, false},      // the limits are strict
      {"OTHER", 14401, "APPROVED", false, true, true},        //
      {"OTHER", 14401, "", false, true, true},                // an empty status counts as active
      {"OTHER", 14401, "pend", false, true, true},            // so does a leading part of one
      {"OTHER", 14401, "PENDING REVIEW", false, true, true},  // and a text that begins with one
      {"OTHER", 14401, "REJECTED", true, true, true},         // patient sync alone keeps the short limit
      {"OTHER", 14401, "REJECTED", false, false, false},      // a quiet location waits 50 hours
      {"OTHER", 49 * 3600, nullptr, false, false, false},     //
      {"OTHER", 180000, nullptr, false, false, false},        //
      {"OTHER", 180001, nullptr, false, true, true},          //
  };
  links::OpenSFTPTable(ctx, "STH");  // another location's row, so that the table has rows
  for (const Owner& row : cases) {
    const std::string recorded = std::string(row.computer) == "=" ? me : row.computer;
    // The tables must be closed before their files are deleted and rebuilt. Rebuilding drops the
    // previous case's NTH lab, which could otherwise shorten the limit for this one.
    session.closeAll();
    std::filesystem::remove(practice.path("data\\vlabconfig.dbf"));
    std::filesystem::remove(practice.path("data\\vlabconfig.cdx"));
    practice.create("vlabconfig");
    // An active lab of another location, which must not give NTH the short limit: the case with no
    // lab of its own is still refused after 49 hours.
    practice.add("vlabconfig", {{"location", "STH"}, {"agstatus", "APPROVED"}});
    if (row.agstatus) practice.add("vlabconfig", {{"location", "NTH"}, {"agstatus", row.agstatus}});
    practice.setSwitch("AppSyncPat", "NTH", row.patientSync);
    links::OpenSFTPTable(ctx, "NTH");
    const xb::DateTime lastRun = row.silence < 0 ? xb::DateTime{} : ctx.clock.now().plusSeconds(-row.silence);
    practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"computer", recorded}, {"lastrun", lastRun}});

    EXPECT_EQ(IsSameComputer(ctx, "NTH"), row.served) << recorded << " silent " << row.silence;
    const xb::Value after = practice.row(links::kSftpTable, {{"location", "NTH"}})["computer"];
    // A refused location keeps the old name, so that the other computer remains its owner.
    EXPECT_EQ(after, row.recorded ? me : recorded) << recorded << " silent " << row.silence;
  }
  EXPECT_THAT(log(), IsEmpty());
}

// Checks the empty table first, then one that holds just a row of STH. The recent run recorded
// there for OTHER has no effect on NTH, and asking adds no row.
TEST_F(Gates, ALocationWithoutARowIsServedAndNothingIsRecorded) {
  EXPECT_TRUE(IsSameComputer(ctx, "NTH"));
  links::OpenSFTPTable(ctx, "STH");
  practice.update(links::kSftpTable, {{"location", "STH"}},
                  {{"computer", "OTHER"}, {"lastrun", "2026-12-21 16:00:00"}});
  EXPECT_TRUE(IsSameComputer(ctx, "NTH"));
  EXPECT_EQ(practice.rows(links::kSftpTable).size(), 1u);
}

// No computer is recorded, so this one would enter itself, but another session holds the row. The
// failure costs the record and a log line, not the service.
TEST_F(Gates, ARecordThatCannotBeLockedIsLoggedAndTheLocationStillServed) {
  links::OpenSFTPTable(ctx, "NTH");
  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"lastrun", "2026-12-21 16:00:00"}});
  holdFirstRow(links::kSftpTable);
  EXPECT_TRUE(IsSameComputer(ctx, "NTH"));
  EXPECT_EQ(practice.row(links::kSftpTable)["computer"], "");
  EXPECT_THAT(log(), ElementsAre("Cannot update vsftpcfg table"));
}

// The bias comes from the clock at the moment of the call and not from the date being converted.
// At first it is ten hours, so 10:00 becomes 00:00, and converting there and back returns the same
// time.
TEST_F(Gates, UtcTimesUseTheBiasInForceNow) {
  const xb::DateTime ten = testkit::dateTime("2026-07-01 10:00:00");
  EXPECT_EQ(GetUtcTime(ctx, ten), testkit::dateTime("2026-07-01 00:00:00"));
  EXPECT_EQ(FromUtcTime(ctx, testkit::dateTime("2026-07-01 23:30:00")), testkit::dateTime("2026-07-02 09:30:00"));
  EXPECT_EQ(GetUtcTime(ctx), testkit::dateTime("2026-12-21 06:16:05"));
  EXPECT_EQ(FromUtcTime(ctx, GetUtcTime(ctx, ten)), ten);
  program.clock.biasMinutes = -660;  // daylight saving: a July value is converted with it too
  // With -660 minutes, or eleven hours, 10:00 on 1 July falls on the day before, at 23:00. An
  // empty time gives empty text.
  EXPECT_EQ(GetUTCDateString(ctx, ten), "2026-06-30 23:00:00");
  EXPECT_EQ(GetUTCDateString(ctx, {}), "");
}

}  // namespace
}  // namespace connector
