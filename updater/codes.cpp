/*
 * Brings the practice's code table vCode in line with the standard list vCode1 and repairs single
 * codes in it. AddCode copies the old lens extras into the list, closes both tables and hands over
 * to upcodex2, which opens them again, drops unlisted headers through vCodeGroupCheck, adds what
 * is missing and deletes retired codes. vCodeGroupCheck and vFrShapeCheck take `co` from the
 * session, so their caller must have it open. Rows deleted from vCode go through a RowKeeper.
 * Scans that delete run without an index order, and new keys are written from a list of record
 * numbers.
 */
#include "updater/codes.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/text.h"
#include "practice/codes.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "updater/field_reader.h"
#include "updater/kept_rows.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

constexpr char kHeaders[] = "**";

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }
std::string trimmedUpper(std::string_view text) { return xb::upper(trimmed(text)); }

// The key of the tag cocode for a group and code.
std::string codeKey(const xb::WorkArea& co, std::string_view group, std::string_view code) {
  // Both parts are filled to their field widths, because the tag joins the fields with their
  // padding. With fields of 2 and 6 characters, `PB` and `py` give PBPY and four spaces.
  return xb::upper(runtime::padToField(co, "group", group) + runtime::padToField(co, "code", code));
}

// Whether the text of the field is the group padded or cut to the field's length.
bool isGroup(FieldReader& field, std::string_view group) {
  // A null field reads as an empty text, so the length test turns it away. In a field of 2
  // characters `LENS` is compared as `LE`; in one of 4, `LE` matches only with two blanks after
  // it.
  const std::string_view held = field.text();
  const size_t length = static_cast<size_t>(field.column().length);
  if (held.size() != length) return false;
  const size_t named = std::min(group.size(), length);
  return held.substr(0, named) == group.substr(0, named) &&
         held.find_first_not_of(' ', named) == std::string_view::npos;
}

bool inGroup(const xb::WorkArea& co, std::string_view group) {
  FieldReader field(co, "group");
  return isGroup(field, group);
}

// The first code of the group whose trimmed code, in capitals, is `code`; the end and false when there is none.
bool locateCode(xb::WorkArea& co, std::string_view group, std::string_view code) {
  // Only the row's code is raised to capitals, so `code` must come in capitals and without
  // padding. A hit leaves `co` on the row, which the caller then reads, changes or deletes.
  FieldReader groupField(co, "group"), codeField(co, "code");
  return co.locate([&] { return isGroup(groupField, group) && trimmedUpper(codeField.text()) == code; });
}

bool holds(std::string_view text, std::string_view part) { return xb::upper(text).find(part) != std::string::npos; }

void removeRetiredCodes(Context& ctx, xb::WorkArea& co) {
  RowKeeper keeper(ctx, co, "vCode");
  for (const char* code : {"DS", "DE"}) {
    if (locateCode(co, "FS", code)) keeper.deleteRow("is a retired frame status");
  }
  if (locateCode(co, "RF", "DDEP") && holds(co.text("descptn"), "PAYMENT")) {
    keeper.deleteRow("is a retired refund kind");
  }
  if (locateCode(co, "PY", "CHEQUE") && !holds(co.text("descptn"), "CHEQUE")) {
    co.replace("descptn", "Payment by Cheque");
  }
  // The header is added without a pkey, which vCodeCheck can give it later. If the standard list
  // has headers but none for LE, vCodeGroupCheck takes this one out again.
  if (!co.locate([&] { return inGroup(co, kHeaders) && trimmed(co.text("code")) == "LE"; })) {
    co.append({{"group", kHeaders},
               {"code", "LE"},
               {"descptn", "Lens Extra (Tint/Coating/Hardening)"},
               {"codelen", 9}});
    co.unlock();
  }
}

// The rows of the old lens-extra groups go to the standard list as codes of LE, so that the merge adds those that LE
// lacks.
void carryLensExtras(Context& ctx, xb::WorkArea& co) {
  xb::WorkArea& c1 = ctx.session.area("c1");
  // Code 01 of LC becomes LE 01 and is added only if vCode has no LE 01. When two of these groups
  // share a code, the earlier group's row wins, because upcodex2 sorts the list stably.
  for (const char* group : {"LH", "LC", "LT"}) {
    for (co.goTop(); !co.eof(); co.skip()) {
      if (!inGroup(co, group)) continue;
      xb::FieldValues values;
      for (const xb::Column& column : co.columns()) {
        if (c1.hasField(column.name)) values.push_back({column.name, co.get(column.name)});
      }
      for (xb::FieldValue& value : values) {
        if (platform::equalsNoCase(value.field, "group")) value.value = "LE";
      }
      c1.append(values);
      c1.unlock();
    }
  }
}

bool begins(std::string_view text, std::initializer_list<std::string_view> starts) {
  return std::ranges::any_of(starts, [&](std::string_view start) { return text.starts_with(start); });
}

}  // namespace

// The lens extras must be carried before upcodex2 runs, because its last pass deletes the groups
// LH, LC and LT from vCode.
void AddCode(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  xb::WorkArea& co = openForStep(ctx, "vCode", "co", true);
  ctx.session.createTag(co, {.name = "cocode", .key = "UPPER(group + code)"});
  ctx.session.createTag(co, {.name = "codesc", .key = "UPPER(group + descptn)"});
  ctx.session.createTag(co, {.name = "pkey", .key = "pkey"});
  co.setOrder("");
  removeRetiredCodes(ctx, co);

  if (!ctx.session.findTable("vCode1")) {
    ctx.session.createFree("vCode1", freeStructureOf(co), "c1");
  } else {
    openForStep(ctx, "vCode1", "c1", true);
  }
  carryLensExtras(ctx, co);
  ctx.session.close("c1");
  ctx.session.close("co");

  upcodex2(ctx, run);
  xb::WorkArea& c1 = openForStep(ctx, "vCode1", "c1", true);
  // Left in the list, the carried rows would be added again by a later merge after the practice
  // had deleted them. LE rows that the list held of its own go as well.
  for (c1.goTop(); !c1.eof(); c1.skip()) {
    if (inGroup(c1, "LE")) c1.markDeleted();
  }
  ctx.session.pack(c1);
  ctx.session.close("c1");
}

void upcodex2(Context& ctx, RunState& run) {
  xb::WorkArea& c1 = openForStep(ctx, "vCode1", "c1", false);
  xb::WorkArea& co = openForStep(ctx, "vCode", "co", true, "cocode");
  // The standard list in the order of its codes; rows of one key keep their order.
  std::vector<std::pair<std::string, uint32_t>> list;
  for (c1.goTop(); !c1.eof(); c1.skip()) {
    list.emplace_back(xb::upper(c1.text("group") + c1.text("code")), c1.recno());
  }
  std::ranges::stable_sort(list, {}, &std::pair<std::string, uint32_t>::first);

  vCodeGroupCheck(ctx);
  for (const auto& [key, recno] : list) {
    c1.goTo(recno);
    // The seek also finds rows added a moment ago, so a key that the list holds twice is added
    // once, from its first row. A code that the practice already has keeps its own description.
    if (!co.seek(codeKey(co, c1.text("group"), c1.text("code")))) {
      run.show("Adding " + c1.text("group") + c1.text("code") + c1.text("descptn"));
      xb::FieldValues values;
      for (const xb::Column& column : c1.columns()) {
        if (co.hasField(column.name)) values.push_back({column.name, c1.get(column.name)});
      }
      co.append(values);
      co.unlock();
    } else if (inGroup(co, kHeaders)) {
      xb::FieldValues values;
      for (const char* field : {"codelen", "desclen", "famount"}) {
        if (!(co.get(field) == c1.get(field))) values.push_back({field, c1.get(field)});
      }
      if (!values.empty()) co.replace(values);
    }
  }
  ctx.session.close("c1");
  ctx.session.settings().exact = false;

  co.setOrder("");
  RowKeeper keeper(ctx, co, "vCode");
  for (co.goTop(); !co.eof(); co.skip()) {
    const std::string code = co.text("code");
    // Field texts carry padding, hence the comparison by beginning. Capitals count, so `READY` in
    // group SS stays.
    const bool retired = (inGroup(co, "SS") && begins(code, {"Ready", "Follow", "Collect", "LensOrd"})) ||
                         inGroup(co, "LH") || inGroup(co, "LT") || inGroup(co, "LC") ||
                         (inGroup(co, kHeaders) && begins(code, {"LH", "LT", "LC"}));
    if (retired) keeper.deleteRow("is a retired code");
  }
  // A pack that fails leaves the removed rows marked and hidden.
  (void)runtime::guarded(ctx, [&] { ctx.session.pack(co); });
  ctx.session.close("co");
}

bool vCodeGroupCheck(Context& ctx) {
  xb::WorkArea& co = ctx.session.area("co");
  xb::WorkArea& c1 = ctx.session.area("c1");
  std::set<std::string> headers;
  for (c1.goTop(); !c1.eof(); c1.skip()) {
    // The code is padded to its width in `co`, because the set is asked below with the raw field
    // text. With unequal widths no header would match and they would all be deleted.
    if (inGroup(c1, kHeaders)) headers.insert(runtime::padToField(co, "code", c1.text("code")));
  }
  // A list without headers, as one made empty for want of the release's, tells nothing about the practice's groups.
  if (headers.empty()) return true;
  // The scan clears the order, but upcodex2 goes on to seek by cocode, so the caller's order has
  // to come back on return.
  const runtime::OnExit order = runtime::keepPosition(ctx, "co");
  co.setOrder("");
  RowKeeper keeper(ctx, co, "vCode");
  for (co.goTop(); !co.eof(); co.skip()) {
    if (inGroup(co, kHeaders) && !headers.contains(co.text("code"))) {
      keeper.deleteRow("is a group header that the release does not hold");
    }
  }
  return true;
}

void ModifyCode(Context& ctx, RunState&) {
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  if (co.seek(codeKey(co, "FU", "DS"))) co.replace("descptn", "Display Stock (will not deduct Stock)");
  ctx.session.close("co");
}

void CheckSpectaplanCode(Context& ctx, RunState&) {
  ctx.session.closeAll();
  xb::WorkArea& co = openForStep(ctx, "vCode", "co", true);
  xb::WorkArea& dp = openForStep(ctx, "vSpec", "dp", true);
  // The rows of vSpec are scanned only when the code is found; with the code gone, a later run
  // leaves them alone.
  if (co.locate([&] { return inGroup(co, "JS") && co.text("code").starts_with("Spectaplan"); })) {
    RowKeeper(ctx, co, "vCode").deleteRow("is the retired job status of the government scheme");
    for (dp.goTop(); !dp.eof(); dp.skip()) {
      if (dp.text("jobstatus").starts_with("Spectaplan")) dp.replace("jobstatus", "Gov Scheme");
    }
  }
  ctx.session.closeAll();
}

// The order of the tests matters, as the code counts before the flag. `PY` with flag Y gives
// Patient payment, `X1` with Y gives Patient rebate, `X1` without it gives Bulk Billing, and `AX2`
// gives an empty kind.
std::string vBBPatType(std::string_view code, std::string_view patientFlag) {
  const std::string own = trimmed(code);
  if (own.starts_with("AX") || own.starts_with("DC")) return {};
  if (own == "P" || own == "PF" || own == "PL" || own == "PS") return "Patient charge";
  if (own == "PY") return "Patient payment";
  if (own == "RF") return "Patient refund";
  if (trimmed(patientFlag) == "Y") return "Patient rebate";
  return "Bulk Billing";
}

void upPaidBy(Context& ctx, RunState& run) {
  logStep(ctx, "upPaidBy() : ");
  run.show("Updating Paid By Code");
  ctx.session.closeAll();
  xb::WorkArea& co = openForStep(ctx, "vCode", "co", true, "cocode");
  // The kinds of the bulk-billing codes go to the paid-by codes of the same code.
  std::vector<std::pair<std::string, std::string>> kinds;
  // Gathered before anything is written, because the seeks for the PB rows move `co` away from the
  // BB rows.
  for (co.seekPrefix("BB"); !co.eof() && inGroup(co, "BB"); co.skip()) {
    kinds.emplace_back(co.text("code"), vBBPatType(co.text("code"), co.text("coflag")));
  }
  for (const auto& [code, kind] : kinds) {
    if (co.seek(codeKey(co, "PB", code)) && trimmed(co.text("xfield1")) != kind) co.replace("xfield1", kind);
  }
  // Unlike the pass above, this one fills only blank kinds, from the PB row's own flag. The write
  // leaves group and code alone, so the row keeps its place in the order being walked.
  for (co.seekPrefix("PB"); !co.eof() && inGroup(co, "PB"); co.skip()) {
    if (xb::isBlank(co.text("xfield1"))) co.replace("xfield1", vBBPatType(co.text("code"), co.text("coflag")));
  }
  ctx.session.close("co");
  run.show("Completed updating Paid By Code");
}

bool vFrShapeCheck(Context& ctx, std::string_view group, std::string_view code, std::string_view description) {
  xb::WorkArea& co = ctx.session.area("co");
  const runtime::OnExit position = runtime::keepPosition(ctx, "co");
  co.setOrder("");
  if (co.locate([&] { return inGroup(co, group) && trimmed(co.text("code")) == code; })) return true;
  const int64_t key = practice::vnxtcopkey(ctx);
  ctx.session.select("co");
  co.append({{"pkey", key}, {"group", group}, {"code", code}, {"descptn", description}});
  co.unlock();
  return true;
}

void vCodeCheck(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  xb::WorkArea& co = openForStep(ctx, "vCode", "co", true, "pkey");
  // The first row of a key keeps it; the later ones and those without one get keys of their own.
  std::vector<uint32_t> renumber;
  int64_t previous = 0;
  int64_t largest = 0;
  // The pkey order puts equal keys side by side, so comparing with the previous key is enough.
  // Keys 0, 0, 5, 5, 7 list both zeros and the second 5 for renumbering, with 7 as the largest.
  for (co.goTop(); !co.eof(); co.skip()) {
    const auto key = static_cast<int64_t>(co.number("pkey"));
    if (key == 0 || key == previous) renumber.push_back(co.recno());
    previous = key;
    largest = std::max(largest, key);
  }
  // New keys must start above the largest in use, or the counter could hand out one that another
  // row holds.
  if (!renumber.empty()) raiseCounterAbove(ctx, "pkey", largest);
  ctx.session.select("co");
  for (const uint32_t recno : renumber) {
    // Rows are fetched by record number because each new key moves its row in the pkey order.
    co.goTo(recno);
    const std::string shown = co.text("group") + " " + co.text("code") + " " + xb::str(co.number("pkey"), 8);
    const int64_t key = practice::vnxtcopkey(ctx);
    ctx.session.select("co");
    if (key == 0) continue;
    co.goTo(recno);
    co.replace("pkey", key);
    run.show(shown + " " + std::to_string(key));
  }
  if (ctx.scountry_ == "CAN") {
    co.setOrder("");
    RowKeeper keeper(ctx, co, "vCode");
    for (co.goTop(); !co.eof(); co.skip()) {
      if (!inGroup(co, "F1")) continue;
      const std::string code = trimmed(co.text("code"));
      // The match is exact: S1 to S16 go, while S17 or S01 stays.
      for (int shape = 1; shape <= 16; ++shape) {
        if (code == "S" + std::to_string(shape)) {
          keeper.deleteRow("is a standard frame shape that Canadian practices do not use");
          break;
        }
      }
    }
    for (int shape = 1; shape <= 8; ++shape) {
      vFrShapeCheck(ctx, "F1", "QJ" + std::to_string(shape), "QJ Standard Shape " + std::to_string(shape));
    }
  }
  ctx.session.closeAll();
}

}  // namespace updater
