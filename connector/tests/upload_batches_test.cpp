#include "connector/upload_batches.h"

#include "connector/pass.h"
#include "link/run_settings.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/fake_object_store.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using runtime::Context;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testkit::Holds;
using testkit::reference;
using Names = std::vector<std::string>;

const Names kEndpoints = {"/consult_record/", "/spectacle_job_record/", "/contact_lens_job_record/", "/bill_record/",
                          "/confirm_upload/"};

// Waiting records of every kind at two locations, all of patient 12, whom the cloud knows; every sync switch on.
class UploadBatches : public testkit::PracticeFixture {
 protected:
  UploadBatches() : PracticeFixture({.tables = testkit::allTables(), .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    ctx.notifier.debugLog = [this](const std::string& text) { debugLines.push_back(text); };
    for (const char* location : {"NTH", "STH"}) {
      for (const char* name : {"AppSyncPat", "AppSyncJob", "AppSyncBill", "AppSyncDoc"})
        practice.setSwitch(name, location);
    }
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    practice.addAll("VPatient", {{{"refnum", 11}}, {{"refnum", 12}, {"tulopatid", "cloud-12"}}});
    cloud.answer("/prepare_upload/", {.body = store.presignedForm("uploads/doc", "file-1")});
    int number = 1;
    for (const char* location : {"NTH", "STH"}) addRecords(location, number++);
  }

  void addRecords(const char* location, int number, int patient = 12) {
    const std::string n = reference(number);
    practice.add("vConsult", {{"location", location}, {"conrefnum", n}, {"refnum", patient}, {"lupload", true}});
    practice.add("vSpec", {{"location", location}, {"jobnum", n}, {"refnum", patient}, {"lupload", true}});
    practice.add("vc6Order", {{"location", location}, {"o6jobnum", n}, {"refnum", patient}, {"lupload", true}});
    practice.add("vAccount",
                 {{"location", location}, {"accnum", bill(number)}, {"refnum", patient}, {"lupload", true}});
    const std::string file = "D" + std::to_string(number) + ".PDF";
    practice.add("wDocument", {{"location", location},
                               {"pkey", number},
                               {"refnum", patient},
                               {"type", "Drawing"},
                               {"descptn", "scan"},
                               {"filename", file},
                               {"lupload", true}});
    practice.writeFile("Documents\\Drawings\\" + file, "scan " + std::to_string(number));
  }

  static std::string bill(int number) {
    const std::string digits = std::to_string(number);
    return "A" + std::string(7 - digits.size(), '0') + digits;
  }

  // The site of each record that reached the endpoint, in order.
  Names sites(std::string_view endpoint) const {
    Names found;
    for (const auto& request : cloud.requests(endpoint))
      found.push_back(platform::Json::parse(request.body).text("site_id"));
    return found;
  }

  Names field(std::string_view endpoint, std::string_view member) const {
    Names found;
    for (const auto& request : cloud.requests(endpoint))
      found.push_back(platform::Json::parse(request.body).text(member));
    return found;
  }

  // The pass with its upload steps and nothing else.
  void pass() {
    Steps steps;
    steps.checkregisterdll = [](Context&) { return true; };
    steps.IsBackUpHours = steps.IsTimeToRunTask = [](Context&, const std::string&) { return false; };
    steps.IsSameComputer = [](Context&, const std::string&) { return true; };
    const Steps::Step nothing = [](Context&, const std::string&) {};
    steps.ProcessTasks = steps.patientprocess = steps.consultprocess = steps.specjobprocess = nothing;
    steps.cljobprocess = steps.billingprocess = steps.paymentprocess = nothing;
    steps.BankingNumberProcess = steps.ProcessCommands = steps.CreateEmptyHeartBeatFile = nothing;
    steps.SendHeartBeat = [](Context&, const std::string&, const std::string&) {};
    syncwell(ctx, steps);
  }

  std::vector<platform::FileInfo> copies(std::string_view folder) const {
    return platform::listFiles(practice.path(folder));
  }

  testkit::FakeCloud cloud;
  testkit::FakeObjectStore store{cloud};
  Names debugLines;
};

TEST_F(UploadBatches, APassSendsEachWaitingRecordOnceUnderItsOwnLocation) {
  practice.writeFile("vdebug.txt");
  practice.update("VPatient", {{"refnum", 12}}, {{"lupload", true}});
  pass();

  for (const std::string& endpoint : kEndpoints) {
    SCOPED_TRACE(endpoint);
    EXPECT_THAT(sites(endpoint), ElementsAre("A1-B2", "A1-B3"));
  }
  EXPECT_THAT(store.files(), SizeIs(2));
  for (const char* table : {"vConsult", "vSpec", "vc6Order", "vAccount", "wDocument"}) {
    EXPECT_THAT(practice.column(table, "lupload"), Each(false)) << table;
  }
  EXPECT_THAT(cloud.requests("/patient_update/"), SizeIs(1));
  EXPECT_THAT(practice.row("VPatient", {{"refnum", 12}}), Holds({{"lupload", false}}));

  cloud.clearRequests();
  pass();
  EXPECT_THAT(cloud.requests(), IsEmpty());
}

TEST_F(UploadBatches, OnlyWaitingRecordsOfKnownPatientsAreTaken) {
  practice.update("vConsult", {{"location", "NTH"}}, {{"sendcount", 3}});
  practice.update("vAccount", {{"location", "NTH"}}, {{"refnum", 11}});
  practice.update("vSpec", {{"location", "NTH"}}, {{"lupload", false}});
  practice.update("vc6Order", {{"location", "NTH"}}, {{"ocontuloid", "from-the-cloud"}});
  practice.update("wDocument", {{"location", "NTH"}}, {{"refnum", 11}});

  for (const auto step : {UploadConsultFile, UploadSpecJobFile, UploadCLJobFile, UploadBillFile, UploadDocumentFile})
    step(ctx, "NTH");

  for (const std::string& endpoint : kEndpoints) EXPECT_THAT(sites(endpoint), ElementsAre("A1-B3")) << endpoint;
  // Neither counted nor cleared.
  EXPECT_THAT(practice.row("vConsult", {{"location", "NTH"}}), Holds({{"lupload", true}, {"sendcount", 3}}));
  EXPECT_THAT(practice.row("vc6Order", {{"location", "NTH"}}), Holds({{"lupload", true}, {"sendcount", 0}}));
  EXPECT_THAT(practice.row("vAccount", {{"location", "NTH"}}), Holds({{"lupload", true}, {"sendcount", 0}}));
}

TEST_F(UploadBatches, ABatchTakesTheFewestAttemptsFirstUpToItsSize) {
  practice.setOption("BatchSize", " 3 ", "NTH");
  addRecords("NTH", 3);
  addRecords("STH", 4);
  practice.update("vAccount", {{"accnum", bill(1)}}, {{"sendcount", 2}});
  practice.update("vAccount", {{"accnum", bill(4)}}, {{"sendcount", 1}});

  UploadBillFile(ctx, "NTH");
  // No attempts yet: NTH 3, STH 2; then STH 4 with one.
  EXPECT_THAT(field("/bill_record/", "account_number"), ElementsAre(bill(3), bill(2), bill(4)));
  EXPECT_EQ(batchSize(ctx, "STH"), 300);
  for (const char* size : {"", "0", "-5", "ten", "2x"}) {
    practice.setOption("BatchSize", size, "STH");
    EXPECT_EQ(batchSize(ctx, "STH"), 300) << size;
  }
}

TEST_F(UploadBatches, CopiesOfTheServedLocationGoOnlyAfterASuccess) {
  for (const char* folder : {"syncwell\\billing\\NTH\\", "syncwell\\billing\\STH\\"}) {
    practice.writeFile(std::string(folder) + "old.json");
    practice.writeFile(std::string(folder) + "note.txt");
    practice.writeFile(std::string(folder) + "sub\\deep.json");
  }
  practice.writeFile("syncwell\\clJob\\NTH\\other.json");
  practice.writeFile("syncwell\\clJob\\NTH\\clJob.old.json");

  // Every post rejected: nothing goes.
  cloud.answer("/bill_record/", {.status = 500});
  UploadBillFile(ctx, "NTH");
  EXPECT_THAT(copies("syncwell\\billing\\NTH"), SizeIs(2));
  EXPECT_THAT(practice.column("vAccount", "sendcount"), Each(1));

  // A record whose lock does not come is skipped, and a skip is no success.
  cloud.answer("/bill_record/", {});
  practice.update("vAccount", {}, {{"sendcount", 0}});
  holdFirstRow("vAccount");
  practice.update("vAccount", {{"location", "STH"}}, {{"lupload", false}});
  UploadBillFile(ctx, "NTH");
  EXPECT_THAT(copies("syncwell\\billing\\NTH"), SizeIs(2));
  other.closeAll();

  UploadBillFile(ctx, "NTH");
  Names left;
  for (const auto& copy : copies("syncwell\\billing\\NTH")) left.push_back(copy.path.filename().string());
  EXPECT_THAT(left, ElementsAre("note.txt"));
  EXPECT_TRUE(practice.exists("syncwell\\billing\\NTH\\sub\\deep.json"));
  EXPECT_TRUE(practice.exists("syncwell\\billing\\STH\\old.json"));

  UploadCLJobFile(ctx, "NTH");
  EXPECT_TRUE(practice.exists("syncwell\\clJob\\NTH\\other.json"));
  EXPECT_FALSE(practice.exists("syncwell\\clJob\\NTH\\clJob.old.json"));
}

TEST_F(UploadBatches, ThePatientBatchTellsItsFailureOnEverySettingsRow) {
  practice.update("VPatient", {{"refnum", 12}}, {{"lupload", true}});
  cloud.answerOnce("/patient_update/", {.status = 500});
  UploadPatientFile(ctx, "NTH");
  EXPECT_THAT(practice.column("vsftpcfg", "lerror"), Each(true));

  practice.update("VPatient", {{"refnum", 12}}, {{"lupload", false}});
  UploadPatientFile(ctx, "NTH");
  EXPECT_THAT(practice.column("vsftpcfg", "lerror"), Each(false));
}

TEST_F(UploadBatches, ThePaymentKindsSendTheirWaitingRecords) {
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000001"}, {"refnum", 12}, {"lupload", true}});
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000002"}, {"refnum", 11}, {"lupload", true}});
  practice.add("vCSale", {{"location", "NTH"}, {"reciptno", "C0000001"}, {"lupload", true}});
  practice.add("vBBPay", {{"location", "STH"}, {"billno", "000001"}, {"payno", 1}, {"lupload", true}});
  UploadPaymentFile(ctx, "NTH");
  UploadCashPaymentFile(ctx, "NTH");
  UploadBatchPaymentFile(ctx, "NTH");
  // The payment of the patient whom the cloud does not know waits.
  EXPECT_THAT(field("/payment_record/", "pay_ref"), ElementsAre("P0000001", "C_NTHC0000001", "B_STH0000011"));
  EXPECT_THAT(practice.column("vPayment", "lupload"), ElementsAre(false, true));
  EXPECT_THAT(practice.column("vCSale", "lupload"), ElementsAre(false));
  EXPECT_THAT(practice.column("vBBPay", "lupload"), ElementsAre(false));
}

TEST_F(UploadBatches, TheDocumentBatchStartsNoDocumentAfterAMinute) {
  addRecords("NTH", 3);
  cloud.answerWith("/confirm_upload/", [this](const testkit::CloudRequest&) {
    program.clock.set(program.clock.now().plusSeconds(31));
    return testkit::CloudAnswer();
  });
  UploadDocumentFile(ctx, "NTH");
  EXPECT_THAT(cloud.requests("/confirm_upload/"), SizeIs(2));
  // In the batch's order NTH 1, NTH 3, STH 2.
  EXPECT_THAT(practice.column("wDocument", "lupload"), ElementsAre(false, true, false));
}

TEST_F(UploadBatches, DuplicatedCloudIdentifiersAreCounted) {
  const std::string file = "syncwell\\Patient\\NTH\\Error\\TuloIdDuplicate.txt";
  CheckTuloId(ctx, "NTH");
  EXPECT_FALSE(practice.exists(file));

  practice.addAll("VPatient", {{{"refnum", 13}, {"tulopatid", "cloud-12"}},
                               {{"refnum", 14}, {"tulopatid", "cloud-14"}},
                               {{"refnum", 15}, {"tulopatid", "cloud-14"}},
                               {{"refnum", 16}, {"tulopatid", "cloud-14"}},
                               {{"refnum", 17}, {"tulopatid", "cloud-17"}}});
  CheckTuloId(ctx, "NTH");
  EXPECT_EQ(practice.readFile(file), "2 Tulo Id duplicated ");
  CheckTuloId(ctx, "");
  EXPECT_EQ(practice.readFile("syncwell\\Patient\\Error\\TuloIdDuplicate.txt"), "2 Tulo Id duplicated ");
}

}  // namespace
}  // namespace connector
