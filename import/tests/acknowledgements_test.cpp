/*
 * Tests how confirmations from the cloud are applied to practice rows, and how the program's own
 * confirmations are posted. Incoming pages go through apply, which parses the JSON text and passes
 * it to applyAcknowledgements; the tests then read the row's `acked` field and the kind's log.
 * Outgoing ones are compared with the requests that a fake cloud recorded, or with the log when
 * the post fails. The practice has two locations, so that rows with equal numbers can be told
 * apart by place.
 */
#include "import/acknowledgements.h"

#include "import/kinds.h"
#include "link/run_settings.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace importer {
namespace {

using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::string>;

// A practice of two locations whose cloud accepts every post.
class Acknowledgements : public testkit::PracticeFixture {
 protected:
  Acknowledgements()
      : PracticeFixture({.tables = {"vConsult", "vSpec1", "vc6Order", "vAccount", "vPayment", "vBBPay", "vCSale"},
                         .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    // Rows are looked up by location as well as number; the tests with equal numbers at two places
    // depend on it.
    ctx.flocation_ = true;
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    // The token belongs to STH alone, which leaves NTH as the location whose posts cannot be sent.
    practice.setOption("AppToken", "secret", "STH");
  }

  bool apply(const Kind& kind, AckKind ackKind, const std::string& page) {
    return applyAcknowledgements(ctx, kind, ackKind, Json::parse(page));
  }

  Texts logged(const Kind& kind) const { return testkit::logEntries(practice, kind.log); }
  bool acked(std::string_view table, const xb::FieldValues& where) const {
    return practice.row(table, where)["acked"].logical();
  }

  testkit::FakeCloud cloud;
};

TEST_F(Acknowledgements, MarkRowsWhoseModificationIsTheOneConfirmed) {
  // Row 42 matches its confirmation, row 43 has moved past the one confirmed, and row 44 exists
  // only at NTH.
  practice.addAll("vConsult", {{{"location", "STH"}, {"conrefnum", 42}, {"modiid", 3}},
                               {{"location", "STH"}, {"conrefnum", 43}, {"modiid", 5}},
                               {{"location", "NTH"}, {"conrefnum", 44}, {"modiid", 1}}});
  // The third element names 44 at the wrong location and is logged as missing; the fourth has
  // blanks around its location and before its number, yet still marks the row.
  EXPECT_TRUE(apply(kConsultKind, AckKind::Consult, R"([
    {"record_type": "CONSULT_ACK", "store_location": "STH", "quorlex_consult_id": "42", "quorlex_modification_id": "3"},
    {"record_type": "CONSULT_ACK", "store_location": "STH", "quorlex_consult_id": "43", "quorlex_modification_id": "4"},
    {"record_type": "CONSULT_ACK", "store_location": "STH", "quorlex_consult_id": "44", "quorlex_modification_id": "1"},
    {"record_type": "CONSULT_ACK", "store_location": " NTH ", "quorlex_consult_id": " 44", "quorlex_modification_id": "1"}])"));
  EXPECT_TRUE(acked("vConsult", {{"conrefnum", 42}}));
  EXPECT_FALSE(acked("vConsult", {{"conrefnum", 43}}));  // a lower number than the row's
  EXPECT_TRUE(acked("vConsult", {{"conrefnum", 44}}));
  // The confirmation for 43 leaves no line in the log: a row that changed since is not an error.
  EXPECT_THAT(logged(kConsultKind), ElementsAre("Cannot find the consult record in Quorlex for 'STH     44'"));
}

TEST_F(Acknowledgements, EveryKindFindsItsRowOrLogsItsMissing) {
  practice.add("vSpec1", {{"location", "STH"}, {"jobnum", 7}, {"modiid", 2}});
  practice.add("vc6Order", {{"location", "STH"}, {"o6jobnum", 8}, {"modiid", 2}});
  practice.add("vAccount", {{"location", "STH"}, {"accnum", "A0000009"}, {"modiid", 2}});
  struct Case {
    const Kind& kind;
    AckKind ackKind;
    std::string idKey, found, missing, missingLog;
    std::string_view table;
    xb::FieldValues row;
  };
  const Case cases[] = {
      {kSpecJobKind,
       AckKind::SpecJob,
       "quorlex_spec_job_id",
       "7",
       "70",
       "Cannot find the spec job record in Quorlex for 'STH     70'",
       "vSpec1",
       {{"jobnum", 7}}},
      {kCLJobKind,
       AckKind::CLJob,
       "quorlex_cl_job_id",
       "8",
       "80",
       "Cannot find the CL job record in Quorlex for 'STH     80'",
       "vc6Order",
       {{"o6jobnum", 8}}},
      {kBillingKind,
       AckKind::Bill,
       "quorlex_bill_id",
       " A0000009 ",
       "A0000010",
       "Cannot find the billing record in Quorlex for 'STHA0000010'",
       "vAccount",
       {{"accnum", "A0000009"}}},
  };
  for (const Case& c : cases) {
    const std::string type(ackRecordType(c.ackKind));
    const auto element = [&](const std::string& id) {
      // The page differs between kinds only in the record type and the key that holds the number.
      return R"({"record_type": ")" + type + R"(", "store_location": "STH", ")" + c.idKey + R"(": ")" + id +
             R"(", "quorlex_modification_id": "2"})";
    };
    // One page holds a number that exists and one that does not; the missing one must not fail the
    // page.
    EXPECT_TRUE(apply(c.kind, c.ackKind, "[" + element(c.found) + "," + element(c.missing) + "]")) << type;
    EXPECT_TRUE(acked(c.table, c.row)) << type;
    // Each kind writes to its own log, so earlier cases add nothing here.
    EXPECT_THAT(logged(c.kind), ElementsAre(c.missingLog));
  }
}

TEST_F(Acknowledgements, APaymentPageMixesItsThreeCategories) {
  practice.add("vPayment", {{"location", "STH"}, {"payref", "P0000001"}, {"modiid", 1}});
  practice.add("vBBPay", {{"location", "STH"}, {"billno", "B00001"}, {"payno", 3}, {"modiid", 1}});
  // Both locations hold receipt R0000001, and the NTH row comes first, so a search by receipt
  // alone could mark the wrong one.
  practice.addAll("vCSale", {{{"location", "NTH"}, {"reciptno", "R0000001"}, {"modiid", 1}},
                             {{"location", "STH"}, {"reciptno", "R0000001"}, {"modiid", 1}}});
  // The category decides the table and the key: a payment id, a bill number with a payment number,
  // or a receipt number. The last element's category is none of the three and is passed over
  // without a log line.
  EXPECT_TRUE(apply(kPaymentKind, AckKind::Payment, R"([
    {"store_location": "STH", "quorlex_payment_category": "PATIENT", "quorlex_payment_id": "P0000001",
     "quorlex_modification_id": "1"},
    {"store_location": "STH", "quorlex_payment_category": "BATCH", "bill_number": "B00001", "payment_number": "3",
     "quorlex_modification_id": "1"},
    {"store_location": "STH", "quorlex_payment_category": "CASH", "recipt_number": "R0000001",
     "quorlex_modification_id": "1"},
    {"store_location": "STH", "quorlex_payment_category": "CASH", "recipt_number": "R0000002",
     "quorlex_modification_id": "1"},
    {"store_location": "STH", "quorlex_payment_category": "OTHER", "quorlex_payment_id": "P0000001"}])"));
  EXPECT_TRUE(acked("vPayment", {}));
  EXPECT_TRUE(acked("vBBPay", {}));
  EXPECT_FALSE(acked("vCSale", {{"location", "NTH"}}));
  EXPECT_TRUE(acked("vCSale", {{"location", "STH"}}));
  EXPECT_THAT(logged(kPaymentKind), ElementsAre("Cannot find the cash payment record in Quorlex for 'STHR0000002'"));
}

TEST_F(Acknowledgements, APaymentPageWithoutItsCategoryStaysQueued) {
  EXPECT_FALSE(apply(kPaymentKind, AckKind::Payment, R"([{"store_location": "STH", "quorlex_payment_id": "1"}])"));
  // The trailing space is part of the message.
  EXPECT_THAT(logged(kPaymentKind), ElementsAre("Payment Category for payment ACK is empty "));
}

TEST_F(Acknowledgements, ARowThatIsHeldStaysUnconfirmed) {
  practice.add("vConsult", {{"location", "STH"}, {"conrefnum", 42}, {"modiid", 3}});
  holdFirstRow("vConsult");
  // The page counts as applied though its row could not be marked.
  EXPECT_TRUE(apply(kConsultKind, AckKind::Consult,
                    R"([{"store_location": "STH", "quorlex_consult_id": "42", "quorlex_modification_id": "3"}])"));
  other.closeAll();
  EXPECT_FALSE(acked("vConsult", {}));
}

TEST_F(Acknowledgements, PostsTheirMembersInOrderAsValidJson) {
  // Blanks around the site and modification are trimmed; the quote and backslash inside the cloud
  // identifier are kept and escaped.
  EXPECT_TRUE(UploadConsultAckFile(ctx, "STH", " A1-B3 ", "cl\"oud\\1", " 7 "));
  EXPECT_TRUE(UploadPaymentAckFile(ctx, "STH", "A1-B3", "pay-1", "2", "000123"));
  const auto posts = cloud.requests();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].path, "/api/quorlex/consult_ack/");
  EXPECT_EQ(posts[0].header("Authorization"), "Token secret");
  EXPECT_EQ(posts[0].header("Accept"), "application/json");
  EXPECT_EQ(posts[0].body, R"({"site_id":"A1-B3","tulo_consult_id":"cl\"oud\\1","tulo_modification_id":"7",)"
                           R"("record_type":"CONSULT_ACK"})");
  EXPECT_EQ(posts[1].path, "/api/quorlex/payment_ack/");
  // The banking number is the last argument but stands before the modification in the body, and
  // keeps its leading zeros.
  EXPECT_EQ(posts[1].body,
            R"({"site_id":"A1-B3","tulo_payment_id":"pay-1","banking_number":"000123","tulo_modification_id":"2",)"
            R"("record_type":"PAYMENT_ACK"})");
}

TEST_F(Acknowledgements, APostThatFailsIsLoggedToTheKindsLog) {
  // A status of 200 is not enough: the answer's body reports a failure. In the raw string the
  // backslashes belong to the body, and the log must show them unchanged.
  cloud.answer("spectacle_job_ack/", {.status = 200, .body = R"({\"status\": \"failed\"})"});
  EXPECT_FALSE(UploadSpecJobAckFile(ctx, "STH", "A1-B3", "job-1", "1"));
  const Texts entries = logged(kSpecJobKind);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], std::string(43, '=') + "\rFailed to post Json file " + R"({\"status\": \"failed\"})");
  EXPECT_TRUE(entries[1].starts_with("Http header = "));
  EXPECT_TRUE(entries[2].starts_with("Json file content = {\"site_id\":\"A1-B3\""));

  EXPECT_FALSE(UploadBillingAckFile(ctx, "NTH", "A1-B2", "bill-1", "1"));  // NTH has no token
  EXPECT_THAT(logged(kBillingKind), ElementsAre("Failed to find the API URL or Token setting"));
}

}  // namespace
}  // namespace importer
