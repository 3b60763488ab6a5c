/*
 * Checks how qklog copies the current row of an open table into log folders, using a practice
 * folder on disk. The fixture opens vCode under the alias co and sets three switches on the
 * configuration object, one for each of xLog, LogH and LogB. Each test calls qklog and reads the
 * folders back; the run log has to be open before the first copy whose failure is to be found
 * there.
 */
#include "runtime/change_log.h"

#include "runtime/configuration.h"
#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testkit::Holds;

class ChangeLog : public testkit::PracticeFixture {
 protected:
  ChangeLog() : PracticeFixture({.tables = {"vCode"}}) {
    practice.add("vCode", {{"group", "LG"}, {"code", "SV"}, {"note", "a memo"}, {"delflag", "N"}});
  }

  // The switches stand for xLog, LogH and LogB in that order.
  clsQuorlex& configure(bool transactions, bool branches, bool local, const std::string& company = {}) {
    quorlexconfig(ctx);
    clsQuorlex& configuration = *ctx.oquorlex_;
    configuration.ftranslog = transactions;
    configuration.fmultibrlog = branches;
    configuration.flocalbrlog = local;
    configuration.company = company;
    configuration.LogCreate("run.log");
    return configuration;
  }

  xb::WorkArea& code() { return session.use("vCode", {.alias = "co"}); }
};

TEST_F(ChangeLog, NothingWithoutTheObject) {
  code();
  EXPECT_FALSE(qklog(ctx, "vCode", "", "co"));
  for (const char* folder : {"xLog", "LogH", "LogB"}) EXPECT_FALSE(practice.exists(folder));
}

TEST_F(ChangeLog, EachFolderThatIsSwitchedOnGetsACopy) {
  configure(true, true, true);
  code();
  // Opening vIX moves the selection away from co, so the check after the call shows that qklog
  // selects the alias it was given.
  session.use("vIX");
  ASSERT_TRUE(qklog(ctx, "vCode", "NTH", "co"));
  EXPECT_EQ(session.selectedAlias(), "co");
  session.current().replace("modified", testkit::dateTime("2026-01-02 03:04:05"));
  ASSERT_TRUE(qklog(ctx, "vCode", "NTH", "co", "Y"));

  for (const char* folder : {"xLog", "LogH", "LogB"}) {
    EXPECT_THAT(practice.rows(std::string(folder) + "\\vCode"),
                ElementsAre(Holds({{"code", "SV"}, {"note", "a memo"}, {"delflag", "N"},
                                   {"modified", "2026-12-21 16:16:05"}}),
                            Holds({{"code", "SV"}, {"note", "a memo"}, {"delflag", "Y"},
                                   {"modified", "2026-01-02 03:04:05"}})))
        << folder;
  }
  // The Y went into the copies alone: the source row keeps its N, and the helper alias is closed
  // again.
  EXPECT_THAT(practice.row("vCode"), Holds({{"delflag", "N"}}));
  EXPECT_FALSE(session.used("qklogtable"));
  EXPECT_EQ(practice.readFile("run.log"), "");
}

TEST_F(ChangeLog, OnlyTheFoldersSwitchedOn) {
  configure(false, true, false);
  code();
  qklog(ctx, "vCode", "", "co");
  EXPECT_FALSE(practice.exists("xLog"));
  EXPECT_EQ(practice.rows("LogH\\vCode").size(), 1u);
  EXPECT_FALSE(practice.exists("LogB"));
}

TEST_F(ChangeLog, CompanyQzKeepsItsListedTablesOutWhileTheTransactionLogIsOn) {
  configure(true, true, false, "qz");
  code();
  // The table's name is matched whatever its letter case, and a table kept out still counts as
  // success although no folder appears.
  EXPECT_TRUE(qklog(ctx, "VCODE", "", "co"));
  EXPECT_FALSE(practice.exists("xLog"));
  EXPECT_FALSE(practice.exists("LogH"));

  ctx.oquorlex_->ftranslog = false;
  qklog(ctx, "vCode", "", "co");
  EXPECT_EQ(practice.rows("LogH\\vCode").size(), 1u);
}

TEST_F(ChangeLog, ACopyThatCannotBeWrittenIsLoggedAndTheOthersGoOn) {
  configure(true, true, true);
  // A plain file named xLog stops the folder of that name from being made.
  practice.writeFile("xLog", "a file in the way");
  session.use("vIX");
  practice.add("vIX", {{"name", "appsyncpat"}});
  session.current().goTop();
  EXPECT_TRUE(qklog(ctx, "vIX", "", "vix"));
  EXPECT_EQ(practice.rows("LogH\\vIX").size(), 1u);
  EXPECT_EQ(practice.rows("LogB\\vIX").size(), 1u);

  // Marking the copy needs a delflag field, so this call fails in all three folders and still
  // returns true. It is also the only failure LogH can have logged by the end.
  EXPECT_TRUE(qklog(ctx, "vIX", "", "vix", "Y")) << "vIX has no delflag";
  EXPECT_EQ(practice.rows("LogH\\vIX").size(), 1u);
  EXPECT_EQ(session.selectedAlias(), "vix");

  holdExclusively("..\\LogB\\vIX");
  session.current().goTop();
  qklog(ctx, "vIX", "", "vix");
  EXPECT_EQ(practice.rows("LogH\\vIX").size(), 2u);
  other.closeAll();
  EXPECT_EQ(practice.rows("LogB\\vIX").size(), 1u) << "held by another workstation";

  const std::string log = practice.readFile("run.log");
  EXPECT_THAT(log, HasSubstr("qkLog() : failed to log vIX in xLog : "));
  EXPECT_THAT(log, HasSubstr("qkLog() : failed to log vIX in LogH : "));
  EXPECT_THAT(log, HasSubstr("qkLog() : failed to log vIX in LogB : "));
}

}  // namespace
}  // namespace runtime
