// The refresh of what spectacle jobs copy from their patient, lenses, frame and bill.
#include "updater/spectacle_jobs.h"

#include <gmock/gmock.h>

#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;

// The tables are the jobs themselves and the four that upsp looks values up in. Each test adds its
// own rows.
class SpectacleJobsTest : public MigrationFixture {
 protected:
  SpectacleJobsTest() : MigrationFixture({.tables = {"vSpec", "VPatient", "vLenCode", "vFrame", "vAccount"}}) {}
};

TEST_F(SpectacleJobsTest, JobsTakeWhatTheirPatientLensesFrameAndBillHold) {
  practice.add("VPatient", {{"refnum", 12}, {"surname", "Lee"}, {"given_name", "Ann"}});
  // The job writes this code as "sv15", so lens codes are matched without regard to case. The job
  // has no left lens type, and its left description stays empty.
  practice.add("vLenCode", {{"lencode", "SV15"}, {"supdesc", "Single vision 1.5"}});
  practice.add("vFrame", {{"framenum", "AB1"}, {"supplier", "LUX"}, {"manufact", "Ray-Ban Eyewear Australia"},
                          {"model", "RB1"}, {"size", "52"}, {"framegroup", "F"}});
  // This frame has no group, unlike AB1, whose "F" replaces the "S" of its job.
  practice.add("vFrame", {{"framenum", "AB2"}, {"manufact", "Oakley"}});
  practice.add("vAccount", {{"location", ""}, {"accnum", "A0000009"}, {"accdate", "2026-05-04"}});
  struct Case {
    xb::FieldValues job;
    xb::FieldValues expected;
  };
  // In the first job the cost is frame plus right lens, 40 + 12.5 = 52.5, and "RAY-BAN EYEWEAR" is
  // exactly the 15 characters compared. "Okley" leaves "Oakley" at the second character. A
  // description that is already there, "Own text", is not replaced by that of the lens code. The
  // last job names no frame and so gets no group either.
  const std::vector<Case> cases = {
      // The brand agrees in its first 15 characters: the frame's text wins.
      {{{"refnum", 12}, {"rlentype", "sv15"}, {"framenum", "AB1"}, {"framebrand", "RAY-BAN EYEWEAR"},
        {"framegroup", "S"}, {"framecost", 40}, {"rlenscost", 12.5}, {"billno", "A0000009"}},
       {{"patname", "Lee, Ann"}, {"rlensdesc", "Single vision 1.5"}, {"llensdesc", ""}, {"framesup", "LUX"},
        {"framebrand", "Ray-Ban Eyewear Australia"}, {"framemodel", "RB1"}, {"framesize", "52"}, {"frsize", "52"},
        {"framegroup", "F"}, {"costprice", 52.5}, {"billdate", "2026-05-04"}}},
      // A brand that differs early stays; a frame without a group makes the job's "F".
      {{{"framenum", "AB2"}, {"framebrand", "Okley"}, {"rlensdesc", "Own text"}, {"rlentype", "SV15"}},
       {{"framebrand", "Okley"}, {"framegroup", "F"}, {"rlensdesc", "Own text"}}},
      // A job whose frame is unknown keeps its group.
      {{{"framenum", "ZZ9"}, {"framegroup", "S"}}, {{"framegroup", "S"}, {"framesup", ""}}},
      {{{"totprice", 0}, {"extotprice", 0}}, {{"extotprice", 0}, {"framegroup", ""}}},
  };
  // Rows are added in the order of the cases, so index i below names a case and its job alike.
  for (const Case& one : cases) practice.add("vSpec", one.job);

  upsp(ctx, run);
  const std::vector<testkit::Record> once = practice.rows("vSpec");
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_THAT(once[i], Holds(cases[i].expected)) << "job " << i;

  // The refresh must be repeatable. The rows are compared by their printed form and not by the
  // expected lists, so a second run that changes a field outside those lists can show up too.
  upsp(ctx, run);
  const std::vector<testkit::Record> twice = practice.rows("vSpec");
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(testing::PrintToString(twice[i]), testing::PrintToString(once[i]));
}

TEST_F(SpectacleJobsTest, AJobWithAPriceGetsItsPriceWithoutGst) {
  // With 10 percent tax included, 110 / 1.1 = 100. The tolerance is half a cent, as the result
  // comes from a division. A price of 0, as in the test above, leaves the price without tax at 0.
  practice.add("vSpec", {{"totprice", 110}, {"frameprice", 110}, {"frtaxpc", 10}});
  upsp(ctx, run);
  EXPECT_NEAR(practice.row("vSpec")["extotprice"].number(), 100, 0.005);
}

}  // namespace
}  // namespace updater
