/*
 * Positions the session's shared work areas on patients, orders, consults and codes, and adds rows
 * to the patient flags and the consult index. Most finders pad the value to its field's width,
 * seek it under a tag and leave the area past its end on a miss. The consult index has its own
 * opener, vvcopen, which vvclocate and vVCAppend both go through, and clsearch joins these pieces
 * to index orders that have no consult. Finders move the selection and tag of the areas they use,
 * while the lookups at the end put the caller's selection or position back.
 */
#include "practice/finders.h"

#include "practice/finding.h"
#include "practice/record_tests.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using finding::firstAmong;
using finding::missed;
using runtime::padToField;
using runtime::selectTable;

namespace {

// The table under its alias, opened shared when it is not open; null when it cannot be opened.
xb::WorkArea* opened(Context& ctx, std::string_view table, const std::string& alias) {
  xb::WorkArea* area = nullptr;
  if (runtime::guarded(ctx, [&] { area = &selectTable(ctx, table, alias); })) return nullptr;
  return area;
}

}  // namespace

bool vpatset(Context& ctx, std::string_view patient, std::string_view) {
  xb::WorkArea* vp = opened(ctx, "VPatient", "vp");
  if (!vp) {
    ctx.ferror_ = true;
    return false;
  }
  // This is a session-wide setting and it stays on after the call.
  ctx.session.settings().hideDeleted = true;
  vp->setOrder("vprefnum");
  try {
    return vp->seek(padToField(*vp, "refnum", patient)) || missed(*vp);
  } catch (const xb::Error& error) {
    // Only this error number becomes a message and a false result; other errors go on to the
    // caller.
    if (error.number() != 1104) throw;
    ctx.notifier.show(error.what() + runtime::vlb() + "Please restart the Quorlex program!");
    return false;
  }
}

// Finds the patient's flag row or creates it, so true means that `vpf` stands on a row either way.
// The location and `flush` matter only when a row is created; an existing row is not changed.
bool vvpfset(Context& ctx, std::string_view patient, std::string_view location, bool flush) {
  xb::WorkArea* vpf = opened(ctx, "VPatFlag", "vpf");
  if (!vpf) {
    ctx.notifier.show("vVPFSet() : failed to open vPatFlag");
    return false;
  }
  vpf->setOrder("pfrefnum");
  if (vpf->seek(padToField(*vpf, "refnum", patient))) return true;
  runtime::qkappend(ctx);
  vpf->replace({{"refnum", patient}, {"location", location}, {"modified", ctx.clock.now()}});
  // The row is unlocked only after its fields are written.
  vpf->unlock();
  if (flush) runtime::qkflush(ctx);
  return true;
}

bool vo6locate(Context& ctx, std::string_view location, std::string_view order, std::string_view patient) {
  xb::WorkArea* o6 = opened(ctx, "vc6Order", "o6");
  if (!o6) return false;
  o6->setOrder("o6jobnum");
  const std::string number = padToField(*o6, "o6jobnum", order);
  if (!o6->seek(number)) return missed(*o6);
  // The tag holds numbers alone, so the seek has already answered when no location has to be told
  // apart.
  if (words::trimView(location).empty() || !ctx.flocation_) return true;
  const auto same = [&] { return o6->text("o6jobnum") == number; };
  // For order 500 at location B without a patient, rows of 500 at A are passed over; with a
  // patient, the location is not compared and the first row of 500 for that patient wins.
  if (words::trimView(patient).empty()) {
    const std::string wanted = padToField(*o6, "location", location);
    return firstAmong(*o6, same, [&] { return o6->text("location") == wanted; });
  }
  const std::string wanted = padToField(*o6, "refnum", patient);
  return firstAmong(*o6, same, [&] { return o6->text("refnum") == wanted; });
}

bool vc6joblocate(Context& ctx, std::string_view location, std::string_view job) {
  runtime::vopendb(ctx, "C6");
  xb::WorkArea& c6 = ctx.session.area("c6");
  c6.setOrder("c6jobnum");
  const std::string number = padToField(c6, "c6jobnum", job);
  if (!c6.seek(number)) return missed(c6);
  // A blank location makes the test below true at once, so the row that the seek found is the
  // answer.
  const bool anyLocation = words::trimView(location).empty();
  const std::string wanted = padToField(c6, "c6jobloc", location);
  return firstAmong(
      c6, [&] { return c6.text("c6jobnum") == number; }, [&] { return anyLocation || c6.text("c6jobloc") == wanted; });
}

bool vc6locate(Context& ctx, std::string_view location, std::string_view reference, bool needsIndex) {
  xb::WorkArea* c6 = opened(ctx, "vc6Con", "c6");
  if (!c6) return false;
  c6->setOrder("vcconref");
  if (!c6->seek(std::string(reference))) return missed(*c6);
  if (words::trimView(location).empty()) return true;
  const std::string wanted = padToField(*c6, "location", location);
  // The walk compares the stored text with `reference` unpadded, so a reference shorter than the
  // field would stop it at the first row.
  const bool found = firstAmong(
      *c6, [&] { return c6->text("c6conref") == reference; },
      [&] {
        if (c6->text("location") != wanted) return false;
        if (!needsIndex) return true;
        // The index is asked only for rows at the right location, because each question can cost a
        // full scan of `vc`.
        const bool indexed = vvclocate(ctx, location, reference);
        ctx.session.select("c6");
        return indexed;
      });
  ctx.session.select("c6");
  return found;
}

bool vvcopen(Context& ctx, std::string_view tag) {
  // A table already open skips the loop. Otherwise there are up to ten tries with a pause before
  // each but the first, and an error in one try does not end the rest.
  for (int attempt = 0; attempt < 10 && !ctx.session.used("vc"); ++attempt) {
    if (attempt > 0) ctx.clock.sleep(runtime::kRetryPause);
    runtime::guarded(ctx, [&] { ctx.session.use("vConsult.dbf", {.alias = "vc", .mode = xb::OpenMode::Shared}); });
  }
  if (!ctx.session.used("vc")) return false;
  xb::WorkArea& vc = ctx.session.select("vc");
  // An empty tag leaves the current order as it is; it does not clear it.
  if (!tag.empty()) vc.setOrder(tag);
  return true;
}

bool vvclocate(Context& ctx, std::string_view location, std::string_view reference) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    if (!vvcopen(ctx, "locconref")) return;
    xb::WorkArea& vc = ctx.session.area("vc");
    const std::string wantedLocation = padToField(vc, "location", location);
    const std::string wantedReference = padToField(vc, "conrefnum", reference);
    // The tag's key is the location followed by the reference, both at field width, so the parts
    // must be joined in this order.
    found = vc.seek(wantedLocation + wantedReference);
    if (found) return;
    // When the index gives nothing, the rows are compared field by field without a tag. This is
    // slower, and `vc` keeps no order afterwards.
    vc.setOrder("");
    found = vc.locate([&] { return vc.text("location") == wantedLocation && vc.text("conrefnum") == wantedReference; });
  });
  if (error) runtime::verrormsgbox(ctx, "vVCLocate()", *error);
  // An error counts as a miss even if the row had been found before it.
  return found && !error;
}

bool vvcsplocate(Context& ctx, std::string_view location, std::string_view reference) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    xb::WorkArea& vcsp = selectTable(ctx, "vConSpec", "vcsp");
    vcsp.setOrder("vcspconref");
    // The reference is sought as given, without padding, and compared whole in the walk below, so
    // it must have the field's full width.
    if (!vcsp.seek(std::string(reference))) {
      missed(vcsp);
      return;
    }
    const std::string wanted = runtime::xpad(location, 3);
    found = firstAmong(
        vcsp, [&] { return vcsp.text("conrefnum") == reference; }, [&] { return vcsp.text("location") == wanted; });
  });
  if (error) runtime::qkcatcherror(ctx, *error, "vvcSPLocate()");
  return found && !error;
}

bool vLCFind(Context& ctx, std::string_view lensCode) {
  // A blank code is refused before the table is touched, so `lc` keeps its place and is not
  // opened.
  if (words::trimView(lensCode).empty()) return false;
  xb::WorkArea* lc = opened(ctx, "vLenCode", "lc");
  if (!lc) return false;
  lc->setOrder("lencode");
  return lc->seek(xb::upper(padToField(*lc, "lencode", lensCode))) || missed(*lc);
}

bool vLCSupFind(Context& ctx, std::string_view lensCode, std::string_view supplier) {
  xb::WorkArea* ra = opened(ctx, "veoRange", "ra");
  if (!ra) return false;
  ra->setOrder("lenscode");
  // The supplier leads the key, so the same lens code under another supplier does not match.
  const std::string key = padToField(*ra, "supplier", supplier) + padToField(*ra, "lenscode", lensCode);
  return ra->seek(xb::upper(key)) || missed(*ra);
}

bool vVCAppend(Context& ctx, std::string_view location, std::string_view reference, std::string_view patient,
               std::string_view type, xb::Date date, std::string_view optometrist, std::string_view consultType,
               bool close, std::string_view program) {
  if (!vvcopen(ctx)) return false;
  runtime::qkappend(ctx);
  xb::WorkArea& vc = ctx.session.area("vc");
  xb::FieldValues row = {{"refnum", patient},
                         {"conrefnum", reference},
                         {"type", type},
                         {"date", date},
                         {"optom", optometrist},
                         {"contype", consultType},
                         {"logstr", program},
                         {"modified", ctx.clock.now()},
                         {"lupload", true},
                         {"acked", false},
                         {"modiid", vc.number("modiid") + 1}};
  if (ctx.flocation_) row.push_back({"location", location});
  vc.replace(row);
  vc.unlock();
  // When the table is closed here, the new row can no longer be reached through `vc`; a caller
  // that needs it passes false.
  if (close) ctx.session.close("vc");
  return true;
}

// Walks every order row and adds an index row of type "CL   " for an order whose number has
// neither a contact-lens consult nor an index row at its location. The order's job number serves
// as the consult reference.
void clsearch(Context& ctx) {
  runtime::vopendb(ctx, "VC");
  runtime::vopendb(ctx, "C6");
  runtime::vopendb(ctx, "O6");
  xb::WorkArea& o6 = ctx.session.area("o6");
  o6.setOrder("");
  for (o6.goTop(); !o6.eof(); o6.skip()) {
    const std::string location = o6.text("location");
    const std::string job = o6.text("o6jobnum");
    // The index is searched only when there is no consult. Both finders move other areas, so the
    // walk over `o6` keeps its place.
    if (vc6joblocate(ctx, location, job) || vvclocate(ctx, location, job)) continue;
    // This closes `vc` after each added row; the next vvclocate opens it again through vvcopen.
    vVCAppend(ctx, location, job, o6.text("refnum"), "CL   ", o6.date("rxdate"), o6.text("o6optom"), "", true,
              "CLSearch()");
  }
}

bool vspecstatus(Context& ctx, std::string_view status, bool checkFrameOrLens) {
  if (words::isOneOf(words::key(status), {"QUOTED", "CANCEL", "WAITDEP", "REPAIR", "PENDING", "PICKFR", "DISMANT"})) {
    return false;
  }
  // The job is examined only when the caller asks for it, and then the row on which `dp` stands
  // matters too.
  return !checkFrameOrLens || vDPJobHaveFrameOrLens(ctx);
}

bool IsSyncwell(Context& ctx) {
  const auto selection = runtime::keepSelection(ctx);
  xb::WorkArea& cfg = selectTable(ctx, "vsftpcfg", "vsftpcfg");
  const std::string wanted = padToField(cfg, "location", ctx.slocation_);
  // Both tests must hold on one row, so an inactive row for the location does not hide an active
  // one further on.
  return cfg.locate([&] { return cfg.text("location") == wanted && cfg.trimmed("status") == "ACTIVE"; });
}

std::string vLocationDesc(Context& ctx, std::string_view location) {
  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx, location);
  std::string suburb = ctx.session.area("de").trimmed("suburb");
  runtime::vdefaultclose(ctx, opened);
  return suburb;
}

std::string vPupilPrev(Context& ctx, std::string_view patient, std::string_view kind) {
  // An unknown kind gives an empty text before any table is opened. The kinds are compared
  // exactly, capitals included.
  const std::string field = kind == "pupil" ? "pupilnote" : kind == "ophth" ? "ophth1" : kind == "biomcr" ? "biom" : "";
  if (field.empty()) return {};
  const bool wasOpen = ctx.session.used("vcsp");
  const auto position = runtime::keepPosition(ctx, "vcsp");
  xb::WorkArea& vcsp = selectTable(ctx, "vConSpec", "vcsp");
  // Locals are destroyed in reverse order, so a table opened here is closed first and the saved
  // position is handled after that.
  const runtime::OnExit closeAgain(ctx, [&ctx, wasOpen] {
    if (!wasOpen) ctx.session.close("vcsp");
  });
  vcsp.setOrder("vcSPPatRef");
  const double number = xb::val(patient);
  const std::string wanted = xb::str(number, 7);
  {
    bool& near = ctx.session.settings().near;
    const bool wasNear = near;
    near = true;
    const runtime::OnExit restore(ctx, [&near, wasNear] { near = wasNear; });
    // Seeking the next number finds the end of this patient's rows. For patient 41 the near seek
    // for 42 stops at the first row of 42 or above, and one step back is the last row of 41.
    vcsp.seek(xb::str(number + 1, 7));
  }
  // No higher number exists, so the last row of the table is the only candidate.
  if (vcsp.eof()) {
    vcsp.goBottom();
  } else {
    vcsp.skip(-1);
  }
  // Goes backwards through the patient's rows in tag order and returns the first note that is not
  // blank.
  for (; !vcsp.bof() && !vcsp.eof() && vcsp.text("refnum") == wanted; vcsp.skip(-1)) {
    const std::string note = vcsp.trimmed(field);
    if (!note.empty()) return note;
  }
  return {};
}

}  // namespace practice
