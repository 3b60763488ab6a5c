/*
 * Repairs the stock side of the database: it classifies and numbers stock movements, gives frames,
 * products and approvals their primary keys, and copies those keys into the movements that belong
 * to them. A movement is tied to its owner by stock code, "F" plus the frame number or "S" plus
 * the product code, and the owner's key goes into its fkey. The owner's key must therefore be
 * written before its movements are linked. New keys from xsPkeyGet need vDefault open as `de`, and
 * the linking helpers need vRestock in stock code order. The last part finds and renumbers frames
 * that share a key, and brings last sale dates up to date.
 */
#include "updater/stock.h"

#include <map>
#include <set>
#include <unordered_set>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/field_reader.h"
#include "updater/kept_rows.h"
#include "updater/patients.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

// The migration table names the same file in the guard of this step, so the two names must change
// together.
constexpr char kSaleDateMarker[] = "UpdateFrameSaleDate.txt";

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }
std::string trimmedUpper(std::string_view text) { return xb::upper(trimmed(text)); }

// The empty code and stock type of the movement on which `rs` stands, from its stock code.
void fillCodeAndType(xb::WorkArea& rs, xb::FieldValues& values) {
  // The first character of a stock code is the stock type and the rest is the code: "FA100" gives
  // type "F" and code "A100". A movement with an empty stock code gets neither.
  const std::string stockcode = trimmed(rs.text("stockcode"));
  if (xb::isBlank(rs.text("code")) && !stockcode.empty()) values.push_back({"code", stockcode.substr(1)});
  if (xb::isBlank(rs.text("stocktype")) && !stockcode.empty()) values.push_back({"stocktype", stockcode.substr(0, 1)});
}

// Visits the movements of the stock code on the open `rs` (order stockcode).
template <class Visit>
void forMovementsOf(xb::WorkArea& rs, const std::string& stockcode, Visit&& visit) {
  // Padding to the full field width keeps a short code from matching a longer one: "FA1" followed
  // by blanks does not find "FA100".
  const std::string key = xb::upper(runtime::padToField(rs, "stockcode", stockcode));
  // The record numbers are gathered before the first visit, so what a visit writes or where it
  // moves the record pointer cannot disturb the walk through the index.
  std::vector<uint32_t> rows;
  for (bool found = rs.seekPrefix(key); found && !rs.eof(); rs.skip()) {
    if (xb::upper(rs.text("stockcode")) != key) break;
    rows.push_back(rs.recno());
  }
  for (const uint32_t recno : rows) {
    rs.goTo(recno);
    visit();
  }
}

// Links the frame's movements to its key: an empty one always, one that holds `oldKey` too when it is given.
void linkFrameMovements(xb::WorkArea& rs, const xb::WorkArea& fr, const std::string* oldKey = nullptr) {
  // `fr` must stand on the frame with its final key already written, since this is the value that
  // the movements receive.
  const std::string key = fr.text("pkey");
  forMovementsOf(rs, "F" + fr.text("framenum"), [&] {
    xb::FieldValues values;
    const std::string held = rs.text("fkey");
    if (xb::isBlank(held) || (oldKey && held == *oldKey)) values.push_back({"fkey", key});
    fillCodeAndType(rs, values);
    if (!values.empty()) rs.replace(values);
  });
}

// Unlike for frames, code and stock type are left as they are and a key that is already held is
// never replaced.
void linkProductMovements(xb::WorkArea& rs, const xb::WorkArea& pr) {
  const std::string key = pr.text("pkey");
  forMovementsOf(rs, "S" + pr.text("prodcode"), [&] {
    if (xb::isBlank(rs.text("fkey"))) rs.replace("fkey", key);
  });
}

// The stock codes, in capitals, of the movements that linking would change: those without a key, and those of a frame
// whose code or stock type is still empty.
std::unordered_set<std::string> movementsToLink(xb::WorkArea& rs) {
  std::unordered_set<std::string> codes;
  const std::string order = rs.order();
  // The scan needs no order, so it reads the rows as they lie; the former order is put back below
  // because the later seeks by stock code depend on it.
  rs.setOrder("");
  FieldReader stockcode(rs, "stockcode"), fkey(rs, "fkey"), code(rs, "code"), stocktype(rs, "stocktype");
  for (rs.goTop(); !rs.eof(); rs.skip()) {
    const std::string_view held = stockcode.text();
    // A movement with a stock code but no code or type counts even when its key is filled, since
    // linkFrameMovements completes those two fields as well.
    const bool framePart = !platform::trim(held).empty() && (xb::isBlank(code.text()) || xb::isBlank(stocktype.text()));
    if (xb::isBlank(fkey.text()) || framePart) codes.insert(xb::upper(std::string(held)));
  }
  rs.setOrder(order);
  return codes;
}

// Whether a movement of the stock code is among them.
bool anyToLink(const std::unordered_set<std::string>& codes, const xb::WorkArea& rs, const std::string& stockcode) {
  // The set holds the stock codes at full field width and in capitals, so the code asked for is
  // brought to the same form; an unpadded one would miss.
  return codes.contains(xb::upper(runtime::padToField(rs, "stockcode", stockcode)));
}

// The cost fields of a frame that are filled from its cost prices, each column found once.
class FrameCosts {
 public:
  explicit FrameCosts(const xb::WorkArea& fr) {
    for (const auto& [field, from] : {std::pair{"avgcost", "costprice"}, std::pair{"prevcost", "costprice"},
                                      std::pair{"exavgcost", "excostpr"}, std::pair{"exprevcost", "excostpr"}}) {
      pairs_.push_back({field, FieldReader(fr, field), FieldReader(fr, from)});
    }
  }
  void fill(xb::FieldValues& values) const {
    for (const Pair& pair : pairs_) {
      // Only a zero cost with a non-zero source is filled: avgcost 0 with costprice 25 becomes 25,
      // while avgcost 20 stays 20 whatever the cost price is.
      if (pair.field.number() == 0 && pair.from.number() != 0) values.push_back({pair.name, pair.from.number()});
    }
  }

 private:
  struct Pair {
    const char* name;
    FieldReader field, from;
  };
  std::vector<Pair> pairs_;
};

void raiseModificationKeys(xb::WorkArea& area) {
  for (area.goTop(); !area.eof(); area.skip()) {
    if (area.number("modkey") <= 0) area.replace("modkey", 1);
  }
}

}  // namespace

// The key is text, not a number: 42 becomes five blanks followed by "42".
std::string xsPkeyGet(Context& ctx) { return rightAligned(xPkeyGet(ctx), 7); }

void upRestock(Context& ctx, RunState& run) {
  run.show("Updating Restock database");
  logStep(ctx, "upRestock() : ");
  ctx.session.closeAll();
  // The order frrefnum is what the seek by frame number further down relies on.
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", true, "frrefnum");
  runtime::vopendb(ctx, "PR");
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", true);
  int64_t largest = 0;
  FieldReader idField(rs, "id"), typeField(rs, "type"), stocktypeField(rs, "stocktype"),
      stockcodeField(rs, "stockcode"), codeField(rs, "code"), reasonField(rs, "reason"), supplierField(rs, "supplier"),
      qty(rs, "qty"), qtyNew(rs, "qty_new"), qtyOld(rs, "qty_old"), keyField(rs, "key");
  // Built to the full width of the column, so the comparison below matches only a supplier of
  // exactly three asterisks. "***ABC" fails it, though the test for the frame's supplier accepts
  // that too.
  const std::string adjusted = runtime::xpad("***", supplierField.column().length);
  bool keyless = false;  // a movement without an id, numbered after the largest id
  for (rs.goTop(); !rs.eof(); rs.skip()) {
    largest = std::max(largest, keyNumber(idField.text()));
    keyless = keyless || xb::isBlank(idField.text());
    std::string type(typeField.text());
    std::string stocktype(stocktypeField.text());
    std::string stockcode(stockcodeField.text());
    std::string code(codeField.text());
    const std::string reason(reasonField.text());
    const std::string supplier(supplierField.text());
    xb::FieldValues values;
    // An empty type starts as the first letter of the reason, so "Sale" gives "S"; the rules below
    // may still change it.
    if (xb::isBlank(type)) type = std::string(1, reason.empty() ? ' ' : reason[0]);
    if (xb::isBlank(code) && !trimmed(stockcode).empty()) code = trimmed(stockcode).substr(1);
    if (xb::isBlank(stocktype) && !stockcode.empty()) stocktype = stockcode.substr(0, 1);
    if (qty.number() == 0) values.push_back({"qty", qtyNew.number() - qtyOld.number()});
    // Type P is folded into S, in the first letter of the stock code too, because
    // linkProductMovements looks for "S" plus the product code.
    if (trimmed(stocktype) == "P") {
      stocktype = "S";
      if (!stockcode.empty()) stockcode[0] = 'S';
    }
    // The type is settled in two steps. Supplier "***" gives "A"; otherwise a sale with a key
    // keeps its type, an "A" stays, and the rest become "R". The later test then turns an "R"
    // whose reason does not start with "Restock" into "S". So "Sale" without a key goes to "R" and
    // then "S", while "Restock" ends as "R".
    if (supplier == adjusted) {
      type = "A";
    } else if (!(trimmedUpper(reason).starts_with("SALE") && !xb::isBlank(keyField.text())) && trimmed(type) != "A") {
      type = "R";
    }
    // For an adjustment of a frame, the asterisks give way to the supplier held in the frame's own
    // record; when no frame has that number, they stay.
    if (trimmed(type) == "A" && supplier.starts_with("***") && trimmed(stocktype) == "F" &&
        fr.seek(runtime::padToField(fr, "framenum", xb::upper(code)))) {
      values.push_back({"supplier", fr.text("supplier")});
    }
    if (trimmed(type) == "R" && !trimmed(reason).starts_with("Restock")) type = "S";
    for (const auto& [field, value] : {std::pair{&typeField, &type}, std::pair{&stocktypeField, &stocktype},
                                       std::pair{&stockcodeField, &stockcode}, std::pair{&codeField, &code}}) {
      // The value is padded before it is compared, as the field text has the full column width.
      // Rows that are already right are thus not written again.
      if (field->text() != runtime::xpad(*value, field->column().length)) {
        values.push_back({field->column().name, *value});
      }
    }
    if (!values.empty()) rs.replace(values);
  }
  // Numbering needs a second pass because the largest id is known only after the first. With 41 as
  // the largest and two movements without an id, they get 42 and 43, and rsid is set to 44, the
  // next free number.
  int64_t next = largest + 1;
  if (keyless) rs.goTop();
  for (; keyless && !rs.eof(); rs.skip()) {
    if (xb::isBlank(idField.text())) rs.replace("id", rightAligned(next++, 7));
  }
  const bool opened = runtime::vdefaultopen(ctx);
  ctx.session.area("de").replace("rsid", next);
  runtime::vdefaultclose(ctx, opened);
  ctx.session.closeAll();
}

void upStock(Context& ctx, RunState& run) {
  run.show("Updating Stock database " + timeOfDay(ctx));
  logStep(ctx, "upStock() : ");
  ctx.session.closeAll();
  // vDefault stays open until the end of the step, because frames, products and approvals all draw
  // their keys from it.
  openForStep(ctx, "vDefault", "de", true);
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", true);
  xb::WorkArea& pr = openForStep(ctx, "vProduct", "pr", true);
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", true);
  // The tag puts the movements of one stock code next to each other, which the seek and walk of
  // forMovementsOf need.
  ctx.session.createTag(rs, {.name = "stockcode", .key = "UPPER(stockcode) + DTOS(date)"});
  // Taken once before the loops, this set spares a seek for each frame and product whose movements
  // are already complete.
  const std::unordered_set<std::string> toLink = movementsToLink(rs);

  logStep(ctx, "upStock() : Frame ");
  const FrameCosts costs(fr);
  FieldReader quantityField(fr, "quantity"), pkey(fr, "pkey"), prosupplyField(fr, "prosupply"),
      pssupfit(fr, "pssupfit"), framenum(fr, "framenum");
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    xb::FieldValues values;
    const double quantity = quantityField.number();
    // A quantity beyond four digits is reset to 0; 9999 and -9999 themselves are kept.
    if (quantity > 9999 || quantity < -9999) values.push_back({"quantity", 0});
    costs.fill(values);
    const bool keyless = xb::isBlank(pkey.text());
    // The move of "DS" from status to status2 is tied to a missing key, so a frame that has its
    // key does not go through it again.
    if (keyless) {
      values.push_back({"pkey", xsPkeyGet(ctx)});
      if (trimmed(fr.text("frstatus")) == "DS") {
        values.push_back({"status", ""});
        values.push_back({"status2", "DS"});
      }
    }
    const std::string prosupply = trimmed(prosupplyField.text());
    if (prosupply == "F") values.push_back({"prosupply", ""});
    if (trimmed(pssupfit.text()) == "F") values.push_back({"pssupfit", ""});
    if (!values.empty()) fr.replace(values);
    // This follows the replace above because linking reads the key from the frame's record, where
    // a new one has just been written.
    if (!toLink.empty() && anyToLink(toLink, rs, "F" + std::string(framenum.text()))) linkFrameMovements(rs, fr);
  }

  logStep(ctx, "upStock() : Restock ");
  for (pr.goTop(); !pr.eof(); pr.skip()) {
    if (xb::isBlank(pr.text("pkey"))) pr.replace("pkey", xsPkeyGet(ctx));
    if (anyToLink(toLink, rs, "S" + pr.text("prodcode"))) linkProductMovements(rs, pr);
  }
  for (const char* alias : {"rs", "fr", "pr"}) ctx.session.close(alias);

  logStep(ctx, "upStock() : vFrOrder ");
  xb::WorkArea& fo = openForStep(ctx, "vFrOrder", "fo", true);
  for (fo.goTop(); !fo.eof(); fo.skip()) {
    // The sort date is the delivery date, or the order date while there is no delivery date.
    const xb::Date sortDate = fo.date("deldate").empty() ? fo.date("orderdate") : fo.date("deldate");
    if (fo.date("dindex") != sortDate) fo.replace("dindex", sortDate);
  }
  ctx.session.close("fo");

  logStep(ctx, "upStock() : Frame Approv ");
  run.show("Updating Frame Approval table " + timeOfDay(ctx));
  xb::WorkArea& fa = openForStep(ctx, "vFrAppro", "fa", true);
  RowKeeper keeper(ctx, fa, "vFrAppro");
  for (fa.goTop(); !fa.eof(); fa.skip()) {
    if (xb::isBlank(fa.text("patref")) && xb::isBlank(fa.text("framenum")) && xb::isBlank(fa.text("note1"))) {
      // An empty approval goes before it could be given a key; a row with just one of the three
      // fields filled stays and is numbered.
      keeper.deleteRow("is an approval without patient, frame or note");
    } else if (xb::isBlank(fa.text("pkey"))) {
      fa.replace("pkey", xsPkeyGet(ctx));
    }
  }
  ctx.session.closeAll();
  logStep(ctx, "upStock() : completed ");
  run.show("upStock completed " + timeOfDay(ctx));
}

void upStockXX(Context& ctx, RunState&) {
  xb::WorkArea& de = openForStep(ctx, "vDefault", "de", true);
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", true);
  xb::WorkArea& pr = openForStep(ctx, "vProduct", "pr", true);
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", true, "stockcode");
  if (!de.eof() && de.number("lastsent") <= 0) de.replace("lastsent", 2);
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    if (fr.number("modkey") <= 0) fr.replace("modkey", 1);
    // Movements are linked only for frames that had no key; those of a frame with a key are not
    // looked at here. The modification key above is raised in either case.
    if (!xb::isBlank(fr.text("pkey"))) continue;
    fr.replace("pkey", xsPkeyGet(ctx));
    linkFrameMovements(rs, fr);
  }
  for (pr.goTop(); !pr.eof(); pr.skip()) {
    if (pr.number("modkey") <= 0) pr.replace("modkey", 1);
    if (!xb::isBlank(pr.text("pkey"))) continue;
    pr.replace("pkey", xsPkeyGet(ctx));
    linkProductMovements(rs, pr);
  }
  for (const char* alias : {"fr", "pr", "rs"}) ctx.session.close(alias);
  for (const char* table :
       {"vSpec", "vAccount", "vAccItem", "xCheque", "vCSale", "vC6Order", "vBanking", "vBBill", "vBBPay", "VPatient"}) {
    // The tables take turns under one alias, so each must be closed before the next is opened.
    raiseModificationKeys(openForStep(ctx, table, "zzmod", true));
    ctx.session.close("zzmod");
  }
  ctx.session.close("de");
}

bool vFRPKey(Context& ctx, RunState& run) {
  run.show("vFRPKey() : begin");
  logStep(ctx, "vFRPKey() : ");
  ctx.session.closeAll();
  // In key order, frames that share a key are neighbours, so comparing each with the one before is
  // enough. Two empty keys are equal as well and count as shared.
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", true, "frpkey");
  bool first = true;
  std::string previous;
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    const std::string key = fr.text("pkey");
    // This return leaves vFrame open; vFrPKeyFix begins by closing all tables.
    if (!first && key == previous) return true;
    previous = key;
    first = false;
  }
  ctx.session.closeAll();
  return false;
}

void vFrPKeyFix(Context& ctx, RunState&) {
  ctx.session.closeAll();
  openForStep(ctx, "vDefault", "de", true);
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", true, "frpkey");
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", true, "stockcode");
  // The first frame of a key keeps it; the later ones and those without one are renumbered.
  std::set<uint32_t> renumber;
  std::set<std::string> held;
  int64_t largest = 0;
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    const std::string key = fr.text("pkey");
    largest = std::max(largest, keyNumber(key));
    // insert reports false for a key that is already in the set, which marks the second and later
    // holders: of three frames with key 12, the last two are renumbered.
    if (xb::isBlank(key) || !held.insert(key).second) renumber.insert(fr.recno());
  }
  // The counter is lifted past the largest key in use before any number is drawn, or a new key
  // could equal one that another frame holds.
  raiseCounterAbove(ctx, "pkey", largest);
  // Keys are rewritten during the next walk; under the key order a changed record would move in
  // the index and the walk could skip or repeat frames.
  fr.setOrder("");
  const FrameCosts costs(fr);
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    xb::FieldValues values;
    costs.fill(values);
    if (!values.empty()) fr.replace(values);
    if (!renumber.contains(fr.recno())) continue;
    const std::string oldKey = fr.text("pkey");
    // The record number is noted so that the frame can be found again after the number is drawn,
    // wherever that leaves the record pointer.
    const uint32_t recno = fr.recno();
    const int64_t next = runtime::vnxtnum(ctx, "PK");
    fr.goTo(recno);
    // Without a new number the frame keeps its old key and its movements are left alone.
    if (next == 0) continue;
    const std::string key = rightAligned(next, 7);
    fr.replace("pkey", key);
    logStep(ctx, "vFrame record " + std::to_string(recno) + " frame " + fr.trimmed("framenum") + " had the key '" +
                     trimmed(oldKey) + "', now" + key);
    // The old key is passed so that movements holding it follow too, but only those under this
    // frame's stock code. If A100 and B200 shared key 12 and B200 is renumbered, the movements of
    // "FA100" still hold 12.
    linkFrameMovements(rs, fr, &oldKey);
  }
  ctx.session.closeAll();
}

void vvFixFrameSaleDate(Context& ctx, RunState& run) {
  if (ctx.fileExists(kSaleDateMarker)) return;
  run.show("Updating Frame Sale Date " + timeOfDay(ctx));
  logStep(ctx, "vvFixFrameSaleDate() : ");
  ctx.session.closeAll();
  // This is a reference to the session's settings, so the change below applies to the session and
  // not to a copy.
  xb::DateFormat& dates = ctx.session.settings().dates;
  dates.order = xb::DateOrder::Dmy;
  dates.century = true;
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", false);
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", false, "loccode");
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    if (xb::isBlank(fr.text("frstatus2"))) continue;
    // Both parts are padded to the widths of the movement's fields, as the key is compared below
    // with the two fields joined at full width.
    const std::string key = runtime::padToField(rs, "location", fr.text("location")) +
                            runtime::padToField(rs, "code", fr.text("framenum"));
    // The search starts from the date on the frame, so the date can only move later. With 3 March
    // on the frame, a sale on 1 April and a "Sale Cancel" on 9 April, the result is 1 April.
    xb::Date last = fr.date("lastsale");
    for (bool found = rs.seek(key); found && !rs.eof(); rs.skip()) {
      if (rs.text("location") + rs.text("code") != key) break;
      const std::string reason = rs.text("reason");
      if (reason.starts_with("Sale") && !reason.starts_with("Sale Cancel") && rs.date("date") > last) {
        last = rs.date("date");
      }
    }
    if (last != fr.date("lastsale")) fr.replace("lastsale", last);
  }
  ctx.session.closeAll();
  // The marker is written last, so a run that stops on an error before this point is repeated at
  // the next update.
  platform::replaceFile(ctx.path(kSaleDateMarker),
                        "Update Frame Sale Date on " + xb::dtoc(ctx.clock.today(), dates) + "\r\n");
  run.show("Finish Update Frame Sale Date " + timeOfDay(ctx));
}

}  // namespace updater
