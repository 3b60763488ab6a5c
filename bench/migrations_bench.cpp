// The updater's migrations of codes, labs and lenses, jobs, patients and stock over a large practice, against a plain
// scan of the tables they read that writes each row they change once.
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "testkit/practice.h"
#include "testkit/test_program.h"
#include "updater/codes.h"
#include "updater/lenses.h"
#include "updater/patients.h"
#include "updater/small_repairs.h"
#include "updater/spectacle_jobs.h"
#include "updater/stock.h"
#include "xbase/session.h"

namespace {

using bench::secondsOf;

// Jobs take the patient and the frame of their own number, so kJobs must not exceed kPatients or
// kFrames if all of them are to find both.
constexpr int kPatients = 100000;
constexpr int kSaleLines = 1000000;  // the bill items of the counter sales, four to a receipt
constexpr int kFrames = 50000;
constexpr int kCodes = 20000;
constexpr int kJobs = 50000;

// The tables that the peer scans. Data adds rows to seven of them; the others get none from it.
constexpr const char* kRead[] = {"VPatient", "VPatFlag", "vPPhone", "vCSItem", "vFrame",   "vRestock", "vCode",
                                 "vSpec",    "vItem",    "vLenCode", "vProduct", "vFrAppro", "vAppoint", "wDocument"};

using Step = void (*)(runtime::Context&, updater::RunState&);
// Run from first to last with one RunState between them, so what a step leaves in it is there for
// the later ones.
constexpr Step kSteps[] = {updater::vDBPreUpdate,       updater::AddCode,      updater::insertsupcode,
                           updater::ModifyCode,         updater::CheckSpectaplanCode, updater::upsp,
                           updater::upPatCode,          updater::upRestock,    updater::upStock,
                           updater::upLensCode,         updater::upPaidBy,     updater::vwlensupdate,
                           updater::FixVitemPrice,      updater::fixDuplicatePkey, updater::vvFixDate,
                           updater::vFramePhotoCheck,   updater::verifyap,     updater::vCodeCheck};

// Runs the steps in a fresh program. Closing all tables after each step makes the next one open
// its own, and the close at the end leaves none open for the scan.
void migrate(const std::filesystem::path& folder) {
  testkit::TestProgram program(folder);
  program.ctx.scountry_ = "AUS";
  updater::RunState run;
  for (const Step step : kSteps) {
    step(program.ctx, run);
    program.ctx.session.closeAll();
  }
  // Kept out of kSteps because the repair runs only when the check before it returns true.
  if (updater::vFRPKey(program.ctx, run)) updater::vFrPKeyFix(program.ctx, run);
  program.ctx.session.closeAll();
}

// Pads with zeros to seven digits after the letter, so R and 250000 give R0250000. More than seven
// digits would wrap the unsigned count of zeros.
std::string numbered(char letter, int number) {
  const std::string digits = std::to_string(number);
  return letter + std::string(7 - digits.size(), '0') + digits;
}

// Fills the practice block by block, so that each BulkFill has ended before the next block starts,
// then migrates it once. The folder is a member and outlasts the Practice that lays out the
// tables.
struct Data {
  Data() {
    testkit::Practice practice({.tables = testkit::allTables(), .folder = folder.path()});
    xb::Session session(folder.path());
    session.settings().searchPath = {"data"};
    {
      bench::BulkFill patients(session, "VPatient");
      bench::BulkFill flags(session, "VPatFlag");
      for (int n = 1; n <= kPatients; ++n) {
        patients.area().append({{"refnum", testkit::reference(n)},
                                {"surname", "Patient " + std::to_string(n)},
                                {"given_name", "Given"},
                                {"phone3", "0412 " + std::to_string(100000 + n)},
                                {"balance", n % 7}});
        flags.area().append({{"refnum", testkit::reference(n)}});
      }
    }
    {
      bench::BulkFill lines(session, "vCSItem");
      for (int n = 0; n < kSaleLines; ++n) {
        lines.area().append(
            {{"receiptno", numbered('R', n / 4 + 1)}, {"pos", n % 4 + 1}, {"code", "BAG1"}, {"qty", 1}, {"price", 9}});
      }
    }
    {
      bench::BulkFill frames(session, "vFrame");
      bench::BulkFill movements(session, "vRestock");
      for (int n = 1; n <= kFrames; ++n) {
        const std::string frame = "FR" + std::to_string(n);
        frames.area().append({{"framenum", frame}, {"manufact", "Maker"}, {"costprice", 50}, {"quantity", 2}});
        // The movement from 0 to 2 agrees with the frame's quantity of 2. Its stock code is F
        // before the frame number, so FR12 is moved as FFR12.
        movements.area().append(
            {{"stockcode", "F" + frame}, {"reason", "Restock"}, {"qty_old", 0}, {"qty_new", 2}, {"date", xb::Date::fromYmd(2026, 1, 2)}});
      }
    }
    {
      bench::BulkFill codes(session, "vCode");
      for (int n = 1; n <= kCodes; ++n) {
        // Odd numbers go to group BB and even ones to PB, and pkey is different in each row.
        codes.area().append({{"group", n % 2 ? "BB" : "PB"}, {"code", std::to_string(n)}, {"pkey", n}});
      }
    }
    {
      bench::BulkFill jobs(session, "vSpec");
      for (int n = 1; n <= kJobs; ++n) {
        jobs.area().append({{"jobnum", testkit::reference(n)},
                            {"refnum", testkit::reference(n)},
                            {"framenum", "FR" + std::to_string(n)},
                            {"framecost", 50}});
      }
    }
    // The filling session lets go of its tables before migrate opens them through a session of its
    // own.
    session.closeAll();
    // The run measured is one over a practice that an update has been over before.
    migrate(folder.path());
  }

  testkit::TempDir folder;
};

// Built on the first call and kept until the program ends.
Data& data() {
  static Data built;
  return built;
}

// One pass over every row of the tables that the migrations read, writing each row that they change once: on a
// practice updated before, none.
void scan(const std::filesystem::path& folder) {
  xb::Session session(folder);
  session.settings().hideDeleted = true;
  // The sum makes use of each row visited. Record numbers are not negative, so the check after the
  // loop is not expected to throw.
  double sum = 0;
  for (const char* table : kRead) {
    xb::WorkArea& area = session.use(std::string("data\\") + table);
    for (area.goTop(); !area.eof(); area.skip()) sum += area.recno();
  }
  if (sum < 0) throw std::logic_error("a negative record number");
}

// The call to data() comes before the timed functions, so neither side's time includes building
// the practice. Both work on the same folder, and the target lets the migrations take three times
// as long as the scan.
void MigrationsAgainstAScan(benchmark::State& state) {
  const std::filesystem::path folder = data().folder.path();
  const auto ours = [&] { return secondsOf([&] { migrate(folder); }); };
  const auto peer = [&] { return secondsOf([&] { scan(folder); }); };
  bench::compare(state, 3, ours, peer);
}
// A single turn, which compare starts with the scan and follows with the migrations.
RATIO_BENCHMARK(MigrationsAgainstAScan, 1);

}  // namespace
