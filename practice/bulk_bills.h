// Bulk-bill batches (vBBill, alias `bb`): new batch keys, the current batch of a bill type, the finders, and what a
// bill type stands for (its stream and its title).
//
// A batch number is 6 characters ("B" and five digits), a batch key 8 (a right-aligned number), a bill type 2 and a
// location 3; shorter texts are padded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// A new batch key, right-aligned in 8 characters, that no batch of the location holds. Keys come from the counter
// `pkey` of the first vDefault row (one counter for every location), read and advanced under that row's lock; keys
// the location uses already are stepped over without the lock. After 99,999,999 the counter starts at 1 again. An
// empty text, after a notice, when 10,000 attempts or two wraps of the counter gave none. `bb` is left open, ordered
// by LocBBPKey.
std::string vbbpkeynew(Context& ctx, std::string_view location);

// The batch number of the location's last batch of the bill type, or an empty text when it has none (or `bb` cannot
// be read, which is told). `bb` stands on the row reached; the selection is kept.
std::string vbblast2(Context& ctx, std::string_view location, std::string_view billType);

// The current batch of the bill type, for a new bulk-bill line: six blanks for an empty type, an empty text when the
// location has no batch of the type. The batch is marked for recalculation (`frecalc` and `outstand` "Y", `billamt`
// 0, and `modkey` when one other than 0 is given) and recorded in the change log. When its row lock does not come in
// 1000 tries that is told and no batch is given. The selection is kept.
std::string getbulkb(Context& ctx, std::string_view location, std::string_view billType, int64_t modkey = 0);

// Stands `bb` on the location's batch of that number (and of that bill type when one is given).
bool vbblocate(Context& ctx, std::string_view location, std::string_view batch, std::string_view billType = {});

// The bill type of the location's batch, or an empty text. The selection is kept.
std::string vBBill2Type(Context& ctx, std::string_view location, std::string_view batch);

// The bill stream ("A" or "D") that a bulk-bill type belongs to: "A" in a practice with one stream, else "A" for a
// type whose code row (group "BB") has the kind "CONSULT", "D" for any other.
std::string vConsultType(Context& ctx, std::string_view billType);

// The trimmed description of the bill type's code (group "BB"), or an empty text.
std::string vBBTitle(Context& ctx, std::string_view billType);

}  // namespace practice
