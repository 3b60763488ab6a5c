// The updater's housekeeping of the program folder and of the mail settings.
#include "updater/housekeeping.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "testkit/practice_fixture.h"

namespace updater {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Runs the housekeeping steps on real files in a practice folder. Programs are not started:
// run.startProgram is replaced by a recorder, so a test can check the command and its folder.
class HousekeepingTest : public testkit::PracticeFixture {
 protected:
  explicit HousekeepingTest(testkit::PracticeOptions options = {}) : PracticeFixture(std::move(options)) {
    run.startProgram = [this](const std::vector<std::string>& argv, const std::filesystem::path& folder) {
      started.push_back(argv);
      startedIn = folder;
    };
  }

  // A file whose last change was at that local time.
  void fileChangedAt(const std::string& name, const std::string& localTime) {
    practice.writeFile(name, "{}");
    const xb::DateTime now = program.clock.now();
    // The distance between two local times is taken off the clock's instant, which spares a
    // conversion between local time and the file system's. With the clock at 2026-12-21 16:16:05,
    // a local time of 2026-12-20 16:16:05 gives 86400 seconds back.
    const auto moment = program.clock.instant() - std::chrono::seconds(now.secondsSince(testkit::dateTime(localTime)));
    platform::setModificationTime(practice.path(name), moment);
  }

  RunState run;
  std::vector<std::vector<std::string>> started;
  std::filesystem::path startedIn;
};

class ExchangeFileCleanUpTest : public HousekeepingTest {
 protected:
  // The blank location and NTH are both needed, because files lie directly in a kind's folder for
  // the one and in a subfolder named by the code for the other.
  ExchangeFileCleanUpTest() : HousekeepingTest({.locations = {"", "NTH"}}) {}
};

// Today is 21 December 2026, so a file of 22 September (90 days before) stays and one of the 21st goes.
TEST_F(ExchangeFileCleanUpTest, FilesOfTheKindsOlderThanNinetyDaysGoWhateverTheirTimeOfDay) {
  struct Case {
    const char* file;
    const char* changed;
    bool goes;
  };
  // The limit counts calendar days. At 16:16:05 on 21 December a file of 22 September 00:00:00 is
  // more than 90 times 24 hours old, yet it stays; one that is a second older belongs to the 21st
  // and goes. In the archive folders the name no longer has to begin with the kind, and in the two
  // Archive_Json folders the extension does not matter either.
  const Case cases[] = {
      {"syncwell\\NTH\\order_1.json", "2026-09-21 23:59:59", true},
      {"syncwell\\NTH\\order_2.json", "2026-09-22 00:00:00", false},
      {"syncwell\\order_3.json", "2026-01-01 10:00:00", true},  // the blank location has no folder of its own
      {"syncwell\\NTH\\ready_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\NTH\\contactlens_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\NTH\\notes.json", "2026-01-01 10:00:00", false},  // of no kind
      {"syncwell\\NTH\\order_1.txt", "2026-01-01 10:00:00", false},
      {"syncwell\\patient\\NTH\\patient_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\consult\\consult_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\clJob\\NTH\\clJob_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\specJob\\NTH\\specJob_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\billing\\NTH\\billing_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\payment\\NTH\\payment_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\payment\\NTH\\payment_2.json", "2026-12-01 10:00:00", false},
      {"syncwell\\billing\\NTH\\archive\\page_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\billing\\NTH\\archive\\page_1.txt", "2026-01-01 10:00:00", false},
      {"syncwell\\specjob\\NTH\\archive\\page_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\patient\\archive\\page_1.json", "2026-01-01 10:00:00", true},
      {"syncwell\\status\\Archive_Json\\STATUS_1.xml", "2026-01-01 10:00:00", true},  // every file of it
      {"syncwell\\availability\\Archive_Json\\stock.csv", "2026-01-01 10:00:00", true},
      {"syncwell\\availability\\Archive_Json\\stock2.csv", "2026-12-20 10:00:00", false},
  };
  // The files are there together before the single run, so a pattern that reaches into another
  // kind's folder shows up as a wrong case.
  for (const Case& c : cases) fileChangedAt(c.file, c.changed);
  DeleteOrderJsonFile(ctx, run);
  for (const Case& c : cases) EXPECT_EQ(!practice.exists(c.file), c.goes) << c.file;
}

TEST_F(ExchangeFileCleanUpTest, WithoutTheConnectorsFolderNothingHappens) {
  // The file has the name and age of one that would go, but it lies in the program folder itself.
  // With syncwell absent the step must neither search here instead nor create the folder.
  fileChangedAt("order_1.json", "2026-01-01 10:00:00");
  DeleteOrderJsonFile(ctx, run);
  EXPECT_TRUE(practice.exists("order_1.json"));
  EXPECT_FALSE(practice.exists("syncwell"));
}

TEST_F(ExchangeFileCleanUpTest, ALocationCodeThatIsNoFolderNameReachesNoOtherFolder) {
  // Joined to syncwell, the code ".." would name the program folder, where the old order_2.json
  // lies.
  practice.update("vDefault", {{"location", "NTH"}}, {{"location", ".."}});
  fileChangedAt("syncwell\\patient\\order_1.json", "2026-01-01 10:00:00");
  fileChangedAt("order_2.json", "2026-01-01 10:00:00");
  DeleteOrderJsonFile(ctx, run);
  EXPECT_TRUE(practice.exists("syncwell\\patient\\order_1.json"));
  EXPECT_TRUE(practice.exists("order_2.json"));
}

class SmsPasswordTest : public HousekeepingTest {
 protected:
  SmsPasswordTest() : HousekeepingTest({.tables = {"vemail"}}) {}
};

// A password is of no use to a service that is off, so it goes then too.
TEST_F(SmsPasswordTest, EveryStoredPasswordGoesWhetherTheServiceIsOnOrOff) {
  practice.add("vemail", {{"location", ""}, {"smsservice", true}, {"smspasswd", "s3cret"}});
  practice.add("vemail", {{"location", "NTH"}, {"smsservice", false}, {"smspasswd", "older"}});
  RemoveSMSPassword(ctx, run);
  EXPECT_THAT(practice.column("vemail", "smspasswd"), ElementsAre(xb::Value(""), xb::Value("")));
}

TEST_F(SmsPasswordTest, ARowThatStaysLockedKeepsItsPasswordUntilTheNextUpdate) {
  practice.add("vemail", {{"location", ""}, {"smsservice", true}, {"smspasswd", "s3cret"}});
  // The second session holds the row, so the first run has to pass it by without ending the
  // update.
  holdFirstRow("vemail");
  RemoveSMSPassword(ctx, run);
  other.closeAll();
  EXPECT_EQ(practice.row("vemail")["smspasswd"].text(), "s3cret");
  // The same run object is used again: nothing remembered from the first attempt keeps the
  // password from being cleared now.
  RemoveSMSPassword(ctx, run);
  EXPECT_EQ(practice.row("vemail")["smspasswd"].text(), "");
}

TEST_F(HousekeepingTest, TheCleanUpDeletesTheTwoUnusedReportDefinitions) {
  // A report definition is a pair of .frx and .frt files. vwfstake has just the first here, so a
  // missing partner must not stop the deletion, and vwApOpt2.frx shows that a name is matched
  // whole and not by its beginning.
  for (const char* name : {"vwApOpt.frx", "vwApOpt.frt", "vwfstake.FRX", "vwApOpt2.frx"}) practice.writeFile(name);
  vClean(ctx, run);
  EXPECT_FALSE(practice.exists("vwApOpt.frx"));
  EXPECT_FALSE(practice.exists("vwApOpt.frt"));
  EXPECT_FALSE(practice.exists("vwfstake.FRX"));
  EXPECT_TRUE(practice.exists("vwApOpt2.frx"));
}

class TrsCheckTest : public HousekeepingTest {
 protected:
  TrsCheckTest() : HousekeepingTest({.tables = {"vSupplir", "vSuActNo"}}) {}
};

TEST_F(TrsCheckTest, PracticesOrderingThroughTrsGetTheExtractProgramAndItsSettings) {
  struct Case {
    const char* supplierSystem;
    const char* accountSystem;
    bool iniShipped;
    bool programThere;
    bool getsProgram;
    bool getsSettings;
  };
  // Either table is enough to mark the practice: the third case has TRS in the account row alone.
  // The value " trs " shows that blanks around it and its case do not count.
  const Case cases[] = {
      {"OTHER", "", true, false, false, false},
      {" trs ", "", true, false, true, true},
      {"", "TRS", false, false, true, false},  // no settings file shipped: logged, the run goes on
      {"TRS", "", true, true, true, true},     // a program in place stays as it is
  };
  for (const Case& c : cases) {
    // A practice of its own for each case keeps the files copied in one from answering for the
    // next. inTrs is declared second and so is destroyed before the practice whose folder it was
    // given.
    testkit::Practice trs({.tables = {"vSupplir", "vSuActNo"}});
    testkit::TestProgram inTrs(trs.folder());
    trs.add("vSupplir", {{"sup_code", "ESS"}, {"eos", c.supplierSystem}});
    trs.add("vSuActNo", {{"sup_code", "ESS"}, {"eos", c.accountSystem}});
    trs.writeFile("etc\\Glimex.exe", "release program");
    if (c.iniShipped) trs.writeFile("etc\\Glimex.ini", "[settings]");
    if (c.programThere) trs.writeFile("Glimex.exe", "installed program");
    RunState trsRun;
    TRSCheck(inTrs.ctx, trsRun);
    inTrs.ctx.session.closeAll();
    EXPECT_EQ(trs.exists("Glimex.exe"), c.getsProgram) << c.supplierSystem << "/" << c.accountSystem;
    EXPECT_EQ(trs.exists("Glimex.ini"), c.getsSettings) << c.supplierSystem << "/" << c.accountSystem;
    if (c.programThere) {
      // The release's copy has other contents, so this tells a program left alone from one that
      // was overwritten.
      EXPECT_EQ(trs.readFile("Glimex.exe"), "installed program");
    }
    // The settings are copied even when the program was already in place, as the last case shows.
    if (c.getsSettings) {
      EXPECT_EQ(trs.readFile("Glimex.ini"), "[settings]");
    }
  }
}

TEST_F(HousekeepingTest, TheBillCostProgramIsInstalledAndStartedOnlyOnce) {
  BillCostCheck(ctx, run);  // the release brings none
  EXPECT_FALSE(practice.exists("costrun.exe"));
  EXPECT_THAT(started, IsEmpty());

  practice.writeFile("etc\\costrun.exe", "bill costs");
  // Now the release folder has the program: it is copied first, and the copy is what gets started.
  BillCostCheck(ctx, run);
  EXPECT_EQ(practice.readFile("costrun.exe"), "bill costs");
  ASSERT_THAT(started, ElementsAre(ElementsAre(practice.path("costrun.exe").string())));
  // The program is named by its full path, so finding it does not depend on the current folder.
  EXPECT_TRUE(std::filesystem::path(started.front().front()).is_absolute());
  EXPECT_EQ(startedIn, practice.folder());

  // The installed copy is the sign that the work is done, so this call neither copies nor starts
  // again.
  BillCostCheck(ctx, run);
  EXPECT_EQ(started.size(), 1u);
}

TEST(NoticeFrame, TheBottomEdgeReachesATenthPastTheRightEdge) {
  // The arguments are top, left, bottom and right, and an edge is given as start row, start
  // column, end row, end column and colour. The top and left edges take the first colour, the
  // right and bottom ones the second. The bottom edge ends at 70.1, not 70.
  EXPECT_THAT(xbox(2, 4, 10, 70), ElementsAre(FrameEdge{2, 4, 2, 70, "W+/BG"}, FrameEdge{2, 4, 10, 4, "W+/BG"},
                                              FrameEdge{2, 70, 10, 70, "N/BG"}, FrameEdge{10, 4, 10, 70.1, "N/BG"}));
  // Index 3 is the bottom edge, so this checks that the second colour argument replaces the
  // default.
  EXPECT_EQ(xbox(0, 0, 5, 5, "N/W", "W+/W")[3].colour, "W+/W");
}

}  // namespace
}  // namespace updater
