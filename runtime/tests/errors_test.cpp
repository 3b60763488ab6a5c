/*
 * Checks what happens to an error from the place it is raised to the end of the program. It may be
 * caught by guarded, answered by the handler in ctx with a retry or by going on, or end the
 * program, which runMain turns into an exit code. Retry counts and the current handler live in the
 * context, so they carry over from one call to the next within a test. Much of the checking
 * compares exact message texts, with carriage returns between lines, as collected in
 * program.shown.
 */
#include "runtime/errors.h"

#include <sstream>

#include "runtime/configuration.h"
#include "runtime/failure.h"
#include "runtime/handlers.h"
#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

const RunError kSample{.number = 39,
                       .message = "Numeric overflow.",
                       .line = 71,
                       .procedure = "addUp",
                       .source = "bill.cpp",
                       .details = "vAccount.dbf",
                       .lineContents = "replace"};

class Errors : public testkit::PracticeFixture {
 protected:
  Errors() {
    ctx.sprog_ = "Prog";
    ctx.errorHandler = qkErrorX;
    session.settings().dates.order = xb::DateOrder::Dmy;
  }
};

int failingLine = 0;

// The assignment and the failing call share one line on purpose: __LINE__ has to be the line the
// error reports, so splitting the statement breaks the test below.
void selectMissingAlias(Context& ctx) { failingLine = __LINE__, ctx.session.select("none"); }

TEST_F(Errors, AGuardTakesTheErrorFromTheHandlerWithItsPlace) {
  const auto error = guarded(ctx, [&] {
    // A nested guard that ends without an error must leave the outer one working, or the next call
    // would reach qkErrorX.
    EXPECT_FALSE(guarded(ctx, [] {}));
    selectMissingAlias(ctx);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, xb::err::AliasNotFound);
  EXPECT_EQ(error->procedure, "selectMissingAlias");
  EXPECT_EQ(error->line, failingLine);
  EXPECT_THAT(program.shown, IsEmpty());
  EXPECT_THROW(selectMissingAlias(ctx), ProgramEnd) << "the handler is back in force";
}

TEST_F(Errors, AFailureWithoutAPlaceOrAProcedureStillNamesOne) {
  const auto other = guarded(ctx, [] { throw std::runtime_error("no route"); });
  ASSERT_TRUE(other);
  EXPECT_EQ(other->number, kOtherError);
  EXPECT_EQ(other->message, "no route");
  // A standard exception carries no place, so the function that called guarded is named, here the
  // TestBody that the test macro generates. An error raised inside a lambda has no usable
  // procedure name and gets the file's name instead.
  EXPECT_EQ(other->procedure, "TestBody");
  EXPECT_EQ(guarded(ctx, [&] { session.select("none"); }).value().procedure, "errors_test");
}

TEST_F(Errors, TheTwentyFirstFileInUseErrorOfARunEndsTheProgram) {
  holdExclusively("vIX");
  releaseAfter(500ms);
  session.use("vIX");
  // The release after 500 ms costs five retries of 100 ms. The count is not reset by the success,
  // so vDefault has only fifteen left: 20 messages and 2 seconds in all, then the error box and
  // its cause as messages 21 and 22.
  EXPECT_EQ(ctx.nfileretry_, 5);
  EXPECT_EQ(program.shown.back(), " nFileRetry_=5");

  // Removes the release set up above, so that vDefault stays held.
  program.clock.afterSleep = {};
  holdExclusively("vDefault");
  EXPECT_EQ(runMain(ctx, [&] { return session.use("vDefault").eof(); }), kEndedByError);
  EXPECT_EQ(program.clock.slept, 2s);
  ASSERT_EQ(program.shown.size(), 22u);
  EXPECT_THAT(program.shown[20], HasSubstr("\rError No=       108\r"));
  EXPECT_THAT(program.shown.back(), EndsWith("vdefault.dbf)")) << "the cause, with the file";
  EXPECT_THAT(session.aliases(), IsEmpty());
}

TEST_F(Errors, TheGeneralHandlerGoesOnAfterHarmlessErrorsAndUnknownNames) {
  for (const int number : {1405, 1961}) EXPECT_EQ(qkErrorX(ctx, {.number = number}), xb::Recovery::GoOn);
  EXPECT_THAT(program.shown, IsEmpty());
  // An unknown field is reported, but the handler lets the program go on and the read yields an
  // empty text.
  EXPECT_EQ(session.use("vDefault").text("nofield"), "");
  EXPECT_THAT(program.shown, ElementsAre(HasSubstr("\rError No=        12\r")));
}

// The box of an error that ends the program goes where an operator looks: the standard error, once, also with the echo.
TEST_F(Errors, TheErrorBox) {
  // The list at the end is the call stack: level 1 is the entry given to runMain, with its folder
  // cut off, and level 2 the place stored in kSample.
  const std::string box =
      "Prog=addUp\rLine=        71\rError No=        39\rMsg=Numeric overflow.\r"
      "Version=Version  26.1.17\r21/12/26 - 16:16:05.07\r"
      "\r   1        9  Prog main prog.cpp\r   2       71  Prog addUp bill.cpp";
  // Moves the clock from 05.00 to 05.079, shown as 05.07: hundredths are cut off, not rounded.
  program.clock.sleep(79ms);
  for (const bool echoed : {false, true}) {
    SCOPED_TRACE(echoed);
    std::ostringstream terminal;
    // Alert and echo share one stream, so a box written through both would appear twice in it.
    ctx.notifier.alert = &terminal;
    ctx.notifier.echo = echoed ? &terminal : nullptr;
    program.shown.clear();
    EXPECT_EQ(runMain(ctx, [&] { return qkerrormsg(ctx, kSample), true; }, {"main", "programs/prog.cpp", 9}),
              kEndedByError);
    EXPECT_THAT(program.shown, ElementsAre(box, "Numeric overflow. (vAccount.dbf)"));
    EXPECT_EQ(terminal.str(), "Error: " + withTerminalLineEnds(box) + "\nNumeric overflow. (vAccount.dbf)\n");
  }
}

int fatalLine = 0;

bool copyTheBills() {
  // The throw has to stay on the very next line, as the + 1 counts on it.
  fatalLine = __LINE__ + 1;
  throw Failure("cannot write the copy");
}

TEST_F(Errors, AFatalErrorNamesWhereItWasRaisedAndTheEntryOnlyOnce) {
  const xb::Where entry{"main", "programs/syncwell.cpp", 6};
  EXPECT_EQ(runMain(ctx, [] { return copyTheBills(); }, entry), kEndedByError);
  // This exception has no place of its own, so the entry stands in for it and must be listed once,
  // not as both level 1 and level 2.
  EXPECT_EQ(runMain(ctx, []() -> bool { throw std::runtime_error("disk full"); }, entry), kEndedByError);
  const std::string line = xb::str(fatalLine, 8);
  EXPECT_THAT(program.shown,
              ElementsAre(AllOf(StartsWith("Prog=copyTheBills\rLine=" + xb::str(fatalLine) + "\r"),
                                EndsWith("\r   1        6  Prog main syncwell.cpp\r   2 " + line +
                                         "  Prog copyTheBills errors_test.cpp")),
                          EndsWith("Msg=disk full\rVersion=Version  26.1.17\r21/12/26 - 16:16:05.00\r"
                                   "\r   1        6  Prog main syncwell.cpp")));
}

TEST_F(Errors, WhatCannotBePassedOverReachesTheHandlerOnceAndEndsTheProgram) {
  std::vector<int> handled;
  // The handler asks to go on, but there is nothing to go on with after a thrown exception or a
  // missing alias. It is therefore called once for each, and the program ends all the same.
  ctx.errorHandler = [&](Context&, const RunError& error) {
    return handled.push_back(error.number), xb::Recovery::GoOn;
  };
  EXPECT_EQ(runMain(ctx, []() -> bool { throw std::runtime_error("disk full"); }), kEndedByError);
  EXPECT_EQ(runMain(ctx, [&] { return session.select("none").eof(); }), kEndedByError);
  EXPECT_THAT(handled, ElementsAre(kOtherError, xb::err::AliasNotFound));
  EXPECT_THAT(program.shown, ElementsAre(HasSubstr("Msg=disk full"), HasSubstr("Msg=Alias")));

  EXPECT_EQ(runMain(ctx, [] { return true; }), kSucceeded);
  EXPECT_EQ(runMain(ctx, [] { return false; }), kFailed);
}

TEST_F(Errors, AHandlerInForceForAScopeGivesWayToThePreviousOneOnEveryWayOut) {
  std::vector<std::string> seen;
  const auto named = [&](std::string name) -> ErrorHandler {
    return [&seen, name](Context&, const RunError&) { return seen.push_back(name), xb::Recovery::GoOn; };
  };
  xb::WorkArea& defaults = session.use("vDefault");
  // Reading an unknown field calls whichever handler is in force, which adds its name to seen. The
  // names thus trace the nesting: check, rebuild, check again after the inner scope, then start
  // once after the outer scope, once after the exception and once after ProgramEnd.
  const auto failOnce = [&] { defaults.text("nofield"); };
  ctx.errorHandler = named("start");
  {
    const HandlerInForce check(ctx, named("check"));
    failOnce();
    {
      const HandlerInForce rebuild(ctx, named("rebuild"));
      failOnce();
    }
    failOnce();
  }
  failOnce();
  EXPECT_THROW(
      {
        const HandlerInForce rebuild(ctx, named("rebuild"));
        throw std::runtime_error("disk full");
      },
      std::runtime_error);
  failOnce();
  EXPECT_THROW(
      {
        const HandlerInForce rebuild(ctx, {});
        qkuspend();
      },
      ProgramEnd);
  failOnce();
  EXPECT_THAT(seen, ElementsAre("check", "rebuild", "check", "start", "start", "start"));
}

TEST_F(Errors, TheAliasHandlersShareTenRetries) {
  ctx.vqmenu_ = "";
  // Two retries remain of the ten. Each handler uses one, taking the shared count to 9 and then
  // 10; after that both give up, going on with ferror_ set.
  ctx.naliasretry_ = 8;
  const RunError denied{.number = xb::err::FileAccessDenied};
  EXPECT_EQ(qkErrorXX(ctx, denied), xb::Recovery::Retry);
  EXPECT_EQ(qkOpenDBError(ctx, {.number = xb::err::AliasNotFound}), xb::Recovery::Retry);
  EXPECT_FALSE(ctx.ferror_);
  EXPECT_EQ(ctx.vqmenu_, "F=0 R=0 A=10 N=0 FC=0 2005=0");

  for (const auto& handler : {qkErrorXX, qkOpenDBError}) {
    ctx.ferror_ = false;
    EXPECT_EQ(handler(ctx, denied), xb::Recovery::GoOn);
    EXPECT_TRUE(ctx.ferror_);
  }
  // An error unrelated to opening tables is not retried but shown in a box, without the version
  // and time lines.
  EXPECT_EQ(qkOpenDBError(ctx, kSample), xb::Recovery::GoOn);
  EXPECT_THAT(program.shown, ElementsAre(" Error=13, nAliasRetry_ =9", " qkOpenDBError=13, nAliasRetry_ =10",
                                         " qkOpenDBError(MAX) =1705, nAliasRetry_ =10",
                                         "Prog=addUp\rLine=        71\rError No=        39\rMsg=Numeric overflow.\r"
                                         "\r   1       71  Prog addUp bill.cpp"));
}

TEST_F(Errors, ReportsOfCaughtErrors) {
  const std::string brief = "find() ( Prog )\r Prog = addUp\r line = 71\r Error = 39\r Msg = Numeric overflow.";
  const std::string full =
      "find()\r    Error :         39\r    LineNo :         71\r    Message : Numeric overflow.\r"
      "    Procedure : addUp\r    Details : vAccount.dbf\r    StackLevel :          1\r    Contents : replace\r"
      "    UserValue : ";
  qkcatcherror(ctx, kSample, "find()");
  verrormsgbox(ctx, "find()", kSample);
  verrormsgbox(ctx, "find()", kSample, true);
  // Three calls leave only two messages while no log is open.
  EXPECT_THAT(program.shown, ElementsAre(brief, full));

  // Creates ctx.oquorlex_, which the next line uses, so it has to come first. With a log open,
  // both reports are also written to it, each followed by the clock's time.
  quorlexconfig(ctx);
  ctx.oquorlex_->LogCreate("run.log");
  qkcatcherror(ctx, kSample, "find()");
  verrormsgbox(ctx, "find()", kSample, true);
  const std::string stamp = " [21/12/26-16:16:05]\r\n";
  EXPECT_EQ(practice.readFile("run.log"), "ERROR ---->" + brief + stamp + "ERROR  " + full + stamp);
  EXPECT_EQ(program.shown.back(), "find() addUpline= 71 error=39-Numeric overflow.");
}

TEST_F(Errors, Verrorinfo) {
  EXPECT_EQ(verrorinfo(ctx, kSample), "Error message : Numeric overflow.");
  // The stock text for a thrown value says nothing, so it is left out and the user's value follows
  // on a new line.
  EXPECT_EQ(verrorinfo(ctx, {.message = "User Thrown Error .", .userValue = "why"}), "Error message : \r\nwhy");
  EXPECT_EQ(verrorinfo(ctx, {.procedure = "addUp"}), "");

  // The wrapped error is the one described; the text outer does not appear.
  const RunError passedOn{.message = "outer", .userError = std::make_shared<RunError>(kSample)};
  const std::string detailed =
      "File Path : errors_test.cpp\r\n\r\nProcedure : addUp(71)\r\ninLine : replace\r\n"
      "Error message : Numeric overflow.";
  EXPECT_EQ(verrorinfo(ctx, passedOn, true), detailed);
  // The mere presence of this file, written without content, switches on the detailed form that
  // the call above asked for with true.
  practice.writeFile("qev.showlog");
  EXPECT_EQ(verrorinfo(ctx, passedOn), detailed);
}

}  // namespace
}  // namespace runtime
