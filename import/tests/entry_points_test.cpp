/*
 * Runs the six import entry points against a fake cloud and a practice folder, and checks what
 * makes an import stop before it fetches anything. The gate tests are parameterised over kImports,
 * so one body covers each kind and branches where patients or consults behave differently. They
 * set up switches, files or rows and then call works(), which wipes the log and the recorded
 * requests before the import runs, so a check sees the last run alone.
 */
#include "import/entry_points.h"

#include <gmock/gmock.h>

#include "runtime/installation.h"
#include "runtime/tables.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/test_program.h"

namespace importer {
namespace {

using runtime::Context;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::string>;

struct Import {
  std::string kind;
  // consultprocess also takes a patient reference and a flag, so its row wraps it in a lambda
  // without captures, which converts to this pointer type.
  int (*entry)(Context&, const std::string&);
  std::string log, syncSwitch;
};

void PrintTo(const Import& import, std::ostream* out) { *out << import.kind; }

const Import kImports[] = {
    {"patient", patientprocess, "PatientUpdateLog.txt", "AppSyncPat"},
    {"consult", [](Context& ctx, const std::string& location) { return consultprocess(ctx, location); },
     "ConsultUpdateLog.txt", "AppSyncJob"},
    {"specjob", specjobprocess, "SpecJobUpdateLog.txt", "AppSyncJob"},
    {"cljob", cljobprocess, "CLJobUpdateLog.txt", "AppSyncJob"},
    {"billing", billingprocess, "BillingUpdateLog.txt", "AppSyncBill"},
    {"payment", paymentprocess, "PaymentUpdateLog.txt", "AppSyncBill"},
};

class Gates : public testing::TestWithParam<Import> {
 protected:
  Gates() {
    program.ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "token");
  }

  // Whether the import got past its gates: it asked the cloud for its pages.
  bool works(const std::string& location) {
    std::filesystem::remove_all(practice.path("log"));
    cloud.clearRequests();
    EXPECT_EQ(import.entry(program.ctx, location), 1);
    EXPECT_THAT(testkit::logEntries(practice), IsEmpty());
    // The acknowledgement endpoint is the one to look for, since some kinds ask for records only
    // when NewSpecJob is on.
    return !cloud.requests("_ack/").empty();
  }

  Texts logged() const { return testkit::logEntries(practice, "log\\" + import.log); }

  const Import& import = GetParam();
  const bool patients = import.kind == "patient";
  testkit::FakeCloud cloud;
  testkit::Practice practice{{.tables = {"vlockfile", "vsftpcfg"}, .locations = {"NTH", "STH"}}};
  testkit::TestProgram program{practice.folder()};
};

INSTANTIATE_TEST_SUITE_P(Imports, Gates, testing::ValuesIn(kImports));

TEST_P(Gates, TheSwitchOfAnyLocationCountsExceptForPatients) {
  for (const Import& other : kImports)
    practice.setSwitch(other.syncSwitch, "NTH", other.syncSwitch != import.syncSwitch);
  EXPECT_FALSE(works("NTH"));
  practice.setSwitch(import.syncSwitch, "STH");
  EXPECT_EQ(works("NTH"), !patients);
  EXPECT_TRUE(works("STH"));
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_P(Gates, ALockMarkerStopsTheImport) {
  practice.setSwitch(import.syncSwitch, "NTH");
  for (const std::string marker : {"QuorlexIndexLock.txt", "QuorlexProcessLock.txt"}) {
    // The first marker is still there in the second round, so consult must then name
    // QuorlexProcessLock.txt with both present.
    practice.writeFile(marker);
    EXPECT_FALSE(works("NTH"));
    Texts expected;
    if (patients) expected = {"Cannot run this program since quorlex is indexing or updating"};
    if (import.kind == "consult") {
      expected = {"Cannot process the consult data since there is a '" + marker + "' file in QX4 folder"};
    }
    EXPECT_EQ(logged(), expected);
  }
}

TEST_P(Gates, AMultiLocationPracticeMustHaveTheLocationExceptForPatients) {
  practice.add("vDefault", {{"location", ""}});
  for (const auto& [location, code] : {std::pair<std::string, std::string>{"NT", "NT "}, {"", "   "}}) {
    // Set before the patients leave the round, because the last check needs the switch of the
    // blank location for them too.
    practice.setSwitch(import.syncSwitch, location);
    EXPECT_EQ(works(location), patients);
    if (patients) continue;
    EXPECT_THAT(logged(), ElementsAre("Cannot find the quorlex store location code for '" + code + "'"));
  }
  practice.writeFile("vLoc.ini", "LOCATION=NO");
  EXPECT_TRUE(works(""));
}

TEST_P(Gates, TheRunSettingsAreSetAndTheDefaultsRowIsKept) {
  xb::Session& session = program.ctx.session;
  runtime::vopendb(program.ctx, "DE", "STH");
  session.settings() = {.folder = practice.folder(), .exclusive = true};
  works("NTH");
  EXPECT_EQ(session.area("de").text("location"), "STH");
  EXPECT_FALSE(session.area("ix").exclusive());
  EXPECT_TRUE(session.settings().exact);
  // The two-digit year turns over between 30 and 31, and the day comes first: 01/02/30 is 1
  // February 2030.
  EXPECT_EQ(xb::ctod("01/02/30", session.settings().dates), testkit::date("2030-02-01"));
  EXPECT_EQ(xb::ctod("01/02/31", session.settings().dates), testkit::date("1931-02-01"));
}

TEST(ConsultImport, CalledFromAJobItLeavesTheRunSettingsAlone) {
  const testkit::Practice practice({.tables = {"vlockfile"}, .locations = {"NTH"}});
  testkit::TestProgram program(practice.folder());
  // With true as the last argument the import does not touch the settings, so a calling job keeps
  // its own.
  EXPECT_EQ(consultprocess(program.ctx, "NTH", "     12", true), 1);
  EXPECT_FALSE(program.ctx.session.settings().exact);
  EXPECT_FALSE(program.ctx.flocation_);
}

}  // namespace
}  // namespace importer
