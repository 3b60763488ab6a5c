// The open banking number of a location, posted to the cloud in every pass so that payments taken there are filed
// under it.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

inline constexpr char kBankingNumberLog[] = "log\\BankingNumberLog.txt";

// Posts the number of the location's last banking period of the consultation stream ("A"), which marks that period
// for recalculation; a location without one posts an empty number.
void BankingNumberProcess(runtime::Context& ctx, const std::string& location);

// Posts the banking-number message; true when the cloud accepted it. What fails is written to the banking-number
// log.
bool uploadbankingnumber(runtime::Context& ctx, const std::string& location, const std::string& siteId,
                         const std::string& bankingNumber);

}  // namespace connector
