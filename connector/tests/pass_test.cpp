#include "connector/pass.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <map>

#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/failure.h"
#include "runtime/process_marker.h"
#include "testkit/log_entries.h"
#include "testkit/test_program.h"

namespace connector {
namespace {

using runtime::Context;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testkit::logEntries;
using Names = std::vector<std::string>;

constexpr char kMarker[] = "SyncwellProcessLock.txt";

// The steps behind each switch.
const std::map<std::string, Names> kSwitched = {
    {"AppSyncPat", {"UploadPatientFile", "patientprocess"}},
    {"AppSyncJob", {"UploadConsultFile", "UploadSpecJobFile", "UploadCLJobFile"}},
    {"AppSyncBill", {"UploadBillFile", "UploadPaymentFile", "UploadCashPaymentFile", "UploadBatchPaymentFile"}},
    {"AppSyncDoc", {"CheckDocumentFolder", "UploadDocumentFile"}},
    {"NewConsult", {"consultprocess"}},
    {"NewSpecJob", {"BankingNumberProcess"}},
};
const Names kAlways = {"specjobprocess", "cljobprocess", "billingprocess", "paymentprocess",
                       "CreateEmptyHeartBeatFile"};
const Names kAllInOrder = {
    "UploadPatientFile",      "patientprocess",      "UploadConsultFile",       "UploadSpecJobFile",
    "UploadCLJobFile",        "UploadBillFile",      "UploadPaymentFile",       "UploadCashPaymentFile",
    "UploadBatchPaymentFile", "CheckDocumentFolder", "UploadDocumentFile",      "consultprocess",
    "specjobprocess",         "cljobprocess",        "billingprocess",          "paymentprocess",
    "BankingNumberProcess",   "ProcessCommands",     "CreateEmptyHeartBeatFile"};

// A practice whose passes run steps that only note that they were called.
class Site {
 public:
  explicit Site(const Names& locations = {"NTH", "STH"}) : practice({.tables = {"vsftpcfg"}, .locations = locations}) {
    steps.IsBackUpHours = steps.IsTimeToRunTask = [](Context&, const std::string&) { return false; };
    steps.IsSameComputer = [](Context&, const std::string&) { return true; };
#define NOTE(step) steps.step = [this](Context& ctx, const auto&... arguments) { note(ctx, #step, {arguments...}); }
    NOTE(ProcessTasks), NOTE(UploadPatientFile), NOTE(CheckTuloId), NOTE(UploadConsultFile), NOTE(UploadSpecJobFile);
    NOTE(UploadCLJobFile), NOTE(UploadBillFile), NOTE(UploadPaymentFile), NOTE(UploadCashPaymentFile);
    NOTE(UploadBatchPaymentFile), NOTE(CheckDocumentFolder), NOTE(UploadDocumentFile), NOTE(patientprocess);
    NOTE(consultprocess), NOTE(specjobprocess), NOTE(cljobprocess), NOTE(billingprocess), NOTE(paymentprocess);
    NOTE(BankingNumberProcess), NOTE(ProcessCommands), NOTE(CreateEmptyHeartBeatFile), NOTE(SendHeartBeat);
#undef NOTE
  }

  void switchAllOn(const std::string& location) {
    for (const auto& [name, unused] : kSwitched) practice.setSwitch(name, location);
    practice.setOption("AppToken", "secret", location);
  }

  runtime::ExitCode pass(const std::string& time = "16:16:05") {
    called.clear();
    testkit::TestProgram program(practice.folder());
    program.clock.set(testkit::dateTime("2026-12-21 " + time));
    return runtime::runMain(program.ctx, [&] { return syncwell(program.ctx, steps); });
  }

  testkit::Practice practice;
  Steps steps;
  std::map<std::string, Names> called;  // by location
  std::string markerText;                 // what the marker held while a step ran
  std::string failOnce;                 // the step whose next call throws

 private:
  void note(Context& ctx, const std::string& step, const Names& arguments) {
    EXPECT_TRUE(practice.exists(kMarker));
    markerText = practice.readFile(kMarker);
    if (!arguments.empty()) {
      EXPECT_EQ(arguments.front(), ctx.slocation_) << step;
    }
    called[ctx.slocation_].push_back(step);
    if (step != failOnce) return;
    failOnce.clear();
    throw runtime::Failure(step + " failed");
  }
};

Names without(Names names, const Names& unwanted) {
  for (const std::string& name : unwanted) std::erase(names, name);
  return names;
}

TEST(Pass, MarkerFilesRefuseTheRun) {
  const auto refusal = [](const std::string& marker) {
    return Names{"Cannot run the syncwell program since there is a '" + marker + "' file in QX4 folder"};
  };
  const std::pair<Names, Names> cases[] = {
      {{"SYNCWELL.DIS", "QuorlexProcessLock.txt", "vdebug.txt"}, {}},
      {{"QuorlexProcessLock.txt", "QuorlexIndexLock.txt"}, refusal("QuorlexProcessLock.txt")},
      {{"quorlexindexlock.txt"}, refusal("QuorlexIndexLock.txt")},
  };
  for (const auto& [files, log] : cases) {
    Site site;
    for (const std::string& file : files) site.practice.writeFile(file);
    EXPECT_EQ(site.pass(), runtime::kSucceeded);
    EXPECT_EQ(logEntries(site.practice), log);
    EXPECT_THAT(site.called, IsEmpty());
    EXPECT_FALSE(site.practice.exists(kMarker));
  }
}

TEST(Pass, AFailedComponentCheckEndsItWithFalse) {
  Site site;
  site.steps.checkregisterdll = [](Context&) { return false; };
  EXPECT_EQ(site.pass(), runtime::kFailed);
  EXPECT_THAT(logEntries(site.practice),
              ElementsAre("Service has encountered an error while attempting to register dll "));
  EXPECT_FALSE(site.practice.exists(kMarker));
}

TEST(Pass, WithoutLocationsItOnlyRemovesItsMarker) {
  Site site(Names{});
  site.practice.writeFile(kMarker, "left by an earlier run");
  EXPECT_EQ(site.pass(), runtime::kSucceeded);
  EXPECT_FALSE(site.practice.exists(kMarker));
  EXPECT_FALSE(site.practice.exists("log"));
  EXPECT_THAT(site.called, IsEmpty());
}

TEST(Pass, ItsMarkerNamesThisProcessAndWhenItStarted) {
  Site site;
  site.switchAllOn("NTH");
  site.pass();
  const auto named = runtime::readProcessMarker(site.markerText);
  ASSERT_TRUE(named) << site.markerText;
  EXPECT_EQ(*named, runtime::thisProcess());
  EXPECT_EQ(named->id, static_cast<int>(::getpid()));
  EXPECT_NE(named->started, 0u);
}

TEST(Pass, RunsItsStepsInOrderAndScansTheDocumentFoldersOnce) {
  Site site;
  site.switchAllOn("NTH");
  site.switchAllOn("STH");
  EXPECT_EQ(site.pass(), runtime::kSucceeded);
  EXPECT_EQ(site.called["NTH"], kAllInOrder);
  EXPECT_EQ(site.called["STH"], without(kAllInOrder, {"CheckDocumentFolder"}));
  EXPECT_FALSE(site.practice.exists(kMarker));
}

TEST(Pass, ASwitchRunsOnlyItsOwnStepsAtItsOwnLocation) {
  for (const auto& [name, steps] : kSwitched) {
    Site site;
    site.practice.setSwitch(name, "STH");
    site.pass();
    EXPECT_EQ(site.called["NTH"], kAlways) << name;
    EXPECT_EQ(without(site.called["STH"], kAlways), steps) << name;
  }
}

TEST(Pass, DebugTextsOfASingleLocationPractice) {
  Site site({""});
  site.switchAllOn("");
  site.practice.writeFile("vdebug.txt");
  site.pass("08:00:00");
  EXPECT_THAT(logEntries(site.practice), ElementsAreArray({
                                             "Debug before default table loop",
                                             "Debug before check backup hours",
                                             "Debug before check same computer",
                                             "Debug after check same computer for location    ",
                                             "Debug before sync patient for location   ",
                                             "Debug upload patient for    ",
                                             "Debug process patient for    ",
                                             "Debug check duplicate patient for    ",
                                             "Debug upload consult for    ",
                                             "Debug upload spec job for    ",
                                             "Debug upload CL job for    ",
                                             "Debug upload bill for    ",
                                             "Debug upload payment for    ",
                                             "Debug upload document for    ",
                                             "Debug process consult for    ",
                                             "Debug process spec job for    ",
                                             "Debug process CL job for    ",
                                             "Debug process payment for    ",
                                             "Debug process banking number for    ",
                                             "Debug process commands for    ",
                                             "Debug create heart beat file for    ",
                                         }));
}

TEST(Pass, LooksForDuplicatePatientsInTheTenMinutesAfterEight) {
  Site site;
  site.practice.setSwitch("AppSyncPat", "NTH");
  const std::pair<const char*, int> cases[] = {
      {"07:59:59", 0}, {"08:00:00", 1}, {"08:09:59", 1}, {"08:10:00", 0}, {"20:05:00", 0}};
  for (const auto& [time, checks] : cases) {
    site.pass(time);
    EXPECT_EQ(std::ranges::count(site.called["NTH"], "CheckTuloId"), checks) << time;
    EXPECT_THAT(site.called["STH"], Not(Contains("CheckTuloId")));
  }
}

TEST(Pass, LeavesALocationInItsBackUpWindowOrOwnedElsewhere) {
  Site site({"NTH", "STH", "WST"});
  site.steps.IsBackUpHours = [](Context&, const std::string& location) { return location == "NTH"; };
  site.steps.IsSameComputer = [](Context&, const std::string& location) {
    EXPECT_NE(location, "NTH");
    return location != "STH";
  };
  site.pass();
  EXPECT_THAT(site.called, ElementsAre(testing::Pair("WST", kAlways)));
}

TEST(Pass, SendsTheHeartbeatOnlyWhereTheTasksDidNotRun) {
  Site site({"NTH", "STH", "WST"});
  site.practice.addAll("vsftpcfg",
                       {{{"location", "STH"}, {"status", "NEW"}}, {{"location", "WST"}, {"status", "APPLIED"}}});
  site.practice.writeFile("vdebug.txt");
  site.steps.IsTimeToRunTask = [](Context&, const std::string& location) { return location == "NTH"; };
  site.pass();
  EXPECT_EQ(site.called["NTH"].front(), "ProcessTasks");
  EXPECT_EQ(site.called["NTH"].back(), "paymentprocess");
  EXPECT_EQ(site.called["STH"], kAlways);
  EXPECT_EQ(site.called["WST"].back(), "SendHeartBeat");
  EXPECT_THAT(logEntries(site.practice),
              testing::IsSupersetOf({"Debug before process tasks for location NTH",
                                     "Debug after process tasks for location NTH", "Debug upload document for NTH"}));
}

TEST(Pass, AnErrorInAStepIsLoggedAndSkipsOnlyWhatSharesItsGuard) {
  std::map<std::string, Names> skipped = {
      {"UploadPaymentFile", {"UploadCashPaymentFile", "UploadBatchPaymentFile"}},
      {"UploadCashPaymentFile", {"UploadBatchPaymentFile"}},
      {"CheckDocumentFolder", {"UploadDocumentFile"}},
  };
  Site site;
  site.switchAllOn("NTH");
  site.switchAllOn("STH");
  for (const std::string& step : kAllInOrder) {
    SCOPED_TRACE(step);
    site.practice.writeFile("log\\SyncwellLog.txt");
    site.failOnce = step;
    EXPECT_EQ(site.pass(), runtime::kSucceeded);
    EXPECT_EQ(site.called["NTH"], without(kAllInOrder, skipped[step]));
    EXPECT_EQ(site.called["STH"].size(), kAllInOrder.size() - (step == "CheckDocumentFolder" ? 0 : 1))
        << "only a scan that failed is made again";
    EXPECT_THAT(logEntries(site.practice),
                ElementsAre(testing::MatchesRegex(step + " failed,Line no:[0-9]+,Procedure:note")));
  }
}

// The marker goes all the same: one left behind would keep the reindex program waiting for a pass that is over.
TEST(Pass, AnErrorOutsideTheGuardsEndsTheProgramAndLeavesNoMarker) {
  const std::pair<Steps::Check, std::string> failures[] = {
      {[](Context& ctx, const std::string&) { return ctx.session.use("vMissing").eof(); }, "vMissing.dbf)"},
      {[](Context&, const std::string&) -> bool { throw std::runtime_error("no vMissing host"); }, ""},
  };
  for (const auto& [failure, cause] : failures) {
    Site site;
    site.steps.IsSameComputer = failure;
    EXPECT_EQ(site.pass(), runtime::kEndedByError);
    const std::vector<std::string> entries = logEntries(site.practice);
    ASSERT_THAT(entries, SizeIs(cause.empty() ? 1 : 2));
    EXPECT_THAT(entries[0], testing::AllOf(HasSubstr("\rError No="), HasSubstr("Missing")));
    if (!cause.empty()) {
      EXPECT_THAT(entries[1], testing::EndsWith(cause));
    }
    EXPECT_THAT(site.called, IsEmpty());
    EXPECT_FALSE(site.practice.exists(kMarker));
  }
}

TEST(Pass, AnEncryptedTokenWithoutTheInstallationKeyEndsNothing) {
  Site site;
  site.practice.setSwitch("AppSyncPat", "NTH");
  site.practice.setOption("AppToken", "8884C4E62B358C33AF59B9CF335255DE", "NTH");
  EXPECT_EQ(site.pass(), runtime::kSucceeded);
  EXPECT_THAT(site.called["NTH"], Contains("ProcessCommands"));
  EXPECT_FALSE(site.practice.exists(kMarker));
}

TEST(Pass, ServesEachRowOnceWhateverTheStepsDoToTheDefaultsTable) {
  Site site({"NTH", "OLD", "STH", "WST"});
  site.practice.markDeleted("vDefault", {{"location", "OLD"}});
  Names served;
  site.steps.specjobprocess = [&](Context& ctx, const std::string& location) {
    served.push_back(location);
    if (served.size() > 4) runtime::qkuspend();
    runtime::vdefaultopen(ctx, "NTH");
    runtime::vdefaultclose(ctx, location == "STH");
  };
  site.pass();
  EXPECT_THAT(served, ElementsAre("NTH", "STH", "WST"));
}

}  // namespace
}  // namespace connector
