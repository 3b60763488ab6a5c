// The stock-availability list, for the connector's availability step: its load into the staging table vStockAvails
// (and the merge into vStockAvailt, UpdateSAData of merges.h).
#pragma once

#include <string>

#include "catalogue/header_maps.h"
#include "catalogue/merges.h"
#include "catalogue/work_table.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

inline constexpr char kStagingAvailability[] = "vStockAvails";
inline constexpr char kLiveAvailability[] = "vStockAvailt";

// The five columns of 100 characters that are read from the file.
const WorkTableLayout& availabilityWorkTable();

// Appends a row to the open vStockAvails for every line after the header line: the trimmed values of the columns
// headed "connect_pk" and "availability", and the location with the first of them.
void InsetIntoSAData(runtime::Context& ctx, const std::string& location, const WorkTable& source);

}  // namespace catalogue
