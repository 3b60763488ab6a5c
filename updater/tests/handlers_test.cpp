// The start-up handlers' answers to the engine's error codes.
#include "updater/handlers.h"

#include <gmock/gmock.h>

#include "testkit/practice_fixture.h"

namespace updater {
namespace {

using testing::HasSubstr;

// Calls the two error handlers directly with made-up errors and checks three outcomes: the
// returned recovery, the flags left in run, and the notices in program.shown.
class StartUpHandlerTest : public testkit::PracticeFixture {
 protected:
  // Only the number varies, so differences in the outcome come from the code alone.
  runtime::RunError error(int number) { return {.number = number, .message = "Something failed", .line = 42}; }

  RunState run{.handlerFile = "vPatient.dbf"};
};

TEST_F(StartUpHandlerTest, ErrReportPassesOverHarmlessCodesAndCountsAMissingIndex) {
  for (int number : {0, 12, 125, 1520, 1961}) {
    // The lock file is written anew for each code, because the handler removes it even when it
    // passes over the error.
    practice.writeFile("QuorlexProcessLock.txt");
    EXPECT_EQ(ErrReport(ctx, run, error(number)), xb::Recovery::GoOn) << number;
    EXPECT_FALSE(practice.exists("QuorlexProcessLock.txt"));
  }
  EXPECT_EQ(run.nchange, 0);
  EXPECT_EQ(ErrReport(ctx, run, error(xb::err::StructuralCdxMissing)), xb::Recovery::GoOn);
  EXPECT_EQ(run.nchange, 1);
  EXPECT_TRUE(run.freopen);
  EXPECT_FALSE(run.ferror);
}

TEST_F(StartUpHandlerTest, ErrReportEndsTheProgramWithTheNotice) {
  // The handler leaves by an exception, so ferror and the notice must be set before it throws.
  EXPECT_THROW(ErrReport(ctx, run, error(xb::err::TableCorrupt)), runtime::ProgramEnd);
  EXPECT_TRUE(run.ferror);
  ASSERT_FALSE(program.shown.empty());
  EXPECT_THAT(program.shown.back(), HasSubstr("Version:  26.1000"));
  EXPECT_THAT(program.shown.back(), HasSubstr("Program:  Schemup - vPatient.dbf"));
  EXPECT_THAT(program.shown.back(), HasSubstr("Message:  Something failed   (2091)"));
}

TEST_F(StartUpHandlerTest, DBExclErrorSetsTheErrorForEveryCodeButAMissingIndex) {
  EXPECT_EQ(DBExclError(ctx, run, error(xb::err::StructuralCdxMissing)), xb::Recovery::GoOn);
  EXPECT_FALSE(run.ferror);
  for (int number : {1520, 1961, 1705}) {
    // The flag stays set in run, so it is cleared to make each code prove itself.
    run.ferror = false;
    EXPECT_EQ(DBExclError(ctx, run, error(number)), xb::Recovery::GoOn) << number;
    EXPECT_TRUE(run.ferror) << number;
  }
  // Four calls have been made so far and just one notice was shown; the other codes set ferror
  // silently.
  EXPECT_THAT(program.shown, testing::ElementsAre(HasSubstr("Please close Quorlex in All Workstations first")));
  EXPECT_THROW(DBExclError(ctx, run, error(xb::err::ReadFailed)), runtime::ProgramEnd);
  // The carriage return follows the dash directly: this notice leaves out the file name although
  // run.handlerFile holds one.
  EXPECT_THAT(program.shown.back(), HasSubstr("Program:  Schemup - \r"));
}

}  // namespace
}  // namespace updater
