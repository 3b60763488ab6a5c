#include "export/payment.h"

#include "export/tests/record_members.h"
#include "link/run_settings.h"
#include "platform/files.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace exporter {
namespace {

using platform::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using testing::IsSubsetOf;
using testing::MatchesRegex;
using testing::SizeIs;
using testing::StartsWith;
using testkit::Holds;

// The bill switch on at the other location only, a patient 12 whom the cloud knows and a doctor JD.
class PaymentExport : public testkit::PracticeFixture {
 protected:
  PaymentExport()
      : PracticeFixture({.tables = {"vPayItem", "vCSItem", "vDoctor", "vBBPay"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setSwitch("AppSyncBill", "NTH");
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    practice.addAll("VPatient", {{{"refnum", "     11"}}, {{"refnum", "     12"}, {"tulopatid", " cloud-12"}}});
    practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane "}, {"sname", "Doe"}});
  }

  Json lastPosted() const { return Json::parse(cloud.requests().at(cloud.requests().size() - 1).body); }
  std::vector<Member> lastMembers() const { return recordMembers(cloud.requests().back().body); }
  std::vector<xb::Value> errorFlags() const { return practice.column("vsftpcfg", "lpyerror"); }
  std::vector<platform::FileInfo> copies(std::string_view folder) const {
    return platform::listFiles(practice.path(folder));
  }

  testkit::FakeCloud cloud;
};

// --- Patient payments ---

class PatientPayment : public PaymentExport {
 protected:
  PatientPayment() {
    practice.add("vPayment", {{"location", "STH"},
                              {"payref", "P0000001"},
                              {"refnum", "     12"},
                              {"payamt", 25.5},
                              {"optom", "JD"},
                              {"paydate", "2026-03-07"},
                              {"lupload", true}});
    practice.addAll("vPayItem", {{{"location", "STH"}, {"paynum", "P0000001"}, {"ipos", 2}, {"accnum", "A0000002"}},
                                 {{"location", "NTH"}, {"paynum", "P0000001"}, {"ipos", 1}},
                                 {{"location", "STH"}, {"paynum", "P0000002"}, {"ipos", 1}},
                                 {{"location", "STH"}, {"paynum", "P0000001"}, {"ipos", 1}, {"accnum", "A0000001"}}});
  }

  testkit::Record payment() const { return practice.row("vPayment", {{"payref", "P0000001"}}); }
};

TEST_F(PatientPayment, PostsThePaymentWithTheAllocationsOfItsLocation) {
  EXPECT_EQ(exportPayment(ctx, "P0000001", "STH"), Outcome::Sent);
  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(cloud.requests()[0].path, "/api/quorlex/payment_record/");
  const std::vector<Member> members = lastMembers();
  EXPECT_EQ(members.front(), Member("location", "STH"));
  EXPECT_THAT(std::vector<Member>({{"acc_type", ""},
                                   {"refnum", "12"},
                                   {"pay_ref", "P0000001"},
                                   {"pay_date", "2026-03-07"},
                                   {"pay_amount", "25.50"},
                                   {"optom_name", "Jane Doe"},
                                   {"optom", "JD"},
                                   {"lupload", "True"},
                                   {"sendcount", "1"},
                                   {"tulo_payment_id", ""},
                                   {"payment_details[0].acc_num", "A0000001"},
                                   {"payment_details[0].ipos", "1"},
                                   {"payment_details[1].acc_num", "A0000002"},
                                   {"payment_details[1].untax_amt1", "0.00"}}),
              IsSubsetOf(members));
  EXPECT_EQ(lastPosted().count("payment_details"), 2u);
  EXPECT_THAT(
      std::vector<Member>(members.end() - 5, members.end()),
      ElementsAre(Member("tulo_patient_id", "cloud-12"), Member("quorlex_payment_category", "PATIENT"),
                  Member("record_type", "payment"), Member("site_id", "A1-B3"), Member("quorlex_version", "26.1.17")));
  EXPECT_THAT(payment(), Holds({{"lupload", false}, {"sendcount", 1}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(copies("syncwell\\payment\\STH"), SizeIs(1));
}

TEST_F(PatientPayment, AnEmptyOptometristHasNoName) {
  practice.update("vPayment", {}, {{"optom", ""}});
  EXPECT_EQ(exportPayment(ctx, "P0000001", "STH"), Outcome::Sent);
  EXPECT_EQ(lastPosted().text("optom"), "");
  EXPECT_EQ(lastPosted().find("optom_name"), nullptr);
}

TEST_F(PatientPayment, OnlyAPaymentOfAPatientKnownToTheCloudIsSent) {
  struct Case {
    const char* name;
    xb::FieldValues before;
    Outcome outcome;
    int attempts;
    bool waiting;
  };
  const Case cases[] = {
      {"from the cloud", {{"tulopayid", "pay-1"}}, Outcome::NothingToSend, 0, false},
      {"patient unknown to the cloud", {{"refnum", "     11"}}, Outcome::Failed, 1, true},
      {"attempts used up", {{"sendcount", 4}}, Outcome::Skipped, 4, true},
      {"not waiting", {{"lupload", false}}, Outcome::Failed, 1, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    practice.update("vPayment", {}, {{"refnum", "     12"}, {"tulopayid", ""}, {"sendcount", 0}, {"lupload", true}});
    practice.update("vPayment", {}, test.before);
    EXPECT_EQ(exportPayment(ctx, "P0000001", "STH"), test.outcome);
    EXPECT_THAT(payment(), Holds({{"sendcount", test.attempts}, {"lupload", test.waiting}}));
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies("syncwell\\payment\\STH"), IsEmpty());
  EXPECT_FALSE(paymentjson(ctx, "P0000009", "STH"));
}

// --- Counter sales ---

class CashSale : public PaymentExport {
 protected:
  CashSale() {
    for (const char* location : {"NTH", "STH"}) {
      practice.add("vCSale", {{"location", location}, {"reciptno", "C0000001"}, {"amount", 9}, {"lupload", true}});
      practice.addAll("vCSItem", {{{"location", location}, {"receiptno", "C0000001"}, {"pos", 1}, {"code", location}},
                                  {{"location", location}, {"receiptno", "C0000002"}, {"pos", 1}}});
    }
  }

  testkit::Record sale(const char* location = "STH") const { return practice.row("vCSale", {{"location", location}}); }
};

TEST_F(CashSale, SendsOnlyTheSaleOfItsLocationWithItsItems) {
  EXPECT_EQ(exportCashSalePayment(ctx, "C0000001", "STH"), Outcome::Sent);
  const Json record = lastPosted();
  EXPECT_EQ(record.text("location"), "STH");
  EXPECT_EQ(record.text("recipt_number"), "C0000001");
  EXPECT_EQ(record.text("sendcount"), "1");
  EXPECT_EQ(record.count("payment_details"), 1u);
  EXPECT_EQ(record.text("payment_details[0].code"), "STH");
  EXPECT_EQ(record.text("payment_details[0].receipt_number"), "C0000001");
  EXPECT_EQ(record.find("tulo_patient_id"), nullptr);
  const std::vector<Member> members = lastMembers();
  EXPECT_THAT(
      std::vector<Member>(members.end() - 5, members.end()),
      ElementsAre(Member("pay_ref", "C_STHC0000001"), Member("quorlex_payment_category", "CASH"),
                  Member("record_type", "payment"), Member("site_id", "A1-B3"), Member("quorlex_version", "26.1.17")));
  EXPECT_THAT(sale("STH"), Holds({{"lupload", false}, {"sendcount", 1}}));
  EXPECT_THAT(sale("NTH"), Holds({{"lupload", true}, {"sendcount", 0}}));
  EXPECT_THAT(copies("syncwell\\cashpayment\\STH"), SizeIs(1));
}

TEST_F(CashSale, ASaleOfABlankLocationHasThePayReferenceOfItsNumberAlone) {
  practice.add("vCSale", {{"location", ""}, {"reciptno", "C0000007"}, {"lupload", true}});
  EXPECT_TRUE(cashsalepaymentjson(ctx, "C0000007"));
  EXPECT_EQ(lastPosted().text("pay_ref"), "C_C0000007");
  EXPECT_EQ(lastPosted().find("payment_details"), nullptr);
}

TEST_F(CashSale, ASaleNotWaitingIsNotCountedAndOneFromTheCloudIsCountedAndCleared) {
  practice.update("vCSale", {{"location", "STH"}}, {{"lupload", false}});
  EXPECT_EQ(exportCashSalePayment(ctx, "C0000001", "STH"), Outcome::Failed);
  EXPECT_THAT(sale(), Holds({{"sendcount", 0}}));

  practice.update("vCSale", {{"location", "STH"}}, {{"lupload", true}, {"tulobillid", "bill-9"}});
  EXPECT_EQ(exportCashSalePayment(ctx, "C0000001", "STH"), Outcome::NothingToSend);
  EXPECT_THAT(sale(), Holds({{"sendcount", 1}, {"lupload", false}}));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies("syncwell\\cashpayment\\STH"), IsEmpty());
}

TEST_F(CashSale, ARejectedSaleRaisesThePaymentFlagThatAPatientPaymentClears) {
  cloud.answerOnce("", {400, "bad sale"});
  EXPECT_EQ(exportCashSalePayment(ctx, "C0000001", "STH"), Outcome::Failed);
  EXPECT_THAT(errorFlags(), ElementsAre(true, true));
  // This export keeps the pass's two-digit years.
  EXPECT_THAT(practice.readFile("log\\CashPaymentLog.txt"), StartsWith("21/12/26 04:16:05 PM ERROR:"));
  EXPECT_FALSE(practice.exists("log\\PaymentLog.txt"));

  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000001"}, {"refnum", "     12"}, {"lupload", true}});
  EXPECT_EQ(exportPayment(ctx, "P0000001", "NTH"), Outcome::Sent);
  EXPECT_THAT(errorFlags(), ElementsAre(false, false));
}

// --- Bulk-bill batch payments ---

class BatchPayment : public PaymentExport {
 protected:
  BatchPayment() {
    for (const int number : {5, 10, 12})
      practice.add("vBBPay", {{"location", "STH"},
                              {"billno", "000042"},
                              {"payno", number},
                              {"payamt", number},
                              {"optom", "JD"},
                              {"note", " paid in full "},
                              {"lupload", true}});
  }

  testkit::Record payment(int number) const { return practice.row("vBBPay", {{"payno", number}}); }
};

TEST_F(BatchPayment, FindsEachPaymentOfTheBatchByItsNumber) {
  for (const int number : {5, 12}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(exportBulkBillPayment(ctx, "000042", number, "STH"), Outcome::Sent);
    const std::vector<Member> members = lastMembers();
    EXPECT_THAT(std::vector<Member>({{"payment_number", std::to_string(number)},
                                     {"payment_amount", std::to_string(number) + ".00"},
                                     {"optom_name", "Jane Doe"},
                                     {"optom", "JD"},
                                     {"note", "paid in full"},
                                     {"lupload", "True"},
                                     {"sendcount", "1"}}),
                IsSubsetOf(members));
    EXPECT_THAT(std::vector<Member>(members.end() - 5, members.end()),
                ElementsAre(Member("pay_ref", "B_STH000042" + std::to_string(number)),
                            Member("quorlex_payment_category", "BATCH"), Member("record_type", "payment"),
                            Member("site_id", "A1-B3"), Member("quorlex_version", "26.1.17")));
    EXPECT_THAT(payment(number), Holds({{"lupload", false}, {"sendcount", 1}}));
  }
  EXPECT_THAT(payment(10), Holds({{"lupload", true}, {"sendcount", 0}}));
  // Two copies of one batch in one second.
  const std::vector<platform::FileInfo> kept = copies("syncwell\\batchpayment\\STH");
  ASSERT_THAT(kept, SizeIs(2));
  for (const platform::FileInfo& copy : kept)
    EXPECT_THAT(copy.path.filename(), MatchesRegex(R"(batchpayment\.000042\.20261221-161605[0-9a-z]{7}\.json)"));
}

TEST_F(BatchPayment, APaymentNotFoundIsLoggedUncountedAndOneNotWaitingCounted) {
  // 100 is no payment 10, 3 none at all; neither counts an attempt on the row the table stands on.
  for (const int number : {100, 3}) EXPECT_EQ(exportBulkBillPayment(ctx, "000042", number, "STH"), Outcome::Failed);
  practice.update("vBBPay", {{"payno", 5}}, {{"lupload", false}});
  EXPECT_EQ(exportBulkBillPayment(ctx, "000042 ", 5, "STH"), Outcome::Failed);

  EXPECT_THAT(testkit::logEntries(practice, "log\\BatchPaymentLog.txt"),
              ElementsAre("Failed to find the Batch Record STH 000042", "Failed to find the Batch Record STH 000042",
                          "Failed to find the Batch Record STH 000042"));
  EXPECT_THAT(practice.column("vBBPay", "sendcount"), ElementsAre(1, 0, 0));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies("syncwell\\batchpayment\\STH"), IsEmpty());
}

TEST_F(BatchPayment, ARejectionIsLoggedAndRaisesNoFlag) {
  cloud.answerOnce("", {400, "bad batch"});
  EXPECT_EQ(exportBulkBillPayment(ctx, "000042", 5, "STH"), Outcome::Failed);
  EXPECT_THAT(testkit::logEntries(practice, "log\\BatchPaymentLog.txt"),
              ElementsAre(EndsWith("Failed to post Json file bad batch"), StartsWith("Http header = HTTP/1.1 400"),
                          StartsWith("Json file content = {"), "Not sent: the payment 000042"));
  EXPECT_THAT(errorFlags(), ElementsAre(false, false));
  EXPECT_THAT(payment(5), Holds({{"lupload", true}, {"sendcount", 1}}));
  EXPECT_TRUE(bulkbillpaymentjson(ctx, "000042", 5, "STH"));
}

}  // namespace
}  // namespace exporter
