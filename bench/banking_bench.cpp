// The totals of one banking period over a large practice, against SQLite computing the same totals with GROUP BY over
// the same rows, through an index on the banking number.
#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

#include "bench/bulk_fill.h"
#include "bench/ratio.h"
#include "bench/sqlite_database.h"
#include "practice/banking_totals.h"
#include "runtime/tables.h"
#include "testkit/practice.h"
#include "testkit/temp_dir.h"
#include "testkit/test_program.h"
#include "xbase/session.h"

namespace {

using bench::Database;
using bench::secondsOf;

// Each period gets an equal share: 300000 / 50 = 6000 payments, 100000 / 50 = 2000 sales and 10000
// / 50 = 200 batch payments.
constexpr int kPayments = 300000;
constexpr int kSales = 100000;
constexpr int kBatchPayments = 10000;
constexpr int kPeriods = 50;
// A zero-based index like the k % kPeriods of the fill, so the period sought is number "000018".
constexpr int kMeasured = 17;  // the period totalled

constexpr const char* kMethods[] = {"CASH", "CHEQUE", "VISA", "MASTER", "EFTPOS", "BANKCRD", "DDEP"};

// Turns a zero-based period into its six-digit banking number: 0 gives "000001" and 17 gives
// "000018". The count of zeros is unsigned, so period + 1 must not have more than six digits.
std::string periodNumber(int period) {
  const std::string digits = std::to_string(period + 1);
  return std::string(6 - digits.size(), '0') + digits;
}

// Pads to seven digits behind the letter, so numbered('P', 1) is "P0000001". The number must not
// be negative or longer than seven digits.
std::string numbered(char letter, int number) {
  const std::string digits = std::to_string(number);
  return letter + std::string(7 - digits.size(), '0') + digits;
}

// Receipt k is of period k % kPeriods and paid by method k % 7; every 41st payment is voided and every 3rd of the
// dispensing stream.
struct Data {
  // Writes each row to the practice's table and to SQLite in the same turn of a loop, so both
  // sides total the same banking numbers, methods, states and amounts.
  Data() {
    testkit::Practice practice({.tables = {"vBanking", "vAccount", "vAccItem", "vPayment", "vCSale", "vBBPay", "vBBill",
                                           "vExpense", "xCheque", "VPatient", "vCode"},
                                .folder = folder.path()});
    xb::Session session(folder.path());
    // The fill names its tables without a folder, and this path is what lets the session look for
    // them in "data".
    session.settings().searchPath = {"data"};
    // The day stops at 28, so every month has it: k = 13 gives 14 February.
    const auto dateOf = [](int k) { return xb::Date::fromYmd(2026, 1 + k % 12, 1 + k % 28); };
    database.run("CREATE TABLE payment (bankingno TEXT, location TEXT, acctype TEXT, status TEXT, paydate TEXT,"
                 " paytype TEXT, payamt REAL, gstpay REAL, taxamt1 REAL, untaxamt1 REAL)");
    database.run("CREATE TABLE sale (bankingno TEXT, location TEXT, status TEXT, saledate TEXT, paidby TEXT,"
                 " amount REAL, taxamt REAL, taxamt1 REAL, untaxamt1 REAL)");
    database.run("CREATE TABLE bbpay (bankingno TEXT, location TEXT, billno TEXT, paydate TEXT, paytype TEXT,"
                 " payamt REAL, taxdue REAL, taxamt1 REAL, untaxamt1 REAL)");
    // One transaction holds all the inserts. Without it SQLite would commit each row by itself.
    database.run("BEGIN");
    {
      // The table lives in a block of its own because the end of the block is what builds its tags
      // again and closes it, before the next table is filled.
      bench::BulkFill payments(session, "vPayment");
      const Database::Statement insert = database.prepare("INSERT INTO payment VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?)");
      sqlite3_stmt* row = insert.get();
      for (int k = 0; k < kPayments; ++k) {
        const std::string number = periodNumber(k % kPeriods);
        const char* type = k % 3 == 0 ? "D" : "A";
        const char* status = k % 41 == 0 ? "V" : "";
        // Amounts run from 10 to 209. In the measured period k % 200 is 17, 67, 117 or 167, so its
        // payments are of 27, 77, 127 or 177. They are stored as negative numbers, and the query
        // takes their absolute value.
        const double amount = 10 + k % 200;
        payments.area().append({{"payref", numbered('P', k + 1)},
                                {"acctype", type},
                                {"refnum", testkit::reference(1 + k % 5000)},
                                {"paydate", dateOf(k)},
                                {"paytype", kMethods[k % 7]},
                                {"payamt", -amount},
                                {"gstpay", amount / 11},
                                {"taxamt1", -amount},
                                {"bankingno", number},
                                {"status", status}});
        // The number is copied because the string ends with this turn of the loop. The literals
        // bound as static last for the whole program.
        sqlite3_bind_text(row, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(row, 3, status, -1, SQLITE_STATIC);
        // The date differs from the one in the practice's table, which does no harm to the
        // comparison: the query does not read paydate.
        sqlite3_bind_text(row, 4, "2026-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(row, 5, kMethods[k % 7], -1, SQLITE_STATIC);
        sqlite3_bind_double(row, 6, -amount);
        sqlite3_bind_double(row, 7, amount / 11);
        sqlite3_bind_double(row, 8, -amount);
        sqlite3_bind_double(row, 9, 0);
        database.check(sqlite3_step(row));
        // A statement that has been stepped must be reset before it takes new values.
        sqlite3_reset(row);
      }
    }
    {
      bench::BulkFill sales(session, "vCSale");
      const Database::Statement insert = database.prepare("INSERT INTO sale VALUES (?, '', '', '2026-01-01', ?, ?, ?, ?, 0)");
      sqlite3_stmt* row = insert.get();
      for (int k = 0; k < kSales; ++k) {
        const std::string number = periodNumber(k % kPeriods);
        // The divisor equals kPeriods, so all sales of one period have the same amount; those of
        // the measured period are 22 each.
        const double amount = 5 + k % 50;
        sales.area().append({{"reciptno", numbered('R', k + 1)},
                             {"saledate", dateOf(k)},
                             {"paidby", kMethods[k % 7]},
                             {"amount", amount},
                             {"taxamt", amount / 11},
                             {"taxamt1", amount},
                             {"bankingno", number}});
        sqlite3_bind_text(row, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, kMethods[k % 7], -1, SQLITE_STATIC);
        sqlite3_bind_double(row, 3, amount);
        sqlite3_bind_double(row, 4, amount / 11);
        sqlite3_bind_double(row, 5, amount);
        database.check(sqlite3_step(row));
        sqlite3_reset(row);
      }
    }
    {
      bench::BulkFill batchPayments(session, "vBBPay");
      const Database::Statement insert =
          database.prepare("INSERT INTO bbpay VALUES (?, '', ?, '2026-01-01', 'DDEP', ?, 0, 0, ?)");
      sqlite3_stmt* row = insert.get();
      for (int k = 0; k < kBatchPayments; ++k) {
        const std::string number = periodNumber(k % kPeriods);
        // For k = 37, numbered gives "00000037", and its last five characters make the batch
        // "B00037". The 500 batches have 20 payments each, all of one period, since 500 is a
        // multiple of kPeriods.
        const std::string batch = "B" + numbered('0', k % 500).substr(3);
        // From 100 to 399 and so never 0: the query's test on payamt keeps every batch payment.
        const double amount = 100 + k % 300;
        batchPayments.area().append({{"billno", batch},
                                     {"payno", 1 + k % 20},
                                     {"paydate", dateOf(k)},
                                     {"paytype", "DDEP"},
                                     {"payamt", amount},
                                     {"untaxamt1", amount},
                                     {"bankingno", number}});
        sqlite3_bind_text(row, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, batch.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 3, amount);
        sqlite3_bind_double(row, 4, amount);
        database.check(sqlite3_step(row));
        sqlite3_reset(row);
      }
    }
    database.run("COMMIT");
    // The indexes come after the rows, so each is built once over the full table instead of
    // growing with every insert. ANALYZE then gives the query planner its statistics on them.
    for (const char* table : {"payment", "sale", "bbpay"}) {
      database.run(std::string("CREATE INDEX ") + table + "_bank ON " + table + "(bankingno)");
    }
    database.run("ANALYZE");
    // The benchmark seeks its period in vBanking before it totals, so each number used by the fill
    // needs a row here, "000001" to "000050".
    for (int period = 0; period < kPeriods; ++period) {
      practice.add("vBanking", {{"banktype", "A"}, {"bankingno", periodNumber(period)}, {"frecalc", "Y"}});
    }
  }

  // Must stay before the database, whose path is made from it: members are initialised in the
  // order of their declaration.
  testkit::TempDir folder;
  Database database{folder.path() / "practice.sqlite"};
};

// Built by the first call and kept until the process ends, so the fill is not part of a measured
// time.
Data& data() {
  static Data built;
  return built;
}

// The period's totals by method and its tax totals, as vbanktot counts them: payments of the stream that count, with
// their absolute amounts; sales that count; batch payments that are not 0.
double totalInSqlite(Database& database, const std::string& number) {
  // The parameter ?1 stands in all three parts, so one bind serves them. UNION ALL keeps the rows
  // of each part, so a method can come back up to three times, and the loop below adds them up.
  // The tax totals are not read, but SQLite computes them as part of the work.
  const std::string sql =
      "SELECT upper(trim(paytype)), total(abs(payamt)), total(gstpay), total(-taxamt1), total(-untaxamt1)"
      " FROM payment WHERE bankingno = ?1 AND acctype = 'A' AND status NOT IN ('D', 'X', 'V') GROUP BY 1"
      " UNION ALL SELECT upper(trim(paidby)), total(amount), total(taxamt), total(taxamt1), total(untaxamt1)"
      " FROM sale WHERE bankingno = ?1 AND status IN ('E', 'P', '') GROUP BY 1"
      " UNION ALL SELECT upper(trim(paytype)), total(payamt), total(taxdue), total(taxamt1), total(untaxamt1)"
      " FROM bbpay WHERE bankingno = ?1 AND payamt <> 0 GROUP BY 1";
  const Database::Statement query = database.prepare(sql);
  sqlite3_bind_text(query.get(), 1, number.c_str(), -1, SQLITE_TRANSIENT);
  double received = 0;
  while (sqlite3_step(query.get()) == SQLITE_ROW) {
    const std::string method = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
    // Only these five methods count as received. The EFTPOS and DDEP groups are left out, and with
    // them every batch payment, since those are all DDEP.
    if (method == "CASH" || method == "CHEQUE" || method == "VISA" || method == "MASTER" || method == "BANKCRD") {
      received += sqlite3_column_double(query.get(), 1);
    }
  }
  return received;
}

void TotalOnePeriodAgainstSqlite(benchmark::State& state) {
  Data& built = data();
  const std::string number = periodNumber(kMeasured);
  double ourTotal = 0;
  double peerTotal = 0;
  // Each run starts a new program and finds the period before the clock starts; only the second
  // call of vbanktot is timed.
  const auto ours = [&] {
    testkit::TestProgram program(built.folder.path());
    runtime::Context& ctx = program.ctx;
    runtime::vopendb(ctx, "BA");
    xb::WorkArea& ba = ctx.session.area("ba");
    ba.setOrder("bankingno");
    if (!ba.seek(number)) throw std::runtime_error("no period " + number);
    // As the peer has its database open, the program has its tables open: a first call opens them.
    practice::vbanktot(ctx, "A", number, {}, {});
    return secondsOf([&] { ourTotal = practice::vbanktot(ctx, "A", number, {}, {}); });
  };
  const auto peer = [&] { return secondsOf([&] { peerTotal = totalInSqlite(built.database, number); }); };
  bench::compare(state, 1, ours, peer);
  // Both totals are those of the last run of each side. Half a cent leaves room for the rounding
  // of doubles, but not for a missing row, as the smallest amount is 5.
  if (std::fabs(ourTotal - peerTotal) > 0.005) {
    state.SkipWithError(("the totals differ: " + std::to_string(ourTotal) + " and " + std::to_string(peerTotal)).c_str());
  }
}
RATIO_BENCHMARK(TotalOnePeriodAgainstSqlite, 5);

}  // namespace
