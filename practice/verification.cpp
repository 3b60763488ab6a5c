/*
 * Repairs cached bill and payment totals by walking tables and handing each row to the
 * recalculation, split and balance routines. The bill walks gather record numbers first and go
 * back to each bill by number, because those routines share the work areas `va`, `vi`, `py` and
 * `pyi` through the session and may leave them on another row. Where a walk does both, a patient's
 * bills are recalculated before vbppay works out the balance. CallerLocks objects in the public
 * runs span their whole body, and rows that cannot be locked are reported and passed over.
 */
#include "practice/verification.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "practice/amounts.h"
#include "practice/balances.h"
#include "practice/caller_locks.h"
#include "practice/payment_split.h"
#include "practice/recalculation.h"
#include "practice/records.h"
#include "practice/walks.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"

namespace practice {

using runtime::padToField;
using runtime::selectTable;

namespace {

// The status-bar text of the main program; here a debug line, for it changes with every bill.
void statusText(Context& ctx, const std::string& text) { ctx.notifier.debug(text); }

// Reads the row that `va` stands on, so the caller has to position the table first. The date
// follows the session's date settings.
std::string billStatus(Context& ctx, const xb::WorkArea& va) {
  return "  Bill : " + va.text("accnum") + " Ref=" + va.text("refnum") + " (" +
         xb::dtoc(va.date("accdate"), ctx.session.settings().dates) + ")";
}

// The tables of the runs, opened shared where they are not open; `de` keeps its row.
void openRunTables(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  if (!ctx.session.used("de")) runtime::vdefaultopen(ctx);
  selectTable(ctx, "VPatient", "vp");
  selectTable(ctx, "vAccItem", "vi");
  selectTable(ctx, "vPayment", "py");
  selectTable(ctx, "vPayItem", "pyi");
  selectTable(ctx, "vAccount", "va");
}

// Recalculates the bill at that row with calcvax2; true when a total changed.
bool recalculate(Context& ctx, uint32_t bill, bool bulkBillChange, std::optional<bool> debug = std::nullopt) {
  // Location, number and date are all read after this move, so callers pass a record number and
  // need not care where `va` stood.
  xb::WorkArea& va = ctx.session.select("va");
  va.goTo(bill);
  return calcvax2(ctx, va.text("location"), va.text("accnum"), va.date("accdate"), bulkBillChange, debug);
}

// A table's order and row, given back as vrecalbalance gives them: a table that stood at neither end goes back to
// its row, otherwise to its first row.
class PositionKept {
 public:
  // When the alias is not in use, nothing is recorded and the destructor does nothing; the member
  // defaults below then stay as they are.
  PositionKept(Context& ctx, const std::string& alias) : ctx_(ctx), alias_(alias), open_(ctx.session.used(alias)) {
    if (!open_) return;
    const xb::WorkArea& area = ctx.session.area(alias);
    order_ = area.order();
    recno_ = area.recno();
    atAnEnd_ = area.eof() || area.bof();
  }
  ~PositionKept() {
    if (!open_ || !ctx_.session.used(alias_)) return;
    // An exception leaving a destructor would end the process, so the table is put back inside
    // guarded and its result is dropped.
    static_cast<void>(runtime::guarded(ctx_, [this] {
      xb::WorkArea& area = ctx_.session.area(alias_);
      // The order comes before the move: goTop goes to the first row of whichever order is active.
      area.setOrder(order_);
      atAnEnd_ ? area.goTop() : area.goTo(recno_);
    }));
  }
  PositionKept(const PositionKept&) = delete;
  PositionKept& operator=(const PositionKept&) = delete;

 private:
  Context& ctx_;
  std::string alias_;
  bool open_;
  std::string order_;
  uint32_t recno_ = 0;
  bool atAnEnd_ = false;
};

}  // namespace

std::vector<std::string> streamsInUse(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  const auto position = runtime::keepPosition(ctx, "de");
  const bool opened = runtime::vdefaultopen(ctx, ctx.slocation_);
  // Read into a bool before vdefaultclose, which may close the table. Any count other than 2, such
  // as 0, 1 or 3, gives the single stream "A".
  const bool twoStreams = ctx.session.area("de").number("bankcnt") == 2;
  runtime::vdefaultclose(ctx, opened);
  if (twoStreams) return {"D", "A"};
  return {"A"};
}

bool verifybp(Context& ctx, bool ask, bool bulkBillChange, const ScreenAnswers& answers) {
  // With `ask` false the question is skipped and `answers.verify` has no effect. A No returns
  // before any table is opened.
  if (ask && !ctx.notifier.ask("            Verify Billing/Payment, are you sure ?          ", answers.verify)) {
    return false;
  }
  const CallerLocks keep(ctx);
  openRunTables(ctx);
  statusText(ctx, "");
  // Each payment is cleared and split again in one write, never all of them cleared first.
  vpyverify(ctx, true);
  // A start date that is not empty selects the dated branch of CalcVA, the one that also works out
  // balances and payments; an empty start would leave both out. That branch does not call
  // xvvAbort.
  CalcVA(ctx, xb::Date::fromYmd(1900, 1, 1), xb::Date::fromYmd(2999, 12, 31), bulkBillChange, answers);
  vpyverify(ctx);
  vBPVerify(ctx);
  statusText(ctx, " TESSOR Quorlex");
  return true;
}

bool VerifyBPRefund(Context& ctx, const ScreenAnswers& answers) {
  const CallerLocks keep(ctx);
  openRunTables(ctx);
  const std::vector<std::string> streams = streamsInUse(ctx);
  xb::WorkArea& vp = ctx.session.area("vp");
  // An empty prefix and a test that is always true take in the whole table, in the order of the
  // tag.
  const std::vector<uint32_t> patients = walks::rowsFrom(vp, "vprefnum", "", [] { return true; });
  int count = 0;
  for (const uint32_t row : patients) {
    // Leaves the loop, not the function, so the closing status text is still written and the
    // result is true after a stop as well.
    if (xvvAbort(ctx, answers)) break;
    vp.goTo(row);
    const std::string patient = vp.text("refnum");
    if (++count % 50 == 0) statusText(ctx, "  Patient Bill : " + patient + " " + vp.text("surname"));
    ctx.srefnum_ = patient;
    for (const std::string& stream : streams) {
      // The bills go first, then the balance. A stream without a refund is not rebalanced.
      if (vaRefundPatient(ctx, patient, stream)) vbppay(ctx, patient, stream);
    }
  }
  statusText(ctx, " TESSOR Quorlex");
  return true;
}

bool CalcVA(Context& ctx, xb::Date start, xb::Date end, bool bulkBillChange, const ScreenAnswers& answers) {
  ctx.notifier.show("Checking Billing/Payment");
  selectTable(ctx, "vAccItem", "vi");
  xb::WorkArea& va = selectTable(ctx, "vAccount", "va");
  bool changed = false;
  if (start.empty()) {
    for (const uint32_t bill : walks::rowsFrom(va, "locaccnum", "", [] { return true; })) {
      if (xvvAbort(ctx, answers)) return false;
      va.goTo(bill);
      if (!vvastatus(va.text("status"))) continue;
      statusText(ctx, billStatus(ctx, va));
      // The call stands left of `||` on purpose: with `changed` first, every bill after the first
      // changed one would be skipped.
      changed = recalculate(ctx, bill, bulkBillChange) || changed;
    }
    return changed;
  }

  const std::vector<std::string> streams = streamsInUse(ctx);
  // dtos writes year, month, day, so comparing the texts compares the dates: "20261220" comes
  // before "20261231".
  const std::string last = xb::dtos(end);
  std::vector<std::pair<uint32_t, std::string>> bills;  // with their patients
  {
    va.setOrder("vaaccdat");
    bool& near = ctx.session.settings().near;
    // With `near` on, a seek that finds no exact key stops at the next higher one. If no bill is
    // dated 5 January, the walk starts at the first later bill instead of at the end of the table.
    // The old setting returns right after the seek.
    const bool wasNear = std::exchange(near, true);
    va.seek(xb::dtos(start));
    near = wasNear;
    for (; !va.eof() && xb::dtos(va.date("accdate")) <= last; va.skip()) {
      if (!va.date("accdate").empty()) bills.emplace_back(va.recno(), va.text("refnum"));
    }
  }
  // A patient's balances are worked out after the patient's last bill of the walk. What they would be after an
  // earlier bill, nothing in the walk reads, and the last one writes every field of them afresh.
  std::unordered_map<std::string, size_t> lastBill;
  // Later positions overwrite earlier ones. For bills of patients 7, 9, 7 the map holds 7 at 2 and
  // 9 at 1, so patient 7 is balanced once, at position 2.
  for (size_t at = 0; at < bills.size(); ++at) lastBill[bills[at].second] = at;
  for (size_t at = 0; at < bills.size(); ++at) {
    const auto& [bill, patient] = bills[at];
    va.goTo(bill);
    // Copied now, because the calls below may move `va` before vvapayment needs them.
    const std::string location = va.text("location");
    const std::string number = va.text("accnum");
    if (vvastatus(va.text("status"))) {
      statusText(ctx, billStatus(ctx, va));
      changed = recalculate(ctx, bill, bulkBillChange) || changed;
    }
    // Outside the status test, so a patient whose last bill does not count is still balanced.
    if (lastBill[patient] == at) {
      for (const std::string& stream : streams) vbppay(ctx, patient, stream);
    }
    vvapayment(ctx, location, number, patient);
  }
  return changed;
}

bool vaRefundPatient(Context& ctx, std::string_view patient, std::string_view type) {
  selectTable(ctx, "vAccItem", "vi");
  xb::WorkArea& va = selectTable(ctx, "vAccount", "va");
  bool found = false;
  for (const uint32_t bill : walks::streamBills(ctx, patient, type)) {
    va.goTo(bill);
    if (va.number("refund") == 0) continue;
    // The result is dropped: `found` says that a refund exists, not that a total changed.
    recalculate(ctx, bill, false);
    found = true;
  }
  return found;
}

bool vPYClear(Context& ctx) {
  const CallerLocks keep(ctx);
  static constexpr const char* kShares[] = {"sundrypay", "sungpay",  "conpay", "clenspay",
                                            "specpay",   "framepay", "miscpay"};
  const auto clear = [&ctx](xb::WorkArea& area) {
    // Rows whose shares are all zero already need neither lock nor write, which makes a second run
    // cheap.
    if (std::ranges::all_of(kShares, [&](const char* field) { return area.number(field) == 0; })) return;
    const RowLock lock(area);
    if (!lock) {
      ctx.notifier.show("vPYClear : " + area.alias() + " row " + std::to_string(area.recno()) + " is In Use ! ");
      return;
    }
    xb::FieldValues zeros;
    for (const char* field : kShares) zeros.push_back({field, 0});
    area.replace(zeros);
  };
  xb::WorkArea& py = selectTable(ctx, "vPayment", "py");
  walks::eachRow(ctx, py, [&] { clear(py); });
  xb::WorkArea& pyi = selectTable(ctx, "vPayItem", "pyi");
  walks::eachRow(ctx, pyi, [&] {
    // vPYHICAPS may move `pyi`, so the row number is kept and restored before clearing.
    const uint32_t row = pyi.recno();
    if (vPYHICAPS(ctx, pyi.text("location"), pyi.text("paynum"))) return;
    pyi.goTo(row);
    clear(pyi);
  });
  return true;
}

void vPYCheck(Context& ctx) {
  const CallerLocks keep(ctx);
  xb::WorkArea& py = selectTable(ctx, "vPayment", "py");
  xb::WorkArea& pyi = selectTable(ctx, "vPayItem", "pyi");
  py.setOrder("pypaynum");
  walks::eachRow(ctx, pyi, [&] {
    // The key is padded to the width of `payref`, so that a short number cannot match just the
    // beginning of a longer one.
    if (py.seek(padToField(py, "payref", pyi.text("paynum")))) return;
    const RowLock lock(pyi);
    if (!lock) {
      ctx.notifier.show("vPYCheck : PayRef=" + pyi.trimmed("paynum") + " Record is In Use ! ");
      return;
    }
    pyi.markDeleted();
  });
}

void vBPVerify(Context& ctx) {
  const CallerLocks keep(ctx);
  ctx.notifier.show(" vBPVerify");
  xb::WorkArea& bp = selectTable(ctx, "vBBPay", "bp");
  // The parts that the row should have, when they are not what it has.
  const auto mended = [&bp]() -> std::optional<std::pair<double, double>> {
    const double amount = bp.number("payamt");
    double taxable = bp.number("taxamt1");
    double untaxable = bp.number("untaxamt1");
    bool changed = false;
    // Folds a tiny untaxable part into the taxable one when tax is due. For an amount of 200 the
    // limit is 0.03, so 0.02 becomes 0 and the taxable part 200.
    if (bp.number("taxdue") != 0 && untaxable < amount * 0.00015) {
      taxable = amount;
      untaxable = 0;
      changed = true;
    }
    // Compared in whole cents, so floating-point noise causes no write. With amount 110, taxable
    // 80 and untaxable 25, the untaxable part becomes 30.
    if (amounts::round2(untaxable) != amounts::round2(amount - taxable)) {
      untaxable = amount - taxable;
      changed = true;
    }
    if (!changed) return std::nullopt;
    return std::pair{taxable, untaxable};
  };
  walks::eachRow(ctx, bp, [&] {
    if (!mended()) return;
    const RowLock lock(bp);
    if (!lock) {
      ctx.notifier.show("vBPVerify : BillNo=" + bp.trimmed("billno") + " Record is In Use ! ");
      return;
    }
    // Worked out again under the lock, since another user may have changed the row after the first
    // test.
    if (const auto parts = mended()) bp.replace({{"taxamt1", parts->first}, {"untaxamt1", parts->second}});
  });
}

bool vBPPatProc(Context& ctx, std::string_view patient, std::string_view type, xb::Date& lastPayment) {
  const CallerLocks keep(ctx);
  selectTable(ctx, "vAccItem", "vi");
  for (const uint32_t bill : walks::streamBills(ctx, patient, type)) recalculate(ctx, bill, false);
  lastPayment = vbppay(ctx, patient, type).lastPayment;
  return true;
}

bool xvvAbort(Context& ctx, const ScreenAnswers& answers) {
  // The first test guards the second: calling an empty std::function throws.
  if (!answers.escape || !answers.escape()) return false;
  return ctx.notifier.ask("         Abort report ?          ", answers.abort);
}

bool vrecalbalance(Context& ctx, std::string_view patient) {
  const auto selection = runtime::keepSelection(ctx);
  // Both guards must exist before the selectTable calls and walks below move the tables. They are
  // destroyed in reverse order, after the locks object and before the selection guard.
  const PositionKept bills(ctx, "va");
  const PositionKept lines(ctx, "vi");
  const CallerLocks keep(ctx);
  selectTable(ctx, "vAccItem", "vi");
  xb::WorkArea& va = selectTable(ctx, "vAccount", "va");

  // The patient's bills in the order of location and bill number, found through the patient's tag.
  const std::string reference = padToField(va, "refnum", patient);
  std::vector<std::pair<std::string, uint32_t>> ordered;
  for (const uint32_t bill : walks::rowsFrom(va, "refnum", reference, [&] { return va.text("refnum") == reference; })) {
    va.goTo(bill);
    // Fields have a fixed width, so the joined text sorts by location first and then by number.
    ordered.emplace_back(va.text("location") + va.text("accnum"), bill);
  }
  std::ranges::sort(ordered);

  bool changed = false;
  for (const auto& [key, bill] : ordered) {
    va.goTo(bill);
    if (!vvastatus(va.text("status"))) continue;
    statusText(ctx, billStatus(ctx, va));
    changed = recalculate(ctx, bill, false, false) || changed;
  }
  for (const std::string& stream : streamsInUse(ctx)) vbppay(ctx, patient, stream);
  return changed;
}

}  // namespace practice
