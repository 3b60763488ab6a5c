/*
 * Brings labs, lens codes and electronic-ordering ranges up to the release in three separate
 * steps. insertsupcode runs a fixed list through vInserSupCode, upLensCode cleans the lens codes
 * in place, and vwlensupdate opens the range table for OSAUpdate to fill from each lab table. The
 * last two close every open table at their start and end, so a caller's areas do not survive them.
 */
#include "updater/lenses.h"

#include <set>

#include "platform/text.h"
#include "practice/codes.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

struct Lab {
  const char* code;
  const char* description;
  const char* name;
};

constexpr Lab kLabs[] = {
    {"7556", "Essilor AU - Rx - NSW", "Essilor"},
    {"7557", "Essilor AU - Rx - Melbourne", "Essilor"},
    {"7558", "Essilor AU - Rx - Brisbane", "Essilor"},
    {"7559", "Essilor AU - Rx - Adelaide", "Essilor"},
    {"7560", "Essilor AU - Rx - Perth", "Essilor"},
    {"7561", "Essilor AU - Rx - Hobart", "Essilor"},
    {"7562", "Essilor AU - Rx - ETC", "Essilor"},
    {"7671", "City Optical - RX", "OSA"},
    {"7672", "Wallace - RX", "OSA"},
    {"7673", "Precision RX", "OSA"},
    {"7516", "Essilor NZ - Rx - AKLD -", "Essilor"},
    {"7517", "Essilor NZ - Rx - CHCH -", "Essilor"},
    {"7521", "Essilor NZ - Rx - OLAB -", "Essilor"},
    {"7651", "Essilor NZ - Rx - AKLD C2 -", "Essilor"},
    {"7652", "Essilor NZ - Rx - CHCH C2 -", "Essilor"},
};

constexpr const char* kLabLensTables[] = {"OSAlensCode", "CITlensCode", "PRElensCode", "WALlensCode"};

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

}  // namespace

bool vInserSupCode(Context& ctx, std::string_view code, std::string_view description, std::string_view labName) {
  xb::WorkArea& lab = ctx.session.area("vpvsup");
  // Codes compare whole: lab 75 is not lab 7556.
  const std::string own = trimmed(code);
  if (!lab.locate([&] { return trimmed(lab.text("supcode")) == own; })) {
    lab.append({{"supcode", own}, {"supdesc", description}});
  }
  // Reached for a lab that was found and for one just added. A lab that was there keeps its
  // description and gets only the lab name.
  if (trimmed(lab.text("labname")) != trimmed(labName)) lab.replace("labname", labName);
  lab.unlock();
  return true;
}

void insertsupcode(Context& ctx, RunState& run) {
  const bool opened = !ctx.session.used("vpvsup");
  if (opened) openForStep(ctx, "vpvsup", "vpvsup", true);
  run.show("insert Essilor lab code");
  for (const Lab& lab : kLabs) vInserSupCode(ctx, lab.code, lab.description, lab.name);
  ctx.session.close("vpvsup");
}

void upLensCode(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  logStep(ctx, "upDBF() : updating vLenCode ");
  run.show("Updating vLenCod1 " + timeOfDay(ctx));
  xb::WorkArea& work = openForStep(ctx, "vLenCod1", "lc1", true);
  ctx.session.zap(work);
  xb::WorkArea& lc = openForStep(ctx, "vLenCode", "lc", true);
  // Filled before the pack and the rewrites below, so vLenCod1 holds the lens kinds as they stood
  // before this step.
  ctx.session.appendFrom(work, lc);
  ctx.session.close("lc1");
  // The rows marked deleted go from the lens codes themselves; the table keeps its place in the container.
  ctx.session.pack(lc);
  for (const xb::TagDefinition& tag : std::initializer_list<xb::TagDefinition>{
           {.name = "lencode", .key = "UPPER(lencode)"},
           {.name = "lensdesc", .key = "UPPER(supdesc)"},
           {.name = "lcbarcode", .key = "barcode2"},
           {.name = "lcgroup", .key = "UPPER(lensgroup + lencode)"},
           {.name = "lcbarc", .key = "UPPER(lensgroup + lencode)", .filter = "barcode = 'Y'"}}) {
    ctx.session.createTag(lc, tag);
  }
  lc.setOrder("");
  for (lc.goTop(); !lc.eof(); lc.skip()) {
    const std::string kind = lc.text("lcuser1");
    // A prefix test, since the field text carries its padding. The singular "Bifocal" does not
    // match, so a second run changes nothing.
    if (kind.starts_with("Bifocals")) {
      lc.replace("lcuser1", "Bifocal");
    } else if (kind.starts_with("Progressives")) {
      lc.replace("lcuser1", "Progressive");
    }
  }
  for (lc.goTop(); !lc.eof(); lc.skip()) {
    // Area and row are set again after the group check, so that the skip goes on from the row just
    // handled, whatever the check selected or moved.
    const uint32_t recno = lc.recno();
    practice::vlensgroupcheck(ctx, lc.trimmed("lensgroup"), lc.trimmed("lcgrpdesc"));
    ctx.session.select("lc");
    lc.goTo(recno);
  }
  ctx.session.closeAll();
}

bool OSAUpdate(Context& ctx, std::string_view table) {
  ctx.session.settings().hideDeleted = true;
  xb::WorkArea& eor = ctx.session.area("eor");
  xb::WorkArea& l1 = openForStep(ctx, table, "l1", false);
  // The ranges there are, by supplier and code, so that each row of the lab's table costs one look-up.
  std::set<std::string> known;
  // Both parts have their full field width, so supplier 75 with code 56A cannot be taken for
  // supplier 7556 with code A.
  for (eor.goTop(); !eor.eof(); eor.skip()) known.insert(eor.text("supplier") + eor.text("lenscode"));
  for (l1.goTop(); !l1.eof(); l1.skip()) {
    const std::string supplier = runtime::padToField(eor, "supplier", l1.text("supplier"));
    const std::string code = runtime::padToField(eor, "lenscode", l1.text("lcsup"));
    // The insert also fails for a range that an earlier row of the same lab table brought, so a
    // code listed twice is appended once.
    if (!known.insert(supplier + code).second) continue;
    eor.append({{"supplier", supplier},
                {"lenscode", code},
                {"desc", runtime::padToField(eor, "desc", l1.text("supdesc"))},
                {"type", runtime::padToField(eor, "type", l1.text("type"))},
                {"vtdesc", runtime::padToField(eor, "vtdesc", l1.text("lcuser1"))}});
    eor.unlock();
  }
  ctx.session.close("l1");
  return true;
}

void vwlensupdate(Context& ctx, RunState&) {
  ctx.session.closeAll();
  // Stays open for all the calls below. Each call reads it anew, so a range added from one lab
  // table counts as known for the next.
  openForStep(ctx, "veoRange", "eor", true);
  for (const char* table : kLabLensTables) OSAUpdate(ctx, table);
  ctx.session.closeAll();
}

}  // namespace updater
