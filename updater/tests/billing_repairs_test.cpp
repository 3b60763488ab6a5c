// The repairs of bulk-bill payments, payment items, payments and duplicate bill rows.
#include "updater/billing_repairs.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "testkit/practice_fixture.h"
#include "updater/tests/migration_fixture.h"
#include "xbase/text.h"

namespace updater {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Runs fixbbpaycon on a small practice folder of its own and checks what it leaves there: the
// vBBPay rows, the stamped copies in data\SAVE, the run log and the marker file. The constructor
// adds the same four payments for each test, so the expected lists below follow their order. A
// test that needs another starting point changes the folder first, by blocking the copy or
// removing the log folder.
class BulkBillPaymentRepairTest : public testkit::PracticeFixture {
 protected:
  BulkBillPaymentRepairTest() : PracticeFixture({.tables = {"vBBPay"}}) {
    // Writing a file into it gives the practice a log folder. Without that folder the repair still
    // runs but writes no log, as the last test of this fixture shows.
    practice.writeFile("log\\.keep");
    // Pairs of payamt and conpay. 45 and 90, and -20 and -40, are the wrong rows, with a conpay of
    // twice the payment. 45 and 45 is right already. 0 and 0 also meets payamt * 2 = conpay, but
    // the correction would not alter it.
    for (const auto& [paid, consult] : {std::pair{45.0, 90.0}, {0.0, 0.0}, {45.0, 45.0}, {-20.0, -40.0}}) {
      practice.add("vBBPay", {{"location", ""}, {"billno", "B00001"}, {"payamt", paid}, {"conpay", consult}});
    }
  }

  std::vector<double> consultParts() {
    std::vector<double> parts;
    for (const xb::Value& value : practice.column("vBBPay", "conpay")) parts.push_back(value.number());
    return parts;
  }
  std::string runLog() { return practice.readFile("log\\fFixBBPay_Conpay.2022.log"); }

  // The time of the run, 16:16:05 on 21 December 2026, as it stands in the names of the copies. A
  // run at another time needs another stamp.
  static constexpr char kStamp[] = "2026_12_21_16_16_05";
};

TEST_F(BulkBillPaymentRepairTest, AConsultationPartOfTwiceThePaymentBecomesThePaymentAfterACopy) {
  // An empty second argument is an ordinary run, which the marker file can keep out; "t" further
  // down forces one. The result tells whether the repair ran.
  EXPECT_TRUE(fixbbpaycon(ctx, ""));
  EXPECT_THAT(consultParts(), ElementsAre(45.0, 0.0, 45.0, -20.0));
  EXPECT_TRUE(practice.exists(std::string("data\\SAVE\\VBBPAY_") + kStamp + ".dbf"));
  EXPECT_TRUE(practice.exists(std::string("data\\SAVE\\VBBPAY_") + kStamp + ".cdx"));
  // A second file holds just the rows that the correction alters, with their old values. There are
  // two and not three, because the row of zeros is left out.
  const auto changed = practice.rows(std::string("data\\SAVE\\fixBBpayCon_") + kStamp);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_DOUBLE_EQ(changed[0]["conpay"].number(), 90.0);
  EXPECT_DOUBLE_EQ(changed[1]["conpay"].number(), -40.0);
  // The copy of the table holds the rows as they were.
  EXPECT_DOUBLE_EQ(practice.rows(std::string("data\\SAVE\\VBBPAY_") + kStamp).front()["conpay"].number(), 90.0);

  const std::string log = runLog();
  const std::vector<std::string> lines = {"RUN - fixBBpayCon - Start ", " - Copy Done \r\n",
                                          "   RUN - REPLACE conpay WITH payamt FOR payamt * 2 = conpay\r\n",
                                          "   Created or updated  \"fFixBBPay_Conpay.2022 file\" \r\n",
                                          "RUN - fixBBpayCon - End "};
  // Each search starts behind the previous match, so the lines must come in this order, though
  // other text may stand between them. A copy logged after the REPLACE line would fail here.
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
    at = found + line.size();
  }
  // Both sides are put in upper case, so that the case in which the paths are logged does not
  // matter.
  EXPECT_THAT(xb::upper(log), HasSubstr(xb::upper("   COPY FILE " + practice.path("data").string() + "/vBBPay.*  to " +
                                                   practice.path("data").string() + "/SAVE/VBBPAY_" + kStamp +
                                                   ".* - Copy Done ")));
  EXPECT_THAT(practice.readFile("fFixBBPay_Conpay.2022"), testing::StartsWith("RUN - fixBBpayCon - Done "));

  // The marker keeps a second run out, and the run log holds the first run alone; forced, it runs again.
  practice.update("vBBPay", {{"payamt", 0.0}}, {{"payamt", 5.0}, {"conpay", 10.0}});
  // The row of zeros now holds 5 and 10, which the correction would change, so the 10 that is
  // still there afterwards proves that the second run did nothing.
  EXPECT_FALSE(fixbbpaycon(ctx, ""));
  EXPECT_EQ(runLog(), log);
  EXPECT_THAT(consultParts(), ElementsAre(45.0, 10.0, 45.0, -20.0));
  // The forced run gets a time of its own, apart from the 16:16:05 of the first run. It then turns
  // the 10 into 5 and leaves the rows already corrected as they are.
  program.clock.set(testkit::dateTime("2026-12-21 17:00:00"));
  EXPECT_TRUE(fixbbpaycon(ctx, "t"));
  EXPECT_THAT(consultParts(), ElementsAre(45.0, 5.0, 45.0, -20.0));
}

TEST_F(BulkBillPaymentRepairTest, ACopyThatCannotBeWrittenChangesNothing) {
  // A folder that already has the name of the copy stops the file from being created, so the copy
  // fails without any change to the table itself.
  std::filesystem::create_directories(practice.path(std::string("data\\SAVE\\VBBPAY_") + kStamp + ".dbf"));
  RunState run;
  fixbbpaycon(ctx, run);
  EXPECT_THAT(consultParts(), ElementsAre(90.0, 0.0, 45.0, -40.0));
  // No marker may be left after a failure, or the next ordinary run would be kept out with the
  // rows still uncorrected.
  EXPECT_FALSE(practice.exists("fFixBBPay_Conpay.2022"));
  EXPECT_THAT(runLog(), HasSubstr(" - Copy Fail\r\n"));
  EXPECT_THAT(runLog(), HasSubstr("fFixBBPay_Conpay (Error)\r\n"));
  EXPECT_THAT(runLog(), Not(HasSubstr("REPLACE")));
  // This overload returns nothing to the test; the failure shows as one entry in RunState::notRun
  // that begins with the name of the repair.
  EXPECT_THAT(run.notRun, ElementsAre(testing::StartsWith("fixbbpaycon ")));
}

TEST_F(BulkBillPaymentRepairTest, WithoutTheLogFolderTheCorrectionRunsUnlogged) {
  std::filesystem::remove_all(practice.path("log"));
  EXPECT_TRUE(fixbbpaycon(ctx, ""));
  EXPECT_THAT(consultParts(), ElementsAre(45.0, 0.0, 45.0, -20.0));
  // The repair must not create the folder in order to log.
  EXPECT_FALSE(practice.exists("log"));
  EXPECT_FALSE(vMyWriteLog(nullptr, "text"));
}

// Base for the tests of vPYIPKeyFix and vvacheck. The tables start empty and each test adds its
// own rows. GoogleTest builds a new fixture for every test, so run begins empty and is shared only
// by the repairs called within one test.
class PaymentRepairTest : public testkit::PracticeFixture {
 protected:
  // The default options name no locations, which gives the practice of a single location. The
  // derived fixture passes two, because vvacheck does less there.
  explicit PaymentRepairTest(testkit::PracticeOptions options = {.tables = {"vPayment", "vPayItem", "vAccount",
                                                                            "vAccItem", "vCSItem"}})
      : PracticeFixture(std::move(options)) {}
  RunState run;
};

TEST_F(PaymentRepairTest, PaymentItemsGetKeysAndLocationsAndLoseImpossibleAmounts) {
  // The limit is tested from both sides: 100000000.01 is above it and becomes 0, while exactly
  // 100000000 in the next row stays. The 250000000 in gstpay shows that the limit holds for that
  // field too.
  practice.add("vPayItem", {{"location", "   "}, {"paynum", "P0000001"}, {"ipos", 1}, {"miscpay", 100000000.01}});
  // This item has its key and its accnumloc already, and both must come through unchanged.
  practice.add("vPayItem", {{"location", "NTH"}, {"paynum", "P0000001"}, {"ipos", 2}, {"miscpay", 100000000.0},
                            {"pkey", "     777"}, {"accnumloc", "STH"}});
  practice.add("vPayItem", {{"location", "NTH"}, {"paynum", "P0000002"}, {"ipos", 1}, {"gstpay", 250000000.0}});
  vPYIPKeyFix(ctx, run);
  const auto items = practice.rows("vPayItem");
  EXPECT_EQ(items[0]["miscpay"].number(), 0);
  EXPECT_EQ(items[0]["accnumloc"].text(), "");  // no location to take
  EXPECT_EQ(items[1]["miscpay"].number(), 100000000.0);
  EXPECT_EQ(items[1]["pkey"].text(), "     777");
  EXPECT_EQ(items[1]["accnumloc"].text(), "STH");
  EXPECT_EQ(items[2]["gstpay"].number(), 0);
  EXPECT_EQ(items[2]["accnumloc"].text(), "NTH");
  const std::string first = items[0]["pkey"].text();
  const std::string third = items[2]["pkey"].text();
  EXPECT_EQ(first.size(), 8u);
  // The first character that is not a blank must be a digit: new keys are right-aligned in eight
  // places, like the 777 above.
  EXPECT_EQ(first.find_first_not_of(' '), first.find_first_of("0123456789"));
  EXPECT_NE(first, third);
  EXPECT_THAT(run.notRun, IsEmpty());
}

// A payment goes when it has an amount but no item with the same location and number. Its row is
// first kept in data\save, so that it can still be looked up.
TEST_F(PaymentRepairTest, APaymentWithAnAmountAndNoItemsIsKeptAsideAndDeleted) {
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000001"}, {"payamt", 20.0}});  // no items
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000002"}, {"payamt", 0.0}});   // none, nothing paid
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000003"}, {"payamt", 20.0}});
  practice.add("vPayItem", {{"location", "NTH"}, {"paynum", "P0000003"}, {"ipos", 1}, {"pkey", "       1"}});
  // It has the number of the first payment but another location, so it must not save that payment.
  // A match by number alone would leave P0000001 in the table.
  practice.add("vPayItem", {{"location", "STH"}, {"paynum", "P0000001"}, {"ipos", 1}, {"pkey", "       2"}});
  vPYIPKeyFix(ctx, run);
  std::vector<std::string> left;
  for (const auto& payment : practice.rows("vPayment")) left.push_back(payment["payref"].text());
  EXPECT_THAT(left, ElementsAre("P0000002", "P0000003"));
  const auto kept = keptRows(practice, "vPayment");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["payref"].text(), "P0000001");
  EXPECT_DOUBLE_EQ(kept[0]["payamt"].number(), 20.0);
}

TEST_F(PaymentRepairTest, TheBillCheckRepairsPaidByAndDeletesRepeatedRowsOfASingleLocationPractice) {
  // A payment without a number goes, whatever its amount. The next one has no items either and
  // stays: unlike vPYIPKeyFix, this check does not look for them.
  practice.add("vPayment", {{"payref", ""}, {"payamt", 12.5}});
  practice.add("vPayment", {{"payref", "P0000001"}, {"payamt", 12.5}});

  struct Item {
    const char* date;
    const char* paidBy;
    double tax;
    double amount;
    const char* itemCode;
    const char* paidByAfter;
  };
  // The first two items meet every condition for PF: dated from 1 July 2000, paid by P or blank,
  // with tax, a negative amount and no item code. Each of the other five breaks just one of these
  // and keeps its paidby.
  const Item items[] = {
      {"2000-07-01", "P", 10, -5, "", "PF"},
      {"2000-07-01", "", 10, -5, "", "PF"},
      {"2000-06-30", "P", 10, -5, "", "P"},  // before GST
      {"2001-01-01", "M", 10, -5, "", "M"},
      {"2001-01-01", "P", 0, -5, "", "P"},
      {"2001-01-01", "P", 10, 5, "", "P"},
      {"2001-01-01", "P", 10, -5, "DISC", "P"},
  };
  int number = 0;
  for (const Item& item : items) {
    // One digit is added to seven characters, so the bill numbers keep their eight places for up
    // to nine items.
    const std::string bill = "A000000" + std::to_string(++number);
    practice.add("vAccount", {{"accnum", bill}, {"accdate", item.date}});
    practice.add("vAccItem", {{"accnum", bill},
                              {"ipos", 1},
                              {"paidby", item.paidBy},
                              {"taxpc", item.tax},
                              {"itemamt", item.amount},
                              {"itemcode", item.itemCode}});
  }
  // Repeats: a bill, a bill item and a counter-sale line.
  practice.add("vAccount", {{"accnum", "A0000001"}, {"accdate", "2026-01-01"}});
  // The repeat differs from the first row in its amount, so bill and position alone make it a
  // repeat. Likewise, the repeated bill above has another date.
  practice.add("vAccItem", {{"accnum", "A0000002"}, {"ipos", 1}, {"itemamt", 99.0}});
  practice.add("vCSItem", {{"receiptno", "R0000001"}, {"pos", 1}});
  practice.add("vCSItem", {{"receiptno", "R0000001"}, {"pos", 1}});
  practice.add("vCSItem", {{"receiptno", "R0000001"}, {"pos", 2}});

  vvacheck(ctx, run);
  EXPECT_THAT(practice.column("vPayment", "payref"), ElementsAre(xb::Value("P0000001")));
  EXPECT_EQ(keptRows(practice, "vPayment").size(), 1u);
  // Counts again from 1, so that each item meets the bill number it was added under.
  number = 0;
  for (const Item& item : items) {
    const std::string bill = "A000000" + std::to_string(++number);
    EXPECT_EQ(practice.rows("vAccItem", {{"accnum", bill}}).front()["paidby"].text(), item.paidByAfter) << bill;
  }
  EXPECT_EQ(practice.rows("vAccount").size(), 7u);
  // Of two rows with the same number the first stays: its date is 2000-07-01, not the 2026-01-01
  // of the repeat.
  EXPECT_EQ(practice.rows("vAccount", {{"accnum", "A0000001"}}).front()["accdate"].date(),
            testkit::date("2000-07-01"));
  EXPECT_EQ(practice.rows("vAccItem").size(), 7u);
  // Position 1 is left once, and position 2 was never a repeat.
  EXPECT_EQ(practice.rows("vCSItem").size(), 2u);
  EXPECT_EQ(keptRows(practice, "vAccount").size(), 1u);
  EXPECT_EQ(keptRows(practice, "vAccItem").size(), 1u);
  EXPECT_EQ(keptRows(practice, "vCSItem").size(), 1u);
}

// The first repair takes P0000001, which has an amount and no items. It leaves the payment without
// a number, whose amount is 0, for vvacheck. The clock does not move in between, so a name built
// from table and second alone would be the same twice, and one copy could replace the other.
TEST_F(PaymentRepairTest, TwoRepairsOfOneTableInTheSameSecondKeepTheirRowsApart) {
  practice.add("vPayment", {{"location", "NTH"}, {"payref", "P0000001"}, {"payamt", 20.0}});
  practice.add("vPayment", {{"location", "NTH"}, {"payref", ""}, {"payamt", 0.0}});
  vPYIPKeyFix(ctx, run);
  vvacheck(ctx, run);
  EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  const auto copies = platform::listFiles(practice.path("data\\save"), "vPayment_*.dbf");
  ASSERT_EQ(copies.size(), 2u);
  // One row in each file shows that the second repair neither overwrote nor extended the first
  // copy.
  for (const auto& copy : copies) EXPECT_EQ(practice.rows("data\\save\\" + copy.path.stem().string()).size(), 1u);
}

// The same repairs in a practice with two locations, where vvacheck leaves bills and bill items
// alone.
class MultiLocationBillCheckTest : public PaymentRepairTest {
 protected:
  MultiLocationBillCheckTest()
      : PaymentRepairTest({.tables = {"vPayment", "vAccount", "vAccItem", "vCSItem"}, .locations = {"NTH", "STH"}}) {}
};

TEST_F(MultiLocationBillCheckTest, OnlyPaymentsWithoutANumberGoInAPracticeOfSeveralLocations) {
  practice.add("vPayment", {{"location", "NTH"}, {"payref", ""}});
  practice.add("vAccount", {{"location", "NTH"}, {"accnum", "A0000001"}, {"accdate", "2026-01-01"}});
  // In a single-location practice this item would become PF and the next one would be deleted as a
  // repeat. Here both must stay as they are.
  practice.add("vAccItem", {{"location", "NTH"}, {"accnum", "A0000001"}, {"ipos", 1}, {"paidby", "P"},
                            {"taxpc", 10.0}, {"itemamt", -5.0}});
  practice.add("vAccItem", {{"location", "NTH"}, {"accnum", "A0000001"}, {"ipos", 1}});
  vvacheck(ctx, run);
  EXPECT_THAT(practice.rows("vPayment"), IsEmpty());
  EXPECT_EQ(practice.rows("vAccItem").size(), 2u);
  EXPECT_EQ(practice.rows("vAccItem").front()["paidby"].text(), "P");
}

}  // namespace
}  // namespace updater
