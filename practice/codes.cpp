/*
 * Looks up, validates and adds rows of the code table, and hands out free keys and ids. Lookups
 * seek an upper-case key of fields padded to their widths, while the fixed-code routines scan `co`
 * in record order with `hasCode`. Additions pass through `appendCode`, which takes the key from a
 * counter before it touches the table. Because the insert routines test for a code first, they can
 * be run again without adding it twice. Guards from `keepSelection`, `keepPosition` and `OnExit`
 * undo changes when they go out of scope, so their order of declaration matters.
 */
#include "practice/codes.h"

#include <span>
#include <vector>

#include "platform/whole_number.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;
using runtime::selectTable;

namespace {

// A counter at or above this value starts again at 1, so the highest key handed out is 9,999,998.
constexpr int64_t kTopKey = 9'999'999;
constexpr int kKeyCandidates = 10'000;
// The first attempt has no pause before it, so 1000 attempts wait 999 times 10 ms, just under ten
// seconds.
constexpr int kLockAttempts = 1000;
constexpr std::chrono::milliseconds kLockPause{10};
constexpr int kIdDraws = 9'999;

struct FixedCode {
  std::string_view code;
  std::string_view description;
};

constexpr FixedCode kBuddyCodes[] = {
    {"Buddy", "Buddy"}, {"2ndPair", "Second Pair"}, {"2 for 1", "Two for one"}, {"No Gap", "No Gap"}};
constexpr FixedCode kProShopCode[] = {{"ProShop", "ProShop"}};

// `co` opened by the table opener and selected, in record order.
xb::WorkArea& codesInRecordOrder(Context& ctx) {
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("");
  return co;
}

// Leaves `co` on the row when it is found, which `vRemoveSpectaplanCode` relies on. The code must
// match in its exact case.
bool hasCode(xb::WorkArea& co, std::string_view group, std::string_view code) {
  return co.locate([&] { return co.text("group") == group && co.trimmed("code") == code; });
}

// Appends a code row with a key from the counter PK; a counter that gives no key adds nothing and is told.
bool appendCode(Context& ctx, xb::FieldValues values) {
  // Taken before the append, so a failed counter leaves no half-filled row behind.
  const int64_t key = runtime::vnxtnum(ctx, "PK");
  if (key == 0) {
    ctx.notifier.show("The code table got no new key, so the code was not added");
    return false;
  }
  // `qkappend` is given no table and works on the selected one, so `co` is selected again after
  // the counter call. `co` must already be open.
  ctx.session.select("co");
  runtime::qkappend(ctx);
  xb::WorkArea& co = ctx.session.area("co");
  // Added here for every caller, so `values` must not bring a `pkey` of its own.
  values.push_back({"pkey", key});
  co.replace(values);
  co.unlock();
  return true;
}

void insertMissing(Context& ctx, std::span<const FixedCode> codes) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& co = codesInRecordOrder(ctx);
  for (const FixedCode& fixed : codes) {
    if (hasCode(co, "JS", fixed.code)) continue;
    // The result is not used: after a failure the remaining codes are still tried, each with its
    // own message.
    appendCode(ctx, {{"group", "JS"}, {"code", fixed.code}, {"descptn", fixed.description}});
  }
}

std::string xCodeDescError(const runtime::RunError& error) {
  return "Error: " + std::to_string(error.number) + runtime::vlb() + "Linea: " + std::to_string(error.line) +
         runtime::vlb() + "Mensaje: " + error.message;
}

}  // namespace

std::string xcodedesc(Context& ctx, std::string_view group, std::string_view code, CodeDetails* details) {
  // Reset ahead of the blank-code return, so a caller that reuses `details` does not see the
  // previous call's `found`.
  if (details) {
    details->found = false;
    details->alias.clear();
  }
  if (words::trimView(code).empty()) return {};
  // Starts as the code itself, so a missing row, or an error before the description is read,
  // returns the code.
  std::string description(code);
  const auto selection = runtime::keepSelection(ctx);
  const auto error = runtime::guarded(ctx, [&] {
    const auto position = runtime::keepPosition(ctx, "co");
    xb::WorkArea& co = selectTable(ctx, "vCode", "co");
    co.setOrder("cocode");
    // Returns from the lambda only; the function goes on and gives back the untouched code.
    if (!co.seek(xb::upper(padToField(co, "group", group) + padToField(co, "code", code)))) return;
    description = co.trimmed("descptn");
    if (!details) return;
    details->found = true;
    details->alias = co.trimmed("alias");
    details->kind = words::key(co.text("xfield3"));
    details->flag = words::key(co.text("coflag"));
  });
  if (error) ctx.notifier.show(xCodeDescError(*error), "xCodeDesc()");
  return description;
}

std::string vcldesc(Context& ctx, std::string_view clCode, bool withCode, std::string_view, std::string_view fallback) {
  const auto selection = runtime::keepSelection(ctx);
  const bool wasOpen = ctx.session.used("cl");
  // Guards run in reverse order of declaration: the position in `cl` is restored first, then the
  // table is closed, then the selection comes back. Declaring `position` earlier would restore it
  // in a closed table.
  const runtime::OnExit closeAgain(ctx, [&ctx, wasOpen] {
    if (!wasOpen) ctx.session.close("cl");
  });
  const auto position = runtime::keepPosition(ctx, "cl");
  xb::WorkArea& cl = selectTable(ctx, "vClCode", "cl");
  cl.setOrder("clcode");
  std::string description;
  if (cl.seek(xb::upper(padToField(cl, "clcode", clCode)))) {
    description = cl.trimmed("cldesc");
  } else {
    // For a missing "AB1" without a fallback, the plain form gives "AB1", while `withCode` leaves
    // the description empty and gives "AB1 - " instead of naming the code twice.
    description = fallback.empty() && !withCode ? std::string(clCode) : std::string(fallback);
  }
  if (!withCode) return description;
  return std::string(words::trimView(clCode)) + " - " + std::string(words::trimView(description));
}

bool vcodevalid(Context& ctx, std::string_view group, std::string_view code) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& co = selectTable(ctx, "vCode", "co");
  // Set before the seek, so that a deleted row with the same key does not make the code valid.
  ctx.session.settings().hideDeleted = true;
  co.setOrder("cocode");
  return co.seek(xb::upper(padToField(co, "group", group) + padToField(co, "code", code)));
}

bool vlensgroupcheck(Context& ctx, std::string_view lensGroup, std::string_view description) {
  // Also leaves `co` open for `appendCode`, which selects the table but does not open it.
  if (vcodevalid(ctx, "LG", lensGroup)) return true;
  const auto selection = runtime::keepSelection(ctx);
  return appendCode(
      ctx,
      {{"group", "LG"}, {"code", lensGroup}, {"descptn", description}, {"alias", std::string(lensGroup.substr(0, 1))}});
}

int64_t vnxtcopkey(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "CO");
  const auto position = runtime::keepPosition(ctx, "co");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("pkey");
  const bool opened = runtime::vdefaultopen(ctx, ctx.slocation_);
  xb::WorkArea& de = ctx.session.area("de");
  // Runs on every way out, including the failed lock, and unlocks `de` before it may be closed.
  const runtime::OnExit release(ctx, [&] {
    de.unlock();
    runtime::vdefaultclose(ctx, opened);
  });
  bool locked = de.lockRecord();
  for (int attempt = 1; !locked && attempt < kLockAttempts; ++attempt) {
    ctx.clock.sleep(kLockPause);
    locked = de.lockRecord();
  }
  if (!locked) {
    ctx.notifier.show("vNxtCoPKey() : vDefault stayed locked, so no code key was taken");
    return 0;
  }
  for (int tried = 0; tried < kKeyCandidates; ++tried) {
    auto candidate = platform::wholeNumber<int64_t>(de.number("pkey"));
    if (candidate <= 0 || candidate >= kTopKey) candidate = 1;  // 0 is no key
    // The counter moves on before the key is tested, so the next round reads a new candidate. With
    // the counter at 41, key 41 used and 42 free, the first round stores 42 and the second stores
    // 43 and returns 42.
    de.replace("pkey", candidate + 1);
    if (!co.seek(candidate)) return candidate;
  }
  ctx.notifier.show("vNxtCoPKey() : no free code key among " + std::to_string(kKeyCandidates));
  return 0;
}

int64_t vNxtRSId(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& rs = selectTable(ctx, "vRestock", "rs");
  const auto position = runtime::keepPosition(ctx, "rs");
  rs.setOrder("rsid");
  bool zeroDrawn = false;
  // A draw that gives 0 uses up one of the rounds as well.
  for (int draw = 1; draw <= kIdDraws; ++draw) {
    const int64_t id = runtime::vnxtnum(ctx, "RS");
    if (id == 0) {
      // A counter at 0 gives 0 once and then stands at 1; a second 0 is a lock that did not come.
      if (zeroDrawn) return 0;
      zeroDrawn = true;
      continue;
    }
    // The index is sought with the id as text of width 7, not as a number.
    if (!rs.seek(xb::str(static_cast<double>(id), 7))) return id;
    ctx.notifier.show(" Getting next RS-Id " + std::to_string(draw + 1));
  }
  ctx.notifier.show("vNxtRSId() : no free stock-movement id among " + std::to_string(kIdDraws));
  return 0;
}

void vRemoveSpectaplanCode(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& co = codesInRecordOrder(ctx);
  if (hasCode(co, "JS", "Spectaplan")) co.markDeleted();
}

void vInsertBuddyCode(Context& ctx) { insertMissing(ctx, kBuddyCodes); }

void vInsertProShopCode(Context& ctx) { insertMissing(ctx, kProShopCode); }

void vInsertSaleGroupCode(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& co = codesInRecordOrder(ctx);
  struct Copy {
    std::string code;
    xb::FieldValues values;
  };
  // Copies are collected first and appended afterwards, because `hasCode` and the append both move
  // the row that the scan stands on.
  std::vector<Copy> statuses;
  for (co.goTop(); !co.eof(); co.skip()) {
    if (co.text("group") != "JS") continue;
    Copy copy{co.trimmed("code"), {{"group", "SA"}}};
    for (const xb::Column& column : co.columns()) {
      const std::string name = xb::lower(column.name);
      // The group is already set to "SA" and `appendCode` supplies a new key, so neither is copied
      // from the job status.
      if (!column.inMemoFile() && name != "group" && name != "pkey") copy.values.push_back({name, co.get(name)});
    }
    statuses.push_back(std::move(copy));
  }
  for (Copy& copy : statuses) {
    // The test runs again for each copy, so if two job statuses share a code, the second finds the
    // row just added for the first and is skipped.
    if (!hasCode(co, "SA", copy.code)) appendCode(ctx, std::move(copy.values));
  }
}

std::string vSupABN(Context& ctx, std::string_view supplier) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "SU");
  xb::WorkArea& su = ctx.session.area("su");
  su.setOrder("suppcode");
  // A missing supplier gives one blank, but a supplier without a number gives an empty text.
  if (!su.seek(xb::upper(padToField(su, "sup_code", supplier)))) return " ";
  return su.trimmed("abn");
}

}  // namespace practice
