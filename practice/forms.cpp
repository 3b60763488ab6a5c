/*
 * Holds form rules that work on plain values and callbacks, so the caller supplies the form's
 * state and applies the result. The discount rule looks up a reason in group "DD" of the code
 * table.
 */
#include "practice/forms.h"

#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace practice {

using runtime::padToField;
using words::isOneOf;

bool vSConsult(std::string_view formTag) {
  return isOneOf(formTag, {"spectacle1", "spectacle2", "spectacle3", "spectacle9", "specshort"});
}

bool vDiscountValidate(Context& ctx, DiscountForm& form) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  if (!co.seek(xb::upper(padToField(co, "group", "DD") + padToField(co, "code", words::trimView(form.reason))))) {
    // An unknown reason leaves the form untouched, and the result is still true.
    return true;
  }
  const double frame = co.number("amount1");
  const double lens = co.number("amount");
  // One amount above or below 0 is enough to set both boxes: 10 and 0 give a frame discount of 10
  // and clear the lens discount.
  if (frame != 0 || lens != 0) {
    form.frameDiscount = frame;
    if (form.validateFrameDiscount) form.validateFrameDiscount();
    form.lensDiscount = lens;
    if (form.validateLensDiscount) form.validateLensDiscount();
  }
  form.enterQueued = true;
  form.changed = true;
  return true;
}

bool vDBReadError(Context& ctx, std::string_view programName) {
  ctx.notifier.show(std::string(programName) + " - there is a problem in reading the Quorlex Database!" + "\r" +
                    "Please exit out of the Quorlex program and then start again.");
  return true;
}

}  // namespace practice
