// The migrations of codes, labs and lenses, jobs, patients and stock, run twice over one practice: the second run
// finds nothing more to do.
#include <gmock/gmock.h>

#include "updater/codes.h"
#include "updater/lenses.h"
#include "updater/patients.h"
#include "updater/small_repairs.h"
#include "updater/spectacle_jobs.h"
#include "updater/stock.h"
#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testing::SizeIs;

// The test runs migrate twice and compares the snapshots taken after each pass; ctx and run carry
// over from the first pass to the second.
class RepeatTest : public MigrationFixture {
 protected:
  RepeatTest() : MigrationFixture({.tables = testkit::allTables(), .locations = {"", "NTH"}}) {}

  void migrate() {
    // The tables are closed after each of these steps, so the next one has to open what it needs
    // and cannot lean on a table or a position left by the step before.
    for (const Step& step : std::initializer_list<Step>{
             vDBPreUpdate, AddCode, insertsupcode, ModifyCode, CheckSpectaplanCode, upsp, upPatCode, upRestock,
             upStock, upLensCode, upPaidBy, vwlensupdate, FixVitemPrice, fixDuplicatePkey, upStockXX, vvFixDate,
             vFramePhotoCheck, verifyap, vCShortConv, vvFixFrameSaleDate}) {
      step(ctx, run);
      ctx.session.closeAll();
    }
    // The fix runs only when vFRPKey answers yes, just as a guard decides in the full run.
    if (vFRPKey(ctx, run)) vFrPKeyFix(ctx, run);
    for (const Step& step : std::initializer_list<Step>{vUserConsultYes, vCodeCheck}) step(ctx, run);
    ctx.session.closeAll();
  }

  std::string snapshot() {
    // Deleted rows go in as well, marked with a star, so a second run that deletes a row and adds
    // the same one again changes the text even though the live rows look alike.
    std::string all;
    for (const char* table : kTables) {
      for (const testkit::Record& row : practice.rowsWithDeleted(table)) {
        all += std::string(table) + (row.deleted() ? " * " : " ") + testing::PrintToString(row) + "\n";
      }
    }
    return all;
  }

  using Step = void (*)(runtime::Context&, RunState&);
  // Only the tables listed here are compared; one that a step newly writes to has to be added, or
  // its changes go unseen.
  static constexpr const char* kTables[] = {"vCode", "vpvsup", "vSpec", "VPatient", "VPatFlag", "vPatHist",
                                            "vRestock", "vFrame", "vProduct", "vFrAppro", "vLenCode", "veoRange",
                                            "vItem", "wDocument", "vAppoint", "vConSpec", "vCSItem", "vUser",
                                            "vPPhone", "vDefault"};
};

TEST_F(RepeatTest, ASecondRunChangesNothing) {
  practice.add("vCode", {{"group", "**"}, {"code", "PY"}, {"pkey", 1}});
  practice.add("vCode", {{"group", "LT"}, {"code", "T20"}, {"descptn", "Tint"}, {"pkey", 1}});
  practice.add("vCode1", {{"group", "**"}, {"code", "PY"}});
  practice.add("vCode1", {{"group", "**"}, {"code", "LE"}});
  practice.add("vCode1", {{"group", "BB"}, {"code", "10"}, {"coflag", "Y"}});
  practice.add("vCode1", {{"group", "PB"}, {"code", "10"}});
  practice.add("VPatient", {{"refnum", 12}, {"surname", "Lee"}, {"phone3", "0412 345 678"}, {"balance", 5}});
  practice.add("vPatHist", {{"phrefnum", 12}, {"phtype", "H"}});
  practice.add("vSpec", {{"refnum", 12}, {"framenum", "AB1"}, {"framecost", 10}});
  // Two frames share the key 4, right-aligned to seven characters, which gives the frame-key steps
  // a duplicate to part.
  practice.add("vFrame", {{"framenum", "AB1"}, {"pkey", "      4"}, {"photo", "jpeg"}, {"frstatus2", "SO"}});
  practice.add("vFrame", {{"framenum", "AB2"}, {"pkey", "      4"}});
  practice.add("vRestock", {{"stockcode", "FAB1"}, {"reason", "Sale"}, {"date", "2026-02-02"}});
  practice.add("vRestock", {{"stockcode", "FAB2"}, {"reason", "Restock"}, {"qty_new", 3}});
  practice.add("vProduct", {{"prodcode", "BAG"}});
  practice.add("vFrAppro", {});
  practice.add("vLenCode", {{"lencode", "SV"}, {"lensgroup", "SV"}, {"lcuser1", "Bifocals"}});
  practice.add("OSAlensCode", {{"supplier", "OSA"}, {"lcsup", "SV15"}});
  practice.add("vItem", {{"type", "P"}, {"amount", 1.234}});
  practice.add("wDocument", {{"refnum", 12}, {"pkey", 3}, {"class", "DRAW"}});
  practice.add("wDocument", {{"refnum", 12}, {"pkey", 3}});
  practice.add("vAppoint", {{"location", "NTH"}});
  practice.add("vCSItem", {{"receiptno", "R1"}, {"pos", 1}});
  practice.add("vCSItem", {{"receiptno", "R1"}, {"pos", 1}});
  practice.add("vUser", {{"user", "anna"}, {"flag", "YYYYYYYYYYYYYYYYYYX"}});
  practice.create("vcShort");
  practice.add("vcShort", {{"scconref", 9}, {"refnum", 12}});
  practice.writeFile("carrow.exe");

  migrate();
  const std::string once = snapshot();
  // kept adds up the rows of all dated copies, so a row that the second pass saved again would
  // raise this sum above 3 even if the live tables stayed the same.
  const size_t keptOnce = kept("vCSItem").size() + kept("vCode").size() + kept("vFrAppro").size();
  EXPECT_EQ(keptOnce, 3u);  // the repeated sale line, the lens extra of LT and the empty approval
  migrate();
  EXPECT_EQ(snapshot(), once);
  EXPECT_EQ(kept("vCSItem").size() + kept("vCode").size() + kept("vFrAppro").size(), keptOnce);
  // A step that did not run changes nothing and would pass as repeatable, so the list of such
  // steps has to be empty.
  EXPECT_TRUE(run.notRun.empty());
}

}  // namespace
}  // namespace updater
