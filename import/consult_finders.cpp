/*
 * Answers whether a row exists for a consult reference in one of four tables and leaves the work
 * area on it. Each finder runs as a closure inside reported(), which turns a run-time error into a
 * log line and false. The closure opens its table and sets the tag through ordered(), pads its
 * arguments and seeks. Apart from vvclocate(), the finders then walk on from the first hit while
 * the reference stays the same. vc6locate() also calls vvclocate(), so it has to restore its own
 * row and selection afterwards.
 */
#include "import/consult_finders.h"

#include <functional>

#include "runtime/context.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace importer {
namespace {

using runtime::Context;

// A failure becomes a line in the program's log, under the finder's name, and false.
bool reported(Context& ctx, std::string_view label, const std::function<bool()>& finder) {
  bool found = false;
  if (const auto error = runtime::guarded(ctx, [&] { found = finder(); })) {
    if (ctx.notifier.log) ctx.notifier.log(std::string(label) + " " + error->message);
    return false;
  }
  return found;
}

// vopendb() has to come first: the area is taken from the session's current selection, and the tag
// is set on whatever that is.
xb::WorkArea& ordered(Context& ctx, std::string_view code, std::string_view tag) {
  runtime::vopendb(ctx, code);
  xb::WorkArea& area = ctx.session.current();
  area.setOrder(tag);
  return area;
}

// The width comes from the table's field, so the table must be open. The finders compare with ==
// and join keys, and both need values at full field width.
std::string padded(const xb::WorkArea& area, std::string_view field, std::string_view text) {
  return runtime::padToField(area, field, text);
}

}  // namespace

bool vvclocate(Context& ctx, std::string_view location, std::string_view reference) {
  return reported(ctx, "vVCLocate()", [&] {
    xb::WorkArea& consults = ordered(ctx, "VC", "locconref");
    const std::string place = padded(consults, "location", location);
    const std::string number = padded(consults, "conrefnum", reference);
    // The key is the location directly followed by the reference; a location short of its full
    // width would shift the reference to the left and miss.
    if (consults.seek(place + number)) return true;
    // The scan runs without a tag, and the area stays in that state afterwards, whether or not a
    // row is found.
    consults.setOrder({});
    return consults.locate([&] { return consults.text("location") == place && consults.text("conrefnum") == number; });
  });
}

bool vc6locate(Context& ctx, std::string_view location, std::string_view reference, bool indexRow) {
  return reported(ctx, "vC6Locate()", [&] {
    xb::WorkArea& lenses = ordered(ctx, "C6", "vcconref");
    const std::string number = padded(lenses, "c6conref", reference);
    if (!lenses.seek(number)) return false;
    // The first row of the reference is the answer here, and indexRow is not looked at.
    if (xb::isBlank(location)) return true;
    const std::string place = padded(lenses, "location", location);
    // The tag keeps rows of one reference together, so the first different reference ends the
    // search.
    for (; !lenses.eof() && lenses.text("c6conref") == number; lenses.skip()) {
      if (lenses.text("location") != place) continue;
      if (!indexRow) return true;
      // vvclocate() opens and selects the consult index. The row and the selection are put back
      // before the result is used, so that both a hit and the next skip() work on the lens row.
      const uint32_t row = lenses.recno();
      const bool indexed = vvclocate(ctx, location, reference);
      lenses.goTo(row);
      ctx.session.select("c6");
      if (indexed) return true;
    }
    return false;
  });
}

bool vo6locate(Context& ctx, std::string_view location, std::string_view reference, std::string_view patient) {
  return reported(ctx, "vO6Locate()", [&] {
    xb::WorkArea& orders = ordered(ctx, "O6", "o6jobnum");
    const std::string number = padded(orders, "o6jobnum", reference);
    if (!orders.seek(number)) return false;
    if (xb::isBlank(location) || !ctx.flocation_) return true;
    const std::string place = padded(orders, "location", location);
    const std::string owner = patient.empty() ? std::string() : padded(orders, "refnum", patient);
    for (; !orders.eof() && orders.text("o6jobnum") == number; orders.skip()) {
      // With a patient given, only refnum decides and the location is ignored. A patient of blanks
      // is not empty, so it matches only rows whose refnum is blank.
      if (owner.empty() ? orders.text("location") == place : orders.text("refnum") == owner) return true;
    }
    return false;
  });
}

bool vvcsplocate(Context& ctx, std::string_view location, std::string_view reference) {
  return reported(ctx, "vvcSPLocate()", [&] {
    xb::WorkArea& sections = ordered(ctx, "VCSP", "vcspconref");
    const std::string number = padded(sections, "conrefnum", reference);
    // Unlike in vc6locate() and vo6locate(), a blank location is no wildcard: it becomes three
    // spaces and matches only rows with a blank location.
    const std::string place = runtime::xpad(location, 3);
    if (!sections.seek(number)) return false;
    for (; !sections.eof() && sections.text("conrefnum") == number; sections.skip()) {
      if (sections.text("location") == place) return true;
    }
    return false;
  });
}

}  // namespace importer
