/*
 * Checks that consult references are unique at their location and belong to one patient across
 * four tables: the index (vc), spectacle consults (vcsp), contact-lens consults (c6) and orders
 * (o6). A validation opens its tables, looks for repeated references within its own table and
 * compares rows with the other tables, passing on one running count. A ConsultView, when there is
 * one, picks out the rows worth visiting, but a visit reads the tables again before it reports or
 * changes anything. The locate calls move the current row of the shared work areas, so the code
 * keeps record numbers and goes back to them before it reads or writes. Without repair no row is
 * written.
 */
#include "reindex/consult_validations.h"

#include <string>
#include <vector>

#include "practice/consult_index.h"
#include "practice/contact_lenses.h"
#include "practice/spectacle_consults.h"
#include "reindex/consult_checks.h"
#include "reindex/consult_view.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace reindex {
namespace {

using runtime::Context;

// Padded with three blanks to five characters, the length of "CLens" and "Cnslt". Types are
// compared as whole strings, so "CL" without the blanks would not match an order's index row.
constexpr char kOrderType[] = "CL   ";
// A repair that renumbers one duplicate a pass runs again while a pass renumbers something, but no more often.
constexpr int kDuplicatePasses = 10;

void writeLine(Run& run, const std::string& text) { CheckLog{run, &run.log}.line(text); }

void showStart(Run& run, const std::string& step) {
  run.ctx.notifier.show(step + " " + runtime::vttoc(run.ctx.clock.now()));
}

// Sets the table's tag and stands on its first row: the openers' common part.
bool openAs(Run& run, std::string_view table, const std::string& alias, std::string_view tag) {
  Context& ctx = run.ctx;
  xb::WorkArea& area = runtime::selectTable(ctx, table, alias);
  // An empty tag leaves whatever order the table already has, so code that walks by a particular
  // key has to name its tag or set it afterwards.
  if (!tag.empty()) area.setOrder(tag);
  area.goTop();
  return true;
}

// The patient of the record of an index row, by the row's type; nothing when the record is missing.
std::optional<std::string> recordPatient(Run& run, std::string_view type, const std::string& location,
                                         const std::string& reference, std::string& label) {
  Context& ctx = run.ctx;
  // The label is set before the search, so it names the table that was searched even when nothing
  // is found. A found record becomes the current row of its table.
  if (type == "CLens") {
    label = "C6";
    if (!practice::vc6locate(ctx, location, reference)) return std::nullopt;
    return ctx.session.area("c6").text("refnum");
  }
  if (type == kOrderType) {
    label = "O6";
    if (!practice::vo6locate(ctx, location, reference)) return std::nullopt;
    return ctx.session.area("o6").text("refnum");
  }
  // Every type other than "CLens" and the order type, a blank one included, is looked up among the
  // spectacle consults.
  label = "vcSP";
  if (!practice::vvcsplocate(ctx, location, reference)) return std::nullopt;
  return ctx.session.area("vcsp").text("refnum");
}

// The rows that follow another of the same location and reference in the tag, by record number.
std::vector<uint32_t> laterDuplicates(xb::WorkArea& area, std::string_view referenceField) {
  // Only neighbouring rows are compared, so the table must already stand in a tag that puts equal
  // location and reference side by side. Three rows with one key yield the second and the third.
  std::vector<uint32_t> later;
  std::string previous;
  bool first = true;
  for (area.goTop(); !area.eof(); area.skip()) {
    const std::string key = area.text("location") + area.text(referenceField);
    if (!first && key == previous) later.push_back(area.recno());
    previous = key;
    first = false;
  }
  return later;
}

// A record with a reference needs nothing when its index row is there and is its patient's.
bool indexedFor(const ConsultView& view, const ViewRow& record) {
  if (xb::isBlank(record.reference)) return true;
  const ViewRow* index = view.index(record.location, record.reference);
  return index && index->patient == record.patient;
}

}  // namespace

int vvConRefCheck(Run& run, bool repair) {
  // The four validations share one view of the tables, the run's when it has one.
  const bool own = !run.consults;
  // A view is read only when the run has none. One that was there before stays with the run, while
  // one made here is dropped on leaving, so that later steps do not work from rows as they were
  // before the repairs.
  if (own) run.consults = ConsultView::read(run.ctx);
  const runtime::OnExit back(run.ctx, [&run, own] {
    if (own) run.consults.reset();
  });
  // The index comes first, so the other three validations meet an index without duplicates when
  // repairing. Each takes the count so far and returns it increased, hence the chained
  // assignments.
  int count = 0;
  count = zVCValidate(run, repair, count);
  count = zvcSPValidate(run, repair, count);
  count = zC6Validate(run, repair, count);
  count = zO6Validate(run, repair, count);
  // The total leaves out some findings that are only told: repeated contact-lens references, index
  // rows of an order with the wrong type, and, without repair, repeated order numbers.
  if (count > 0) qkMsg(run.log, std::to_string(count) + " Consult problem detected !");
  return count;
}

int zVCValidate(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  showStart(run, "zVCValidate()");
  const ViewInUse inUse(run, true);
  practice::vvcopen(ctx, "locconref");
  xb::WorkArea& vc = ctx.session.area("vc");
  // With a view that knows of no shared keys, the walk for duplicates is saved. Without a view the
  // table itself has to be searched.
  const ConsultView* unshared = inUse.fresh();
  const bool mayShare = !unshared || unshared->sharesKeys(ViewTable::Index);
  for (const std::vector<uint32_t>& group : mayShare ? duplicateIndexRows(vc) : std::vector<std::vector<uint32_t>>{}) {
    // The view is marked stale before rows change, and the code below asks for it again instead of
    // keeping the earlier pointer.
    if (repair && inUse.fresh()) inUse.fresh()->stale = true;
    for (size_t at = 1; at < group.size(); ++at) {
      vc.goTo(group[at - 1]);
      const std::string first = joined(vc.text("location"), vc.text("conrefnum")) + " Type=" + vc.text("type");
      vc.goTo(group[at]);
      ++count;
      writeLine(run, "zVCValidate() : VC.ConRefNum : duplicate 1st=" + first +
                         " 2nd=" + joined(vc.text("location"), vc.text("conrefnum")) + " Type=" + vc.text("type"));
    }
    if (!repair) continue;
    // One row stays, the cloud's where the cloud knows one, so that the cloud's next change finds its consult.
    deleteAllButKept(vc, group);
  }

  ConsultView* view = inUse.fresh();
  const bool multiLocation = ctx.flocation_;
  // An index row needs nothing when its record is missing or has no patient or the row's.
  const auto samePatient = [&](const ViewRow& row) {
    if (xb::isBlank(row.location) || xb::isBlank(row.reference)) return true;
    // The choice of table by type must match the one in recordPatient. If they differed, the view
    // would pass over rows that the visit below would report.
    const ViewRow* record = row.type == "CLens"   ? view->contactLens(row.location, row.reference, true)
                            : row.type == kOrderType ? view->order(row.location, row.reference, multiLocation)
                                                     : view->spectacle(row.location, row.reference);
    return !record || xb::isBlank(record->patient) || record->patient == row.patient;
  };
  // The view only selects candidates. The visit repeats the tests on the tables, so a row chosen
  // needlessly does no harm: it returns before anything is counted.
  forEachRow(view, ViewTable::Index, vc, samePatient, [&] {
    const std::string location = vc.text("location");
    const std::string reference = vc.text("conrefnum");
    if (xb::isBlank(location) || xb::isBlank(reference)) return;
    const uint32_t row = vc.recno();
    const std::string patient = vc.text("refnum");
    const std::string type = vc.text("type");
    std::string label;
    const std::optional<std::string> owner = recordPatient(run, type, location, reference, label);
    // Back to the index row before the patient is written, whatever the search did to the
    // position. The row's own values were copied beforehand for the same reason.
    vc.goTo(row);
    // A missing record or a record without a patient proves nothing about the index row, so it is
    // left alone. With patient 100 in the index and 205 in the record, the line is written and a
    // repair sets the index to 205.
    if (!owner || xb::isBlank(*owner) || *owner == patient) return;
    ++count;
    writeLine(run, "zVCValidate() " + label + " mismatch : " + joined(location, reference) + " Pat=" + patient +
                       " Type=" + type + " " + label + ".RefNum=" + *owner);
    // The record's patient is right. The row takes it in place and keeps what the cloud and the bills know of it.
    if (repair) vc.replace("refnum", *owner);
  });
  return count;
}

namespace {

// One line and one problem for a spectacle consult whose reference a record of another kind holds (`other`, on it).
int spectacleConflict(Run& run, int count, std::string_view check, std::string_view kind, std::string_view location,
                      std::string_view reference, const xb::WorkArea& other, const char* referenceField,
                      const char* dateField) {
  // Both tables must stand on the conflicting rows: the spectacle consult is read from the current
  // row of vcsp and the other record from the current row of `other`.
  const xb::WorkArea& vcsp = run.ctx.session.area("vcsp");
  writeLine(run, std::string(check) + " : vcSP.ConRefNum " + std::string(kind) + " conflict " +
                     joined(location, reference) + " Pat=" + vcsp.text("refnum") + " " + logDate(vcsp.date("condate")) +
                     " " + std::string(kind) + "=" + joined(other.text("location"), other.text(referenceField)) +
                     " Pat=" + other.text("refnum") + " " + logDate(other.date(dateField)));
  return count + 1;
}

}  // namespace

int vvcSPO6Check(Run& run, int count, std::string_view location, std::string_view reference) {
  Context& ctx = run.ctx;
  // A successful search leaves o6 on the order found, which is the row the line then describes. A
  // blank reference is not searched for, so consults without one do not conflict with each other's
  // blanks.
  if (xb::isBlank(reference) || !practice::vo6locate(ctx, location, reference)) return count;
  return spectacleConflict(run, count, "vvcSPO6Check()", "O6", location, reference, ctx.session.area("o6"), "o6jobnum",
                           "rxdate");
}

int vvcSPC6Check(Run& run, int count, std::string_view location, std::string_view reference) {
  Context& ctx = run.ctx;
  // The same test against the contact-lens consults, whose reference is in c6conref and whose date
  // is in condate, where an order has o6jobnum and rxdate.
  if (xb::isBlank(reference) || !practice::vc6locate(ctx, location, reference)) return count;
  return spectacleConflict(run, count, "vvcSPC6Check()", "C6", location, reference, ctx.session.area("c6"), "c6conref",
                           "condate");
}

int zvcSPValidate(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  showStart(run, "zvcSPValidate()");
  const ViewInUse inUse(run, true);
  vvcSPOpen(run, "vcspconref");
  xb::WorkArea& vcsp = ctx.session.area("vcsp");
  // Duplicates are collected first and renumbered afterwards. Writing conrefnum during the walk
  // would move the row within the very tag being walked, and rows could be skipped or met twice.
  std::vector<std::pair<uint32_t, std::string>> later;
  if (const ConsultView* unshared = inUse.fresh(); !unshared || unshared->sharesKeys(ViewTable::Spectacle)) {
    std::string previous, previousText;
    bool first = true;
    for (vcsp.goTop(); !vcsp.eof(); vcsp.skip()) {
      const std::string key = vcsp.text("location") + vcsp.text("conrefnum");
      const std::string text = joined(vcsp.text("location"), vcsp.text("conrefnum"));
      if (!first && key == previous) later.push_back({vcsp.recno(), previousText});
      previous = key;
      previousText = text;
      first = false;
    }
  }
  for (const auto& [recno, first] : later) {
    if (repair && inUse.fresh()) inUse.fresh()->stale = true;
    vcsp.goTo(recno);
    const std::string location = vcsp.text("location");
    ++count;
    writeLine(run, "zvcSPValidate () : vConSpec.ConRefNum Duplicate " + first +
                       " 2nd=" + joined(location, vcsp.text("conrefnum")));
    if (!repair) continue;
    // The later consult is a consult of its own: it takes a new reference rather than being deleted, and gets its
    // index row below.
    const std::string renumbered = vNxtConRef(run, "", location);
    // Without a new reference the consult keeps its old one. It has been counted and reported all
    // the same.
    if (renumbered.empty()) continue;
    // The row is found again by its record number, since drawing a new reference may have moved
    // the table.
    vcsp.goTo(recno);
    vcsp.replace("conrefnum", renumbered);
  }

  // Asked for again because the renumbering above may have made the view stale.
  ConsultView* view = inUse.fresh();
  const bool multiLocation = ctx.flocation_;
  // A spectacle consult needs nothing here when no order or contact-lens consult of its location holds its reference.
  const auto unclaimed = [&](const ViewRow& row) {
    return xb::isBlank(row.reference) || (!view->order(row.location, row.reference, multiLocation) &&
                                          !view->contactLens(row.location, row.reference, true));
  };
  forEachRow(view, ViewTable::Spectacle, vcsp, unclaimed, [&] {
    const uint32_t row = vcsp.recno();
    const std::string location = vcsp.text("location");
    const std::string reference = vcsp.text("conrefnum");
    // A consult whose reference both an order and a contact-lens consult hold counts twice. The
    // row is restored between the two checks because each describes the current row of vcsp.
    // Nothing is changed here, even when repairing.
    count = vvcSPO6Check(run, count, location, reference);
    vcsp.goTo(row);
    count = vvcSPC6Check(run, count, location, reference);
    vcsp.goTo(row);
  });

  view = inUse.fresh();
  forEachRow(view, ViewTable::Spectacle, vcsp, [&](const ViewRow& row) { return indexedFor(*view, row); }, [&] {
    const std::string location = vcsp.text("location");
    const std::string reference = vcsp.text("conrefnum");
    if (xb::isBlank(reference)) return;
    const std::string patient = vcsp.text("refnum");
    // A consult renumbered above arrives here without an index row: if the second holder of 512
    // became 900, then 900 is missing from the index, is counted as a further problem and gets a
    // row of type "Cnslt".
    if (!practice::vvclocate(ctx, location, reference)) {
      ++count;
      writeLine(run, "zvcSPValidate () : vcSP not found in VC " + joined(location, reference));
      if (repair) vvVCAppend2(run, location, reference, patient, vcsp.date("condate"), "Cnslt", vcsp.text("optom"));
      return;
    }
    xb::WorkArea& vc = ctx.session.area("vc");
    if (vc.text("refnum") == patient) return;
    ++count;
    writeLine(run, "zvcSPValidate () : vcSP VC::RefNum mismatch " + joined(location, reference) + " Pat=" + patient +
                       " VC.RefNum=" + vc.text("refnum") + " " + logDate(vc.date("date")) + " " + vc.text("type"));
    // The consult's own row takes the consult's patient. A row of a contact-lens consult or order that holds the
    // same reference stays theirs: that record is the one renumbered.
    const std::string type = vc.text("type");
    if (repair && type != "CLens" && type != kOrderType) vc.replace("refnum", patient);
  });
  return count;
}

// The current row of c6 must be the consult. The result is true even when no reference was to be
// had, so callers compare c6conref before and after to learn whether it changed.
bool c6ConRefNew(Run& run) {
  Context& ctx = run.ctx;
  xb::WorkArea& c6 = ctx.session.area("c6");
  const uint32_t consult = c6.recno();
  const std::string location = c6.text("location");
  const std::string old = c6.text("c6conref");
  const std::string patient = c6.text("refnum");
  const std::string renumbered = vNxtConRef(run, "C6", location);
  if (renumbered.empty()) return true;
  c6.goTo(consult);
  // The new reference has to be written before the old one is searched for. Otherwise the search
  // would find this consult itself, and its index row would stay behind.
  c6.replace("c6conref", renumbered);
  // The consult's own index row goes with it, with what the cloud and the bills know of it, unless another
  // consult of the location still has the old reference.
  const bool shared = practice::vc6locate(ctx, location, old, false);
  if (!shared && practice::vvclocate(ctx, location, old)) {
    xb::WorkArea& vc = ctx.session.area("vc");
    // Type and patient must both fit, because the old reference may belong to someone else's index
    // row. When 700 becomes 955, the "CLens" row of this patient moves to 955, while a "Cnslt" row
    // with 700 stays where it is.
    if (vc.text("type") == "CLens" && vc.text("refnum") == patient) vc.replace("conrefnum", renumbered);
  }
  // The searches may have moved the selection and the row, so both are put back for the caller.
  ctx.session.select("c6");
  c6.goTo(consult);
  return true;
}

// The count comes back as it was given: duplicates found here go to the screen, and those a repair
// cannot resolve go to the log.
int vC6ConRefDuplicateCheck(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  xb::WorkArea& c6 = ctx.session.select("c6");
  const ViewInUse inUse(run);
  if (const ConsultView* view = inUse.fresh(); view && !view->sharesKeys(ViewTable::ContactLens)) return count;
  if (repair && inUse.fresh()) inUse.fresh()->stale = true;
  std::vector<uint32_t> left;
  // Without repair a single pass is enough to show the duplicates. With repair the table is read
  // again after each pass that changed something: if three rows share a key, the first pass
  // renumbers two of them and the second normally finds none and ends.
  for (int pass = 0; pass < (repair ? kDuplicatePasses : 1); ++pass) {
    // Set again on each pass, because the searches made while renumbering may leave the table in
    // another order and the walk depends on equal keys being neighbours.
    c6.setOrder("locconref");
    left.clear();
    std::string previous;
    bool first = true;
    std::vector<uint32_t> later;
    std::string firstText;
    for (c6.goTop(); !c6.eof(); c6.skip()) {
      const std::string key = c6.text("location") + c6.text("c6conref");
      const std::string text = joined(c6.text("location"), c6.text("c6conref")) + " " + c6.text("refnum");
      if (!first && key == previous) {
        ctx.notifier.show("vC6ConRefDuplicateCheck() : C6 c6ConRef duplicate 1st=" + firstText + " 2nd=" + text);
        later.push_back(c6.recno());
      } else {
        // Changes only when a new key begins, so the third row of a key is still shown against the
        // first and not against the second.
        firstText = text;
      }
      previous = key;
      first = false;
    }
    if (!repair || later.empty()) {
      left = later;
      break;
    }
    bool renumbered = false;
    for (const uint32_t recno : later) {
      c6.goTo(recno);
      const std::string before = c6.text("c6conref");
      c6ConRefNew(run);
      c6.goTo(recno);
      // Only the reference itself tells whether the renumbering worked. Rows that kept theirs are
      // tried again on the next pass, provided this pass changed at least one other.
      if (c6.text("c6conref") != before) renumbered = true;
      else left.push_back(recno);
    }
    if (!renumbered) break;
    // After the last pass allowed, the failures of that pass alone would not show duplicates that
    // still stand, so the table is searched once more.
    if (pass + 1 == kDuplicatePasses) left = laterDuplicates(c6, "c6conref");
  }
  if (repair) {
    for (const uint32_t recno : left) {
      c6.goTo(recno);
      qkMsg(run.log, "vC6ConRefDuplicateCheck() : C6 c6ConRef duplicate left " +
                         joined(c6.text("location"), c6.text("c6conref")) + " Pat=" + c6.text("refnum") +
                         ": no new reference was to be had");
    }
  }
  return count;
}

int vC6ConRefCheck(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  xb::WorkArea& c6 = ctx.session.select("c6");
  const ViewInUse inUse(run);
  ConsultView* view = inUse.fresh();
  const bool multiLocation = ctx.flocation_;
  // A contact-lens consult needs nothing here when no spectacle consult or order of its location holds its reference.
  const auto unclaimed = [&](const ViewRow& row) {
    return xb::isBlank(row.reference) || (!view->spectacle(row.location, row.reference) &&
                                          !view->order(row.location, row.reference, multiLocation));
  };
  forEachRow(view, ViewTable::ContactLens, c6, unclaimed, [&] {
    const uint32_t consult = c6.recno();
    const std::string location = c6.text("location");
    const std::string reference = c6.text("c6conref");
    if (xb::isBlank(reference)) return;
    // Put together before the searches and any renumbering, so that the line gives the reference
    // that was in conflict and not the new one.
    const std::string described = joined(location, reference) + " Pat=" + c6.text("refnum") + " " +
                                  logDate(c6.date("condate"));
    // Another kind of record holding the reference: told with that record's patient and date, and the contact-lens
    // consult renumbered.
    const auto duplicateIn = [&](const char* kind, const char* alias, const char* dateField) {
      const xb::WorkArea& other = ctx.session.area(alias);
      ++count;
      writeLine(run, std::string("vC6ConRefCheck() : C6 ") + kind + " Duplicate  " + described + " " + kind +
                         ".RefNum=" + other.text("refnum") + " " + logDate(other.date(dateField)));
      c6.goTo(consult);
      if (repair) c6ConRefNew(run);
    };
    // Both searches use the reference read at the start, so a consult in conflict with a spectacle
    // consult and with an order is reported and counted for each.
    if (practice::vvcsplocate(ctx, location, reference)) duplicateIn("vcSP", "vcsp", "condate");
    if (practice::vo6locate(ctx, location, reference)) duplicateIn("O6", "o6", "rxdate");
    ctx.session.select("c6");
    c6.goTo(consult);
  });
  return count;
}

int vC6ConRefVCCheck(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  xb::WorkArea& c6 = ctx.session.select("c6");
  const ViewInUse inUse(run);
  ConsultView* view = inUse.fresh();
  forEachRow(view, ViewTable::ContactLens, c6, [&](const ViewRow& row) { return indexedFor(*view, row); }, [&] {
    const uint32_t consult = c6.recno();
    const std::string location = c6.text("location");
    const std::string reference = c6.text("c6conref");
    const std::string patient = c6.text("refnum");
    if (xb::isBlank(reference)) return;
    if (!practice::vvclocate(ctx, location, reference)) {
      ++count;
      writeLine(run, "vC6ConRefVCCheck() : C6 not found in VC " + joined(location, reference));
      if (repair) vvVCAppend2(run, location, reference, patient, c6.date("condate"), "CLens", c6.text("c6optom"));
      return;
    }
    const xb::WorkArea& vc = ctx.session.area("vc");
    if (vc.text("refnum") == patient) return;
    ++count;
    writeLine(run, "vC6ConRefVCCheck() : C6 VC::RefNum mismatch " + joined(location, reference) + " Pat=" + patient +
                       " VC.RefNum=" + vc.text("refnum") + " " + logDate(vc.date("date")) + " Type=" + vc.text("type"));
    // The index row belongs to another patient and is left to them; the contact-lens consult moves
    // away instead. If consult 310 of patient 22 meets an index row 310 of patient 57, the consult
    // becomes, say, 941, row 310 stays and a row 941 for patient 22 is added.
    if (!repair) return;
    ctx.session.select("c6");
    c6.goTo(consult);
    c6ConRefNew(run);
    c6.goTo(consult);
    // c6ConRefNew moves only an index row of the same patient, so the renumbered consult needs a
    // row of its own. If the reference did not change, none is added, as that would duplicate the
    // other patient's.
    if (c6.text("c6conref") != reference) {
      vvVCAppend2(run, location, c6.text("c6conref"), patient, c6.date("condate"), "CLens", c6.text("c6optom"));
    }
  });
  return count;
}

int zC6Validate(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  showStart(run, "zC6Validate()");
  vO6Open(run);
  vC6Open(run, "locconref");
  xb::WorkArea& c6 = ctx.session.area("c6");
  const ViewInUse inUse(run);
  const auto hasPatient = [](const ViewRow& row) { return !xb::isBlank(row.patient); };
  forEachRow(inUse.fresh(), ViewTable::ContactLens, c6, hasPatient, [&] {
    // Missing patients are filled in from the index before the other checks, since the index check
    // compares patients and vvVCAppend2 refuses a blank one.
    if (!xb::isBlank(c6.text("refnum"))) return;
    const uint32_t consult = c6.recno();
    if (!practice::vvclocate(ctx, c6.text("location"), c6.text("c6conref"))) return;
    const xb::WorkArea& vc = ctx.session.area("vc");
    // Only an index row of a contact-lens consult can supply the patient. A row of another type
    // with the same reference may be about somebody else.
    if (vc.text("type") != "CLens" || xb::isBlank(vc.text("refnum"))) return;
    const std::string patient = vc.text("refnum");
    ++count;
    writeLine(run, "C6 missing RefNum : VC.RefNum=" + patient);
    c6.goTo(consult);
    if (repair) c6.replace("refnum", patient);
  });
  // References are settled first, within the table and then against the other tables. The index is
  // compared last, so that it is held against the final references.
  count = vC6ConRefDuplicateCheck(run, repair, count);
  count = vC6ConRefCheck(run, repair, count);
  return vC6ConRefVCCheck(run, repair, count);
}

int vO6VCCheck(Run& run, int count) {
  Context& ctx = run.ctx;
  xb::WorkArea& o6 = ctx.session.select("o6");
  const ViewInUse inUse(run);
  ConsultView* view = inUse.fresh();
  // An order needs nothing when it has no index row or one of its patient and of the order type.
  const auto indexedAsOrder = [&](const ViewRow& row) {
    const ViewRow* index = view->index(row.location, row.reference);
    return !index || (index->patient == row.patient && index->type == kOrderType);
  };
  forEachRow(view, ViewTable::Order, o6, indexedAsOrder, [&] {
    const std::string location = o6.text("location");
    const std::string reference = o6.text("o6jobnum");
    // An order without an index row is passed over here. This check only compares rows that exist,
    // and it writes to neither table.
    if (!practice::vvclocate(ctx, location, reference)) return;
    const xb::WorkArea& vc = ctx.session.area("vc");
    const std::string fields = joined(location, reference) + " Pat=" + o6.text("refnum") +
                               " VC.RefNum=" + vc.text("refnum") + " " + logDate(vc.date("date")) +
                               " Type=" + vc.text("type");
    // At most one line per order: a wrong patient hides a wrong type. Only the wrong patient adds
    // to the count.
    if (vc.text("refnum") != o6.text("refnum")) {
      ++count;
      writeLine(run, "**** vO6VCCheck() : O6 VC::RefNum mismatch " + fields);
    } else if (vc.text("type") != kOrderType) {
      writeLine(run, "vO6VCCheck() : O6 VC::Type mismatch " + fields);
    }
  });
  return count;
}

int vO6JobNumCheck(Run& run, bool repair, int count) {
  Context& ctx = run.ctx;
  ctx.notifier.show("vO6JobNumCheck()");
  xb::WorkArea& o6 = ctx.session.select("o6");
  o6.setOrder("locjobnum");
  struct Duplicate {
    uint32_t recno;
    std::string first;
  };
  std::vector<Duplicate> later;
  const ViewInUse inUse(run);
  if (const ConsultView* view = inUse.fresh(); !view || view->sharesKeys(ViewTable::Order)) {
    std::string previous, firstText;
    bool first = true;
    for (o6.goTop(); !o6.eof(); o6.skip()) {
      const std::string key = o6.text("location") + o6.text("o6jobnum");
      if (!first && key == previous) {
        later.push_back({o6.recno(), firstText});
      } else {
        firstText = o6.text("refnum") + " " + joined(o6.text("location"), o6.text("o6jobnum"));
      }
      previous = key;
      first = false;
    }
  }
  for (const Duplicate& duplicate : later) {
    if (repair && inUse.fresh()) inUse.fresh()->stale = true;
    o6.goTo(duplicate.recno);
    const std::string location = o6.text("location");
    const std::string old = o6.text("o6jobnum");
    const std::string patient = o6.text("refnum");
    ctx.notifier.show("O6 JobNum duplicate 1st=" + duplicate.first + " 2nd=" + joined(location, old));
    if (!repair) continue;
    // Counted only when repairing; otherwise the duplicate is just shown on the screen.
    ++count;
    const std::string renumbered = vNxtConRef(run, "O6", location);
    if (renumbered.empty()) continue;
    o6.goTo(duplicate.recno);
    o6.replace("o6jobnum", renumbered);
    xb::WorkArea& c6 = ctx.session.select("c6");
    c6.setOrder("c6jobnum");
    // Padded to the width of the field, because it is compared with the field's full text. An
    // unpadded location would not match.
    const std::string place = runtime::padToField(c6, "c6jobloc", location);
    // The contact-lens consult that names the order has to follow its new number. If patients 5
    // and 9 both have order 88 and the order of patient 9 becomes 1204, the consult of patient 9
    // at that location changes to 1204 and that of patient 5 keeps 88.
    for (c6.seek(runtime::padToField(c6, "c6jobnum", old)); !c6.eof() && c6.text("c6jobnum") == old; c6.skip()) {
      if (c6.text("c6jobloc") != place || c6.text("refnum") != patient) continue;
      c6.replace("c6jobnum", renumbered);
      // Stops at the first match. The write has changed the key of the tag being walked, so a
      // further skip would go on from the new number and not from the old one.
      break;
    }
    ctx.session.select("o6");
  }

  ctx.notifier.show("vO6JobNumCheck() : checking O6JobNum in C6");
  xb::WorkArea& c6 = ctx.session.select("c6");
  ConsultView* view = inUse.fresh();
  const bool multiLocation = ctx.flocation_;
  // A contact-lens consult needs nothing here when its order is missing or is its patient's.
  const auto orderAlike = [&](const ViewRow& row) {
    if (xb::isBlank(row.job)) return true;
    const ViewRow* order = view->order(row.jobLocation, row.job, multiLocation);
    return !order || order->patient == row.patient;
  };
  forEachRow(view, ViewTable::ContactLens, c6, orderAlike, [&] {
    const std::string job = c6.text("c6jobnum");
    if (xb::isBlank(job)) return;
    const uint32_t consult = c6.recno();
    if (!practice::vo6locate(ctx, c6.text("c6jobloc"), job)) return;
    const xb::WorkArea& o6row = ctx.session.area("o6");
    const std::string orderPatient = o6row.text("refnum");
    // The order's patient is copied before this, since the line and the repair still need it after
    // the move back to the consult.
    if (orderPatient == c6.text("refnum")) return;
    ++count;
    writeLine(run, xb::str(count, 7) + "  vO6JobNumCheck() : C6 O6::RefNum mismatch " +
                       joined(c6.text("location"), c6.text("c6conref")) + " Pat=" + c6.text("refnum") + " " +
                       logDate(c6.date("condate")) + " O6.RefNum=" + orderPatient + " " +
                       logDate(o6row.date("rxdate")));
    ctx.session.select("c6");
    c6.goTo(consult);
    // The repair cuts the link instead of changing the consult's patient: the order's patient is
    // kept in refnum0 and the order number is blanked. With a blank number, the consult is passed
    // over by this check next time.
    if (repair) c6.replace({{"refnum0", orderPatient}, {"c6jobnum", std::string()}});
  });
  return count;
}

int zO6Validate(Run& run, bool repair, int count) {
  showStart(run, "zO6Validate()");
  vC6Open(run);
  vO6Open(run);
  count = vO6VCCheck(run, count);
  return vO6JobNumCheck(run, repair, count);
}

// The second name is the alias under which the rest of the code finds the table in the session, so
// it must agree with the names used in the checks.
bool vC6Open(Run& run, std::string_view tag) { return openAs(run, "vc6Con", "c6", tag); }
bool vvcSPOpen(Run& run, std::string_view tag) { return openAs(run, "vConSpec", "vcsp", tag); }
bool vO6Open(Run& run, std::string_view tag) { return openAs(run, "vc6Order", "o6", tag); }

bool vvVCAppend2(Run& run, std::string_view location, std::string_view reference, std::string_view patient,
                 xb::Date date, std::string_view type, std::string_view optometrist) {
  Context& ctx = run.ctx;
  if (xb::isBlank(reference) || xb::isBlank(patient)) return false;
  // The selected table is restored on every way out, so a caller walking another table can go on
  // after the append.
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  if (!practice::vvcopen(ctx)) return false;
  // qkappend is not told which table to extend, so the index has to be opened just before it. The
  // new row is then filled in one replace and unlocked.
  runtime::qkappend(ctx);
  xb::WorkArea& vc = ctx.session.area("vc");
  vc.replace({{"location", location},
              {"date", date},
              {"refnum", patient},
              {"conrefnum", reference},
              {"type", type},
              {"optom", optometrist}});
  vc.unlock();
  qkMsg(run.log, "VC added " + joined(location, reference) + " Pat-" + std::string(patient) + " " + logDate(date) +
                     " Type=" + std::string(type));
  return true;
}

}  // namespace reindex
