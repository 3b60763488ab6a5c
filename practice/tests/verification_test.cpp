/*
 * Runs the billing checks and repairs over small practices and compares the tables they leave. The
 * larger tests build the same practice several times, damage some copies, run verifybp on each in
 * a program of its own, and compare the contents row by row. One test kills the run in a child
 * process at ever later writes, to see that a stopped run leaves no payment without its shares.
 * The remaining tests call single repairs on a fixture and close the session before they read the
 * tables or compare the files.
 */
#include "practice/verification.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "practice/tests/billing_fixture.h"
#include "runtime/records.h"
#include "xbase/file.h"

namespace practice {
namespace {

namespace fs = std::filesystem;
using testkit::Holds;
using testkit::reference;

// The fields that say only that a row was written: whoever writes it more often raises them more.
const std::set<std::string> kUploadFields = {"LUPLOAD", "SENDCOUNT", "ACKED", "MODIID", "MODIFIED"};

using Contents = std::vector<std::vector<xb::Value>>;

// Every row of the billing tables, but for the upload fields.
std::map<std::string, Contents> contents(const fs::path& folder) {
  // Rows are compared by record number, so two practices match just when their rows were added in
  // the same order. The deletion mark is the first value of each row; without it, a row deleted in
  // one practice and live in the other could look equal.
  std::map<std::string, Contents> tables;
  xb::Session session(folder);
  for (const char* table : {"vAccount", "vAccItem", "vPayment", "vPayItem", "VPatFlag", "VPatient", "vBBPay"}) {
    xb::WorkArea& area = session.use(std::string("data\\") + table);
    Contents& rows = tables[table];
    // Going by record number reaches rows marked as deleted too, and xBase record numbers start at
    // 1.
    for (uint32_t recno = 1; recno <= area.reccount(); ++recno) {
      area.goTo(recno);
      std::vector<xb::Value> row{area.deleted()};
      for (const xb::Column& column : area.columns()) {
        if (!kUploadFields.contains(column.name)) row.push_back(area.get(column.name));
      }
      rows.push_back(std::move(row));
    }
  }
  return tables;
}

void line(testkit::Practice& site, const char* bill, int position, const char* paidBy, const char* code,
          const char* item, double amount, double gst) {
  site.add("vAccItem", {{"accnum", bill},
                        {"ipos", position},
                        {"paidby", paidBy},
                        {"code", code},
                        {"itemcode", item},
                        {"itemamt", amount},
                        {"taxamt", gst}});
}

// Two patients. Patient 12 has a consultation with spectacles, sunglasses partly paid on the bill, a frame credit
// refunded, and a deleted bill; patient 34 a consultation and an undated bill. Payments: a split one, a card-terminal
// one, a deleted one, one of patient 34 that also pays a bill of patient 12, and an allocation without a payment.
void verificationPractice(testkit::Practice& site) {
  site.addAll("vCode", {{{"group", "CT"}, {"code", "10918"}}, {{"group", "BB"}, {"code", "RB"}, {"coflag", "Y"}}});
  site.add("vFrame", {{"framenum", "FR1"}});
  site.add("vProduct", {{"prodcode", "SUN1"}, {"group", "SUNGLASSES"}});
  site.addAll("VPatient", {{{"refnum", 12}, {"surname", "Nguyen"}}, {{"refnum", 34}, {"surname", "Okafor"}}});
  // Deleted here means status D in a row that is still present, not a row with a deletion mark. An
  // empty date makes the undated bill.
  const auto addBill = [&](const char* number, int patient, const char* date, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"accnum", number}, {"acctype", "A"}, {"refnum", patient}, {"accdate", date}};
    values.insert(values.end(), more.begin(), more.end());
    site.add("vAccount", values);
  };
  addBill("A0000001", 12, "2026-01-10");
  line(site, "A0000001", 1, "P", "", "10918", 85, 0);
  line(site, "A0000001", 2, "PF", "FR1", "", 220, 20);
  line(site, "A0000001", 3, "PL", "", "SV1", 300, 27.2727);
  addBill("A0000002", 12, "2026-02-01");
  line(site, "A0000002", 1, "PS", "SUN1", "", 150, 13.636363);
  line(site, "A0000002", 2, "PY", "", "", -50, 0);
  addBill("A0000003", 12, "2026-02-15");
  line(site, "A0000003", 1, "P", "", "", -50, -4.5455);
  line(site, "A0000003", 2, "RF", "", "", 50, 0);
  addBill("A0000004", 12, "2026-02-20", {{"status", "D"}});
  line(site, "A0000004", 1, "P", "", "", 30, 0);
  addBill("A0000005", 34, "2026-01-20");
  line(site, "A0000005", 1, "P", "", "10918", 60, 0);
  addBill("A0000006", 34, "");
  line(site, "A0000006", 1, "P", "", "", 40, 0);

  const auto addPayment = [&](const char* number, int patient, double amount, xb::FieldValues more = {}) {
    xb::FieldValues values = {{"payref", number}, {"acctype", "A"}, {"refnum", patient}, {"payamt", amount}};
    values.insert(values.end(), more.begin(), more.end());
    site.add("vPayment", values);
  };
  // Payments are negative, and their allocations add up to them: -200 and -100 for P0000001, -30
  // and -70 for P0000005. The last of these pays a bill of another patient.
  addPayment("P0000001", 12, -300, {{"gstpay", 1}});
  // hcpid, paytype and paytype1 are set on this payment alone. Its allocation below comes with its
  // own split, 60 + 40 for a payment of -100, which the run has to keep.
  addPayment("P0000002", 12, -100, {{"hcpid", "T1"}, {"paytype", "HICAPS"}, {"paytype1", "EFT"}, {"gstpay", 5}});
  addPayment("P0000003", 34, -60, {{"gstpay", 1}});
  addPayment("P0000004", 12, -20, {{"status", "D"}});
  addPayment("P0000005", 34, -100, {{"gstpay", 1}});
  const auto addAllocation = [&](const char* payment, const char* bill, double amount, int position,
                                 xb::FieldValues more = {}) {
    xb::FieldValues values = {{"paynum", payment}, {"accnum", bill}, {"payamt", amount}, {"ipos", position}};
    values.insert(values.end(), more.begin(), more.end());
    site.add("vPayItem", values);
  };
  addAllocation("P0000001", "A0000001", -200, 1);
  addAllocation("P0000001", "A0000002", -100, 2);
  addAllocation("P0000002", "A0000001", -100, 1, {{"conpay", 60}, {"specpay", 40}, {"gstpay", 5}});
  addAllocation("P0000003", "A0000005", -60, 1);
  addAllocation("P0000004", "A0000001", -20, 1);
  addAllocation("P0000005", "A0000005", -30, 1);
  addAllocation("P0000005", "A0000001", -70, 2);
  // There is no P0000009 in vPayment, so no payment can supply shares for this row, and its
  // miscpay of 5 has to go.
  addAllocation("P0000009", "A0000001", -5, 1, {{"miscpay", 5}});
  site.addAll("vBBPay",
              {{{"billno", "000001"}, {"payamt", 110}, {"taxdue", 10}, {"taxamt1", 109.99}, {"untaxamt1", 0.01}},
               {{"billno", "000002"}, {"payamt", -50}, {"taxamt1", -20}, {"untaxamt1", -7}}});
}

// Shares, splits and balances that a fault or an earlier run left wrong; the card-terminal payment's row is left
// alone, as its shares are its own.
void damage(testkit::Practice& site) {
  // Seven different amounts, so that a share left behind or put in the wrong field can be told
  // from the others in a failure message.
  const xb::FieldValues shares = {{"sundrypay", 11}, {"sungpay", 22},  {"conpay", 33}, {"clenspay", 44},
                                  {"specpay", 55},   {"framepay", 66}, {"miscpay", 77}};
  for (const char* payment : {"P0000001", "P0000003", "P0000004", "P0000005"}) {
    site.update("vPayment", {{"payref", payment}}, shares);
    site.update("vPayItem", {{"paynum", payment}}, shares);
  }
  // P0000002 is damaged in vPayment but not in vPayItem, where its 60 and 40 are the source that
  // nothing could restore. P0000009 has an allocation row and no payment row to damage.
  site.update("vPayment", {{"payref", "P0000002"}}, shares);
  site.update("vPayItem", {{"paynum", "P0000009"}}, shares);
  // What vPayAmount and the pool give every bill that counts; the split of a direct payment or refund besides.
  const xb::FieldValues allocated = {{"pysundpay", 1}, {"pyconpay", 2},  {"pyspecpay", 3}, {"pytax", 4},
                                     {"payalloc", -9}, {"totalpay", -9}, {"openbal", 9},   {"paidflag", "X"}};
  // A0000004 is missing because it is deleted and so takes no part in the totals that the run
  // writes again.
  for (const char* bill : {"A0000001", "A0000002", "A0000003", "A0000005", "A0000006"}) {
    site.update("vAccount", {{"accnum", bill}}, allocated);
  }
  xb::FieldValues split = shares;
  split.push_back({"vatax", 8});
  // These two bills have a PY line and an RF line, so their split comes from their own lines and
  // the run has to write it anew.
  for (const char* bill : {"A0000002", "A0000003"}) site.update("vAccount", {{"accnum", bill}}, split);
}

// The program lives just for this call, so its session has ended before a caller reads the folder.
// Each run thus starts from what is on disk, with nothing left over from the run before.
bool runIn(const fs::path& folder, const std::function<bool(runtime::Context&)>& run) {
  testkit::TestProgram program(folder);
  program.ctx.session.settings().hideDeleted = true;
  return run(program.ctx);
}

// The second argument turns off the question, which otherwise would be answered no and stop the
// run before it starts.
bool verifyWithoutAsking(runtime::Context& ctx) { return verifybp(ctx, false); }

class Verification : public test::Billing {};

// The undamaged practice sets the standard. The damaged one must reach it although old shares are
// replaced as the run goes along, and the third must reach it when vPYClear has emptied them
// first. Equal results mean that the split does not depend on the shares it finds.
TEST(VerifyBillingRun, GivesWhatAPracticeWithoutDamageGets) {
  testkit::Practice clean({.tables = test::billingTables()});
  testkit::Practice damaged({.tables = test::billingTables()});
  testkit::Practice clearedFirst({.tables = test::billingTables()});
  for (testkit::Practice* site : {&clean, &damaged, &clearedFirst}) verificationPractice(*site);
  damage(damaged);
  damage(clearedFirst);

  ASSERT_TRUE(runIn(clean.folder(), verifyWithoutAsking));
  ASSERT_TRUE(runIn(damaged.folder(), verifyWithoutAsking));
  // The run as it would go with every share cleared before the first split.
  ASSERT_TRUE(
      runIn(clearedFirst.folder(), [](runtime::Context& ctx) { return vPYClear(ctx) && verifybp(ctx, false); }));
  // The upload fields are left out of the comparison because a damaged practice needs more writes,
  // which would raise its counters without any amount being different.
  const auto expected = contents(clean.folder());
  for (const auto& [table, rows] : contents(damaged.folder())) EXPECT_EQ(rows, expected.at(table)) << table;
  for (const auto& [table, rows] : contents(clearedFirst.folder())) EXPECT_EQ(rows, expected.at(table)) << table;

  // What the run made of the practice.
  EXPECT_THAT(clean.row("vAccount", {{"accnum", "A0000001"}}),
              Holds({{"pamount", 605}, {"confee", 85}, {"frameamt", 220}, {"specamt", 520}, {"payalloc", -300}}));
  EXPECT_THAT(clean.row("vAccount", {{"accnum", "A0000004"}}), Holds({{"pamount", 0}}));  // deleted: not recalculated
  EXPECT_THAT(clean.row("vAccount", {{"accnum", "A0000006"}}), Holds({{"pamount", 0}}));  // no date: not recalculated
  // The refunded credit of -50 is split as a frame amount, and its GST of -4.5455 is rounded to
  // cents as -4.55.
  EXPECT_THAT(clean.row("vAccount", {{"accnum", "A0000003"}}), Holds({{"framepay", -50}, {"vatax", -4.55}}));
  EXPECT_THAT(clean.row("vPayItem", {{"paynum", "P0000002"}}), Holds({{"conpay", 60}, {"specpay", 40}}));
  EXPECT_THAT(clean.row("vPayItem", {{"paynum", "P0000009"}}), Holds({{"miscpay", 0}}));
  EXPECT_THAT(clean.row("vBBPay", {{"billno", "000001"}}), Holds({{"taxamt1", 110}, {"untaxamt1", 0}}));
  // The taxable part stays at -20 and the other part is made the rest of the payment: -50 + 20 =
  // -30.
  EXPECT_THAT(clean.row("vBBPay", {{"billno", "000002"}}), Holds({{"taxamt1", -20}, {"untaxamt1", -30}}));
  // A0000001 owes 605 - 300 = 305, where the 300 is the 200 of P0000001 and the 100 of P0000002.
  // The other two live bills come to nothing: 150 - 50 - 100 and -50 + 50. So 305 is the patient's
  // whole balance.
  EXPECT_THAT(clean.row("VPatFlag", {{"refnum", 12}}), Holds({{"conbal", 305}, {"foutstand", "Y"}}));
}

// The run must replace shares payment by payment rather than empty the tables first. If it were
// stopped after a general clearing, payments would be left with no split at all until somebody ran
// it again.
TEST(VerifyBillingRun, AStopInTheMiddleLeavesNoPaymentCleared) {
  // A practice whose bills have their totals, and whose shares were then damaged.
  testkit::Practice original({.tables = test::billingTables()});
  verificationPractice(original);
  ASSERT_TRUE(runIn(original.folder(), verifyWithoutAsking));
  damage(original);
  testkit::TempDir finished;
  // Runs work on copies, so that the damaged original stays the same starting point for the
  // finished run and for each stopped one.
  fs::copy(original.folder(), finished.path(), fs::copy_options::recursive);
  ASSERT_TRUE(runIn(finished.path(), verifyWithoutAsking));

  // Whatever a stopped run has split carries shares, as it did before or as the finished run gives it.
  const auto hasShares = [](const testkit::Record& row) {
    // gstpay is not among these fields, so a row that has GST but no split counts as one without
    // shares.
    for (const char* field : {"sundrypay", "sungpay", "conpay", "clenspay", "specpay", "framepay", "miscpay"}) {
      if (row[field].number() != 0) return true;
    }
    return false;
  };
  int stops = 0;
  // The stops fall at writes 1, 3, 7, 15, 31 and so on, which covers a long run with few copies.
  // The loop has no bound of its own and ends when a child gets through before its chosen write.
  for (uint64_t nth = 1;; nth = nth * 2 + 1) {
    SCOPED_TRACE("stopped in place of write " + std::to_string(nth));
    testkit::TempDir copy;
    fs::copy(original.folder(), copy.path(), fs::copy_options::recursive);
    // The child has its own memory, so the fault armed there cannot reach this process, which has
    // to go on reading tables and starting further runs.
    const pid_t child = fork();
    if (child == 0) {
      xb::IoFaults::armKill(nth, xb::IoFaults::Write);
      runIn(copy.path(), verifyWithoutAsking);
      // _exit skips the destructors and exit handlers that the child inherited. A normal return
      // would carry on with the test in two processes, both of them owning the same temporary
      // folders.
      _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // The armed stop ends the child with an exit code of its own, kKilled. A child ended by a
    // signal has crashed for some other reason and fails the test here.
    ASSERT_TRUE(WIFEXITED(status));
    // Zero means that the run finished with fewer than nth writes, so later stops could not happen
    // either.
    if (WEXITSTATUS(status) == 0) break;
    ASSERT_EQ(WEXITSTATUS(status), xb::IoFaults::kKilled);
    ++stops;
    const testkit::Practice stopped = testkit::Practice::at(copy.path());
    for (const char* table : {"vPayment", "vPayItem"}) {
      const std::vector<testkit::Record> done = testkit::Practice::at(finished.path()).rows(table);
      const std::vector<testkit::Record> now = stopped.rows(table);
      // Rows are paired by position below, which is sound just while both runs keep the same
      // number of rows.
      ASSERT_EQ(now.size(), done.size());
      for (size_t row = 0; row < now.size(); ++row) {
        // Rows that the finished run leaves without shares are passed over, since finding them
        // empty at a stop says nothing about a general clearing.
        if (hasShares(done[row])) {
          EXPECT_TRUE(hasShares(now[row])) << table << " row " << row + 1;
        }
      }
    }
  }
  // Without this the test would also pass if the first child simply finished. More than five stops
  // means that the one at write 63 was reached.
  EXPECT_GT(stops, 5);
}

// The same practice is used for both answers. The second half, where the question is answered yes,
// shows that there was something to change, so the equal contents after the refusal mean
// something.
TEST_F(Verification, AnsweredNoChangesNothing) {
  verificationPractice(practice);
  const auto before = contents(practice.folder());
  EXPECT_FALSE(verifybp(ctx));
  EXPECT_THAT(program.shown, testing::Contains("            Verify Billing/Payment, are you sure ?          "));
  // contents opens the tables in a session of its own, so this one lets go of them first.
  session.closeAll();
  EXPECT_EQ(contents(practice.folder()), before);
  EXPECT_TRUE(verifybp(ctx, true, false, {.verify = true}));
  session.closeAll();
  EXPECT_NE(contents(practice.folder()), before);
}

TEST_F(Verification, EscapeStopsTheWholeTableWalkWhenConfirmed) {
  verificationPractice(practice);
  int bills = 0;
  // Escape is pressed at the third bill.
  const auto escapeAtTheThird = [&] { return ++bills == 3; };
  EXPECT_FALSE(CalcVA(ctx, {}, {}, false, {.escape = escapeAtTheThird, .abort = true}));
  EXPECT_THAT(program.shown, testing::Contains("         Abort report ?          "));
  session.closeAll();
  EXPECT_THAT(storedBill("A0000002"), Holds({{"pamount", 150}}));
  // The third bill is still untouched: Escape is looked at before a bill is recalculated, not
  // after. The two before it keep their new totals, so a stop undoes nothing.
  EXPECT_THAT(storedBill("A0000003"), Holds({{"pamount", 0}}));
  // Not confirmed, the walk goes on to the end.
  bills = 0;
  EXPECT_TRUE(CalcVA(ctx, {}, {}, false, {.escape = escapeAtTheThird, .abort = false}));
  session.closeAll();
  EXPECT_THAT(storedBill("A0000003"), Holds({{"pamount", -50}}));
  EXPECT_THAT(storedBill("A0000004"), Holds({{"pamount", 0}}));   // deleted
  // The run by verifybp passes over this bill because it has no date; this walk, called without
  // dates, takes it.
  EXPECT_THAT(storedBill("A0000006"), Holds({{"pamount", 40}}));  // undated bills too
}

// A practice with bankcnt streams of bills: type A counts towards conbal and type D towards
// dispbal. The stored totals are wrong on purpose and differ from what the lines add up to, so a
// test can tell from the amount whether a bill was recalculated or left alone.
class TwoStreams : public test::Billing {
 protected:
  explicit TwoStreams(int streams = 2) {
    practice.update("vDefault", {}, {{"bankcnt", streams}});
    patient();
    patient(34);
    // Refunds on a deleted bill of each stream; bills without refunds stay as they are.
    bill("A0000001", "2026-03-01", {{"status", "D"}, {"refund", 9}});
    // The stored refund of 9 disagrees with the RF line of 20, which tells a repaired row from an
    // old one. The dispensing bill has 9 against 5 in the same way.
    practice.addAll("vAccItem", {{{"accnum", "A0000001"}, {"ipos", 1}, {"paidby", "P"}, {"itemamt", -20}},
                                 {{"accnum", "A0000001"}, {"ipos", 2}, {"paidby", "RF"}, {"itemamt", 20}}});
    bill("D0000002", "2026-03-02", {{"acctype", "D"}, {"refund", 9}});
    practice.addAll("vAccItem", {{{"accnum", "D0000002"}, {"ipos", 1}, {"paidby", "P"}, {"itemamt", 70}},
                                 {{"accnum", "D0000002"}, {"ipos", 2}, {"paidby", "RF"}, {"itemamt", 5}}});
    // Stored as 12 while its line says 99: a balance with 12 in it used the stored total, and one
    // with 99 came after a recalculation.
    bill("A0000003", "2026-03-03", {{"pamount", 12}});
    practice.add("vAccItem", {{"accnum", "A0000003"}, {"ipos", 1}, {"paidby", "P"}, {"itemamt", 99}});
  }
};

// The same bills with bankcnt 1. The dispensing bill is still in the table, so these tests show
// what happens to a type D bill when its stream is not kept.
class OneStream : public TwoStreams {
 protected:
  OneStream() : TwoStreams(1) {}
};

TEST_F(TwoStreams, TheRefundRepairRecalculatesBillsWithRefundsAndTheirBalances) {
  EXPECT_TRUE(VerifyBPRefund(ctx));
  session.closeAll();
  // A deleted bill is repaired here, since it has a refund, although it stays out of the balance.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"pamount", -20}, {"refund", 20}}));
  EXPECT_THAT(storedBill("D0000002"), Holds({{"pamount", 70}, {"refund", 5}, {"openbal", 0}}));
  EXPECT_THAT(storedBill("A0000003"), Holds({{"pamount", 12}}));
  // The deleted bill takes no part in the balance; the bill without refund does.
  EXPECT_THAT(flags(), Holds({{"conbal", 12}, {"dispbal", 75}, {"balance", 87}}));
  // The repair goes from patient to patient and leaves the last one in srefnum_, even though
  // nothing was written for 34.
  EXPECT_EQ(ctx.srefnum_, reference(34));
  EXPECT_THAT(practice.rows("VPatFlag"), testing::SizeIs(1));  // patient 34 has no refunds
}

TEST_F(OneStream, TheRefundRepairLeavesTheDispensingStream) {
  EXPECT_TRUE(VerifyBPRefund(ctx));
  session.closeAll();
  // pamount stays 0 despite the refund on this bill: with one stream the repair does not look at
  // type D at all.
  EXPECT_THAT(storedBill("D0000002"), Holds({{"pamount", 0}}));
  EXPECT_THAT(flags(), Holds({{"conbal", 12}, {"dispbal", 0}}));
}

// The stop comes at the first patient, before any bill of theirs is touched. The result is still
// true, unlike that of CalcVA, so a caller cannot tell from it that the user stopped the repair.
TEST_F(TwoStreams, TheRefundRepairStopsWhenTheUserAborts) {
  int patients = 0;
  EXPECT_TRUE(VerifyBPRefund(ctx, {.escape = [&] { return ++patients == 1; }, .abort = true}));
  session.closeAll();
  EXPECT_THAT(storedBill("A0000001"), Holds({{"pamount", 0}}));
}

TEST_F(TwoStreams, APatientRecalculatedAfterAnImport) {
  bill("A0000009", "2026-03-04", {{"refnum", 34}, {"pamount", 5}});
  runtime::selectTable(ctx, "vAccItem", "vi").goTo(2);
  // va is put on record 4, a bill of the other patient, and vi on record 2. The work on kPatient's
  // bills has to move away from there, so finding the same places, order and selected area
  // afterwards shows that they were restored.
  xb::WorkArea& va = runtime::selectTable(ctx, "vAccount", "va");
  va.setOrder("vaaccnum");
  va.goTo(4);
  session.select("vi");

  EXPECT_TRUE(vrecalbalance(ctx, reference(kPatient)));
  EXPECT_EQ(session.selectedAlias(), "vi");
  EXPECT_EQ(session.area("va").order(), "VAACCNUM");
  EXPECT_EQ(session.area("va").recno(), 4u);
  EXPECT_EQ(session.area("vi").recno(), 2u);
  // This path passes over the deleted bill, which the refund repair above does recalculate.
  EXPECT_THAT(storedBill("A0000001"), Holds({{"pamount", 0}}));  // deleted
  EXPECT_THAT(storedBill("D0000002"), Holds({{"pamount", 70}}));
  EXPECT_THAT(storedBill("A0000003"), Holds({{"pamount", 99}, {"lupload", true}}));
  EXPECT_THAT(storedBill("A0000009"), Holds({{"pamount", 5}}));  // another patient's
  // Both streams the practice keeps.
  EXPECT_THAT(flags(), Holds({{"conbal", 99}, {"dispbal", 75}, {"balance", 174}}));
  // Nothing changed the second time, but every bill is marked again.
  const double marks = storedBill("A0000003")["modiid"].number();
  EXPECT_FALSE(vrecalbalance(ctx, reference(kPatient)));
  EXPECT_EQ(storedBill("A0000003")["modiid"].number(), marks + 1);
}

TEST_F(OneStream, APatientRecalculatedAfterAnImportKeepsOneStream) {
  EXPECT_TRUE(vrecalbalance(ctx, reference(kPatient)));
  // The dispensing bill is recalculated even with one stream, but its 70 does not reach dispbal.
  // The refund repair, by contrast, leaves such a bill alone.
  EXPECT_THAT(storedBill("D0000002"), Holds({{"pamount", 70}}));
  EXPECT_THAT(flags(), Holds({{"conbal", 99}, {"dispbal", 0}}));
}

// Working on stream D sets last to that stream's own bill date, not to the later date of A0000003.
// The balance is 70 + 5 - 30 = 45, and conbal stays 0 because the other stream is not worked out.
TEST_F(TwoStreams, OnePatientsStream) {
  practice.add("vAccItem", {{"accnum", "D0000002"}, {"ipos", 3}, {"paidby", "PY"}, {"itemamt", -30}});
  xb::Date last;
  EXPECT_TRUE(vBPPatProc(ctx, reference(kPatient), "D", last));
  EXPECT_EQ(last, testkit::date("2026-03-02"));
  EXPECT_THAT(storedBill("D0000002"), Holds({{"pamount", 70}, {"ppayment", -30}}));
  EXPECT_THAT(flags(), Holds({{"dispbal", 45}, {"conbal", 0}}));
}

TEST_F(Verification, AllocationsWithoutAPaymentGo) {
  // Locations are switched on to show that they do not matter here: the STH allocation is kept
  // because its number exists at NTH. The row that goes is P0000002, whose number has no payment
  // anywhere.
  ctx.flocation_ = true;
  payment("P0000001", -10, {{"location", "NTH"}});
  allocation("P0000001", "A0000001", -10, {{"location", "STH"}});  // the number exists at another location
  allocation("P0000002", "A0000001", -10);
  vPYCheck(ctx);
  session.closeAll();
  EXPECT_THAT(practice.rows("vPayItem"), testing::SizeIs(1));
  EXPECT_THAT(practice.row("vPayItem"), Holds({{"paynum", "P0000001"}}));
}

// The payment rows lose their shares in both cases, but the card-terminal allocation keeps its 4,
// because its split was entered with it and cannot be worked out again. gstpay is not a share and
// stays on both rows.
TEST_F(Verification, ClearingKeepsCardTerminalSharesAndGst) {
  payment("P0000001", -10, {{"conpay", 4}, {"gstpay", 1}});
  payment("P0000002", -10, {{"hcpid", "T1"}, {"paytype", "HICAPS"}, {"paytype1", "EFT"}, {"conpay", 4}});
  allocation("P0000001", "A0000001", -10, {{"conpay", 4}, {"gstpay", 1}});
  allocation("P0000002", "A0000001", -10, {{"conpay", 4}});
  EXPECT_TRUE(vPYClear(ctx));
  session.closeAll();
  EXPECT_THAT(storedPayment("P0000001"), Holds({{"conpay", 0}, {"gstpay", 1}}));
  EXPECT_THAT(storedPayment("P0000002"), Holds({{"conpay", 0}}));
  EXPECT_THAT(storedAllocation("P0000001", "A0000001"), Holds({{"conpay", 0}, {"gstpay", 1}}));
  EXPECT_THAT(storedAllocation("P0000002", "A0000001"), Holds({{"conpay", 4}}));
}

TEST_F(Verification, BulkBillPaymentTaxParts) {
  struct Case {
    double amount, taxdue, taxable, untaxable;
    double taxableAfter, untaxableAfter;
  };
  // For 110 the bound is 110 * 0.00015 = 0.0165, so an untaxable 0.01 is dropped. For -110 it is
  // -0.0165: -10 lies below it and is dropped, while -0.01 lies above it and stays. In the last
  // case -20 and -7 do not make -50, so the untaxable part becomes -30.
  const std::vector<Case> cases = {
      {110, 10, 109.99, 0.01, 110, 0},  // an untaxable part below 0.015 per cent: wholly taxable
      {-110, 10, -100, -10, -110, 0},   // the bound is compared with its sign
      {-110, 10, -109.99, -0.01, -109.99, -0.01},
      {-110, 0, -100, -10, -100, -10},  // without tax due only the sum is checked
      {-50, 0, -20, -7, -20, -30},      // the untaxable part made the rest
  };
  // Rows are added in the order of the cases, which lets the loop below match row and case by
  // index.
  for (const Case& c : cases) {
    practice.add("vBBPay",
                 {{"payamt", c.amount}, {"taxdue", c.taxdue}, {"taxamt1", c.taxable}, {"untaxamt1", c.untaxable}});
  }
  vBPVerify(ctx);
  session.closeAll();
  const std::vector<testkit::Record> rows = practice.rows("vBBPay");
  for (size_t row = 0; row < cases.size(); ++row) {
    EXPECT_THAT(rows[row], Holds({{"taxamt1", cases[row].taxableAfter}, {"untaxamt1", cases[row].untaxableAfter}}))
        << "row " << row + 1;
  }
}

}  // namespace
}  // namespace practice
