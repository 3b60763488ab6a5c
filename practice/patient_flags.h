// The counts of a patient's open spectacle jobs and open contact-lens orders in the patient's flag row (VPatFlag),
// which the main program shows without walking the job tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// Recounts `spcnt`: the patient's spectacle jobs without a pickup date whose status is open (vSpChkStatus). With `log`
// the row also gets the modification key and time and goes into the change log. The flag row is made when missing.
// False, with the row as it was, when its lock does not come in 5 seconds (which is told) or an error stopped the
// count (which is shown under "updDPCnt()").
bool upddpcnt(Context& ctx, std::string_view patient, int64_t modkey = 0, bool log = true);

// Recounts `clcnt`: the patient's contact-lens orders with a side not collected whose status is "NOR", "EOR", "CAS",
// "LEN" or "TRL". Without `modkey` one is drawn from the counter MK, with `log` or without. With `log` the row also
// gets the key and time and goes into the change log, and `o6` is put back on its order and tag. False as upddpcnt,
// under "updCLCnt()".
bool updclcnt(Context& ctx, std::string_view patient, std::optional<int64_t> modkey = std::nullopt, bool log = true);

}  // namespace practice
