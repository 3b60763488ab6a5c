// What the connector uses of the supplier master-data import: the download of the master files, and the load and
// merge of the stock-availability list into vStockAvailt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/csv.h"
#include "runtime/context.h"

namespace connector {

inline constexpr char kStagingAvailability[] = "vStockAvails";
inline constexpr char kLiveAvailability[] = "vStockAvailt";

// Fetches and imports the location's supplier master files that changed on the transfer server.
void DownloadMasterFiles(runtime::Context& ctx, const std::string& location);

// The vStockAvails field that takes a column of that header: "code", "avail", or empty for a column left out.
std::string GetSAFieldName(std::string_view header);

// Appends one row to the open vStockAvails for every line after the header line, with the location and the trimmed
// cells of the columns that GetSAFieldName knows.
void InsetIntoSAData(runtime::Context& ctx, const std::string& location, const std::vector<platform::CsvRow>& lines);

// Merges vStockAvails into vStockAvailt by code and location, and deletes the location's live rows that the staging
// rows no longer list: those whose code begins with "_" when the first staged code does, the others otherwise.
// Nothing happens when vStockAvails is empty.
void UpdateSAData(runtime::Context& ctx, const std::string& location);

}  // namespace connector
