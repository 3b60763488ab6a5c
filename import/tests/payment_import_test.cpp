/*
 * Feeds payment records from the cloud to the importer and checks what they leave behind: payment
 * and line rows, the allocation on the bills, the patient's balance, acknowledgements, queue and
 * log. The fixture seeds two bills of patient 12, cloudPayment builds records that name them by
 * cloud identifier, and run passes those to the importer. A record that cannot be applied yet
 * stays queued under a claim, so a test calls claimsExpire before the pass that is to take it up
 * again. Looping tests share one practice and must reset whatever the case before could have left.
 */
#include "import/payment_import.h"

#include "import/bill_numbers.h"
#include "import/entry_points.h"
#include "import/set_aside.h"
#include "import/tests/cloud_billing.h"
#include "platform/text.h"

namespace importer {
namespace {

using platform::Json;
using test::Pairs;
using test::Texts;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testkit::Holds;
using testkit::reference;

// A negative amount lowers what the patient owes. An empty bill makes a detail that names no bill.
struct Detail {
  std::string bill;  // the cloud identifier
  int position;
  double amount;
};

// A payment of patient 12 taken in the cloud at STH, one line per detail.
Json cloudPayment(const std::vector<Detail>& details = {{"cloud-bill-1", 1, -30}}, const Pairs& more = {}) {
  // The header amount is the sum of the lines: details of -30 and -20 send a pay_amount of
  // "-50.000000", since std::to_string writes six decimals.
  double total = 0;
  for (const Detail& detail : details) total += detail.amount;
  Pairs members = {{"record_type", "payment"},
                   {"refnum", "12"},
                   {"tulo_payment_id", "cloud-pay-1"},
                   {"tulo_modification_id", "3"},
                   {"quorlex_modification_id", "0"},
                   {"site_id", "A1-B3"},
                   {"store_location", "STH"},
                   {"banking_number", "000042"},
                   {"acc_type", "A"},
                   {"pay_date", "2026-12-21"},
                   {"pay_type", "CASH"},
                   {"pay_amount", std::to_string(total)}};
  // The index in the key counts from 0 and is independent of ipos, so a first detail at position
  // 100 is still payment_details[0]. An empty list adds no detail keys and leaves the total at
  // zero.
  for (size_t at = 0; at < details.size(); ++at) {
    const std::string element = "payment_details[" + std::to_string(at) + "].";
    members.emplace_back(element + "acc_num", details[at].bill);
    members.emplace_back(element + "ipos", std::to_string(details[at].position));
    members.emplace_back(element + "pay_amount", std::to_string(details[at].amount));
  }
  // The extra members come last because tests use them to replace a default, such as refnum or
  // pay_amount, and count on the later pair winning in the finished record.
  for (const auto& member : more) members.push_back(member);
  return test::record(members);
}

// Each test starts with the same two unpaid bills, together 80, so a balance expected below is 80
// less what was paid.
class CloudPayments : public test::CloudBilling {
 protected:
  CloudPayments() {
    cloudBill("A0000007", "cloud-bill-1", 30);
    cloudBill("A0000008", "cloud-bill-2", 50);
  }

  // This method hides the base's run, so the call has to name CloudBilling to reach the one with
  // three parameters.
  bool run(const std::vector<Json>& records, const std::vector<std::string>& ackPages = {}) {
    return CloudBilling::run(kPaymentKind, records, ackPages);
  }

  // A bill of patient 12 at STH that came from the cloud, with one line of that amount.
  void cloudBill(const std::string& number, const std::string& cloudId, double amount) {
    // The tulobillid is what a detail's acc_num is matched with; the number is what the payment
    // line then carries as accnum.
    practice.add("vAccount", {{"location", "STH"},
                              {"accnum", number},
                              {"acctype", "A"},
                              {"refnum", reference(12)},
                              {"accdate", "2026-12-20"},
                              {"status", "E"},
                              {"tulobillid", cloudId}});
    // The one line holds what is owed on the bill. It must repeat the location and number of the
    // account row to belong to it.
    practice.add("vAccItem", {{"location", "STH"},
                              {"accnum", number},
                              {"ipos", 1},
                              {"refnum", reference(12)},
                              {"paidby", "P"},
                              {"itemamt", amount}});
  }

  // Leaves a payment as if modification 3 had been imported before, under number P0000005. The
  // keys "K1", "K2" and so on differ from drawn ones, which shows whether an update kept a line or
  // made a new one. Every line pays A0000007, so a move to the other bill is visible too.
  void storedPayment(const std::vector<int>& positions) {
    practice.add("vPayment", {{"location", "STH"},
                              {"payref", "P0000005"},
                              {"refnum", reference(12)},
                              {"tulopayid", "cloud-pay-1"},
                              {"tulomoid", 3}});
    for (const int position : positions) {
      practice.add("vPayItem", {{"location", "STH"},
                                {"paynum", "P0000005"},
                                {"ipos", position},
                                {"pkey", "K" + std::to_string(position)},
                                {"accnum", "A0000007"},
                                {"accnumloc", "STH"}});
    }
  }

  // The lines of the payment, as position and primary key.
  Texts linesOf(const std::string& payment) const {
    // Positions are sorted as numbers, since as text "100" would come before "2". The key is
    // trimmed because a drawn one is stored right-aligned, as in "     300".
    std::vector<std::pair<int, std::string>> found;
    for (const auto& line : practice.rows("vPayItem", {{"paynum", payment}})) {
      found.emplace_back(static_cast<int>(line["ipos"].number()), std::string(platform::trim(line["pkey"].text())));
    }
    std::ranges::sort(found);
    Texts texts;
    for (const auto& [position, key] : found) texts.push_back(std::to_string(position) + " " + key);
    return texts;
  }

  double conbal() const { return practice.row("VPatFlag", {{"refnum", reference(12)}})["conbal"].number(); }
  // A waiting record would otherwise still be counted, and processed again, in the next case.
  // Removing a folder that does not exist is no error for remove_all.
  void clearQueue() { std::filesystem::remove_all(practice.path(folder(kPaymentKind, "temp"))); }
};

TEST_F(CloudPayments, ANewPaymentPaysItsBillAndIsAcknowledgedWithItsBankingNumber) {
  // Two counters in two rows are at work: the payment number comes from the payment's own
  // location, 11 giving P0000011, while the line's primary key comes from the first row, here NTH.
  practice.update("vDefault", {{"location", "STH"}}, {{"paynum", 11}});
  practice.update("vDefault", {{"location", "NTH"}}, {{"pkey", 300}});  // the first row's counter
  EXPECT_TRUE(run({cloudPayment()}));

  EXPECT_THAT(practice.rows("vPayment"), ElementsAre(Holds({{"location", "STH"},
                                                            {"payref", "P0000011"},
                                                            {"refnum", reference(12)},
                                                            {"bankingno", "000042"},
                                                            {"paydate", "2026-12-21"},
                                                            {"payamt", -30},
                                                            {"tulopayid", "cloud-pay-1"},
                                                            {"tulomoid", 3}})));
  EXPECT_THAT(practice.rows("vPayItem"), ElementsAre(Holds({{"location", "STH"},
                                                            {"paynum", "P0000011"},
                                                            {"pkey", "     300"},
                                                            {"ipos", 1},
                                                            {"refnum", reference(12)},
                                                            {"accnum", "A0000007"},
                                                            {"accnumloc", "STH"},
                                                            {"payamt", -30}})));
  // The allocation keeps the payment's sign, so a bill of 30 with -30 allocated has nothing left
  // to pay.
  EXPECT_THAT(practice.row("vAccount", {{"accnum", "A0000007"}}), Holds({{"payalloc", -30}}));
  EXPECT_EQ(conbal(), 50);  // the other bill is still owed
  // The text is compared whole, so the order of the members in the acknowledgement counts as well
  // as their values.
  EXPECT_THAT(posted(kPaymentKind),
              ElementsAre(R"({"site_id":"A1-B3","tulo_payment_id":"cloud-pay-1","banking_number":"000042",)"
                          R"("tulo_modification_id":"3","record_type":"PAYMENT_ACK"})"));
  EXPECT_EQ(archived(kPaymentKind), 1u);
  EXPECT_THAT(logged(kPaymentKind), IsEmpty());
}

TEST_F(CloudPayments, WithoutABankingNumberTheAcknowledgementCarriesTheBlankField) {
  Json record = cloudPayment();
  record.set("banking_number", Json(""));
  EXPECT_TRUE(run({record}));
  // Six blanks are as wide as "000042": the acknowledgement is to carry the field at its full
  // width, not the empty text that was sent.
  EXPECT_THAT(posted(kPaymentKind), ElementsAre(testing::HasSubstr(R"("banking_number":"      ")")));
}

TEST_F(CloudPayments, EachDetailIsAllocatedToTheBillItNames) {
  EXPECT_TRUE(run({cloudPayment({{"cloud-bill-1", 1, -30}, {"cloud-bill-2", 2, -20}})}));
  EXPECT_THAT(practice.rows("vPayItem"),
              ElementsAre(Holds({{"ipos", 1}, {"accnum", "A0000007"}}), Holds({{"ipos", 2}, {"accnum", "A0000008"}})));
  EXPECT_THAT(practice.row("vAccount", {{"accnum", "A0000007"}}), Holds({{"payalloc", -30}}));
  EXPECT_THAT(practice.row("vAccount", {{"accnum", "A0000008"}}), Holds({{"payalloc", -20}}));
  // The bills of 30 and 50 less the payments of 30 and 20 leave 30.
  EXPECT_EQ(conbal(), 30);
}

// Waiting differs from refusal in that nothing is logged: the run reports false, the record stays
// queued, and no row or acknowledgement is made.
TEST_F(CloudPayments, APaymentWaitsSilentlyUntilEveryBillItPaysHasCome) {
  struct Case {
    std::string name;
    Json record;
  };
  // Passing {} gives an empty list, not the default detail. In the last case the first bill is
  // there, yet no line may be written for it, so the bills of all details must be found before the
  // first row is made.
  const Case cases[] = {
      {"no details", cloudPayment({})},
      {"a detail without a bill", cloudPayment({{"", 1, -30}})},
      {"a bill not yet imported", cloudPayment({{"cloud-bill-9", 1, -30}})},
      {"the second detail's bill not yet imported", cloudPayment({{"cloud-bill-1", 1, -30}, {"cloud-bill-9", 2, -5}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearQueue();
    EXPECT_FALSE(run({c.record}));
    EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
    EXPECT_THAT(practice.rows("vPayItem"), IsEmpty());
    EXPECT_EQ(queued(kPaymentKind), 1u);
    EXPECT_THAT(posted(kPaymentKind), IsEmpty());
    EXPECT_THAT(logged(kPaymentKind), IsEmpty());
  }
}

TEST_F(CloudPayments, APaymentBeforeItsBillIsAppliedOnceTheBillHasCome) {
  // The seeded bills have to go, or the payment would find cloud-bill-1 at once and never wait.
  practice.markDeleted("vAccount", {});
  practice.markDeleted("vAccItem", {});
  practice.setSwitch("AppSyncBill", "STH");
  const Json bill = test::record({{"patient_number", "12"},
                                  {"tulo_bill_id", "cloud-bill-1"},
                                  {"store_location", "STH"},
                                  {"account_type", "A"},
                                  {"bill_details[0].account_position", "1"},
                                  {"bill_details[0].paid_by", "P"},
                                  {"bill_details[0].item_amount", "30"}});
  // Serves both kinds of page and then runs billing before payments. That order lets a payment
  // find a bill which arrives in the same pass. The list is cleared in between so that bills are
  // not served again as payments.
  const auto pass = [&](const std::vector<Json>& bills, const std::vector<Json>& payments) {
    std::vector<std::string> texts;
    for (const Json& one : bills) texts.push_back(one.compact());
    cloud.servePages("bill_record/", texts);
    texts.clear();
    for (const Json& one : payments) texts.push_back(one.compact());
    cloud.servePages("payment_record/", texts);
    billingprocess(ctx, "STH");
    paymentprocess(ctx, "STH");
  };

  // Alone, the payment waits; once its claim has gone stale, a pass that brings the bill applies it.
  pass({}, {cloudPayment()});
  EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  EXPECT_EQ(queued(kPaymentKind), 1u);
  claimsExpire();
  // No payment is served this time, so the line found afterwards comes from the record queued in
  // the first pass.
  pass({bill}, {});
  EXPECT_THAT(practice.rows("vPayItem"), ElementsAre(Holds({{"accnum", "A0000001"}})));
  EXPECT_EQ(queued(kPaymentKind), 0u);
  // The imported bill of 30 is paid in full by the -30 that waited.
  EXPECT_EQ(conbal(), 0);

  // Both in one pass: the bill first.
  practice.markDeleted("vPayment", {});
  // The first payment and its line are cleared away so that the next check sees only what the
  // second pair made.
  practice.markDeleted("vPayItem", {});
  Json second = cloudPayment({{"cloud-bill-2", 1, -5}}, {{"tulo_payment_id", "cloud-pay-2"}});
  Json secondBill = bill;
  secondBill.set("tulo_bill_id", Json("cloud-bill-2"));
  pass({secondBill}, {second});
  EXPECT_THAT(practice.rows("vPayItem"), ElementsAre(Holds({{"accnum", "A0000002"}, {"payamt", -5}})));
  EXPECT_EQ(queued(kBillingKind) + queued(kPaymentKind), 0u);
}

TEST_F(CloudPayments, AnUpdateWritesTheLinesItSendsAndDeletesThoseAfterItsLast) {
  struct Case {
    std::string name;
    std::vector<int> had, sent;
    Texts expected;
  };
  const Case cases[] = {
      {"fewer lines", {1, 2, 3}, {1, 2}, {"1 K1", "2 K2"}},
      {"a line in the middle", {1, 3}, {1, 2, 3}, {"1 K1", "2 1", "3 K3"}},  // the new line's key is the counter's
      {"three-digit positions", {1, 100}, {100}, {"1 K1", "100 K100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty({"vPayment", "vPayItem"});
    // Setting the counter back makes the key of a new line predictable: it is 1 in the second
    // case.
    practice.update("vDefault", {{"location", "NTH"}}, {{"pkey", 1}});
    storedPayment(c.had);
    std::vector<Detail> details;
    for (const int position : c.sent) details.push_back({"cloud-bill-1", position, -10});
    clearQueue();
    EXPECT_TRUE(run({cloudPayment(details)}));
    // Still one payment row, so the update changed the stored payment instead of adding another
    // beside it.
    ASSERT_THAT(practice.rows("vPayment"), SizeIs(1));
    EXPECT_EQ(linesOf("P0000005"), c.expected);
  }
}

// The stored payment is at modification 3. A record at 2 is skipped, while 3 and 4 are applied, so
// an equal number counts as current. The skipped one also leaves the queue and the run reports
// true, but nothing is posted for it.
TEST_F(CloudPayments, AnOlderRecordIsPassedOverUnacknowledged) {
  struct Case {
    std::string modification;
    bool applied;
  };
  for (const Case& c : {Case{"2", false}, Case{"3", true}, Case{"4", true}}) {
    SCOPED_TRACE(c.modification);
    empty({"vPayment", "vPayItem"});
    storedPayment({1});
    // Requests pile up over the cases, and the count of posts below is meant for this case alone.
    cloud.clearRequests();
    EXPECT_TRUE(run({cloudPayment({{"cloud-bill-2", 1, -10}}, {{"tulo_modification_id", c.modification}})}));
    // The stored line pays A0000007 and the record names the other bill, so the number tells
    // whether the record was applied.
    EXPECT_EQ(practice.row("vPayItem")["accnum"], c.applied ? "A0000008" : "A0000007");
    EXPECT_THAT(posted(kPaymentKind), SizeIs(c.applied ? 1 : 0));
    EXPECT_EQ(queued(kPaymentKind), 0u);
  }
}

TEST_F(CloudPayments, RecordsWithoutPatientOrIdentifierAreRefusedEachTime) {
  struct Case {
    std::string name;
    Json record;
    std::string logged;
  };
  // The refnum of a single blank shows that blanks count as empty.
  const Case cases[] = {
      {"no patient", cloudPayment({{"cloud-bill-1", 1, -30}}, {{"refnum", " "}}),
       "Cannot create payment record since Quorlex patient ID is empty"},
      {"no identifier", cloudPayment({{"cloud-bill-1", 1, -30}}, {{"tulo_payment_id", ""}}),
       "Cannot apply the payment record since its Tulo payment ID is empty"},
      {"foreign location", cloudPayment({{"cloud-bill-1", 1, -30}}, {{"store_location", "WST"}}),
       "Cannot find the quorlex store location code for 'WST'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearQueue();
    // Exactly two log lines are expected below, so those of the case before must not remain.
    practice.writeFile(kPaymentKind.log);
    EXPECT_FALSE(run({c.record}));
    // Until the claim of the first pass is stale, the next pass would leave the record alone and
    // log no second line.
    claimsExpire();
    EXPECT_FALSE(ProcessFile(ctx, kPaymentKind, "STH", {}));
    EXPECT_EQ(logged(kPaymentKind), (Texts{c.logged, c.logged}));
    EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  }
}

// A line whose amount its field cannot hold is found before the payment's row is made or a number drawn, and the
// record is set aside after five passes instead of leaving a payment without its lines.
TEST_F(CloudPayments, ARecordWithAValueNoFieldCanHoldMakesNothingAndIsSetAsideAfterFivePasses) {
  // The index 1 in the message is the detail's place in the record, not its position, which is
  // also 1 here.
  const std::string said =
      "The payment 'cloud-pay-1' was not applied: 'payment_details[1].pay_amount' "
      "(1000000000000.000000) does not fit the field pyi.payamt";
  // The explicit pay_amount keeps the header small. The sum would be 999999999970, and the
  // payment's own amount could then be the value complained about.
  EXPECT_FALSE(run({cloudPayment({{"cloud-bill-1", 1, -30}, {"cloud-bill-2", 1, 1e12}}, {{"pay_amount", "-30"}})}));
  // Counting starts at 2 because the run above was the first pass.
  for (int pass = 2; pass <= kPassesBeforeSetAside; ++pass) {
    claimsExpire();
    EXPECT_FALSE(ProcessFile(ctx, kPaymentKind, "STH", {}));
  }
  const Texts lines = logged(kPaymentKind);
  // Each of the five passes logs the complaint and the move adds one more line, six in all.
  ASSERT_THAT(lines, SizeIs(kPassesBeforeSetAside + 1));
  EXPECT_EQ(lines.front(), said);
  EXPECT_THAT(lines.back(), testing::StartsWith("Moved "));
  EXPECT_THAT(platform::listFiles(practice.path(folder(kPaymentKind, "Error"))), SizeIs(1));
  EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  EXPECT_THAT(practice.rows("vPayItem"), IsEmpty());
  EXPECT_THAT(posted(kPaymentKind), IsEmpty());
}

// The acknowledged row is found by its payment number, with modiid 4 equal to the modification
// that comes back. Neither the page nor the row has a patient, which a payment record could not do
// without.
TEST_F(CloudPayments, AnAcknowledgementPageNeedsNoPatient) {
  practice.add("vPayment", {{"location", "STH"}, {"payref", "P0000002"}, {"modiid", 4}});
  EXPECT_TRUE(run({}, {R"([{"record_type": "PAYMENT_ACK", "quorlex_payment_category": "PATIENT",
                           "store_location": "STH", "quorlex_payment_id": "P0000002",
                           "quorlex_modification_id": "4"}])"}));
  EXPECT_TRUE(practice.row("vPayment")["acked"].logical());
  EXPECT_THAT(logged(kPaymentKind), IsEmpty());
}

// Numbers are unique within a location only, so P0000011 in use at NTH does not stop STH from
// drawing it.
TEST_F(CloudPayments, APaymentNumberSkipsNumbersInUseAtTheLocation) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> payments;  // location, number
    std::string expected;
  };
  const Case cases[] = {
      {"free", {}, "P0000011"},
      {"held here", {{"STH", "P0000011"}}, "P0000012"},
      {"held at the other location", {{"NTH", "P0000011"}}, "P0000011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Payments left from the case before would occupy numbers and shift the result.
    empty({"vPayment"});
    for (const auto& [place, number] : c.payments) practice.add("vPayment", {{"location", place}, {"payref", number}});
    practice.update("vDefault", {{"location", "STH"}}, {{"paynum", 11}});
    int64_t modkey = 0;
    EXPECT_EQ(vNxtPayNum1(ctx, "STH", "A", modkey), c.expected);
  }
}

// Another session holds the row the numbers are drawn from. The payment must then wait whole in
// the queue, and go through once that session has closed and the claim is stale.
TEST_F(CloudPayments, WhileTheCounterIsHeldThePaymentWaits) {
  holdDefaults();
  EXPECT_FALSE(run({cloudPayment()}));
  other.closeAll();
  EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  EXPECT_EQ(queued(kPaymentKind), 1u);
  claimsExpire();
  EXPECT_TRUE(ProcessFile(ctx, kPaymentKind, "STH", {}));
  EXPECT_THAT(practice.rows("vPayment"), SizeIs(1));
}

}  // namespace
}  // namespace importer
