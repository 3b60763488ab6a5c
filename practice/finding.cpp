/*
 * Opens a table for the finders and turns an error in opening it into a null pointer, which
 * callers must test.
 */
#include "practice/finding.h"

#include "runtime/errors.h"
#include "runtime/records.h"

namespace practice::finding {

xb::WorkArea* opened(runtime::Context& ctx, std::string_view table, const std::string& alias) {
  xb::WorkArea* area = nullptr;
  if (runtime::guarded(ctx, [&] { area = &runtime::selectTable(ctx, table, alias); })) return nullptr;
  return area;
}

}  // namespace practice::finding
