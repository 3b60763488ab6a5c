// Records entered in the cloud, brought into the practice by whole passes of the connector program.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/process.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_matchers.h"
#include "testkit/temp_dir.h"

namespace {

using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::Holds;
using testkit::reference;

// Each value is stored as JSON text, numbers included, so an amount of 120 passed through
// std::to_string is sent as "120.000000".
Json object(const std::vector<std::pair<std::string, std::string>>& members) {
  Json json = Json::object();
  for (const auto& [key, value] : members) json.set(key, Json(value));
  return json;
}

// An empty `patient` leaves the bill without an owner, which the first test uses for its counter
// sale. The single detail line carries the full `amount`, so line and bill totals agree, and its
// position "1" is the one that payment() refers to.
Json bill(const std::string& cloudId, const std::string& patient, double amount,
          const std::string& modification = "1") {
  return object({{"record_type", "bill"},
                 {"patient_number", patient},
                 {"tulo_bill_id", cloudId},
                 {"tulo_modification_id", modification},
                 {"site_id", "A1-B3"},
                 {"store_location", "STH"},
                 {"account_type", "A"},
                 {"account_date", "2026-12-20"},
                 {"status", "E"},
                 {"bill_details[0].account_position", "1"},
                 {"bill_details[0].paid_by", "P"},
                 {"bill_details[0].code", "CASE"},
                 {"bill_details[0].item_description", "Spectacle case"},
                 {"bill_details[0].item_amount", std::to_string(amount)}});
}

// `billId` is the cloud's id of the bill, not the practice's number, so the connector has to look
// the bill up. Money received is negative: -100 against a bill of 120 leaves 20 owing. The same
// amount stands in the header and in the one detail, so nothing is left unallocated.
Json payment(const std::string& cloudId, const std::string& billId, double amount) {
  return object({{"record_type", "payment"},
                 {"refnum", "12"},
                 {"tulo_payment_id", cloudId},
                 {"tulo_modification_id", "1"},
                 {"site_id", "A1-B3"},
                 {"store_location", "STH"},
                 {"banking_number", "000042"},
                 {"acc_type", "A"},
                 {"pay_date", "2026-12-21"},
                 {"pay_amount", std::to_string(amount)},
                 {"payment_details[0].acc_num", billId},
                 {"payment_details[0].ipos", "1"},
                 {"payment_details[0].pay_amount", std::to_string(amount)}});
}

// A practice of two locations whose south location takes records from the cloud.
class CloudRecords : public testing::Test {
 protected:
  // Runs before each test, since GoogleTest builds a new fixture for every one. The patient is
  // already in the practice under number 12 with a cloud id, so the bills and payments made by the
  // helpers above refer to someone who exists.
  CloudRecords() {
    for (const char* location : {"NTH", "STH"}) practice.setOption("BackupHour", "99", location);
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.add("VPatient", {{"refnum", reference(12)}, {"tulopatid", "cloud-patient-12"}});
  }

  // Sets the switches at STH alone; NTH stays as it was created, so each test covers a practice
  // where just one location takes records.
  void switchOn(std::initializer_list<const char*> switches) {
    for (const char* name : switches) practice.setSwitch(name, "STH");
  }

  // Starts the real program and returns at once; the caller has to wait() for it. `name` keeps the
  // output files of passes that run side by side apart. The environment points the program at this
  // test's own practice and at the fake cloud's certificate file.
  platform::Process syncwell(const std::string& name) const {
    return platform::Process({QX_SYNCWELL}, {.outputFile = streams.path() / (name + ".out"),
                                             .errorFile = streams.path() / (name + ".err"),
                                             .endWithParent = true,
                                             .environment = {{"QUORLEX_FOLDER", practice.folder().string()},
                                                             {"QUORLEX_CA_FILE", cloud.caFile().string()},
                                                             {"QUORLEX_ECHO", std::nullopt}}});
  }

  // Filters by method, because the fake cloud records other requests under the same paths too. The
  // bodies are what the connector sent back, so their number shows how many acknowledgements went
  // out.
  std::vector<std::string> posted(const std::string& endpoint) const {
    std::vector<std::string> bodies;
    for (const auto& request : cloud.requests("/" + endpoint + "/")) {
      if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
  }

  // How many rows hold each value of the field.
  std::map<std::string, int> counted(std::string_view table, std::string_view field) const {
    std::map<std::string, int> counts;
    // A missing key starts at zero, so the first row gives 1. A value that two rows share shows as
    // 2 instead of vanishing, as it would in a set.
    for (const auto& row : practice.rows(table)) ++counts[row[field].text()];
    return counts;
  }

  // Declared before the members that follow and so built first; all three are ready when the
  // constructor body uses `practice` and `cloud`.
  testkit::Practice practice{{.tables = testkit::allTables(), .locations = {"NTH", "STH"}}};
  testkit::FakeCloud cloud;
  testkit::TempDir streams;
};

// One pass takes every kind the cloud serves. A payment finds the bill that came in the same pass, and each patient's
// balance follows its bills and payments.
TEST_F(CloudRecords, OnePassAppliesWhatTheCloudServesBillsBeforePayments) {
  switchOn({"AppSyncPat", "AppSyncJob", "AppSyncBill", "NewConsult", "NewSpecJob"});
  cloud.servePages("/patient_update/", {object({{"quorlex_patient_id", "12"},
                                                {"tulo_patient_id", "cloud-patient-12"},
                                                {"store_location", "STH"},
                                                {"surname", "Kelly"}})
                                            .compact()});
  cloud.servePages("/consult_record/retrieve_consult/", {object({{"record_type", "consult"},
                                                                 {"patient_no", "12"},
                                                                 {"tulo_consult_id", "cloud-consult-1"},
                                                                 {"tulo_modification_id", "1"},
                                                                 {"store_location", "STH"},
                                                                 {"site_id", "A1-B3"},
                                                                 {"billing_status", "PENDING"},
                                                                 {"consult_date", "2026-12-20"}})
                                                             .compact()});
  cloud.servePages(
      "/spectacle_job_record/",
      {object({{"tulo_spec_job_id", "cloud-job-1"}, {"patient_no", "12"}, {"store_location", "STH"}}).compact()});
  cloud.servePages(
      "/contact_lens_job_record/",
      {object({{"tulo_cl_job_id", "cloud-cl-1"}, {"patient_no", "12"}, {"store_location", "STH"}}).compact()});
  // Without a patient, and with a payment amount and type of its own, this record is expected in
  // the counter sale tables and not in vAccount. It travels through the same endpoint as the
  // ordinary bill.
  Json sale = bill("cloud-sale-1", "", 18.95);
  sale.set("payment_amount", Json("18.95"));
  sale.set("pay_type", Json("CASH"));
  cloud.servePages("/bill_record/", {bill("cloud-bill-1", "12", 120).compact(), sale.compact()});
  // Names the bill by its cloud id. The practice has no such bill until this pass creates it, so
  // the allocation can succeed in one pass if bills are handled before payments.
  cloud.servePages("/payment_record/", {payment("cloud-pay-1", "cloud-bill-1", -100).compact()});

  platform::Process pass = syncwell("pass");
  EXPECT_EQ(pass.wait(), 0);

  // The consult.
  EXPECT_THAT(practice.rows("vConsult"),
              ElementsAre(Holds({{"location", "STH"}, {"refnum", reference(12)}, {"contuloid", "cloud-consult-1"}})));
  EXPECT_THAT(practice.rows("vConSpec"), SizeIs(1));
  EXPECT_THAT(posted("consult_ack"), SizeIs(1));
  // The bill, its line, and the patient's balance after the payment.
  EXPECT_THAT(practice.rows("vAccount"), ElementsAre(Holds({{"location", "STH"},
                                                            {"accnum", "A0000001"},
                                                            {"refnum", reference(12)},
                                                            {"tulobillid", "cloud-bill-1"},
                                                            {"pamount", 120},
                                                            {"payalloc", -100}})));
  EXPECT_THAT(practice.rows("vAccItem"), ElementsAre(Holds({{"accnum", "A0000001"}, {"itemamt", 120}})));
  // The balance follows from both records: 120 billed less 100 paid is 20. A balance worked out
  // before the payment would still be 120.
  EXPECT_EQ(practice.row("VPatFlag", {{"refnum", reference(12)}})["conbal"].number(), 20);
  // The counter sale.
  EXPECT_THAT(practice.rows("vCSale"),
              ElementsAre(Holds({{"reciptno", "C0000001"}, {"amount", 18.95}, {"tulobillid", "cloud-sale-1"}})));
  EXPECT_THAT(practice.rows("vCSItem"), ElementsAre(Holds({{"receiptno", "C0000001"}, {"price", 18.95}})));
  // Two, because the bill and the counter sale are each acknowledged.
  EXPECT_THAT(posted("bill_ack"), SizeIs(2));
  // The payment.
  EXPECT_THAT(practice.rows("vPayment"), ElementsAre(Holds({{"payref", "P0000001"}, {"tulopayid", "cloud-pay-1"}})));
  EXPECT_THAT(practice.rows("vPayItem"), ElementsAre(Holds({{"accnum", "A0000001"}, {"payamt", -100}})));
  EXPECT_THAT(posted("payment_ack"), ElementsAre(testing::HasSubstr(R"("banking_number":"000042")")));
  // Files waiting in these folders would mean that a record was fetched but not finished.
  for (const char* kind : {"consult", "billing", "payment"}) {
    EXPECT_THAT(platform::listFiles(practice.path(std::string("syncwell\\") + kind + "\\STH\\temp\\")), IsEmpty())
        << kind;
  }
  // A pass may end with 0 and still have written entries here, so the exit code alone would not be
  // enough.
  for (const char* log : {"log\\ConsultUpdateLog.txt", "log\\BillingUpdateLog.txt", "log\\PaymentUpdateLog.txt"}) {
    EXPECT_THAT(testkit::logEntries(practice, log), IsEmpty()) << log;
  }
}

// Two passes at once over the same queue: the claims keep each file to one of them, and a bill or payment that two
// files bring is made once.
TEST_F(CloudRecords, TwoPassesAtOnceMakeEachBillAndPaymentOnce) {
  switchOn({"AppSyncBill", "NewSpecJob"});
  constexpr int kBills = 8;
  int file = 0;
  // The counter is shared by both kinds and rises with each call, giving names such as
  // billing1.json and payment2.json. Copies of one record therefore lie in separate files and do
  // not overwrite each other.
  const auto queue = [&](const std::string& kind, const Json& record) {
    practice.writeFile("syncwell\\" + kind + "\\STH\\temp\\" + kind + std::to_string(++file) + ".json",
                       record.compact());
  };
  // Three copies of eight bills and eight payments make 48 files. Amounts differ by number: bill 3
  // is for 30 and its payment is -3. The copies share cloud id and modification, so one of each is
  // all that may be made.
  for (int copy = 0; copy < 3; ++copy) {
    for (int number = 1; number <= kBills; ++number) {
      queue("billing", bill("cloud-bill-" + std::to_string(number), "12", 10 * number));
      queue("payment", payment("cloud-pay-" + std::to_string(number), "cloud-bill-" + std::to_string(number), -number));
    }
  }

  // Both are started before either is waited for, so that they can overlap; waiting in between
  // would run them one after the other and test nothing about claims.
  platform::Process first = syncwell("first");
  platform::Process second = syncwell("second");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  // A payment whose file came before its bill's waits for a later pass, once its claim has gone stale.
  practice.update("vlockfile", {}, {{"createdate", testkit::dateTime("2026-01-01 00:00:00")}});
  platform::Process third = syncwell("third");
  EXPECT_EQ(third.wait(), 0);

  const std::map<std::string, int> bills = counted("vAccount", "tulobillid");
  const std::map<std::string, int> payments = counted("vPayment", "tulopayid");
  // The maps have one entry per distinct cloud id, so their size shows that none is missing, while
  // the loops below show that none is doubled. ASSERT ends the test here if the sizes are wrong.
  ASSERT_THAT(bills, SizeIs(kBills));
  ASSERT_THAT(payments, SizeIs(kBills));
  for (const auto& [cloudId, rows] : bills) EXPECT_EQ(rows, 1) << cloudId;
  for (const auto& [cloudId, rows] : payments) EXPECT_EQ(rows, 1) << cloudId;
  // Eight distinct numbers for eight bills prove that the two processes did not hand out the same
  // bill number twice.
  std::set<std::string> numbers;
  for (const auto& row : practice.rows("vAccount")) numbers.insert(row["accnum"].text());
  EXPECT_THAT(numbers, SizeIs(kBills));
  // A record applied twice could add lines to an existing bill or payment without adding a second
  // header row; these two counts would reveal it.
  EXPECT_THAT(practice.rows("vAccItem"), SizeIs(kBills));
  EXPECT_THAT(practice.rows("vPayItem"), SizeIs(kBills));
  // The surplus copies must be used up as well, although they make no new rows.
  EXPECT_THAT(platform::listFiles(practice.path("syncwell\\billing\\STH\\temp\\")), IsEmpty());
  EXPECT_THAT(platform::listFiles(practice.path("syncwell\\payment\\STH\\temp\\")), IsEmpty());
}

}  // namespace
