// What a queued file of each kind does to the tables. Each gives true when the file is done with and may be
// archived, false when it stays queued.
#pragma once

#include <filesystem>
#include <string>

#include "runtime/context_core.h"

namespace importer {

bool UpdateField(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);  // patients
bool ProcessConsultFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);
bool ProcessSpecJobFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);
bool ProcessCLJobFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);
bool ProcessBillingFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);
bool ProcessPaymentFile(runtime::Context& ctx, const std::filesystem::path& file, const std::string& location);

}  // namespace importer
