// The change log: copies of changed rows in the tables of the same name under xLog, LogH and LogB, as the
// configuration object's switches TRANSACTION_LOG, MULTI_BRANCH_LOG and LOCAL_BRANCH_LOG say.
#pragma once

#include <string_view>

namespace runtime {

class Context;

// Copies the current row of the alias, after it was written or marked deleted ("Y"). False without the configuration
// object (as in the connector), else true: a copy that cannot be written leaves a line in the object's log, and the
// caller goes on. The alias is selected again. The location is not used.
bool qklog(Context& ctx, std::string_view table, std::string_view location, std::string_view alias,
           std::string_view deleted = {});

}  // namespace runtime
