/*
 * Judges order statuses and moves the `o6` and `c6` work areas onto orders and contact-lens
 * consults. Each finder sets a tag, seeks the number, then walks the rows that share it until one
 * also matches the location, the patient or the consult index. A miss leaves the area past its
 * last row, so a caller must test the result before it reads fields.
 */
#include "practice/contact_lenses.h"

#include "practice/consult_index.h"
#include "practice/finding.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace practice {

using finding::firstAmong;
using finding::missed;
using finding::opened;
using runtime::padToField;
using words::isOneOf;

bool vO6Status(std::string_view status, bool trial) {
  return isOneOf(status, {"NOR", "EOR", "CAS", "LEN", "PC ", "PL "}) || (trial && isOneOf(status, {"TRI", "TRL"}));
}

bool vo6locate(Context& ctx, std::string_view location, std::string_view order, std::string_view patient) {
  xb::WorkArea* o6 = opened(ctx, "vc6Order", "o6");
  if (!o6) return false;
  o6->setOrder("o6jobnum");
  const std::string number = padToField(*o6, "o6jobnum", order);
  if (!o6->seek(number)) return missed(*o6);
  // With a blank location or a single-location practice the number alone decides, and the patient
  // is not compared.
  if (words::trimView(location).empty() || !ctx.flocation_) return true;
  const auto same = [&] { return o6->text("o6jobnum") == number; };
  if (words::trimView(patient).empty()) {
    const std::string wanted = padToField(*o6, "location", location);
    return firstAmong(*o6, same, [&] { return o6->text("location") == wanted; });
  }
  // The patient takes the place of the location in the test, so an order made at another location
  // still matches.
  const std::string wanted = padToField(*o6, "refnum", patient);
  return firstAmong(*o6, same, [&] { return o6->text("refnum") == wanted; });
}

bool vc6joblocate(Context& ctx, std::string_view location, std::string_view job) {
  runtime::vopendb(ctx, "C6");
  xb::WorkArea& c6 = ctx.session.area("c6");
  c6.setOrder("c6jobnum");
  const std::string number = padToField(c6, "c6jobnum", job);
  if (!c6.seek(number)) return missed(c6);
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
  // This returns ahead of the index test, so `needsIndex` has no effect for a blank location.
  if (words::trimView(location).empty()) return true;
  const std::string wanted = padToField(*c6, "location", location);
  const bool found = firstAmong(
      *c6, [&] { return c6->text("c6conref") == reference; },
      [&] {
        if (c6->text("location") != wanted) return false;
        if (!needsIndex) return true;
        const bool indexed = vvclocate(ctx, location, reference);
        // vvclocate can leave `vc` selected, so `c6` is selected again before the walk goes on.
        ctx.session.select("c6");
        return indexed;
      });
  ctx.session.select("c6");
  return found;
}

}  // namespace practice
