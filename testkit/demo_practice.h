// A believable practice to show the programs on, and to measure them with.
#pragma once

#include <filesystem>
#include <string>

#include "xbase/value.h"

namespace testkit {

struct DemoOptions {
  int patients = 3000;
  xb::Date today = xb::Date::fromYmd(2026, 10, 1);  // the last day of the practice's four years
  std::string cloudUrl, cloudToken;                 // stored as given, for all locations
  // The transfer server's system account, which sends the lab applications; its key stored as given.
  std::string systemAccount, systemKey;
};

// Builds every table in the folder and fills them for the locations NTH and STH: patients known to the cloud, their
// consults, spectacle jobs, contact-lens orders, bills, payments, counter sales and bulk-bill batch payments. The sync
// switches are on, there is no back-up window, the records of the last 40 visits (and the last batch payments) wait
// for upload, and the last spectacle job of each location is queued for its lab. The same options give the same rows.
void buildDemoPractice(const std::filesystem::path& folder, const DemoOptions& options);

}  // namespace testkit
