/*
 * Repairs payment, account and item tables in place: it corrects doubled bulk-bill amounts, fills
 * missing keys and locations, clears impossible amounts and deletes rows that are repeated or lack
 * what they belong to. The steps share the session's open tables, so vPYIPKeyFix and vvacheck
 * close everything when they start and when they end. Deletions go through a RowKeeper together
 * with the reason. The bulk-bill repair stands apart: it copies the table first, keeps its own
 * log, and leaves a marker file that stops later runs unless they are forced.
 */
#include "updater/billing_repairs.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "practice/verification.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/kept_rows.h"
#include "xbase/structure.h"
#include "xbase/text.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr char kMarker[] = "fFixBBPay_Conpay.2022";
constexpr char kRunLog[] = "log\\fFixBBPay_Conpay.2022.log";
constexpr double kImpossibleAmount = 100000000;
constexpr char kPaymentParts[][10] = {"gstpay",  "sundrypay", "sungpay",  "conpay",
                                      "clenspay", "specpay",  "framepay", "miscpay"};

// Amounts are compared as whole cents because doubles are inexact: 0.29 * 100 comes out just below
// 29 and is rounded back to it.
long long cents(double amount) { return std::llround(amount * 100); }

std::string moment(Context& ctx) {
  return xb::dtoc(ctx.clock.today(), ctx.session.settings().dates) + " " + timeOfDay(ctx);
}

// 2026_10_01_14_05_09
std::string fileStamp(Context& ctx) { return runtime::momentText(ctx.clock.now(), "%04d_%02d_%02d_%02d_%02d_%02d"); }

// The run log of the bulk-bill payment repair, appended to; closed when the folder log is missing.
class RunLog {
 public:
  explicit RunLog(Context& ctx) {
    if (fs::is_directory(ctx.path("log"))) file_.open(ctx.path(kRunLog), std::ios::binary | std::ios::app);
  }
  bool isOpen() const { return file_.is_open(); }
  std::ofstream& stream() { return file_; }

 private:
  std::ofstream file_;
};

// The order of a tag over the table's rows, taken before any of them is deleted.
std::vector<uint32_t> rowsInOrder(xb::WorkArea& area, std::string_view tag) {
  // The area is left under this order and at its end, so callers go to each row by its number.
  area.setOrder(tag);
  std::vector<uint32_t> rows;
  for (area.goTop(); !area.eof(); area.skip()) rows.push_back(area.recno());
  return rows;
}

// Deletes each row whose key is that of the row before it, after showing it.
template <class Key, class Shown>
void deleteRepeats(Context& ctx, RunState& run, xb::WorkArea& area, std::string_view tag, std::string table,
                   Key&& key, Shown&& shown) {
  RowKeeper keeper(ctx, area, std::move(table));
  // Zero stands for no row yet. Only neighbours are compared, so the key must be made of what the
  // tag sorts by, or equal rows could lie apart.
  uint32_t lastRow = 0;
  decltype(key()) last{};
  for (const uint32_t row : rowsInOrder(area, tag)) {
    area.goTo(row);
    auto current = key();
    if (lastRow != 0 && current == last) {
      run.show(shown(lastRow));
      // The callback may have moved the area to the earlier row, and the deletion acts on the
      // current one.
      area.goTo(row);
      keeper.deleteRow("has the key of record " + std::to_string(lastRow));
      // The kept row stays the one to compare with: if rows 5, 9 and 2 share a key in that order,
      // 9 and 2 are both deleted as repeats of 5.
      continue;
    }
    lastRow = row;
    last = std::move(current);
  }
}

}  // namespace

bool vMyWriteLog(std::ofstream* log, const std::string& text) {
  if (log == nullptr || !log->is_open()) return false;
  *log << text << "\r\n";
  // Flushed line by line, so that what was logged is in the file even if a later step fails.
  log->flush();
  return true;
}

bool CreateFlag(Context& ctx) {
  std::ofstream marker(ctx.path(kMarker), std::ios::binary | std::ios::app);
  if (!marker) return false;
  marker << "RUN - fixBBpayCon - Done " << moment(ctx) << "\r\n";
  // A write error may show only once the buffer is emptied, so the flush comes before the state is
  // returned.
  marker.flush();
  return static_cast<bool>(marker);
}

// Copies every file that shares the table's stem under one stamped name. The table must exist,
// since the result of findTable is used unchecked; fixbbpaycon tests that before it calls.
bool vBackupData(Context& ctx, std::ofstream* log) {
  platform::makeFolders(ctx.folder(), "data\\SAVE");
  const fs::path table = *ctx.session.findTable("vBBPay");
  const fs::path save = ctx.path("data\\SAVE");
  const std::string target = "VBBPAY_" + fileStamp(ctx);
  bool copied = true;
  bool tableCopied = false;
  for (const platform::FileInfo& file : platform::listFiles(table.parent_path(), table.stem().string() + ".*")) {
    if (file.isFolder) continue;
    // With an error code a failed copy does not throw: the other files are still tried, and the
    // result is false.
    std::error_code error;
    const fs::path to = save / (target + file.path.extension().string());
    fs::copy_file(file.path, to, fs::copy_options::overwrite_existing, error);
    if (error) {
      copied = false;
    } else if (xb::upper(file.path.extension().string()) == ".DBF") {
      tableCopied = fs::exists(to);
    }
  }
  // If no file had matched, copied would still be true, so the table itself must have been seen at
  // its target.
  const bool done = copied && tableCopied;
  vMyWriteLog(log, "   COPY FILE " + (table.parent_path() / table.stem()).string() + ".*" + "  to " +
                       (save / target).string() + ".*" + (done ? " - Copy Done " : " - Copy Fail"));
  return done;
}

// Returns true once the amounts are written, even if no row needed it. False covers a run held
// back by the marker, a missing table and a failure.
bool fixbbpaycon(Context& ctx, std::string_view force) {
  RunLog runLog(ctx);
  std::ofstream* log = runLog.isOpen() ? &runLog.stream() : nullptr;
  const std::string forced = xb::upper(std::string(platform::trim(force)));
  if (ctx.fileExists(kMarker) && forced != "T" && forced != "1") return false;
  if (!ctx.session.findTable("vBBPay")) return false;

  vMyWriteLog(log, "RUN - fixBBpayCon - Start " + moment(ctx));
  bool corrected = false;
  const std::string alias = "bbpayfix";
  const auto failure = runtime::guarded(ctx, [&] {
    // A copy that did not come through changes nothing: the next update tries again.
    if (!vBackupData(ctx, log)) throw std::runtime_error("the bulk-bill payments could not be copied to data\\SAVE");
    xb::WorkArea& bbpay = ctx.session.use("vBBPay", {.alias = alias});
    bbpay.setOrder("");
    std::vector<uint32_t> rows;
    for (bbpay.goTop(); !bbpay.eof(); bbpay.skip()) {
      const double paid = bbpay.number("payamt");
      // A payment of 50.00 with a conpay of 100.00 is taken, as 10000 == 2 * 5000. Zero payments
      // are left out because 0 is also twice 0.
      if (cents(paid) != 0 && cents(bbpay.number("conpay")) == 2 * cents(paid)) rows.push_back(bbpay.recno());
    }
    xb::Structure changes;
    for (const char* field : {"location", "billno", "payno", "payamt", "conpay"}) {
      changes.fields.push_back(bbpay.column(field));
    }
    xb::WorkArea& saved =
        ctx.session.createFree("data\\SAVE\\fixBBpayCon_" + fileStamp(ctx) + ".DBF", changes, "bbpayfixed");
    // All old values are written and their table closed before the first amount changes, so the
    // record of them is complete if a replace fails.
    for (const uint32_t row : rows) {
      bbpay.goTo(row);
      saved.append({{"location", bbpay.text("location")},
                    {"billno", bbpay.text("billno")},
                    {"payno", bbpay.number("payno")},
                    {"payamt", bbpay.number("payamt")},
                    {"conpay", bbpay.number("conpay")}});
      saved.unlock();
    }
    ctx.session.close("bbpayfixed");
    for (const uint32_t row : rows) {
      bbpay.goTo(row);
      bbpay.replace("conpay", bbpay.number("payamt"));
    }
    corrected = true;
    vMyWriteLog(log, "   RUN - REPLACE conpay WITH payamt FOR payamt * 2 = conpay");
    // A marker that cannot be written is only logged. The next run then starts again, but
    // corrected rows no longer match, as their conpay now equals payamt.
    if (CreateFlag(ctx)) {
      vMyWriteLog(log, "   Created or updated  \"fFixBBPay_Conpay.2022 file\" ");
    } else {
      vMyWriteLog(log, "   Cannot create or update the \"fFixBBPay_Conpay.2022\" file");
    }
    ctx.session.close(alias);
    vMyWriteLog(log, "RUN - fixBBpayCon - End " + moment(ctx));
  });
  if (failure) {
    // The failure can come while either table is in use, so both aliases are given up here.
    ctx.session.close(alias);
    ctx.session.close("bbpayfixed");
    vMyWriteLog(log, "fFixBBPay_Conpay (Error)\r\n" + failure->message);
    vMyWriteLog(log, "RUN - fixBBpayCon - End " + moment(ctx));
    return false;
  }
  return corrected;
}

void fixbbpaycon(Context& ctx, RunState& run) {
  // The explicit string_view selects the overload that does the work; empty, it does not force a
  // run past the marker.
  if (!fixbbpaycon(ctx, std::string_view{})) {
    stepNotRun(ctx, run, "fixbbpaycon", "did not correct the bulk-bill payments (see log\\fFixBBPay_Conpay.2022.log)");
  }
}

void vPYIPKeyFix(Context& ctx, RunState& run) {
  run.show("vPYIPKeyFix() : begin");
  logStep(ctx, "vPYIPkeyFix() : ");
  ctx.session.closeAll();
  runtime::vopendb(ctx, "DE");
  runtime::vopendb(ctx, "PYI");
  xb::WorkArea& pyi = ctx.session.area("pyi");
  pyi.setOrder("");
  int count = 0;
  for (pyi.goTop(); !pyi.eof(); pyi.skip()) {
    // Counts every row, so the number shown with a new key is the row's place in the walk and not
    // the number of keys given.
    ++count;
    xb::FieldValues values;
    if (pyi.trimmed("pkey").empty()) {
      const std::string key = keyText(runtime::vnxtnum(ctx, "PK"), 8);
      values.push_back({"pkey", key});
      run.show("PYI : RECNO=" + std::to_string(pyi.recno()) + "  " + std::to_string(count) + " new PKey " + key);
    }
    if (pyi.trimmed("accnumloc").empty() && !pyi.trimmed("location").empty()) {
      values.push_back({"accnumloc", pyi.text("location")});
    }
    for (const char* part : kPaymentParts) {
      // Only amounts above the limit become zero; one exactly at it, or a negative one, stays.
      if (pyi.number(part) > kImpossibleAmount) values.push_back({part, 0});
    }
    // All changes to a row are written in one replace, and a row that needs none is not touched.
    if (!values.empty()) pyi.replace(values);
  }

  runtime::vopendb(ctx, "PY");
  xb::WorkArea& py = ctx.session.area("py");
  pyi.setOrder("locpaynum1");
  py.setOrder("");
  RowKeeper keeper(ctx, py, "vPayment");
  for (py.goTop(); !py.eof(); py.skip()) {
    // A payment that rounds to zero cents is kept even without items.
    if (cents(py.number("payamt")) == 0) continue;
    // The order set above is searched by location and payment number, so payref is first fitted to
    // the width of paynum; unfitted text could miss items that exist.
    if (pyi.seekPrefix(py.text("location") + runtime::padToField(pyi, "paynum", py.text("payref")))) continue;
    keeper.deleteRow("is a payment with an amount and no items");
  }
  ctx.session.closeAll();
}

void vvacheck(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  run.show("vVACheck() : begin");
  runtime::vopendb(ctx, "PY");
  {
    xb::WorkArea& py = ctx.session.area("py");
    py.setOrder("");
    RowKeeper keeper(ctx, py, "vPayment");
    for (py.goTop(); !py.eof(); py.skip()) {
      if (py.trimmed("payref").empty()) keeper.deleteRow("is a payment without a payment number");
    }
  }
  // With several branches only the check for payment numbers above is done.
  if (runtime::vmultibranch(ctx)) {
    ctx.session.closeAll();
    return;
  }

  runtime::vopendb(ctx, "VA");
  runtime::vopendb(ctx, "VI");
  xb::WorkArea& va = ctx.session.area("va");
  xb::WorkArea& vi = ctx.session.area("vi");
  const xb::Date start = xb::Date::fromYmd(2000, 7, 1);
  vi.setOrder("locviaccno");
  for (const uint32_t bill : rowsInOrder(va, "vaaccdat")) {
    va.goTo(bill);
    if (va.date("accdate").empty() || va.date("accdate") < start) continue;
    const std::string key = va.text("location") + va.text("accnum");
    // The item numbers are gathered first, so the replace below cannot disturb the walk through
    // the order.
    std::vector<uint32_t> items;
    for (bool found = vi.seekPrefix(key); found && !vi.eof() && vi.text("location") + vi.text("accnum") == key;
         vi.skip()) {
      items.push_back(vi.recno());
    }
    for (const uint32_t item : items) {
      vi.goTo(item);
      const std::string paidBy(platform::trim(vi.text("paidby")));
      // Meant here are uncoded negative items at 10 per cent tax: one of -5.00 with paidby blank
      // or P gets PF, while one with either code filled in keeps what it has.
      if ((paidBy == "P" || paidBy.empty()) && vi.number("taxpc") == 10 && vi.number("itemamt") < 0 &&
          vi.trimmed("itemcode").empty() && vi.trimmed("code").empty()) {
        vi.replace("paidby", "PF");
      }
    }
  }

  const xb::DateFormat& dates = ctx.session.settings().dates;
  deleteRepeats(
      ctx, run, va, "vaaccnum", "vAccount", [&] { return std::pair{va.text("location"), va.text("accnum")}; },
      [&](uint32_t earlier) {
        const uint32_t row = va.recno();
        // This row's date is read before the move to the earlier row, and the area comes back
        // before the account number is read.
        const std::string own = xb::dtoc(va.date("accdate"), dates);
        va.goTo(earlier);
        const std::string before = xb::dtoc(va.date("accdate"), dates);
        va.goTo(row);
        return "Account " + va.trimmed("accnum") + " " + before + " " + std::to_string(earlier) + " " +
               std::to_string(row) + " " + own;
      });
  deleteRepeats(
      ctx, run, vi, "locviaccno", "vAccItem",
      [&] { return std::tuple{vi.text("location"), vi.text("accnum"), vi.number("ipos")}; },
      [&](uint32_t) { return "AccItem " + vi.trimmed("accnum") + " " + std::to_string(static_cast<int>(vi.number("ipos"))); });
  runtime::vopendb(ctx, "CSI");
  xb::WorkArea& csi = ctx.session.area("csi");
  deleteRepeats(
      ctx, run, csi, "loccsi", "vCSItem",
      [&] { return std::tuple{csi.text("location"), csi.text("receiptno"), csi.number("pos")}; },
      [&](uint32_t) {
        return "CS Item " + csi.trimmed("receiptno") + " " + std::to_string(static_cast<int>(csi.number("pos")));
      });
  ctx.session.closeAll();
}

// Nobody is at the screen to press Escape, so the repair goes through every patient.
void VerifyBPRefund(Context& ctx, RunState&) { practice::VerifyBPRefund(ctx); }

}  // namespace updater
