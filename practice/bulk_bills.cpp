/*
 * Hands out batch keys, finds batches in `bb` and reads from the code table what a bill type
 * stands for. The finders build index keys by joining fields padded to full width, so the order
 * set on the table must match the parts joined. They pass their result on partly through the row
 * on which `bb` is left: getbulkb locks and changes the row that vbblast2 reached, and vBBill2Type
 * reads the one vbblocate found.
 */
#include "practice/bulk_bills.h"

#include <chrono>

#include "practice/words.h"
#include "runtime/change_log.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;

namespace {

// The largest number that fits the 8 characters of a key.
constexpr int64_t kTopKey = 99'999'999;
constexpr int kKeyAttempts = 10'000;
constexpr int kKeyWraps = 2;
constexpr int64_t kKeySteps = 90'000'000;
constexpr std::chrono::milliseconds kCounterPause{100};
constexpr int kBatchLockTries = 1000;
constexpr std::chrono::milliseconds kBatchLockPause{10};

std::string keyText(int64_t key) { return xb::str(static_cast<double>(key), 8); }

// `bb` opened by the table opener, selected.
xb::WorkArea& batches(Context& ctx) {
  runtime::vopendb(ctx, "BB");
  return ctx.session.area("bb");
}

// Seeks with near positioning, which is put back as it was.
bool seekNear(Context& ctx, xb::WorkArea& area, const std::string& key) {
  bool& near = ctx.session.settings().near;
  const bool wasNear = near;
  near = true;
  const runtime::OnExit restore(ctx, [&near, wasNear] { near = wasNear; });
  return area.seek(key);
}

}  // namespace

std::string vbbpkeynew(Context& ctx, std::string_view location) {
  xb::WorkArea& bb = batches(ctx);
  bb.setOrder("locbbpkey");
  const std::string prefix = runtime::xpad(location, 3);
  // The location's prefix makes this a test within one location, although the counter is shared.
  // Each test moves `bb`.
  const auto used = [&](int64_t key) { return bb.seek(prefix + keyText(key)); };

  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  const runtime::OnExit closeAgain(ctx, [&ctx, opened] { runtime::vdefaultclose(ctx, opened); });

  int64_t candidate = 0;
  bool carried = false;
  int wraps = 0;
  for (int attempt = 1; attempt <= kKeyAttempts && wraps < kKeyWraps; ++attempt) {
    if (de.lockRecord()) {
      // The counter is read only until a key proves used; after that the candidate found by
      // stepping is carried into the next turn. With the counter at 41 and keys 41 and 42 used,
      // the first turn stores 42 and steps on to 43; the second stores 44 and, if 43 is still
      // free, returns it.
      if (!carried) candidate = static_cast<int64_t>(de.number("pkey"));
      // The top key itself is not handed out: a candidate that reaches it becomes 1. The second
      // wrap still tries its candidate before the loop ends.
      if (candidate >= kTopKey) {
        candidate = 1;
        ++wraps;
      }
      if (candidate < 1) candidate = 1;  // 0 is no key
      de.replace("pkey", static_cast<double>(candidate + 1));
      de.unlock();
      if (!used(candidate)) return keyText(candidate);
      ++candidate;
      // Stops at the top key without testing it, so that the next turn does the wrap under the
      // lock.
      for (int64_t step = 0; step < kKeySteps && candidate < kTopKey && used(candidate); ++step) ++candidate;
      carried = true;
    } else {
      ctx.clock.sleep(kCounterPause);
    }
    ctx.notifier.show(" Waiting for vDefault to become available " + std::to_string(attempt));
  }
  ctx.notifier.show("      Failed to get new Primary Key to create new Bulk Bill record.      ");
  return {};
}

std::string vbblast2(Context& ctx, std::string_view location, std::string_view billType) {
  const auto selection = runtime::keepSelection(ctx);
  std::string number;
  const auto error = runtime::guarded(ctx, [&] {
    xb::WorkArea& bb = batches(ctx);
    bb.setOrder("locbbtype");
    const std::string location3 = padToField(bb, "location", location);
    const std::string type = padToField(bb, "billtype", billType);
    // "zzzzzz" sorts behind numbers made of "B" and digits, so the near seek lands just past the
    // type's last batch, and one step back reaches it. When nothing sorts behind, the seek ends at
    // the end of the table and the bottom row is taken instead.
    seekNear(ctx, bb, location3 + type + "zzzzzz");
    if (bb.eof()) {
      bb.goBottom();
    } else {
      bb.skip(-1);
    }
    if (bb.eof() || bb.bof()) return;
    // The row reached may belong to another type or location when this type has no batch, so both
    // are compared before its number counts.
    if (bb.text("location") == location3 && bb.text("billtype") == type) number = bb.text("billno");
  });
  if (error) {
    ctx.notifier.show("vBBLast2() : failed to read Bulk Billing database!" + runtime::vlb() +
                      "Please exit out of Quorlex and restart ! ");
    return {};
  }
  return number;
}

std::string getbulkb(Context& ctx, std::string_view location, std::string_view billType, int64_t modkey) {
  if (words::trimView(billType).empty()) return "      ";
  const auto selection = runtime::keepSelection(ctx);
  const std::string number = vbblast2(ctx, location, billType);
  if (number.empty()) return {};
  xb::WorkArea& bb = ctx.session.area("bb");
  // A lock the caller already had on this row is used as it is and left in place afterwards.
  const bool heldBefore = bb.holdsLock();
  bool locked = heldBefore || bb.lockRecord();
  // The first try was made above, so at most 999 pauses of 10 ms follow, about ten seconds.
  for (int tried = 1; !locked && tried < kBatchLockTries; ++tried) {
    ctx.clock.sleep(kBatchLockPause);
    locked = bb.lockRecord();
  }
  if (!locked) {
    ctx.notifier.show("Bulk Billing batch '" + number + "' Loc='" + std::string(location) +
                      "' stayed locked, so no batch was taken for it");
    return {};
  }
  xb::FieldValues values = {{"frecalc", "Y"}, {"outstand", "Y"}, {"billamt", 0.0}};
  // Without a key given, the row keeps the `modkey` it has.
  if (modkey != 0) values.push_back({"modkey", static_cast<double>(modkey)});
  bb.replace(values);
  if (!heldBefore) bb.unlock();
  runtime::qklog(ctx, "vBBill", location, "bb");
  return number;
}

bool vbblocate(Context& ctx, std::string_view location, std::string_view batch, std::string_view billType) {
  xb::WorkArea& bb = batches(ctx);
  const std::string location3 = padToField(bb, "location", location);
  const std::string number = padToField(bb, "billno", batch);
  if (billType.empty()) {
    bb.setOrder("locbillno");
    return bb.seek(location3 + number);
  }
  bb.setOrder("locbbtype");
  return bb.seek(location3 + padToField(bb, "billtype", billType) + number);
}

std::string vBBill2Type(Context& ctx, std::string_view location, std::string_view batch) {
  const auto selection = runtime::keepSelection(ctx);
  if (!vbblocate(ctx, location, batch)) return {};
  return ctx.session.area("bb").text("billtype");
}

namespace {

// `co` on the bill type's code row (group "BB"); the selection is the caller's to keep.
bool seekBillTypeCode(Context& ctx, std::string_view billType) {
  xb::WorkArea& co = runtime::selectTable(ctx, "vCode", "co");
  co.setOrder("cocode");
  // The key is upper-cased as a whole, so a bill type given in small letters finds the same row as
  // one in capitals.
  return co.seek(xb::upper(padToField(co, "group", "BB") + padToField(co, "code", billType)));
}

}  // namespace

std::string vConsultType(Context& ctx, std::string_view billType) {
  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx);
  // Read before the close below, after which `de` may no longer be open.
  const double streams = ctx.session.area("de").number("bankcnt");
  runtime::vdefaultclose(ctx, opened);
  if (streams <= 1) return "A";
  // A type without a code row counts as "D", but only where there is more than one stream.
  if (!seekBillTypeCode(ctx, billType)) return "D";
  return words::key(ctx.session.area("co").text("xfield3")) == "CONSULT" ? "A" : "D";
}

std::string vBBTitle(Context& ctx, std::string_view billType) {
  const auto selection = runtime::keepSelection(ctx);
  if (!seekBillTypeCode(ctx, billType)) return {};
  return ctx.session.area("co").trimmed("descptn");
}

}  // namespace practice
