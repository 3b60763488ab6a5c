#include "link/supplier_dates.h"

#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace links {

xb::Date ConvertStrToDate(const runtime::Context& ctx, std::string_view text) {
  // Year first: the first ten characters alone count.
  if (text.size() >= 10 && text.find('-') != std::string_view::npos) return runtime::GetDateValue(text.substr(0, 10));
  return xb::ctod(text, ctx.session.settings().dates);
}

void clearreminderdate(runtime::Context& ctx) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& computers = runtime::selectTable(ctx, "vTesComputer", "vtescomputer");
  for (computers.goTop(); !computers.eof(); computers.skip()) computers.replace("reminder", xb::Date{});
}

}  // namespace links
