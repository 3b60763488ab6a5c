/*
 * Brings the consult index (vConsult) into line with the spectacle consults, contact-lens consults
 * and lens orders it points to, and sets reference counters that ran too high. Most scans take a
 * ConsultView and a predicate that tells which rows need nothing; the rest get a visit that checks
 * the tables themselves and corrects them. The steps of vcCheck build on each other: duplicates go
 * first, then orders are checked against the index, then index rows against their records, and
 * last the missing index rows are added. The helpers find tables by alias, so these must be open
 * and, for O6Check3, the order current.
 */
#include "reindex/consult_checks.h"

#include "platform/text.h"
#include "practice/consult_index.h"
#include "practice/consult_references.h"
#include "practice/contact_lenses.h"
#include "practice/spectacle_consults.h"
#include "reindex/consult_view.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace reindex {
namespace {

using runtime::Context;

// Padded to five characters, because it is compared with the whole text of the type field. It must
// not be confused with "CLENS", the type of a contact-lens consult.
constexpr char kOrderType[] = "CL   ";

xb::WorkArea& openTable(Context& ctx, std::string_view table, const std::string& alias, xb::OpenMode mode,
                        std::string_view order = {}) {
  xb::WorkArea& area = ctx.session.use(table, {.alias = alias, .mode = mode});
  area.setOrder(order);
  return area;
}

// Only changes the case: trailing blanks stay, and the comparison with kOrderType depends on them.
std::string trimmedType(const xb::WorkArea& area) { return xb::upper(area.text("type")); }

}  // namespace

void CheckLog::line(const std::string& text) const {
  run.ctx.notifier.show(text);
  // Without a log the text is just shown, so callers may pass null.
  if (log) qkMsg(*log, text);
}

std::string joined(std::string_view location, std::string_view reference) {
  return std::string(location) + "-" + std::string(reference);
}

std::string logDate(xb::Date date) {
  return xb::dtoc(date, {.order = xb::DateOrder::Dmy, .century = true});
}

void forEachRow(xb::WorkArea& area, const std::function<void()>& visit) {
  // A plain skip reads the rows ahead in blocks; after a visit that moved or ordered the table, the scan stands on
  // its row again.
  area.setOrder("");
  for (area.goTop(); !area.eof(); area.skip()) {
    const uint32_t at = area.recno();
    visit();
    if (!area.order().empty()) area.setOrder("");
    // The end of the table is tested as well, since a search that found nothing during the visit
    // can leave the area there.
    if (area.recno() != at || area.eof()) area.goTo(at);
  }
}

// Gives record numbers instead of deleting on the way, so the scan is finished before its rows
// change. Each group has at least two rows.
std::vector<std::vector<uint32_t>> duplicateIndexRows(xb::WorkArea& vc) {
  vc.setOrder("locconref");
  std::vector<std::vector<uint32_t>> groups;
  std::vector<uint32_t> group;
  std::string previous;
  for (vc.goTop(); !vc.eof(); vc.skip()) {
    const std::string key = vc.text("location") + vc.text("conrefnum");
    // The order puts equal keys next to each other, so comparing with the previous key is enough.
    // The test for an empty group lets the first row start one even if its key equals the initial
    // empty string.
    if (group.empty() || key != previous) {
      if (group.size() > 1) groups.push_back(std::move(group));
      // After the move the vector's content is unspecified; clearing makes it empty again in
      // either case.
      group.clear();
      previous = key;
    }
    group.push_back(vc.recno());
  }
  // The last group has no following key to close it.
  if (group.size() > 1) groups.push_back(std::move(group));
  return groups;
}

// Needs a group that is not empty. Of records 4, 9 and 12, where only 9 has a contuloid, 9 is
// kept; where none has one, 4 is.
uint32_t keptIndexRow(xb::WorkArea& vc, const std::vector<uint32_t>& group) {
  for (const uint32_t recno : group) {
    vc.goTo(recno);
    if (!xb::isBlank(vc.text("contuloid"))) return recno;
  }
  return group.front();
}

void deleteAllButKept(xb::WorkArea& vc, const std::vector<uint32_t>& group) {
  const uint32_t kept = keptIndexRow(vc, group);
  for (const uint32_t recno : group) {
    if (recno == kept) continue;
    vc.goTo(recno);
    vc.markDeleted();
  }
}

std::string vNxtConRef(Run& run, std::string_view kind, std::string_view location) {
  Context& ctx = run.ctx;
  // A run marked as damaged hands out no new references; O6Check3 takes the empty result as a
  // reason to leave the order unchanged.
  if (ctx.ferror_) return {};
  const bool firstRow = ctx.oquorlex_ && ctx.oquorlex_->fmultidoctor;
  return practice::nextConsultReference(
      ctx, {.kind = kind, .location = location, .counterRow = firstRow ? std::string_view() : location});
}

void vcCheck(Run& run, bool repair, IndexLog* log) {
  Context& ctx = run.ctx;
  const CheckLog lines{run, log};
  ctx.session.closeAll();
  xb::Settings& settings = ctx.session.settings();
  settings.dates.century = true;
  settings.hideDeleted = true;
  const bool wasExact = settings.exact;
  settings.exact = true;
  // Puts the caller's setting back on every way out of the function. The settings for the century
  // and for deleted rows are not restored.
  const runtime::OnExit exactAgain(ctx, [&settings, wasExact] { settings.exact = wasExact; });
  const ViewInUse inUse(run, true);
  openTable(ctx, "vDefault", "de", xb::OpenMode::Shared);
  xb::WorkArea& vc = openTable(ctx, "vConsult", "vc", xb::OpenMode::Exclusive, "vcconref");
  openTable(ctx, "vConSpec", "vcsp", xb::OpenMode::Exclusive, "vcspconref");
  xb::WorkArea& c6 = openTable(ctx, "vc6Con", "c6", xb::OpenMode::Exclusive, "vcconref");
  xb::WorkArea& o6 = openTable(ctx, "vc6Order", "o6", xb::OpenMode::Exclusive, "o6jobnum");

  // Of the rows that share location and reference one stays, the cloud's where the cloud knows one.
  if (ConsultView* view = inUse.fresh(); !view || view->sharesKeys(ViewTable::Index)) {
    for (const std::vector<uint32_t>& group : duplicateIndexRows(vc)) {
      // The view still holds the rows that are now deleted, so it is marked before the code asks
      // for a fresh one below.
      if (view) view->stale = true;
      deleteAllButKept(vc, group);
    }
  }

  // The predicates capture this pointer by reference and therefore see the later reassignments.
  // They use it without a null test, so they may be called only while there is a view.
  ConsultView* view = inUse.fresh();
  const bool multiLocation = ctx.flocation_;
  // An order needs nothing when no contact-lens consult refers to it and its first index row is an order's.
  const auto orderIndexed = [&](const ViewRow& order) {
    if (platform::trim(order.reference).starts_with('*')) return true;
    if (view->contactLensJob(order.location, order.reference)) return false;
    const bool anyLocation = xb::isBlank(order.location);
    // The first row with a fitting location decides, as in O6Check3: an order's row means nothing
    // to do, a consult's row means the reference is taken twice.
    for (const ViewRow* row : view->indexRows(order.reference)) {
      if (anyLocation || row->location == order.location) return row->type == kOrderType;
    }
    return false;
  };
  c6.setOrder("c6jobnum");
  o6.setOrder("");
  forEachRow(view, ViewTable::Order, o6, orderIndexed, [&] {
    const uint32_t at = o6.recno();
    // A copy is needed, as O6Check3 may write a new number into this very field.
    const std::string reference = o6.text("o6jobnum");
    if (platform::trim(reference).starts_with('*')) return;
    O6Check3(run, o6.text("location"), reference, log);
    // O6Check3 can leave o6 on another row; the scan continues from this one.
    o6.goTo(at);
  });

  // An index row needs nothing when its record is there, and a spectacle consult's has the consult's date.
  const auto recordFound = [&](const ViewRow& row) {
    if (xb::isBlank(row.reference)) return false;
    const std::string type = xb::upper(row.type);
    if (type == "CLENS") return view->contactLens(row.location, row.reference, false) != nullptr;
    if (type == kOrderType) {
      // An order's index row is right only while no contact-lens consult refers to the order; once
      // one does, the consult's own index row stands for both.
      return view->order(row.location, row.reference, multiLocation) &&
             !view->contactLensJob(row.location, row.reference);
    }
    const ViewRow* consult = view->spectacle(row.location, row.reference);
    return consult && consult->date == row.date;
  };
  c6.setOrder("vcconref");
  vc.setOrder("");
  view = inUse.fresh();
  forEachRow(view, ViewTable::Index, vc, recordFound, [&] {
    const std::string location = vc.text("location");
    const std::string reference = vc.text("conrefnum");
    const std::string patient = vc.text("refnum");
    const std::string type = trimmedType(vc);
    if (xb::isBlank(reference)) {
      // Rows without a reference are deleted even when repair is off, as they cannot point to any
      // record. The date correction below does not depend on repair either.
      vc.markDeleted();
      return;
    }
    if (type == "CLENS") {
      if (practice::vc6locate(ctx, location, reference, false)) return;
      lines.line("vcCheck() : vc6Con not found " + reference + " Pat=" + patient);
      if (repair) vc.markDeleted();
      return;
    }
    if (type == kOrderType) {
      if (!practice::vo6locate(ctx, location, reference)) {
        lines.line("vcCheck() : vc6Order not found " + reference + " Pat=" + patient);
        if (repair) vc.markDeleted();
      } else if (practice::vc6joblocate(ctx, location, reference) && repair) {
        vc.markDeleted();
      }
      return;
    }
    // Every type other than the two above is treated as a spectacle consult.
    if (practice::vvcsplocate(ctx, location, reference)) {
      const xb::Date consultDate = ctx.session.area("vcsp").date("condate");
      if (consultDate != vc.date("date")) {
        if (ctx.oquorlex_ && ctx.oquorlex_->debuglevel > 2) {
          ctx.notifier.show(location + " " + patient + " " + reference + " " + logDate(vc.date("date")) + " " +
                            logDate(consultDate));
        }
        // The consult's date wins over the one in the index.
        vc.replace("date", consultDate);
      }
    } else if (repair) {
      vc.markDeleted();
    }
  });

  // Every order that no contact-lens consult refers to has its index row.
  view = inUse.fresh();
  if (!view) {
    practice::clsearch(ctx);
  } else {
    const auto referred = [&](const ViewRow& order) {
      return view->contactLensJob(order.location, order.reference) || view->index(order.location, order.reference);
    };
    forEachRow(view, ViewTable::Order, o6, referred, [&] {
      const std::string location = o6.text("location");
      const std::string job = o6.text("o6jobnum");
      // Asked again of the tables themselves, because the view's answer may predate rows added
      // during this scan.
      if (practice::vc6joblocate(ctx, location, job) || practice::vvclocate(ctx, location, job)) return;
      practice::vVCAppend(ctx, location, job, o6.text("refnum"), "CL   ", o6.date("rxdate"), o6.text("o6optom"), "",
                          true, "CLSearch()");
    });
  }
  ctx.session.closeAll();
}

// Expects vc, c6 and o6 open, with o6 on the order. True means that an existing index row or a
// contact-lens consult already accounts for the order; false means that an index row was appended
// or that no new reference could be had.
bool O6Check3(Run& run, std::string_view location, std::string_view reference, IndexLog* log) {
  Context& ctx = run.ctx;
  const CheckLog lines{run, log};
  // A copy of its own, so that the searches below keep the old number after the order has received
  // the new one.
  const std::string oldReference(reference);
  const bool referred = practice::vc6joblocate(ctx, location, reference);
  xb::WorkArea& o6 = ctx.session.area("o6");
  const uint32_t order = o6.recno();
  xb::WorkArea& vc = ctx.session.select("vc");
  vc.setOrder("vcconref");
  // Field texts come with their padding, so the location is padded to the same width before the
  // comparison.
  const std::string place = runtime::padToField(vc, "location", location);
  const bool anyLocation = xb::isBlank(location);
  std::string newReference;
  for (vc.seek(oldReference); !vc.eof() && vc.text("conrefnum") == oldReference; vc.skip()) {
    if (!anyLocation && vc.text("location") != place) continue;
    if (vc.text("type") == kOrderType) {
      if (!referred) return true;
      // A consult refers to the order, which makes this index row superfluous; the loop goes on,
      // since a consult's row may follow under the same reference.
      vc.markDeleted();
      continue;
    }
    // A consult holds the order's reference: the order takes a new one. The consult keeps its index row as it is,
    // with what the cloud and the bills know of it.
    run.fo6error_ = true;
    const std::string patient = vc.text("refnum");
    newReference = vNxtConRef(run, "", location);
    lines.line("O6Check3() : Update o6JobNum PatRef='" + patient + "' from '" + joined(location, oldReference) +
               "' to '" + newReference + "'");
    // Nothing has been changed in the order yet, so it keeps its old reference.
    if (newReference.empty()) return false;
    // Getting a new reference may have moved the area, so the order is made current before it is
    // written to.
    o6.goTo(order);
    o6.replace("o6jobnum", newReference);
    break;
  }
  const bool renumbered = !newReference.empty();

  xb::WorkArea& c6 = ctx.session.select("c6");
  c6.setOrder("c6jobnum");
  const std::string jobPlace = runtime::padToField(c6, "c6jobloc", location);
  // Searches from the start each time, because replacing c6jobnum moves the row within the order
  // in use, and skipping on from there could miss rows.
  const auto nextReferring = [&] {
    for (c6.seek(oldReference); !c6.eof() && c6.text("c6jobnum") == oldReference; c6.skip()) {
      if (anyLocation || c6.text("c6jobloc") == jobPlace) return true;
    }
    return false;
  };
  int pointed = 0;
  if (renumbered) {
    // Ends because each row that is changed no longer matches the old reference. If order 500
    // becomes 812, all contact-lens consults at that location with job 500 are pointed to 812.
    while (nextReferring()) {
      c6.replace("c6jobnum", newReference);
      ++pointed;
    }
    if (pointed > 0) return true;
  } else if (nextReferring()) {
    return true;
  }

  // No contact-lens consult refers to the order, so it needs an index row of its own, under the
  // new reference if it got one.
  o6.goTo(order);
  practice::vVCAppend(ctx, o6.text("location"), renumbered ? newReference : oldReference, o6.text("refnum"), "CL",
                      o6.date("rxdate"), o6.text("o6optom"), "", false, "O6Check3()");
  return false;
}

void vConCheck(Run& run) {
  Context& ctx = run.ctx;
  ctx.session.closeAll();
  ctx.session.settings().hideDeleted = true;
  const ViewInUse inUse(run, true);
  xb::WorkArea& vc = openTable(ctx, "vConsult", "vc", xb::OpenMode::Exclusive, "vcconref");
  xb::WorkArea& vcsp = openTable(ctx, "vConSpec", "vcsp", xb::OpenMode::Exclusive);
  xb::WorkArea& c6 = openTable(ctx, "vc6Con", "c6", xb::OpenMode::Exclusive);

  struct Kind {
    xb::WorkArea& records;
    ViewTable table;
    const char *reference, *type, *optometrist, *billNumber;
  };
  // A record needs nothing when it has its index row and both have a bill number or neither has.
  const auto indexedAlike = [&](ConsultView* view) -> std::function<bool(const ViewRow&)> {
    // Captures the view by value, since the pointer is a parameter that is gone when the returned
    // function runs.
    return [view](const ViewRow& row) {
      if (xb::isBlank(row.reference)) return true;
      const ViewRow* index = view->index(row.location, row.reference);
      return index && xb::isBlank(index->bill) == xb::isBlank(row.bill);
    };
  };
  for (const Kind& kind : {Kind{vcsp, ViewTable::Spectacle, "conrefnum", "Cnslt", "optom", "billno"},
                           Kind{c6, ViewTable::ContactLens, "c6conref", "CLens", "c6optom", "c6billno"}}) {
    xb::WorkArea& records = kind.records;
    records.setOrder("");
    ConsultView* view = inUse.fresh();
    forEachRow(view, kind.table, records, view ? indexedAlike(view) : nullptr, [&] {
      const std::string location = records.text("location");
      const std::string reference = records.text(kind.reference);
      if (xb::isBlank(reference)) return;
      // Leaves vc on the row that belongs to the record; the bill numbers below are read from and
      // written to that row.
      if (!practice::vvclocate(ctx, location, reference)) {
        practice::vVCAppend(ctx, location, reference, records.text("refnum"), kind.type, records.date("condate"),
                            records.text(kind.optometrist), records.text("contype"), false);
      }
      const std::string indexBill = vc.text("billno");
      const std::string recordBill = records.text(kind.billNumber);
      // Only a blank side is filled. An index without a bill number and a record with 4711 both
      // end with 4711; 4711 against 4712 is left alone.
      if (xb::isBlank(indexBill) && !xb::isBlank(recordBill)) {
        vc.replace("billno", recordBill);
      } else if (xb::isBlank(recordBill) && !xb::isBlank(indexBill)) {
        records.replace(kind.billNumber, indexBill);
      }
    });
  }

  // Comes after the two scans, which look up rows by reference; what has no reference or type by
  // now cannot be matched and goes.
  vc.setOrder("");
  const auto complete = [](const ViewRow& row) { return !xb::isBlank(row.reference) && !xb::isBlank(row.type); };
  forEachRow(inUse.fresh(), ViewTable::Index, vc, complete, [&] {
    if (xb::isBlank(vc.text("conrefnum")) || xb::isBlank(vc.text("type"))) vc.markDeleted();
  });
  ctx.session.close("vc");
}

int64_t vConRefCheckX(Run& run, std::string_view location) {
  Context& ctx = run.ctx;
  const std::string place = runtime::xpad(location, 3);
  int64_t highest = 0;
  // The four tables draw on one series of numbers, so the highest has to be sought in all of them.
  for (const auto& [table, field] : {std::pair{"vConsult", "conrefnum"}, std::pair{"vConSpec", "conrefnum"},
                                     std::pair{"vc6Con", "c6conref"}, std::pair{"vc6Order", "o6jobnum"}}) {
    xb::WorkArea& area = ctx.session.use(table, {.alias = "scan", .mode = xb::OpenMode::Shared, .again = true});
    area.setOrder("");
    for (area.goTop(); !area.eof(); area.skip()) {
      if (area.text("location") != place) continue;
      const double value = xb::val(area.text(field));
      // Numbers at or above the limit are ignored, or one of them would push the counter up again.
      // From 95, 120 and a value over the limit the result is 120; with no usable number it is 0
      // and the counter starts at 1.
      if (value > 0 && value < practice::kHighestConsultReference && value > static_cast<double>(highest))
        highest = static_cast<int64_t>(value);
    }
    ctx.session.close("scan");
  }
  return highest;
}

bool vConRefCheck(Run& run) {
  Context& ctx = run.ctx;
  ctx.session.closeAll();
  ctx.session.settings().exclusive = false;
  ctx.session.settings().hideDeleted = true;
  xb::WorkArea& de = openTable(ctx, "vDefault", "de", xb::OpenMode::Shared);
  bool passed = false;
  // One counter above the limit is enough to have all of them set anew, each from its own
  // location; a counter equal to the limit does not count.
  for (de.goTop(); !de.eof() && !passed; de.skip()) {
    passed = de.number("conref1") > practice::kHighestConsultReference;
  }
  if (passed) {
    for (de.goTop(); !de.eof(); de.skip()) {
      const std::string location = de.text("location");
      const int64_t next = vConRefCheckX(run, location) + 1;
      // The scan has opened and closed another area, so the defaults table is selected again for
      // the lock.
      ctx.session.select("de");
      // A row that cannot be locked keeps its counter, and the loop goes on with the next
      // location.
      if (!runtime::xlock(ctx, 5)) continue;
      de.replace("conref1", static_cast<double>(next));
      de.unlock();
      ctx.notifier.show("vConRefCheck() : Loc" + location + "nMaxCon_" + std::to_string(next));
    }
  }
  ctx.session.close("de");
  return true;
}

}  // namespace reindex
