/*
 * Keeps the consult index `vc` reachable and filled. `vvcopen` is the common entry: the finder and
 * the append both call it first, so either works whether or not the table is open. `clsearch`
 * walks the contact-lens orders, asks the finders whether each is already known, and appends a row
 * for those that are not.
 */
#include "practice/consult_index.h"

#include <tuple>

#include "practice/contact_lenses.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace practice {

using runtime::padToField;

bool vvcopen(Context& ctx, std::string_view tag) {
  // An open table skips the loop altogether. Otherwise there are up to ten attempts with a pause
  // before each but the first; errors are caught, so one failed open does not end the loop.
  for (int attempt = 0; attempt < 10 && !ctx.session.used("vc"); ++attempt) {
    if (attempt > 0) ctx.clock.sleep(runtime::kRetryPause);
    // Whether the open came shows in used(); after the last attempt the caller is told by false.
    std::ignore =
        runtime::guarded(ctx, [&] { ctx.session.use("vConsult.dbf", {.alias = "vc", .mode = xb::OpenMode::Shared}); });
  }
  if (!ctx.session.used("vc")) return false;
  xb::WorkArea& vc = ctx.session.select("vc");
  // Without a tag the table keeps whatever order it had.
  if (!tag.empty()) vc.setOrder(tag);
  return true;
}

bool vvclocate(Context& ctx, std::string_view location, std::string_view reference) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    // Leaves `found` false without an error, so an index that cannot be opened looks to the caller
    // like a missing row.
    if (!vvcopen(ctx, "locconref")) return;
    xb::WorkArea& vc = ctx.session.area("vc");
    const std::string wantedLocation = padToField(vc, "location", location);
    const std::string wantedReference = padToField(vc, "conrefnum", reference);
    found = vc.seek(wantedLocation + wantedReference);
    if (found) return;
    // Reached only when the seek misses. The order is cleared so that the scan goes through the
    // rows themselves and not through the index that has just failed to find one.
    vc.setOrder("");
    found = vc.locate([&] { return vc.text("location") == wantedLocation && vc.text("conrefnum") == wantedReference; });
  });
  if (error) runtime::verrormsgbox(ctx, "vVCLocate()", *error);
  return found && !error;
}

bool vVCAppend(Context& ctx, std::string_view location, std::string_view reference, std::string_view patient,
               std::string_view type, xb::Date date, std::string_view optometrist, std::string_view consultType,
               bool close, std::string_view program) {
  if (!vvcopen(ctx)) return false;
  // Appends to the selected table, which is `vc` because `vvcopen` has just selected it.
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
  if (close) ctx.session.close("vc");
  return true;
}

void clsearch(Context& ctx) {
  runtime::vopendb(ctx, "VC");
  runtime::vopendb(ctx, "C6");
  runtime::vopendb(ctx, "O6");
  xb::WorkArea& o6 = ctx.session.area("o6");
  o6.setOrder("");
  for (o6.goTop(); !o6.eof(); o6.skip()) {
    // Location and job are taken as texts once, then serve both lookups and the new row.
    const std::string location = o6.text("location");
    const std::string job = o6.text("o6jobnum");
    if (vc6joblocate(ctx, location, job) || vvclocate(ctx, location, job)) continue;
    // Closes `vc` after each append; the next `vvclocate` opens it again through `vvcopen`. The
    // result is not used, so an order whose append fails is passed over and the loop continues.
    vVCAppend(ctx, location, job, o6.text("refnum"), "CL   ", o6.date("rxdate"), o6.text("o6optom"), "", true,
              "CLSearch()");
  }
}

}  // namespace practice
