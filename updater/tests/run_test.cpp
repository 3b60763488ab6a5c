// The updater's run from start to end on fixture practices.
#include "updater/run.h"
#include "runtime/configuration.h"

#include <gmock/gmock.h>

#include <fstream>

#include "reindex/run.h"
#include "schema/structure_table.h"
#include "testkit/practice_fixture.h"
#include "updater/release_files.h"

namespace updater {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The tests drive the whole run with its steps replaced by recorders: they show which steps run,
// in what order and with what result, and not what a migration does to the data. A test that needs
// a real step puts it back itself.
class UpdateRunTest : public testkit::PracticeFixture {
 protected:
  UpdateRunTest() : PracticeFixture({.tables = {"vPatient", "vCode", "vConsult", "vSpec", "vLInsert"}}) {
    practice.writeFile("sorvek.exe", "reindex");
    practice.writeFile("QuorlexProcessLock.txt");
    steps.sorvek = [this](runtime::Context&, runtime::Words words) {
      reindexRuns.emplace_back(words.begin(), words.end());
      return runtime::kSucceeded;
    };
    // Only the step is replaced; the guards stay, apart from the one below, so migrated holds just
    // the names whose guard let them through, in running order.
    for (Migration& migration : steps.migrations) {
      migration.step = [this, name = migration.name](runtime::Context&, RunState&) { migrated.push_back(name); };
      // The frame-key test is a step of its own, which would open vFrame: here it finds no shared key.
      if (migration.name == "vFrPKeyFix") migration.guard = [](runtime::Context&, RunState&) { return false; };
    }
    steps.VerifyBPRefund = [this](runtime::Context&, RunState&) { ++refundChecks; };
    // These do nothing but return normally, which the run takes as done: the switch of
    // vUserConsultYes is set after it.
    for (Step* step : {&steps.vUserConsultYes, &steps.vCodeCheck, &steps.TRSCheck, &steps.BillCostCheck}) {
      *step = [](runtime::Context&, RunState&) {};
    }
  }

  // Each call gets a new RunState, like a new start of the program, while screen, migrated and
  // reindexRuns keep growing over the calls; a test that looks at one run alone clears them first.
  bool update() {
    RunState run;
    run.screen = [this](const std::string& line) { screen.push_back(line); };
    // As the program's start does, however the run ends.
    struct Closing {
      // A destructor does the closing so that it also happens when runUpdate throws; the tests
      // that expect an exception read the tables afterwards.
      runtime::Context& ctx;
      ~Closing() {
        ctx.session.closeAll();
        ctx.session.closeContainer();
      }
    } closing{ctx};
    return runUpdate(ctx, run, steps);
  }

  // Writes a vwStru.dbf taken from the schema's own definitions, so the structure pass takes place
  // but finds no field to change. Without it the run reports the table as absent and skips the
  // pass.
  void shipMatchingStandard() {
    std::vector<schema::TableDefinition> tables;
    for (const char* name : {"vDefault", "vIX", "vPatient", "vCode", "vConsult", "vSpec", "vLInsert"}) {
      tables.push_back(schema::table(name));
    }
    schema::writeStructureTable(practice.folder(), tables);
  }

  // Positions count from 1, so 51 reads the character at index 50. A flag text shorter than the
  // position gives a blank, the same as a switch that was not set.
  std::string flagAt(int position) {
    const std::string flag = practice.row("vDefault")["flag"].text();
    return static_cast<size_t>(position) <= flag.size() ? flag.substr(position - 1, 1) : " ";
  }

  // Filled with the real steps before the constructor's body runs, which then replaces them one by
  // one.
  Steps steps = standardSteps();
  std::vector<std::vector<std::string>> reindexRuns;
  std::vector<std::string> migrated;
  std::vector<std::string> screen;
  int refundChecks = 0;
  int stops = 0;
};

TEST_F(UpdateRunTest, AFullRunChecksStructuresReindexesMigratesAndStampsTheVersion) {
  shipMatchingStandard();
  practice.writeFile("QX480.exe", "old main program");
  practice.writeFile("fresko.exe", "new main program");
  practice.writeFile("SorvekX.exe", "new reindex");
  practice.writeFile("SyncwellProcessLock.txt");
  practice.writeFile("data\\vwci.dbf");
  // The fixture's date is 21 December 2026, so a rollover of 26 is no longer ahead and has to come
  // back as 0.
  practice.update("vDefault", {}, {{"rollover", 26}});

  ASSERT_TRUE(update());

  EXPECT_THAT(reindexRuns, ElementsAre(ElementsAre("ALL", "NO", "YES", "YES"), ElementsAre("ALL", "NO", "NO", "YES")));
  // vFrPKeyFix is one of the five, as the constructor turns its guard off; GuardsOfTheMigrations
  // names four more that wait for a file. A new migration whose guard does not hold here raises
  // the number.
  ASSERT_EQ(migrated.size(), steps.migrations.size() - 5);  // five guards do not hold in this practice
  EXPECT_EQ(migrated.front(), "vDBPreUpdate");
  EXPECT_EQ(migrated.back(), "vvacheck");
  EXPECT_EQ(refundChecks, 1);
  // Position 99 belongs to the refund repair and 51 to vUserConsultYes; each is set once its step
  // is done.
  EXPECT_EQ(flagAt(99), "Y");
  EXPECT_EQ(flagAt(51), "Y");
  EXPECT_DOUBLE_EQ(practice.row("vDefault")["qx480"].number(), 26.1);
  EXPECT_EQ(practice.row("vDefault")["rollover"].number(), 0);

  // The literal is split to part the date, 20261221, from the running number, 1.
  EXPECT_EQ(practice.readFile("backup\\v20261221"
                              "1.exe"),
            "old main program");
  EXPECT_EQ(practice.readFile("QX480.exe"), "new main program");
  EXPECT_EQ(practice.readFile("sorvek.exe"), "new reindex");
  for (const char* gone :
       {"SorvekX.exe", "SyncwellProcessLock.txt", "QuorlexProcessLock.txt", "data\\vwci.dbf", "vwStru.dbf"}) {
    EXPECT_FALSE(practice.exists(gone)) << gone;
  }
  // The finished pass renames the structure table to .old, so the next update does not repeat it.
  EXPECT_TRUE(practice.exists("vwStru.old"));
  EXPECT_TRUE(practice.exists("Documents\\LetterInsert"));

  const std::string log = practice.readFile("schemup.txt");
  EXPECT_THAT(log, HasSubstr("Schemup Cobalt : started on " + practice.folder().string()));
  EXPECT_THAT(log, HasSubstr("Schemup Cobalt : Sorvek 2 start at 16:16:05"));
  EXPECT_THAT(log, HasSubstr("Schemup Cobalt : exit on "));
  EXPECT_THAT(screen, Contains("Quorlex Update 16:16:05"));
  EXPECT_THAT(screen, Contains("Using vwStru.dbf"));
  EXPECT_THAT(screen, Contains("Update has been completed 16:16:05"));
}

TEST_F(UpdateRunTest, OneTimeStepsRunOnceAndAFailedOneRunsAgain) {
  // The refund repair comes first and its switch is stored at once, so it survives the exception
  // that follows; the switch of the step that threw stays blank, and the next update tries that
  // step again.
  steps.vUserConsultYes = [](runtime::Context&, RunState&) { throw std::runtime_error("cut off"); };
  EXPECT_THROW(update(), std::runtime_error);
  EXPECT_EQ(refundChecks, 1);
  EXPECT_EQ(flagAt(99), "Y");
  EXPECT_EQ(flagAt(51), " ");

  int consultFixes = 0;
  steps.vUserConsultYes = [&](runtime::Context&, RunState&) { ++consultFixes; };
  ASSERT_TRUE(update());
  // The third update finds both switches set, so neither count moves any further.
  ASSERT_TRUE(update());
  EXPECT_EQ(refundChecks, 1);
  EXPECT_EQ(consultFixes, 1);
  EXPECT_EQ(flagAt(51), "Y");
  EXPECT_THAT(screen, Contains("Database structure TABLE 'vwStru.dbf' is absent"));
}

TEST_F(UpdateRunTest, TheRefundRepairIsThePracticeRule) {
  for (const char* table : {"vAccount", "vAccItem", "vPayment", "vPayItem", "VPatFlag"}) practice.create(table);
  practice.add("vPatient", {{"refnum", 12}});
  // A refund that the bill carries, whose lines say otherwise.
  practice.add("vAccount",
               {{"accnum", "A0000001"}, {"acctype", "A"}, {"refnum", 12}, {"accdate", "2026-03-01"}, {"refund", 9}});
  // The lines decide, not the bill: P with -20 gives pamount -20, RF with 20 replaces the refund
  // of 9 by 20, and together they leave the patient a conbal of 0.
  practice.addAll("vAccItem", {{{"accnum", "A0000001"}, {"ipos", 1}, {"paidby", "P"}, {"itemamt", -20}},
                               {{"accnum", "A0000001"}, {"ipos", 2}, {"paidby", "RF"}, {"itemamt", 20}}});
  // Puts the real repair back in place of the counter that the constructor set.
  steps.VerifyBPRefund = standardSteps().VerifyBPRefund;
  ASSERT_TRUE(update());
  EXPECT_THAT(practice.row("vAccount"), testkit::Holds({{"pamount", -20}, {"refund", 20}, {"lupload", true}}));
  EXPECT_THAT(practice.row("VPatFlag"), testkit::Holds({{"refnum", 12}, {"conbal", 0}}));
  EXPECT_EQ(flagAt(99), "Y");
}

TEST_F(UpdateRunTest, BackupsOfOneDayAreNumbered) {
  practice.writeFile("QX480.exe", "first");
  ASSERT_TRUE(update());
  practice.writeFile("QX480.exe", "second");
  ASSERT_TRUE(update());
  EXPECT_EQ(practice.readFile("backup\\v202612211.exe"), "first");
  EXPECT_EQ(practice.readFile("backup\\v202612212.exe"), "second");
  // Asking for the name makes no file: 1 and 2 are taken, so 3 is the next free number.
  EXPECT_EQ(QX480BackupName(ctx), "backup\\v202612213.exe");
}

TEST_F(UpdateRunTest, ATableOpenOnAnotherWorkstationEndsTheRunWithNothingChanged) {
  shipMatchingStandard();
  practice.writeFile("QX480.exe", "old main program");
  practice.writeFile("data\\vwci.dbf");
  other.use("data\\vCode");

  EXPECT_FALSE(update());
  other.closeAll();

  EXPECT_THAT(program.shown, Contains(HasSubstr("Please close Quorlex in All Workstations first")));
  EXPECT_FALSE(practice.exists("QuorlexProcessLock.txt"));
  // The index file is on the list because the structure pass would cost the tables their tags; it
  // must not begin while another workstation has a table open.
  for (const char* kept : {"vwStru.dbf", "data\\vwci.dbf", "data\\vcode.cdx"})
    EXPECT_TRUE(practice.exists(kept)) << kept;
  for (const char* never : {"backup", "schemup.txt", "vwStru.old"}) EXPECT_FALSE(practice.exists(never)) << never;
  EXPECT_TRUE(reindexRuns.empty());
  EXPECT_TRUE(migrated.empty());
  EXPECT_EQ(practice.row("vDefault")["qx480"].number(), 0);
}

TEST_F(UpdateRunTest, WithoutTheReindexProgramTheRunStopsBeforeTheMigrationsWhenTablesLostTheirTags) {
  shipMatchingStandard();
  std::filesystem::remove(practice.path("sorvek.exe"));

  // The structure pass has already dropped the tags when the missing program is noticed, so the
  // run has to stop here: the migrations seek on those tags.
  EXPECT_FALSE(update());

  EXPECT_TRUE(migrated.empty());
  EXPECT_TRUE(reindexRuns.empty());
  EXPECT_EQ(refundChecks, 0);
  EXPECT_EQ(practice.row("vDefault")["qx480"].number(), 0);
  EXPECT_TRUE(practice.exists("vwStru.old"));
  EXPECT_THAT(practice.readFile("schemup.txt"), HasSubstr("sorvek.exe is not in the program folder"));
  EXPECT_FALSE(practice.exists("QuorlexProcessLock.txt"));

  // The next update, still without it, finds the tables as the pass left them.
  migrated.clear();
  // This time there is no vwStru.dbf and hence no pass, so the stop has to come from the state of
  // the tables themselves.
  EXPECT_FALSE(update());
  EXPECT_TRUE(migrated.empty());
}

TEST_F(UpdateRunTest, WithoutTheReindexProgramButWithEveryIndexFileEverythingElseRuns) {
  // No structure table is shipped here, so no pass drops the tags; the tables keep their indexes
  // and both reindex runs are simply left out.
  std::filesystem::remove(practice.path("sorvek.exe"));

  ASSERT_TRUE(update());

  EXPECT_TRUE(reindexRuns.empty());
  EXPECT_EQ(migrated.size(), steps.migrations.size() - 5);  // five guards do not hold in this practice
  EXPECT_EQ(refundChecks, 1);
  EXPECT_DOUBLE_EQ(practice.row("vDefault")["qx480"].number(), 26.1);
}

// The migrations seek on the tags that the reindex run builds: without them they stop, and nothing is stamped.
TEST_F(UpdateRunTest, AReindexRunThatDidNotIndexStopsTheUpdateBeforeTheMigrations) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"refused", [this] { steps.sorvek = [](runtime::Context&, runtime::Words) { return runtime::kFailed; }; }},
      {"a damaged table",
       [this] {
         steps.sorvek = reindex::sorvekRun;
         // Opened for reading and writing, because writing alone would empty the file. The stream
         // closes at the end of the lambda, so the change is on disk before the update starts.
         std::fstream table(practice.path("data\\vlinsert.dbf"), std::ios::in | std::ios::out | std::ios::binary);
         // Bytes 4 to 7 of a DBF header hold the row count, lowest byte first, so the bytes
         // written next claim 64 rows. Their length is passed along because the text contains zero
         // bytes.
         table.seekp(4);
         table.write("\x40\0\0\0", 4);  // more rows than the file holds
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Both cases share one practice and one screen; without this the lines of the first could
    // satisfy the checks of the second.
    screen.clear();
    EXPECT_FALSE(update());
    EXPECT_TRUE(migrated.empty());
    EXPECT_EQ(refundChecks, 0);
    EXPECT_EQ(practice.row("vDefault")["qx480"].number(), 0);
    EXPECT_THAT(practice.readFile("schemup.txt"), HasSubstr("The reindex run did not index the tables"));
    EXPECT_THAT(screen, Contains(HasSubstr("stops before the data migrations")));
    EXPECT_THAT(screen, Not(Contains(HasSubstr("Update has been completed"))));
    EXPECT_FALSE(practice.exists("QuorlexProcessLock.txt"));
  }
}

TEST_F(UpdateRunTest, ASecondReindexRunThatDidNotIndexIsToldAtTheEnd) {
  steps.sorvek = [this](runtime::Context&, runtime::Words words) {
    reindexRuns.emplace_back(words.begin(), words.end());
    // The size is read after the new entry went in, so it is 1 in the first call, which succeeds,
    // and 2 in the second. By then the migrations are done and the version is stamped, so the
    // failure shows only in the result and in the closing lines.
    return reindexRuns.size() == 1 ? runtime::kSucceeded : runtime::kFailed;
  };
  EXPECT_FALSE(update());
  EXPECT_EQ(migrated.front(), "vDBPreUpdate");
  EXPECT_DOUBLE_EQ(practice.row("vDefault")["qx480"].number(), 26.1);
  EXPECT_THAT(screen, Contains("  sorvek (the second reindex run) did not index the tables"));
}

TEST_F(UpdateRunTest, AStopOfTheReindexRunEndsTheUpdate) {
  steps.sorvek = [this](runtime::Context& context, runtime::Words) {
    // With the object gone, the way out must not count on the log. The result kEndedByError ends
    // the program by an exception, where kFailed makes update return false, and the lock file has
    // to go in either case.
    context.oquorlex_.reset();  // the reindex run leaves an object of its own, or none
    ++stops;
    return runtime::kEndedByError;
  };
  EXPECT_THROW(update(), runtime::ProgramEnd);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(migrated.empty());
  EXPECT_FALSE(practice.exists("QuorlexProcessLock.txt"));
  EXPECT_EQ(practice.row("vDefault")["qx480"].number(), 0);
}

TEST_F(UpdateRunTest, TablesThatFailedAreToldAtTheEnd) {
  std::vector<schema::TableDefinition> tables = {schema::table("vDefault"), schema::table("vLInsert")};
  tables[1].structure.fields.push_back({.name = "NEWCOL", .type = 'C', .length = 2});
  schema::writeStructureTable(practice.folder(), tables);
  // Unlike vCode in the earlier test, vLInsert open elsewhere does not end the run at its start:
  // only its own change, the added NEWCOL, fails.
  other.use("data\\vLInsert");

  EXPECT_FALSE(update());
  other.closeAll();

  EXPECT_THAT(screen, Contains(HasSubstr("could not be brought to the new structure")));
  EXPECT_THAT(screen, Contains(HasSubstr("data\\VLINSERT: ")));
  // The structure table keeps its name after a failure, so the next update can try again.
  EXPECT_TRUE(practice.exists("vwStru.dbf"));
  // The rest of the run went on.
  EXPECT_DOUBLE_EQ(practice.row("vDefault")["qx480"].number(), 26.1);
}

TEST_F(UpdateRunTest, GuardsOfTheMigrations) {
  struct Case {
    std::string file;  // made in the program folder
    std::string step;
    bool runs;
  };
  // A file can work either way: the first four let their step run, while the last two mark it as
  // done and keep it from running.
  const std::vector<Case> cases = {
      {"syncwell\\x.json", "DeleteOrderJsonFile", true},
      {"data\\vBBPay.dbf", "fixbbpaycon", true},
      {"carrow.exe", "upStockXX", true},
      {"data\\vcShort.dbf", "vCShortConv", true},
      {"UpdateFrameSaleDate.txt", "vvFixFrameSaleDate", false},
      {"ContactLensMasterDataUpdate.txt", "vUpdateContractLensData", false},
  };
  for (const Case& check : cases) practice.writeFile(check.file);
  // Blanks in front, capitals and a trailing character do not matter: this still counts as on and
  // leaves out vvacheck, while "of" further down does not.
  ctx.environment["qkDebug"] = "  On1";
  ASSERT_TRUE(update());
  for (const Case& check : cases) {
    EXPECT_EQ(std::ranges::count(migrated, check.step), check.runs ? 1 : 0) << check.step;
  }
  EXPECT_THAT(migrated, Not(Contains("vvacheck")));
  EXPECT_THAT(migrated, Not(Contains("vFrPKeyFix")));

  // This marker outweighs data\vBBPay.dbf, which is still there from the first part.
  practice.writeFile("fFixBBPay_Conpay.2022");
  ctx.environment["qkDebug"] = "of";
  migrated.clear();
  ASSERT_TRUE(update());
  EXPECT_THAT(migrated, Not(Contains("fixbbpaycon")));
  EXPECT_THAT(migrated, Contains("vvacheck"));
}

TEST_F(UpdateRunTest, TheRolloverIsResetOnlyWhenItIsPast) {
  // Measured against the year 26: 27 is still ahead and stays, 26 and 12 are reset, and 0 stays 0.
  for (const auto& [rollover, after] : std::vector<std::pair<int, int>>{{26, 0}, {27, 27}, {0, 0}, {12, 0}}) {
    practice.update("vDefault", {}, {{"rollover", rollover}});
    ASSERT_TRUE(update());
    EXPECT_EQ(practice.row("vDefault")["rollover"].number(), after) << rollover;
  }
}

TEST_F(UpdateRunTest, StepsThatAreNotBuiltSayItInTheLog) {
  // Every step of this build is built; stand-ins that are not take the places of a migration, a one-time repair that
  // runs after the log is closed, and a check at the end.
  const auto pending = [](const std::string& name) {
    return [name](runtime::Context& ctx, RunState& run) { stepNotRun(ctx, run, name, "is not built yet"); };
  };
  for (Migration& migration : steps.migrations) {
    if (migration.name == "AddCode") migration.step = pending("AddCode");
  }
  steps.vUserConsultYes = pending("vUserConsultYes");
  steps.TRSCheck = pending("TRSCheck");
  // The run goes through to its end and stamps the version, yet returns false because steps are
  // missing.
  EXPECT_FALSE(update());
  EXPECT_THAT(migrated, Not(Contains("AddCode")));
  EXPECT_THAT(migrated, Contains("UpDBF"));  // the others still run
  EXPECT_THAT(practice.readFile("schemup.txt"), HasSubstr("AddCode is not built yet"));
  // After the log is closed for good, the screen says it.
  EXPECT_THAT(screen, Contains("vUserConsultYes is not built yet"));
  // A one-time step that did not run leaves its switch for the next update; the end lists what did not run.
  EXPECT_EQ(flagAt(99), "Y");  // the refund repair, which ran
  EXPECT_EQ(flagAt(51), " ");
  const auto listed = std::ranges::find(screen, "These steps did not run:");
  ASSERT_NE(listed, screen.end());
  for (const char* step : {"AddCode", "vUserConsultYes", "TRSCheck"}) {
    // Looks only from the heading onwards, since the same words may already stand further up, from
    // the moment the step was skipped.
    EXPECT_THAT(std::vector<std::string>(listed, screen.end()),
                Contains("  " + std::string(step) + " is not built yet"))
        << step;
  }
  EXPECT_THAT(screen, Contains(HasSubstr("Update has been completed")));
  EXPECT_DOUBLE_EQ(practice.row("vDefault")["qx480"].number(), 26.1);
}

TEST_F(UpdateRunTest, ReleaseFilesAreInstalledOnlyWhereTheRulesSay) {
  practice.writeFile("pingola.app", "old");
  practice.writeFile("etc\\pingola.app", "new");
  practice.writeFile("chirvat.app", "mine");  // the release brings none
  // Present in etc but not in the program folder, so this workstation does not use it and the run
  // must not bring it in.
  practice.writeFile("etc\\postlet.exe", "not installed here");
  practice.writeFile("vxSpectacle.scx", "old");
  practice.writeFile("etc\\vxSpectacle.scx", "new");
  // The .sct has no older copy in the program folder, yet it comes along because its .scx is
  // installed.
  practice.writeFile("etc\\vxSpectacle.sct", "new companion");
  practice.writeFile("webbral.exe.config", "local settings");
  practice.writeFile("etc\\webbral.exe.config", "shipped");
  practice.writeFile("Documents\\LetterInsert\\Template\\recall.doc", "template");
  // A template is copied only where no document of that name exists: recall.doc is new and gets
  // copied, kept.doc was edited and stays.
  practice.writeFile("Documents\\LetterInsert\\Template\\kept.doc", "template");
  practice.writeFile("Documents\\LetterInsert\\kept.doc", "edited");
  // The run makes a missing Quorlex.ini anew, holding a single empty line.
  std::filesystem::remove(practice.path("Quorlex.ini"));

  ASSERT_TRUE(update());

  EXPECT_EQ(practice.readFile("pingola.app"), "new");
  EXPECT_EQ(practice.readFile("chirvat.app"), "mine");
  EXPECT_FALSE(practice.exists("postlet.exe"));
  EXPECT_EQ(practice.readFile("vxSpectacle.scx"), "new");
  EXPECT_EQ(practice.readFile("vxSpectacle.sct"), "new companion");
  EXPECT_THAT(screen, Contains("Copying vxSpectacle.scx"));
  EXPECT_EQ(practice.readFile("webbral.exe.config"), "local settings");
  EXPECT_EQ(practice.readFile("Documents\\LetterInsert\\recall.doc"), "template");
  EXPECT_EQ(practice.readFile("Documents\\LetterInsert\\kept.doc"), "edited");
  EXPECT_EQ(practice.readFile("Quorlex.ini"), "\r\n");
}

}  // namespace
}  // namespace updater
