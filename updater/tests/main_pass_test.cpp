// The main record fix-up pass over a practice of an older release with one defect of each kind.
#include "updater/main_pass.h"

#include <gmock/gmock.h>

#include <map>
#include <regex>
#include <sstream>

#include "platform/files.h"
#include "testkit/practice_fixture.h"

namespace updater {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(WeekStr, NamesTheDaysMondayFirstAndEveryOtherNumberSunday) {
  // The last three pairs lie outside 1 to 7 and must give SUN rather than fail.
  const std::pair<int, const char*> days[] = {{1, "MON"}, {2, "TUE"}, {3, "WED"}, {4, "THU"}, {5, "FRI"},
                                              {6, "SAT"}, {7, "SUN"}, {0, "SUN"}, {-1, "SUN"}, {9, "SUN"}};
  for (const auto& [day, name] : days) EXPECT_EQ(WeekStr(day), name) << day;
}

// The tables that the pass repairs, and the rows as they stand.
std::string dump(const testkit::Practice& practice) {
  // The rows are written out as text so that two states of the practice can be compared as a
  // whole. Deleted rows are included, so a pass that marks or removes a row also changes the text.
  // A table takes part only when it is in this list.
  std::ostringstream text;
  for (const char* table : {"vDefault", "vAccount", "vAppForm", "vAppoint", "wDocument", "xReport", "vKRead",
                            "vDoctor", "vCode", "vItem", "vSupplir", "xSupPay", "xSuInv", "vHIC", "vHOClaim",
                            "vHicPay", "vBBPay", "vpRecall", "vc6Order", "vBanking", "vExpense"}) {
    text << table << "\n";
    for (const testkit::Record& row : practice.rowsWithDeleted(table)) text << "  " << row << "\n";
  }
  return text.str();
}

// Builds a practice of release 5.2 that each test then damages or adjusts, runs UpDBF on it
// through pass(), and reads the rows back. The patient, the account and the defaults row set up
// here are the ones that later expectations refer to by number, such as refnum 12 and bill
// A0000001.
class MainPassTest : public testkit::PracticeFixture {
 protected:
  MainPassTest() : PracticeFixture({.tables = testkit::allTables()}) {
    run.screen = [this](const std::string& line) { screen.push_back(line); };
    ctx.srights_ = "SCHEMUP";  // as the updater's run has it
    // The address comes from the environment, so a test can take it out again to see the stored
    // one kept.
    ctx.environment["QUORLEX_CLAIM_RECIPIENT"] = "claims@insurer.example";
    // The empty filter reaches each location's defaults row. Version and system decide whether the
    // accounts are recalculated, and two banking accounts leave the type of a banking period open.
    practice.update("vDefault", {}, {{"version", 5.2}, {"system", "Spectacle"}, {"bankcnt", 2},
                                     {"c6jobnum", 500}, {"conref1", 400}});
    // The blank after the surname is there to be trimmed: the name is expected as "Nguyen, Lan" in
    // the contact-lens order.
    practice.add("vPatient", {{"refnum", 12}, {"surname", "Nguyen "}, {"given_name", "Lan"}});
    practice.add("vAccount", {{"accnum", "A0000001"}, {"refnum", 12}, {"accdate", "2026-03-07"}, {"acctype", ""},
                              {"status", "C"}});
  }

  // The lists are emptied first, so after a second pass they hold that pass's lines alone. The
  // rest of run carries over. The session is closed before the test reads, which lets go of the
  // tables the pass had open.
  bool pass() {
    screen.clear();
    run.notRun.clear();
    UpDBF(ctx, run);
    ctx.session.closeAll();
    return true;
  }

  // The steps that the pass calls but this build leaves to other subjects.
  std::vector<std::string> notRunNames() const {
    std::vector<std::string> names;
    for (const std::string& line : run.notRun) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }

  RunState run;
  std::vector<std::string> screen;
};

TEST_F(MainPassTest, EachDefectOfAnOlderReleaseIsRepairedAndASecondPassChangesNothing) {
  // Appointment templates and appointments.
  practice.add("vAppForm", {{"bookday", 7}, {"status", "Open"}, {"dayofweek", ""}});
  practice.add("vAppForm", {{"bookday", 3}, {"status", "Lnch"}, {"dayofweek", ""}});
  // Day 0 would give SUN, so keeping TUE shows that a weekday already stored is not worked out
  // again.
  practice.add("vAppForm", {{"bookday", 0}, {"status", "X"}, {"dayofweek", "TUE"}});
  practice.add("vAppForm", {{"bookday", 1}, {"status", "Gone"}});
  // The row is only marked here; the pass is expected to remove it for good.
  practice.markDeleted("vAppForm", {{"status", "Gone"}});
  practice.add("vAppoint", {{"booktimes", -1}, {"given_name", "Old"}, {"pkey", 5}});
  // A real name with the status "mayb" is a booking and becomes "Book". The next row has the
  // placeholder text as its name and keeps MAYB. This row also lacks a key, which the pass must
  // supply.
  practice.add("vAppoint", {{"booktimes", 900}, {"given_name", "Mary"}, {"status", "mayb"}});
  practice.add("vAppoint", {{"booktimes", 930}, {"given_name", "<<<<  May Be  >>>>"}, {"status", "MAYB"}, {"pkey", 7}});
  practice.add("vAppoint", {{"booktimes", 945}, {"given_name", "<< Not Available >>"}, {"status", "N/A"}, {"pkey", 8}});
  practice.add("vAppoint", {{"booktimes", 1000}, {"status", "AVAI"}, {"pkey", 9}});
  practice.add("vAppoint", {{"booktimes", 1015}, {"sname", "Brown"}, {"status", "Arr"}, {"pkey", 10}});
  // Documents and report notes.
  practice.add("wDocument", {{"filename", "Documents\\WordDoc\\letter.doc"}, {"pkey", 1}});
  // The folder is spelled in lower case here, so it is not taken off the name, unlike in the row
  // before.
  practice.add("wDocument", {{"filename", "documents\\worddoc\\other.doc"}, {"pkey", 2}});
  // The new note is stored under "recall" and has to find "RECALL" whatever the case, but not
  // RECALL2, which merely begins with it.
  practice.add("xReport1", {{"repname", "recall"}, {"qknote", "the new note"}});
  practice.add("xReport", {{"repname", "RECALL"}, {"qknote", "old note"}});
  practice.add("xReport", {{"repname", "RECALL2"}, {"qknote", "stays"}});
  // Missing keys.
  for (const char* table : {"vKRead", "vDoctor", "vCode", "vItem", "vSupplir"}) practice.add(table, {{"pkey", 0}});
  practice.add("xSupPay", {{"pkey", ""}, {"type", ""}, {"amount", 10.0}});
  practice.add("xSupPay", {{"pkey", "Q00000001"}, {"type", "A"}});
  practice.add("xSuInv", {{"type", ""}});
  // Insurer claims and their payments.
  practice.add("vHIC", {{"recipient", "old@insurer.example"}});
  // The claim and the payment below share the claim id, and each lacks something the other has:
  // the claim takes payrun RUN7, the payment takes provider P1 and bill B00001.
  practice.add("vHOClaim", {{"claimid", "C00001"}, {"bbillno", "B00001"}, {"payprovno", "P1"}, {"type", ""},
                            {"benclaim", 100.0}, {"noclaim", 3}, {"drpay", "2026-02-01"}, {"senddate", "2026-01-15"}});
  practice.add("vHicPay", {{"claimid", "C00001"}, {"payrun", "RUN7"}, {"claimdate", "2026-01-15"}});
  // Bulk-bill payments, recalls and contact-lens orders.
  practice.add("vBBPay", {{"billno", ""}, {"payamt", 15.0}});
  practice.add("vBBPay", {{"billno", "B00001"}, {"payamt", 25.0}});
  // This is where the location for patient 12's recall comes from. Patient 99 has no such row, so
  // that recall stays blank.
  practice.add("vPatFlag", {{"refnum", 12}, {"location", "NTH"}});
  practice.add("vpRecall", {{"refnum", 12}, {"location", ""}});
  practice.add("vpRecall", {{"refnum", 99}, {"location", ""}});
  practice.add("vClCode", {{"clcode", "ACUVUE"}, {"cldesc", "Acuvue Oasys"}});
  // The right lens is written in lower case and must still find the code ACUVUE. The left one has
  // a description of its own, which must not be replaced. The bill number leads to the account
  // whose date becomes billdate.
  practice.add("vc6Order", {{"refnum", 12}, {"rlensname", "acuvue"}, {"llensname", "ACUVUE"}, {"lcldesc", "Mine"},
                            {"billno", "A0000001"}});
  // Banking periods and expenses.
  practice.add("vBanking", {{"bankingno", "000001"}, {"cash", 100.0}, {"cashbank", 100.0}, {"cheque", 50.0},
                            {"bankcard", 10.0}, {"mastercard", 20.0}, {"visa", 30.0}, {"neft", 5.0},
                            {"directdep", 7.0}, {"eftpos", 1.0}, {"taxamt1", 1.0}});
  // The tax part is set in both periods so that their totals are worked out from these amounts;
  // without one, an open period would be totalled from its receipts.
  practice.add("vBanking", {{"bankingno", "000002"}, {"feft", "T"}, {"cashbank", 100.0}, {"bankcard", 10.0},
                            {"totalrec", 55.0}, {"taxamt1", 1.0}});
  practice.add("vExpense", {{"pkey", ""}, {"expcode", "rent"}});
  practice.add("vBBill", {{"location", ""}, {"billno", "000001"}, {"pkey", ""}});
  // Keys are numbers set to the right in eight places. The one given to the first batch must
  // differ from this 12.
  practice.add("vBBill", {{"location", ""}, {"billno", "000002"}, {"pkey", "      12"}});

  pass();

  const auto defaults = practice.row("vDefault");
  EXPECT_DOUBLE_EQ(defaults["version"].number(), 26.1);
  // The stored 400 lies behind the job number 500, so the counter moves on to 501.
  EXPECT_EQ(defaults["conref1"].number(), 501);
  // Position 49 counted from zero is the fiftieth character of the flag.
  EXPECT_EQ(defaults["flag"].text().substr(49, 1), "Y");
  EXPECT_EQ(practice.row("vAccount")["acctype"].text(), "A");

  const auto templates = practice.rowsWithDeleted("vAppForm");
  // Four templates were added and deleted rows are counted, so three means that the marked one is
  // physically gone.
  ASSERT_EQ(templates.size(), 3u);
  EXPECT_EQ(templates[0]["dayofweek"].text(), "SUN");
  EXPECT_EQ(templates[0]["stat"].text(), "O");
  EXPECT_EQ(templates[1]["dayofweek"].text(), "WED");
  EXPECT_EQ(templates[2]["dayofweek"].text(), "TUE");

  const auto appointments = practice.rowsWithDeleted("vAppoint");
  // Six were added; the one with the time -1 is removed, not just marked.
  ASSERT_EQ(appointments.size(), 5u);
  std::vector<std::string> statuses;
  for (const auto& appointment : appointments) {
    statuses.push_back(appointment["status"].text());
    EXPECT_NE(appointment["pkey"].number(), 0);
  }
  EXPECT_THAT(statuses, ElementsAre("Book", "MAYB", "N/A", "AVAI", "Arr"));

  EXPECT_THAT(practice.column("wDocument", "filename"),
              ElementsAre(xb::Value("letter.doc"), xb::Value("documents\\worddoc\\other.doc")));
  EXPECT_EQ(practice.row("xReport", {{"repname", "RECALL"}})["qknote"].text(), "the new note");
  EXPECT_EQ(practice.row("xReport", {{"repname", "RECALL2"}})["qknote"].text(), "stays");
  for (const char* table : {"vKRead", "vDoctor", "vCode", "vItem", "vSupplir"}) {
    EXPECT_NE(practice.row(table)["pkey"].number(), 0) << table;
  }
  const auto payments = practice.rows("xSupPay");
  // The missing key is filled as Q and eight digits, while the second payment keeps the key it
  // had.
  EXPECT_TRUE(std::regex_match(payments[0]["pkey"].text(), std::regex("Q[0-9]{8}"))) << payments[0]["pkey"].text();
  EXPECT_EQ(payments[0]["type"].text(), "D");
  EXPECT_EQ(payments[1]["pkey"].text(), "Q00000001");
  EXPECT_EQ(practice.row("xSuInv")["type"].text(), "D");
  EXPECT_EQ(practice.row("vHIC")["recipient"].text(), "claims@insurer.example");

  const auto claim = practice.row("vHOClaim");
  EXPECT_EQ(claim["type"].text(), "MC");
  // The claim's first amounts are copied into the fields ending in 0: 100 and 3.
  EXPECT_EQ(claim["benclaim0"].number(), 100);
  EXPECT_EQ(claim["noclaim0"].number(), 3);
  EXPECT_EQ(claim["payrun"].text(), "RUN7");
  const auto insurerPayment = practice.row("vHicPay");
  EXPECT_EQ(insurerPayment["payprovno"].text(), "P1");
  EXPECT_EQ(insurerPayment["bbilling"].text(), "B00001");
  EXPECT_EQ(insurerPayment["type"].text(), "MC");

  EXPECT_THAT(practice.column("vBBPay", "billno"), ElementsAre(xb::Value("B00001")));
  // The payment without a bill number is out of the table altogether, which is why the saved copy
  // checked next matters.
  EXPECT_EQ(practice.rowsWithDeleted("vBBPay").size(), 1u);
  const auto kept = platform::listFiles(practice.path("data\\save"), "vBBPay_*.dbf");
  ASSERT_EQ(kept.size(), 1u);
  // The removed row, with its 15.00, has to be found in exactly one saved table. Its name is
  // looked up without the extension.
  EXPECT_EQ(practice.rows("data\\save\\" + kept[0].path.stem().string()).front()["payamt"].number(), 15);

  EXPECT_THAT(practice.column("vpRecall", "location"), ElementsAre(xb::Value("NTH"), xb::Value("")));
  const auto order = practice.row("vc6Order");
  EXPECT_EQ(order["patname"].text(), "Nguyen, Lan");
  EXPECT_EQ(order["rcldesc"].text(), "Acuvue Oasys");
  EXPECT_EQ(order["lcldesc"].text(), "Mine");
  EXPECT_EQ(order["billdate"].date(), testkit::date("2026-03-07"));

  const auto periods = practice.rows("vBanking");
  // Cards make 10 + 20 + 30 = 60, and with 100 of banked cash and 50 in cheques the deposit is
  // 210.
  EXPECT_EQ(periods[0]["ccamt"].number(), 60);
  EXPECT_EQ(periods[0]["bankamt"].number(), 210);
  EXPECT_EQ(periods[0]["ccdep"].number(), 60);
  EXPECT_EQ(periods[0]["cceft"].number(), 0);
  EXPECT_EQ(periods[0]["totalrec"].number(), 218);
  // The 5 by neft and the 7 by direct deposit come on top of the deposit: 210 + 5 + 7 = 222. The
  // difference is receipts less bankings, 218 - 222 = -4.
  EXPECT_EQ(periods[0]["totalbank"].number(), 222);
  EXPECT_EQ(periods[0]["diff"].number(), -4);
  EXPECT_EQ(periods[1]["bankamt"].number(), 100);  // cards by transfer are no deposit
  EXPECT_EQ(periods[1]["cceft"].number(), 10);
  EXPECT_EQ(periods[1]["ccdep"].number(), 0);
  EXPECT_EQ(periods[1]["totalrec"].number(), 55);  // kept
  EXPECT_EQ(periods[1]["banktype"].text(), "");    // two banking accounts: no type is guessed
  const auto expense = practice.row("vExpense");
  EXPECT_EQ(expense["expcode"].text(), "RENT");
  EXPECT_TRUE(std::regex_match(expense["pkey"].text(), std::regex(" *[1-9][0-9]*"))) << expense["pkey"].text();
  EXPECT_EQ(expense["pkey"].text().size(), 8u);

  const auto batches = practice.rows("vBBill");
  EXPECT_TRUE(std::regex_match(batches[0]["pkey"].text(), std::regex(" *[1-9][0-9]*"))) << batches[0]["pkey"].text();
  // A new key must not repeat one in use, so the two are compared besides checking the form.
  EXPECT_NE(batches[0]["pkey"].text(), batches[1]["pkey"].text());
  EXPECT_EQ(batches[1]["pkey"].text(), "      12");

  EXPECT_THAT(screen, Contains(HasSubstr("Updating Appointment templates ")));
  // The program's clock stands still during the test, so the time in this line is exact.
  EXPECT_THAT(screen, Contains("Completed upDBF 16:16:05"));

  // The state after one pass is the reference: a second one that gave out new keys, moved a
  // counter or added an amount twice would change the text.
  const std::string first = dump(practice);
  pass();
  EXPECT_EQ(dump(practice), first);
}

TEST_F(MainPassTest, AnOlderReleaseOfAnotherKindOfPracticeGetsItsBillTypesButNoRecalculation) {
  // The constructor's Spectacle practice with two banking accounts is turned into one that must
  // not be recalculated and whose banking type is certain.
  practice.update("vDefault", {}, {{"system", "Optometry"}, {"bankcnt", 1}});
  practice.add("vBanking", {{"bankingno", "000001"}, {"banktype", ""}, {"taxamt1", 1.0}});
  practice.add("xSupPay", {{"pkey", "Q00000002"}, {"type", ""}});
  pass();
  EXPECT_EQ(practice.row("vAccount")["acctype"].text(), "A");
  EXPECT_THAT(screen, Not(Contains("Recalculating Account Spectacle database")));
  EXPECT_EQ(practice.row("vBanking")["banktype"].text(), "A");  // one banking account
  // A payment without a type becomes A in this practice, where the practice of the long test above
  // got D.
  EXPECT_EQ(practice.row("xSupPay")["type"].text(), "A");
}

TEST_F(MainPassTest, ASpectaclePracticeOfAnOlderReleaseIsRecalculatedOnce) {
  pass();
  EXPECT_THAT(screen, Contains("Recalculating Account Spectacle database"));
  EXPECT_THAT(screen, Contains("Recalculating for Practice Summary"));
  // The first pass stored 26.1 as the version, so the practice no longer counts as older and the
  // lengthy recalculation is skipped.
  pass();  // the version is this release's now
  EXPECT_THAT(screen, Not(Contains("Recalculating Account Spectacle database")));
}

// A period without its tax parts gets its totals from its receipts (none here); a closed one keeps them.
TEST_F(MainPassTest, BankingPeriodsWithoutTaxPartsAreTotalledAgainWhileTheyAreOpen) {
  // This period has no end date and so is open: its 100 is replaced by the sum of its receipts,
  // which is 0. The next one ended on 30 November and keeps its 100.
  practice.add("vBanking", {{"banktype", "A"}, {"bankingno", "000001"}, {"startdate", "2026-12-01"}, {"cash", 100.0}});
  practice.add("vBanking", {{"banktype", "A"}, {"bankingno", "000002"}, {"startdate", "2026-11-01"},
                            {"enddate", "2026-11-30"}, {"cash", 100.0}});
  pass();
  EXPECT_THAT(practice.column("vBanking", "cash"), ElementsAre(xb::Value(0.0), xb::Value(100.0)));
}

TEST_F(MainPassTest, WithoutAClaimAddressTheStoredOneStays) {
  // The constructor set this address, so it is taken out before the pass. Without it the stored
  // recipient must not be blanked.
  ctx.environment.erase("QUORLEX_CLAIM_RECIPIENT");
  practice.add("vHIC", {{"recipient", "old@insurer.example"}});
  pass();
  EXPECT_EQ(practice.row("vHIC")["recipient"].text(), "old@insurer.example");
}

}  // namespace
}  // namespace updater
