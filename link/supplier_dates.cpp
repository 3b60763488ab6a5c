/*
 * Reads the dates in suppliers' files and blanks the reminder of each computer.
 */
#include "link/supplier_dates.h"

#include "runtime/context_core.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace links {

xb::Date ConvertStrToDate(const runtime::Context& ctx, std::string_view text) {
  if (text.size() >= 10 && text.find('-') != std::string_view::npos) {
    const auto number = [&](size_t from, size_t length) {
      return static_cast<int>(xb::val(text.substr(from, length)));
    };
    // "2024-03-05T10:00" gives 2024, 3 and 5; what follows the tenth character is ignored.
    return xb::Date::fromYmd(number(0, 4), number(5, 2), number(8, 2));
  }
  return xb::ctod(text, ctx.session.settings().dates);
}

void clearreminderdate(runtime::Context& ctx) {
  // Gives the caller back its selected table, also when a replace fails.
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& computers = runtime::selectTable(ctx, "vTesComputer", "vtescomputer");
  for (computers.goTop(); !computers.eof(); computers.skip()) computers.replace("reminder", xb::Date{});
}

}  // namespace links
