/*
 * Tests the billing import from a queued JSON file to the rows, balances, log lines and posts that
 * it leaves. cloudBill and cloudSale build records, run passes them through the import, and
 * storedBill puts an imported bill in place for updates to meet. A record with a patient becomes a
 * bill, one without becomes a counter sale, and one cloud identifier may change between the two.
 * Stored lines read "old N" and sent ones "new N", which shows what was written or kept. Tables,
 * log and requests last through a test, so loops over cases clear what they compare.
 */
#include "import/bill_import.h"

#include "import/bill_numbers.h"
#include "import/set_aside.h"
#include "import/tests/cloud_billing.h"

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

struct Line {
  int position;
  double amount;
  std::string description = {};
};

// A bill of patient 12 entered in the cloud at STH, one line of paid-by "P" per element.
Json cloudBill(const std::vector<Line>& lines = {{1, 10}, {2, 20}}, const Pairs& more = {}) {
  // The modification 5 equals the one storedBill writes, so by default a record is just new enough
  // to be applied.
  Pairs members = {{"record_type", "bill"},          {"patient_number", "12"},
                   {"tulo_bill_id", "cloud-bill-1"}, {"tulo_modification_id", "5"},
                   {"quorlex_modification_id", "0"}, {"site_id", " A1-B3 "},
                   {"store_location", "STH"},        {"account_type", "A"},
                   {"account_date", "2026-12-20"},   {"status", "E"}};
  // The element index runs from 0 and is independent of the position: a first line at position 3
  // is still bill_details[0].
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::string element = "bill_details[" + std::to_string(at) + "].";
    const Line& line = lines[at];
    // std::to_string writes six decimals, so an amount of 1e12 is sent as "1000000000000.000000".
    for (const auto& [key, value] : Pairs{
             {"account_position", std::to_string(line.position)},
             {"paid_by", "P"},
             {"code", "C" + std::to_string(line.position)},
             {"item_description", line.description.empty() ? "new " + std::to_string(line.position) : line.description},
             {"quantity", "1"},
             {"item_amount", std::to_string(line.amount)}}) {
      members.emplace_back(element + key, value);
    }
  }
  // Added last because the tests count on a repeated key taking the later value: a
  // "tulo_modification_id" of 4 replaces the 5 above.
  for (const auto& member : more) members.push_back(member);
  return test::record(members);
}

// The same record as a counter sale: no patient.
Json cloudSale(const std::vector<Line>& lines = {{1, 10}}, const Pairs& more = {}) {
  // These stand after the bill's own members, so the empty patient number replaces 12; the
  // caller's members come later still and win over both.
  Pairs members = {{"patient_number", ""}, {"banking_number", " 000042 "}, {"payment_amount", "33.5"},
                   {"tax_amount", "3.05"}, {"pay_type", " CASH "},         {"account_date", "2026-12-21"}};
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::string element = "bill_details[" + std::to_string(at) + "].";
    members.emplace_back(element + "tax_amount", "0.91");
    members.emplace_back(element + "tax_per_cent", "10");
  }
  for (const auto& member : more) members.push_back(member);
  return cloudBill(lines, members);
}

class CloudBills : public test::CloudBilling {
 protected:
  using CloudBilling::CloudBilling;

  bool run(const std::vector<Json>& records, const std::vector<std::string>& ackPages = {}) {
    return CloudBilling::run(kBillingKind, records, ackPages);
  }

  // An imported bill of patient 12 at STH with lines at the positions, described "old N".
  void storedBill(const std::string& number, const std::vector<int>& positions, const std::string& place = "STH",
                  const std::string& cloudId = "cloud-bill-1") {
    // The cloud identifier is what a later record is matched by; a bill without one counts as the
    // practice's own.
    practice.add("vAccount", {{"location", place},
                              {"accnum", number},
                              {"acctype", "A"},
                              {"refnum", reference(12)},
                              {"accdate", "2026-12-20"},
                              {"tulobillid", cloudId},
                              {"tulomoid", 5}});
    for (const int position : positions) {
      practice.add("vAccItem", {{"location", place},
                                {"accnum", number},
                                {"ipos", position},
                                {"refnum", reference(12)},
                                {"paidby", "P"},
                                {"itemamt", 1},
                                {"itemdesc", "old " + std::to_string(position)}});
    }
  }

  // The lines of the bill, as position and description.
  std::vector<std::string> linesOf(const std::string& number, const std::string& place = "STH") const {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& line : practice.rows("vAccItem", {{"location", place}, {"accnum", number}})) {
      found.emplace_back(static_cast<int>(line["ipos"].number()), line["itemdesc"].text());
    }
    // Sorted while the positions are numbers; as text, 10 would come before 2.
    std::ranges::sort(found);
    std::vector<std::string> texts;
    for (const auto& [position, description] : found) texts.push_back(std::to_string(position) + " " + description);
    return texts;
  }

  double flag(const char* field) const { return practice.row("VPatFlag", {{"refnum", reference(12)}})[field].number(); }
};

TEST_F(CloudBills, ANewBillIsNumberedWrittenAcknowledgedAndBalanced) {
  // The number is the stream's letter and the counter in seven digits: 41 gives A0000041, and the
  // counter moves on to 42.
  practice.update("vDefault", {{"location", "STH"}}, {{"accnum", 41}});
  EXPECT_TRUE(run({cloudBill()}));

  ASSERT_THAT(practice.rows("vAccount"), SizeIs(1));
  // The amount 30 is the sum of the lines, 10 and 20; the record itself sends no total.
  EXPECT_THAT(practice.row("vAccount"), Holds({{"location", "STH"},
                                               {"accnum", "A0000041"},
                                               {"acctype", "A"},
                                               {"refnum", reference(12)},
                                               {"accdate", "2026-12-20"},
                                               {"tulobillid", "cloud-bill-1"},
                                               {"tulomoid", 5},
                                               {"pamount", 30},
                                               {"lupload", true}}));  // queued again by the recalculation
  EXPECT_EQ(linesOf("A0000041"), (Texts{"1 new 1", "2 new 2"}));
  EXPECT_THAT(practice.rows("vAccItem"), testing::Each(Holds({{"refnum", reference(12)}, {"location", "STH"}})));
  EXPECT_EQ(practice.row("vDefault", {{"location", "STH"}})["accnum"].number(), 42);
  EXPECT_EQ(flag("conbal"), 30);
  EXPECT_THAT(posted(kBillingKind), ElementsAre(R"({"site_id":"A1-B3","tulo_bill_id":"cloud-bill-1",)"
                                                R"("tulo_modification_id":"5","record_type":"BILL_ACK"})"));
  EXPECT_EQ(queued(kBillingKind), 0u);
  EXPECT_EQ(archived(kBillingKind), 1u);
  EXPECT_THAT(logged(kBillingKind), IsEmpty());
}

TEST_F(CloudBills, AnUpdateWritesTheLinesItSendsAndDeletesThoseAfterItsLast) {
  struct Case {
    std::string name;
    std::vector<int> had;
    std::vector<int> sent;
    Texts expected;
  };
  // Traced for the gap: 1 and 3 are written, 2 lies before the last line sent and stays, 4 and 5
  // lie after it and go. With 2 sent before 1, the highest position counts as last, so only 3 and
  // 4 go.
  const Case cases[] = {
      {"fewer lines", {1, 2, 3, 4}, {1, 2}, {"1 new 1", "2 new 2"}},
      {"a gap", {1, 2, 3, 4, 5}, {1, 3}, {"1 new 1", "2 old 2", "3 new 3"}},
      {"a line in the middle", {1, 3}, {1, 2, 3}, {"1 new 1", "2 new 2", "3 new 3"}},
      {"no lines", {1, 2, 4}, {}, {"4 old 4"}},
      {"positions out of order", {1, 2, 3, 4}, {2, 1}, {"1 new 1", "2 new 2"}},
      {"two-digit positions", {98, 99}, {99}, {"98 old 98", "99 new 99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse one bill number, so rows of the case before would mix with these.
    empty({"vAccount", "vAccItem"});
    storedBill("A0000007", c.had);
    std::vector<Line> lines;
    for (const int position : c.sent) lines.push_back({position, 10});

    EXPECT_TRUE(run({cloudBill(lines)}));
    // One header, still with its old number: the update found the bill by its cloud identifier and
    // did not make a second.
    ASSERT_THAT(practice.rows("vAccount"), SizeIs(1));
    EXPECT_EQ(practice.row("vAccount")["accnum"], "A0000007");
    EXPECT_EQ(linesOf("A0000007"), c.expected);
  }
}

TEST_F(CloudBills, AnOlderRecordIsPassedOverUnacknowledged) {
  struct Case {
    std::string modification;
    bool applied;
  };
  // The stored modification is 5: 4 is older, 5 is equal and is applied again, 6 is newer.
  for (const Case& c : {Case{"4", false}, Case{"5", true}, Case{"6", true}}) {
    SCOPED_TRACE(c.modification);
    empty({"vAccount", "vAccItem"});
    storedBill("A0000007", {1});
    // Requests pile up over the cases, and the count of posts below is meant for this one.
    cloud.clearRequests();
    // Passing over counts as success, so the older file leaves the queue too and is not tried
    // again.
    EXPECT_TRUE(run({cloudBill({{1, 10}}, {{"tulo_modification_id", c.modification}})}));
    EXPECT_EQ(linesOf("A0000007"), Texts{c.applied ? "1 new 1" : "1 old 1"});
    EXPECT_THAT(posted(kBillingKind), SizeIs(c.applied ? 1 : 0));
    EXPECT_EQ(queued(kBillingKind), 0u);
  }
}

// Bill numbers of one location are shared by two streams' counters and by the bills the practice made itself.
TEST_F(CloudBills, ANewBillNumberSkipsNumbersInUseAndFollowsTheStream) {
  struct Case {
    std::string name;
    std::string stream;
    std::vector<std::pair<std::string, std::string>> bills;  // location, number
    std::string expected;
    double accnum, accspec;  // the counters afterwards
  };
  // When 41 and 42 are held, the number is 43 and the counter ends at 44. The same number at NTH
  // does not get in the way, and a dispensing bill moves `accspec` alone.
  const Case cases[] = {
      {"free", "A", {}, "A0000041", 42, 7},
      {"held here", "A", {{"STH", "A0000041"}, {"STH", "A0000042"}}, "A0000043", 44, 7},
      {"held at the other location", "A", {{"NTH", "A0000041"}}, "A0000041", 42, 7},
      {"dispensing", "D", {{"STH", "D0000007"}}, "D0000008", 41, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty({"vAccount"});
    for (const auto& [place, number] : c.bills) practice.add("vAccount", {{"location", place}, {"accnum", number}});
    practice.update("vDefault", {{"location", "STH"}}, {{"accnum", 41}, {"accspec", 7}});
    EXPECT_EQ(nextBillNumber(ctx, "STH", c.stream), c.expected);
    const testkit::Record defaults = practice.row("vDefault", {{"location", "STH"}});
    EXPECT_EQ(defaults["accnum"].number(), c.accnum);
    EXPECT_EQ(defaults["accspec"].number(), c.accspec);
  }
}

TEST_F(CloudBills, ADispensingBillGetsItsStreamsNumberAndBalance) {
  // The account type D selects the letter, the counter and the balance field.
  EXPECT_TRUE(run({cloudBill({{1, 25}}, {{"account_type", "D"}})}));
  EXPECT_EQ(practice.row("vAccount")["accnum"], "D0000001");
  EXPECT_EQ(flag("dispbal"), 25);  // although the practice keeps one stream
  EXPECT_EQ(flag("conbal"), 0);
}

TEST_F(CloudBills, TheOtherLocationsBillOfTheSameNumberKeepsItsLines) {
  // Both bills have the number A0000007 but different cloud identifiers; a deletion by number
  // alone would take the lines at NTH too.
  storedBill("A0000007", {1, 2, 3}, "NTH", "cloud-north");
  storedBill("A0000007", {1, 2, 3});
  EXPECT_TRUE(run({cloudBill({{1, 10}})}));
  EXPECT_EQ(linesOf("A0000007"), Texts{"1 new 1"});
  EXPECT_EQ(linesOf("A0000007", "NTH"), (Texts{"1 old 1", "2 old 2", "3 old 3"}));
}

TEST_F(CloudBills, ABillStaysAtItsLocationWhenTheCloudMovesIt) {
  storedBill("A0000007", {1, 2});
  // The location stored with the bill wins over the record's, for the header as for the lines,
  // since lines are tied to a bill by location and number.
  EXPECT_TRUE(run({cloudBill({{1, 10}}, {{"store_location", "NTH"}})}));
  EXPECT_THAT(practice.row("vAccount"), Holds({{"location", "STH"}, {"accnum", "A0000007"}}));
  EXPECT_EQ(linesOf("A0000007"), Texts{"1 new 1"});
  EXPECT_THAT(practice.rows("vAccItem", {{"location", "NTH"}}), IsEmpty());
}

TEST_F(CloudBills, ABillThatLosesItsPatientBecomesACounterSaleAndTheBalanceFollows) {
  EXPECT_TRUE(run({cloudBill({{1, 10}, {2, 20}})}));
  ASSERT_EQ(flag("conbal"), 30);
  practice.update("vDefault", {{"location", "STH"}}, {{"csreceipt", 7}});
  cloud.clearRequests();

  // The amounts 30.5 and 3 add up to the payment of 33.5 that cloudSale sends.
  EXPECT_TRUE(run({cloudSale({{1, 30.5}, {2, 3}})}));
  EXPECT_THAT(practice.rows("vAccount"), IsEmpty());
  EXPECT_THAT(practice.rows("vAccItem"), IsEmpty());
  EXPECT_EQ(flag("conbal"), 0);
  ASSERT_THAT(practice.rows("vCSale"), SizeIs(1));
  // The sale takes its date from "account_date", its amount from "payment_amount" and its number
  // from the receipt counter; banking number and pay type lose the blanks around them.
  EXPECT_THAT(practice.row("vCSale"), Holds({{"reciptno", "C0000007"},
                                             {"location", "STH"},
                                             {"bankingno", "000042"},
                                             {"saledate", "2026-12-21"},
                                             {"amount", 33.5},
                                             {"taxamt", 3.05},
                                             {"taxamt1", 33.5},
                                             {"paidby", "CASH"},
                                             {"status", "E"},
                                             {"created", "2026-12-21 16:16:05"},
                                             {"tulobillid", "cloud-bill-1"},
                                             {"tulomoid", 5},
                                             {"lupload", false}}));
  // Here `rrp` and `price` both hold the sent item amount; the tax comes from the elements.
  EXPECT_THAT(practice.rows("vCSItem"), ElementsAre(Holds({{"receiptno", "C0000007"},
                                                           {"location", "STH"},
                                                           {"pos", 1},
                                                           {"code", "C1"},
                                                           {"descptn", "new 1"},
                                                           {"qty", 1},
                                                           {"rrp", 30.5},
                                                           {"price", 30.5},
                                                           {"taxamt", 0.91},
                                                           {"taxpc", 10}}),
                                                    Holds({{"pos", 2}, {"price", 3}})));
  // Only the sale's post is counted, the bill's having been cleared above.
  EXPECT_THAT(posted(kBillingKind), SizeIs(1));

  // And back: the sale goes, a bill comes under a new number.
  EXPECT_TRUE(run({cloudBill({{1, 12}}, {{"tulo_modification_id", "6"}})}));
  EXPECT_THAT(practice.rows("vCSale"), IsEmpty());
  EXPECT_THAT(practice.rows("vCSItem"), IsEmpty());
  // The first bill took A0000001, and its number is not given out again after the deletion.
  EXPECT_EQ(practice.row("vAccount")["accnum"], "A0000002");
  EXPECT_EQ(flag("conbal"), 12);
}

TEST_F(CloudBills, ABillGivenToAnotherPatientLeavesTheFormerPatientsBalance) {
  EXPECT_TRUE(run({cloudBill({{1, 40}})}));
  ASSERT_EQ(flag("conbal"), 40);
  EXPECT_TRUE(run({cloudBill({{1, 40}}, {{"patient_number", "34"}})}));
  EXPECT_THAT(practice.rows("vAccount"), ElementsAre(Holds({{"refnum", reference(34)}})));
  // Same bill, same modification, other patient: both balances have to be worked out anew, not
  // just the one of the patient now named.
  EXPECT_EQ(flag("conbal"), 0);
  EXPECT_EQ(practice.row("VPatFlag", {{"refnum", reference(34)}})["conbal"].number(), 40);
}

TEST_F(CloudBills, ACounterSaleUpdateKeepsItsNumberAndWithoutElementsItsLines) {
  practice.update("vDefault", {{"location", "STH"}}, {{"csreceipt", 7}});
  // Three lines first, so that the second record can drop one and change another.
  EXPECT_TRUE(run({cloudSale({{1, 5}, {2, 6}, {3, 7}})}));
  // Position 3 comes after the last one sent and goes; position 2 is rewritten from 6 to 8.
  EXPECT_TRUE(run({cloudSale({{1, 5}, {2, 8}}, {{"payment_amount", "13"}})}));
  EXPECT_THAT(practice.rows("vCSale"), ElementsAre(Holds({{"reciptno", "C0000007"}, {"amount", 13}})));
  EXPECT_THAT(practice.rows("vCSItem"), ElementsAre(Holds({{"pos", 1}}), Holds({{"pos", 2}, {"price", 8}})));

  // A record without elements changes the header but says nothing about lines, so both stay.
  EXPECT_TRUE(run({cloudSale({}, {{"payment_amount", "14"}})}));
  EXPECT_THAT(practice.rows("vCSale"), ElementsAre(Holds({{"amount", 14}})));
  EXPECT_THAT(practice.rows("vCSItem"), SizeIs(2));

  // An older one is passed over, but acknowledged.
  cloud.clearRequests();
  // Modification 4 meets the stored 5; a bill in the same case gets no post.
  EXPECT_TRUE(run({cloudSale({}, {{"payment_amount", "15"}, {"tulo_modification_id", "4"}})}));
  EXPECT_THAT(practice.rows("vCSale"), ElementsAre(Holds({{"amount", 14}})));
  EXPECT_THAT(posted(kBillingKind), SizeIs(1));
}

TEST_F(CloudBills, AReceiptNumberSkipsNumbersInUseAtTheLocation) {
  struct Case {
    std::string name;
    double counter;
    std::vector<std::pair<std::string, std::string>> sales;  // location, receipt
    std::string expected;
  };
  // A counter at 0 starts with receipt 1. Receipt 7 held at STH leads to 8, while at NTH it does
  // not count.
  const Case cases[] = {
      {"counter at 0", 0, {}, "C0000001"},
      {"held here", 7, {{"STH", "C0000007"}}, "C0000008"},
      {"held at the other location", 7, {{"NTH", "C0000007"}}, "C0000007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty({"vCSale"});
    for (const auto& [place, receipt] : c.sales) practice.add("vCSale", {{"location", place}, {"reciptno", receipt}});
    practice.update("vDefault", {{"location", "STH"}}, {{"csreceipt", c.counter}});
    EXPECT_EQ(vCSNxtReceipt1(ctx, "STH"), c.expected);
  }
}

TEST_F(CloudBills, BlankCloudIdentifiersAreRefusedAndTouchNothing) {
  // The practice's own bill and sale carry no cloud identifier.
  practice.add("vAccount", {{"location", "STH"}, {"accnum", "A0000001"}, {"refnum", reference(12)}});
  practice.add("vAccItem", {{"location", "STH"}, {"accnum", "A0000001"}, {"ipos", 1}});
  practice.add("vCSale", {{"location", "STH"}, {"reciptno", "C0000001"}});
  practice.add("vCSItem", {{"location", "STH"}, {"receiptno", "C0000001"}, {"pos", 1}});
  // The rows above have a blank identifier themselves, so a search for a blank one could match
  // them. One record is a bill with blanks, the other a sale with an empty text.
  for (const Json& record : {cloudBill({{1, 10}}, {{"tulo_bill_id", "  "}}), cloudSale({}, {{"tulo_bill_id", ""}})}) {
    practice.writeFile(kBillingKind.log);
    // A refused file stays queued, so the first record has to be removed before the second runs.
    std::filesystem::remove_all(practice.path(folder(kBillingKind, "temp")));
    EXPECT_FALSE(run({record}));
    EXPECT_THAT(logged(kBillingKind), ElementsAre("Cannot apply the bill record since its Tulo bill ID is empty"));
  }
  EXPECT_TRUE(DeleteBill(ctx, " "));
  EXPECT_TRUE(DeleteCashSale(ctx, ""));
  for (std::string_view table : {"vAccount", "vAccItem", "vCSale", "vCSItem"}) {
    EXPECT_THAT(practice.rows(table), SizeIs(1)) << table;
  }
  EXPECT_THAT(posted(kBillingKind), IsEmpty());
}

TEST_F(CloudBills, RecordsThatCannotBeAppliedStayQueued) {
  struct Case {
    std::string name;
    Json record;
    // What has to happen just before the pass, such as another session taking a lock.
    std::function<void()> before;
    Texts logged;
  };
  // For a held counter the bill path logs nothing, while the sale path logs two lines; in both the
  // file waits for another pass.
  const Case cases[] = {
      {"foreign location",
       cloudBill({}, {{"store_location", "WST"}}),
       [] {},
       {"Cannot find the quorlex store location code for 'WST'"}},
      {"blank location",
       cloudSale({}, {{"store_location", ""}}),
       [] {},
       {"Cannot find the quorlex store location code for '   '"}},
      {"bill counter held", cloudBill(), [this] { holdDefaults(); }, {}},
      {"receipt counter held",
       cloudSale(),
       [this] { holdDefaults(); },
       {"Failed to get new Receipt No to create new Cash Sale record",
        "The counter sale 'cloud-bill-1' could not be applied; the file billing-1.json is applied again later"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    practice.writeFile(kBillingKind.log);
    std::filesystem::remove_all(practice.path(folder(kBillingKind, "temp")));
    // The cases share one file name, so an earlier claim on it must not stop this pass.
    claimsExpire();
    c.before();
    practice.writeFile(folder(kBillingKind, "temp") + "billing-1.json", c.record.compact());
    EXPECT_FALSE(ProcessFile(ctx, kBillingKind, "STH", {}));
    other.closeAll();
    EXPECT_THAT(practice.rows("vAccount"), IsEmpty());
    EXPECT_THAT(practice.rows("vCSale"), IsEmpty());
    EXPECT_EQ(queued(kBillingKind), 1u);
    EXPECT_EQ(logged(kBillingKind), c.logged);
    EXPECT_THAT(posted(kBillingKind), IsEmpty());
  }
}

// A value that a field cannot hold is found before anything is made: no header is left without its lines, and the
// record is not tried for ever.
TEST_F(CloudBills, ARecordWithAValueNoFieldCanHoldMakesNothingAndIsSetAsideAfterFivePasses) {
  struct Case {
    std::string name;
    Json record;
    std::string logged;
  };
  const std::string unfit = "The bill 'cloud-bill-1' was not applied: ";
  // In the first two cases the first line fits and the second does not, so a header and one line
  // would exist if the check came row by row. A bill's message names key and value; a sale's names
  // the element or just the field.
  const Case cases[] = {
      {"a bill's line", cloudBill({{1, 10}, {2, 1e12}}),
       unfit + "'bill_details[1].item_amount' (1000000000000.000000) does not fit the field vi.itemamt"},
      {"a counter sale's line", cloudSale({{1, 10}, {2, 1e12}}),
       unfit + "a value of bill_details[1]. does not fit the field csi.rrp"},
      {"a counter sale", cloudSale({}, {{"payment_amount", "1e12"}}),
       unfit + "a value does not fit the field cs.amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    practice.writeFile(kBillingKind.log);
    std::filesystem::remove_all(practice.path(folder(kBillingKind, "Error")));
    practice.writeFile(folder(kBillingKind, "temp") + "billing-1.json", c.record.compact());
    for (int pass = 1; pass <= kPassesBeforeSetAside; ++pass) {
      // Without this, the claim of the pass before could still cover the file.
      claimsExpire();
      EXPECT_FALSE(ProcessFile(ctx, kBillingKind, "STH", {}));
      // The fifth pass logs the reason and then the move, so the reason is last but one: with six
      // entries, index 4.
      EXPECT_EQ(logged(kBillingKind).at(pass == kPassesBeforeSetAside ? logged(kBillingKind).size() - 2 : pass - 1),
                c.logged);
    }
    EXPECT_THAT(platform::listFiles(practice.path(folder(kBillingKind, "Error"))), SizeIs(1));
    EXPECT_EQ(queued(kBillingKind), 0u);
    EXPECT_THAT(practice.rows("vAccount"), IsEmpty());
    EXPECT_THAT(practice.rows("vAccItem"), IsEmpty());
    EXPECT_THAT(practice.rows("vCSale"), IsEmpty());
    EXPECT_THAT(practice.rows("vCSItem"), IsEmpty());
    EXPECT_THAT(posted(kBillingKind), IsEmpty());
  }
}

TEST_F(CloudBills, AFileThatIsNoRecordIsLogged) {
  practice.writeFile(folder(kBillingKind, "temp") + "billing01.json", "{not json");
  EXPECT_FALSE(ProcessFile(ctx, kBillingKind, "STH", {}));
  ASSERT_THAT(logged(kBillingKind), SizeIs(1));
  EXPECT_THAT(logged(kBillingKind)[0], testing::StartsWith("Fail to load the billing Json file "));
}

// A row that the main program holds keeps the cloud's change out: the file waits, unacknowledged and unclaimed, and
// the next pass applies it whole.
TEST_F(CloudBills, AHeldBillKeepsTheFileQueuedForTheNextPass) {
  storedBill("A0000007", {1});
  holdFirstRow("vAccount");
  // Only the header row is locked, yet the lines stay untouched as well, so the bill does not end
  // up half new.
  EXPECT_FALSE(run({cloudBill({{1, 10}, {2, 20}})}));
  other.closeAll();
  EXPECT_EQ(linesOf("A0000007"), Texts{"1 old 1"});
  EXPECT_EQ(queued(kBillingKind), 1u);
  EXPECT_THAT(practice.rows("vlockfile"), IsEmpty());
  EXPECT_THAT(posted(kBillingKind), IsEmpty());

  // Runs without claimsExpire, which works only because the failed pass gave up its claim.
  EXPECT_TRUE(ProcessFile(ctx, kBillingKind, "STH", {}));
  EXPECT_EQ(linesOf("A0000007"), (Texts{"1 new 1", "2 new 2"}));
  EXPECT_THAT(posted(kBillingKind), SizeIs(1));
}

TEST_F(CloudBills, AnAcknowledgementPageIsNoCounterSale) {
  practice.add("vAccount", {{"location", "STH"}, {"accnum", "A0000009"}, {"modiid", 2}});
  // An empty patient number marks a counter sale in a bill record, so the page has to be
  // recognised as an acknowledgement first.
  EXPECT_TRUE(run({}, {R"([{"record_type": "BILL_ACK", "patient_number": "", "store_location": "STH",
                           "quorlex_bill_id": "A0000009", "quorlex_modification_id": "2"}])"}));
  EXPECT_TRUE(practice.row("vAccount")["acked"].logical());
  EXPECT_THAT(practice.rows("vCSale"), IsEmpty());
  EXPECT_EQ(archived(kBillingKind), 1u);
}

// A single-location practice: its rows have the blank location, whatever the cloud says.
class SingleLocationCloudBills : public CloudBills {
 protected:
  SingleLocationCloudBills() : CloudBills({""}) {}
};

TEST_F(SingleLocationCloudBills, WriteTheBlankLocation) {
  practice.add("vAccount", {{"location", "NTH"}, {"accnum", "A0000001"}});  // any bill holds its number
  EXPECT_TRUE(run({cloudBill({{1, 10}})}));
  // The record says STH, but the row's location is blank; number 1 is taken by a row of NTH, which
  // here blocks it, so the bill gets 2.
  EXPECT_THAT(practice.row("vAccount", {{"tulobillid", "cloud-bill-1"}}),
              Holds({{"location", ""}, {"accnum", "A0000002"}}));
  EXPECT_EQ(linesOf("A0000002", ""), Texts{"1 new 1"});
}

}  // namespace
}  // namespace importer
