/*
 * Pairs the layout for reading the availability list with its load, which insertByHeaders does
 * through the GetSAFieldName header map.
 */
#include "catalogue/availability.h"

#include "catalogue/loaders.h"

namespace catalogue {

const WorkTableLayout& availabilityWorkTable() {
  // Built once, on the first call.
  static const WorkTableLayout layout("SA_source", {{5, 100}});
  return layout;
}

void InsetIntoSAData(runtime::Context& ctx, const std::string& location, const WorkTable& source) {
  insertByHeaders(ctx, source, kStagingAvailability, GetSAFieldName, ColumnRule::Location, location);
}

}  // namespace catalogue
