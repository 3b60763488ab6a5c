/*
 * Finds rows by index key or record number for the billing rules. rowsFrom collects record numbers
 * and leaves the visiting to its caller, and streamBills builds a key for it; the other two walks
 * call an action while standing on the row.
 */
#include "practice/walks.h"

#include "practice/row_fields.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace practice::walks {

std::vector<uint32_t> rowsFrom(xb::WorkArea& area, std::string_view tag, const std::string& prefix,
                               const std::function<bool()>& same) {
  std::vector<uint32_t> rows;
  area.setOrder(tag);
  if (!area.seekPrefix(prefix)) return rows;
  // `same` takes no argument: it tests the row the area stands on, and the first failure ends the
  // walk.
  for (; !area.eof() && same(); area.skip()) rows.push_back(area.recno());
  return rows;
}

std::vector<uint32_t> streamBills(Context& ctx, std::string_view patient, std::string_view stream) {
  xb::WorkArea& va = runtime::selectTable(ctx, "vAccount", "va");
  const std::string type = runtime::padToField(va, "acctype", stream);
  const std::string reference = runtime::padToField(va, "refnum", patient);
  const RowField rowType(va, "acctype"), rowReference(va, "refnum");
  // Both parts are padded to their field widths, so the joined text lines up with the tag's key.
  return rowsFrom(va, "varefnum", type + reference,
                  [&] { return rowType.text() == type && rowReference.text() == reference; });
}

void eachAllocationOfBill(Context& ctx, std::string_view billLocation, std::string_view bill,
                          const std::function<void(xb::WorkArea& pyi)>& action) {
  xb::WorkArea& pyi = runtime::selectTable(ctx, "vPayItem", "pyi");
  pyi.setOrder("accnumloc");
  const std::string wantedLocation = runtime::padToField(pyi, "accnumloc", billLocation);
  const std::string wantedNumber = runtime::padToField(pyi, "accnum", bill);
  if (!pyi.seekPrefix(wantedLocation + wantedNumber)) return;
  const RowField location(pyi, "accnumloc"), number(pyi, "accnum");
  // Moves on with skip from the current row, which is why the action must leave `pyi` in place.
  for (; !pyi.eof() && location.text() == wantedLocation && number.text() == wantedNumber; pyi.skip()) action(pyi);
}

void eachRow(Context& ctx, xb::WorkArea& area, const std::function<void()>& action) {
  const bool hidden = ctx.session.settings().hideDeleted;
  // Counted once, so rows that the action appends are not visited. Going by number each time makes
  // the action's own moves harmless.
  const uint32_t count = area.reccount();
  for (uint32_t recno = 1; recno <= count; ++recno) {
    area.goTo(recno);
    if (hidden && area.deleted()) continue;
    action();
  }
}

}  // namespace practice::walks
