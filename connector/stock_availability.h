// The suppliers' stock availability: a comma-separated file that the transfer server offers each location in
// ./availability/, merged into vStockAvailt.
#pragma once

#include <string>

#include "runtime/context_core.h"

namespace connector {

inline constexpr char kAvailabilityFile[] = "supplier_stock_availability.csv";

// Downloads the location's file when the server holds a new one, merges it, and then removes it from the server and
// moves it to the local Archive_Json. A file whose merge failed stays in the local folder for the next run. Nothing
// happens for a location without its vSupMaster row.
void DownloadAvailabilityFile(runtime::Context& ctx, const std::string& location);

// Downloads the file into the local folder unless the stored time is the server's and the local copy exists, and
// stores the server's time in the current vSupMaster row. False when the server cannot be reached or has no such
// file.
bool ProcessDownloadAvailabilityFile(runtime::Context& ctx, const std::string& location, const std::string& fileName,
                                     const std::string& storedTime, const std::string& localFolder);

// Empties vStockAvails and merges the file through it. False when the table cannot be had exclusively or the file
// cannot be read or merged; the reason is logged.
bool SetupStockAvailabilityData(runtime::Context& ctx, const std::string& location, const std::string& filePath);
bool SetUpAvailabilityData(runtime::Context& ctx, const std::string& filePath, const std::string& location);

}  // namespace connector
