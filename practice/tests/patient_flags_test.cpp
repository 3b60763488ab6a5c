/*
 * Checks the counts of open work kept for each patient in VPatFlag: upddpcnt counts spectacle jobs
 * from vSpec into spcnt, and updclcnt counts contact lens orders from vc6Order into clcnt. Both
 * write to the patient's flag row and add it if it is missing. With the log on they also stamp the
 * row with a key and the time and put a copy in xLog, unless the last argument is false. A row
 * that stays locked keeps its old counts, and the call returns false and shows a message.
 */
#include "practice/patient_flags.h"

#include "runtime/configuration.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::HasSubstr;
using testkit::Holds;
using testkit::reference;

class PatientFlags : public testkit::PracticeFixture {
 protected:
  PatientFlags() : PracticeFixture({.tables = {"VPatFlag", "vSpec", "vc6Order"}}) {
    ctx.session.settings().hideDeleted = true;
  }

  // Change-log copies go to xLog.
  void logChanges() {
    // This call comes first, because the next two lines work through ctx.oquorlex_.
    runtime::quorlexconfig(ctx);
    ctx.oquorlex_->ftranslog = true;
    ctx.oquorlex_->LogCreate("run.log");
  }

  testkit::Record flags(int patient) const { return practice.row("VPatFlag", {{"refnum", patient}}); }
};

TEST_F(PatientFlags, OpenSpectacleJobs) {
  struct Case {
    xb::FieldValues job;
    bool open;       // in a practice without a country
    bool openInAus;  // and in one of Australia
  };
  // A job with a pickup date is closed even with an open status, and an empty status counts as
  // open. Padding and lower case do not matter, as " cancel" shows. PSG-NC is the one case here
  // that depends on the country.
  const Case cases[] = {
      {{{"status", "ORDER"}}, true, true},
      {{{"status", ""}}, true, true},
      {{{"status", "ORDER"}, {"pickupdate", "2026-03-07"}}, false, false},
      {{{"status", "CANCEL"}}, false, false},
      {{{"status", " cancel"}}, false, false},
      {{{"status", "DISMANT"}}, false, false},
      {{{"status", "PICKFR"}}, false, false},
      {{{"status", "QUOTED"}}, false, false},
      {{{"status", "WAITDEP"}}, false, false},
      {{{"status", "REPAIR"}}, true, true},
      {{{"status", "PSG-NC"}}, false, true},
  };
  int patient = 100;
  for (const Case& c : cases) {
    // A patient of its own for each case keeps the jobs of earlier cases out of the count.
    ++patient;
    xb::FieldValues job = {{"refnum", patient}, {"orderdate", "2026-03-01"}};
    job.insert(job.end(), c.job.begin(), c.job.end());
    practice.add("vSpec", job);
    practice.add("vSpec", {{"refnum", patient + 1000}, {"status", "ORDER"}});  // another patient's
    ctx.scountry_ = "";
    ASSERT_TRUE(upddpcnt(ctx, reference(patient)));
    EXPECT_EQ(flags(patient)["spcnt"], c.open ? 1 : 0) << testing::PrintToString(c.job[0].value.text());
    ctx.scountry_ = "AUS";
    // The same row is counted again and overwritten, so an open job gives 1 here and not 2.
    ASSERT_TRUE(upddpcnt(ctx, reference(patient)));
    EXPECT_EQ(flags(patient)["spcnt"], c.openInAus ? 1 : 0) << c.job[0].value.text();
  }
}

TEST_F(PatientFlags, OpenContactLensOrders) {
  struct Case {
    const char* rightStatus;
    const char* rightPickup;
    const char* leftStatus;
    const char* leftPickup;
    bool open;
  };
  // An order is open when at least one side has an open status and no pickup date. The status is
  // compared as it stands, so "nor" is not open, unlike a job status in lower case.
  const Case cases[] = {
      {"NOR", "", "EOR", "", true},            // both sides open: counted once
      {"LEN", "2026-03-07", "LEN", "", true},  // the left side open
      {"CAS", "", "CAS", "2026-03-07", true},  // the right side open
      {"TRL", "", "", "", true},
      {"NOR", "2026-03-07", "NOR", "2026-03-07", false},  // both collected
      {"TRI", "", "TRI", "", false},
      {"PC ", "", "DEL", "", false},
      {"nor", "", "", "", false},
  };
  int patient = 100;
  for (const Case& c : cases) {
    ++patient;
    practice.add("vc6Order", {{"refnum", patient},
                              {"o6jobnum", patient},
                              {"rstatus", c.rightStatus},
                              {"rpickup", c.rightPickup},
                              {"lstatus", c.leftStatus},
                              {"lpickup", c.leftPickup}});
    ASSERT_TRUE(updclcnt(ctx, reference(patient)));
    EXPECT_EQ(flags(patient)["clcnt"], c.open ? 1 : 0) << c.rightStatus << "/" << c.leftStatus;
  }
  // All of one patient's orders.
  for (const Case& c : cases) {
    practice.add("vc6Order", {{"refnum", 7},
                              {"rstatus", c.rightStatus},
                              {"rpickup", c.rightPickup},
                              {"lstatus", c.leftStatus},
                              {"lpickup", c.leftPickup}});
  }
  ASSERT_TRUE(updclcnt(ctx, reference(7)));
  // Four of the eight orders above are open, and each counts once even with both sides open.
  EXPECT_EQ(flags(7)["clcnt"], 4);
}

TEST_F(PatientFlags, WithTheLogTheRowGetsItsKeyAndTimeAndACopyInTheChangeLog) {
  logChanges();
  practice.add("VPatFlag", {{"refnum", 12}, {"modkey", 5}, {"modified", "2026-01-02 03:04:05"}});
  practice.addAll("vSpec", {{{"refnum", 12}, {"status", "ORDER"}}, {{"refnum", 12}, {"status", "ORDER"}}});
  practice.add("vc6Order", {{"refnum", 12}, {"rstatus", "NOR"}});
  const testkit::Record before = flags(12);

  // With false at the end the counts are written, but the key, the time and the change log stay
  // untouched, even though a key of 77 is passed.
  EXPECT_TRUE(upddpcnt(ctx, reference(12), 77, false));
  EXPECT_TRUE(updclcnt(ctx, reference(12), 78, false));
  EXPECT_THAT(flags(12), Holds({{"spcnt", 2}, {"clcnt", 1}, {"modkey", 5}, {"modified", "2026-01-02 03:04:05"}}));
  EXPECT_FALSE(practice.exists("xLog\\vPatFlag.dbf"));
  EXPECT_EQ(practice.row("vDefault")["modkey"], 0) << "a key passed is not drawn";

  // Without a key passed, one is drawn from vDefault although this call does not use it: the row
  // keeps 5 while the counter moves on to 3, the key the logged call further down gets.
  EXPECT_TRUE(updclcnt(ctx, reference(12), std::nullopt, false));
  EXPECT_THAT(flags(12), Holds({{"modkey", 5}}));
  EXPECT_EQ(practice.row("vDefault")["modkey"], 3) << "drawn all the same";

  EXPECT_TRUE(upddpcnt(ctx, reference(12), 77));
  EXPECT_THAT(flags(12), Holds({{"modkey", 77}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_TRUE(updclcnt(ctx, reference(12)));
  EXPECT_THAT(flags(12), Holds({{"modkey", 3}}));
  // Two copies, one for each logged call; the three calls with false left none.
  EXPECT_THAT(practice.rows("xLog\\vPatFlag"),
              testing::ElementsAre(Holds({{"spcnt", 2}, {"modkey", 77}}), Holds({{"clcnt", 1}, {"modkey", 3}})));
  // The record number is the same, so the row was updated in place and not replaced.
  EXPECT_EQ(before.recno(), flags(12).recno());
}

TEST_F(PatientFlags, ContactLensCountsPutTheOrdersBackWithTheLog) {
  practice.addAll("vc6Order", {{{"refnum", 12}, {"o6jobnum", 501}, {"rstatus", "NOR"}},
                               {{"refnum", 9}, {"o6jobnum", 502}},
                               {{"refnum", 12}, {"o6jobnum", 503}, {"lstatus", "LEN"}}});
  xb::WorkArea& o6 = session.use("vc6Order", {.alias = "o6"});
  o6.setOrder("o6jobnum");
  // The caller stands on another patient's order under another index, so a count that moved either
  // would be noticed.
  o6.goTo(2);
  ASSERT_TRUE(updclcnt(ctx, reference(12)));
  EXPECT_EQ(o6.order(), "O6JOBNUM");
  EXPECT_EQ(o6.recno(), 2u);
  EXPECT_EQ(flags(12)["clcnt"], 2);
  ASSERT_TRUE(updclcnt(ctx, reference(12), 1, false));
  EXPECT_EQ(o6.order(), "O6REFNUM") << "only the logged count puts it back";
}

TEST_F(PatientFlags, ALockedFlagRowKeepsItsCountsAndIsTold) {
  practice.add("VPatFlag", {{"refnum", 12}, {"spcnt", 4}, {"clcnt", 4}});
  practice.add("vSpec", {{"refnum", 12}, {"status", "ORDER"}});
  holdFirstRow("VPatFlag");
  EXPECT_FALSE(upddpcnt(ctx, reference(12)));
  // Read before updclcnt meets the same lock, so the five seconds are the wait of the first call
  // alone.
  EXPECT_EQ(program.clock.slept, std::chrono::seconds(5));
  EXPECT_FALSE(updclcnt(ctx, reference(12)));
  // The lock is ended before the row is read back.
  other.closeAll();
  EXPECT_THAT(flags(12), Holds({{"spcnt", 4}, {"clcnt", 4}}));
  EXPECT_THAT(program.shown, testing::ElementsAre(HasSubstr("updDPCnt() : the flag row of patient 12 stayed locked"),
                                                  HasSubstr("updCLCnt() : the flag row of patient 12 stayed locked")));
}

TEST(PatientFlagErrors, AreShownUnderTheCountersName) {
  // A practice without vSpec makes the count fail, so this test sets up its own instead of using
  // the class above.
  testkit::Practice practice({.tables = {"VPatFlag"}});  // no vSpec
  testkit::TestProgram program(practice.folder());
  EXPECT_FALSE(upddpcnt(program.ctx, reference(12)));
  // The error does not reach the caller as an exception: it becomes false and a message that
  // starts with the name of the counter.
  EXPECT_THAT(program.shown, testing::ElementsAre(testing::StartsWith("updDPCnt()\r    Error : ")));
  // The failed count has not added a flag row for the patient either.
  EXPECT_TRUE(practice.rows("VPatFlag").empty());
}

}  // namespace
}  // namespace practice
