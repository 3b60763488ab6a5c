/*
 * Finds lens codes in the general list and in a supplier's range, each through an upper-case key
 * padded to field width. A miss leaves the area past its end.
 */
#include "practice/lens_codes.h"

#include "practice/finding.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace practice {

using finding::missed;
using finding::opened;
using runtime::padToField;

bool vLCFind(Context& ctx, std::string_view lensCode) {
  // Returning here leaves `lc` unopened or on its present row.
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
  // Both parts are padded, so a short supplier code cannot run into the lens code.
  const std::string key = padToField(*ra, "supplier", supplier) + padToField(*ra, "lenscode", lensCode);
  return ra->seek(xb::upper(key)) || missed(*ra);
}

}  // namespace practice
