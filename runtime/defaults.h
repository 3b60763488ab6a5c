// The defaults table vDefault (alias `de`), one row per location, and the counters that number records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

class Context;

// Selects `de` on the location's row: the first row for a blank location and, after a notice, for one without a row.
// True when this call opened the table. The program ends when it does not open in 10 attempts.
bool vdefaultopen(Context& ctx, std::string_view location = {});

// Pass the result of vdefaultopen, so that only who opened the table closes it.
void vdefaultclose(Context& ctx, bool close = true);

// The location's name in the cloud and on the transfer server: `key1`, "-" and `key2`. Leaves `de` open, and moves
// neither its pointer nor the selection.
std::string siteIdentifier(Context& ctx, std::string_view location);

// Hands out the next number of a counter ("PK", "MK", "AP", "VA" ...) of the location's row, under that row's lock,
// and a modification key with it when `modkey` is given. 0 for an unknown code, and when the lock does not come in
// `attempts` tries. The caller's table is selected again; a `de` that was open stays on the location's row.
int64_t vnxtnum(Context& ctx, std::string_view code, int64_t* modkey = nullptr, std::string_view location = {},
                int attempts = 10);

// Selects `tp` on the location's prescription of that number (7 characters, right-aligned); false when there is none.
bool vtplocate(Context& ctx, std::string_view location, std::string_view number);

}  // namespace runtime
