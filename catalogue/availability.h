// The stock-availability list: its load into the staging table vStockAvails and its merge into vStockAvailt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/csv.h"
#include "runtime/context_core.h"

namespace catalogue {

inline constexpr char kStagingAvailability[] = "vStockAvails";
inline constexpr char kLiveAvailability[] = "vStockAvailt";

// The vStockAvails field that takes a column of that header: "code", "avail", or empty for a column left out.
std::string GetSAFieldName(std::string_view header);

// Appends one row to the open vStockAvails for every line after the header line, with the location and the trimmed
// cells of the columns that GetSAFieldName knows.
void InsetIntoSAData(runtime::Context& ctx, const std::string& location, const std::vector<platform::CsvRow>& lines);

// Merges vStockAvails into vStockAvailt by code and location, and deletes the location's live rows that the staging
// rows no longer list: those whose code begins with "_" when the first staged code does, the others otherwise.
// Nothing happens when vStockAvails is empty.
void UpdateSAData(runtime::Context& ctx, const std::string& location);

}  // namespace catalogue
