// The code table vCode (payment methods, bulk-bill kinds, job statuses, sale groups, lens groups, expense codes) and
// the contact-lens codes of vClCode: descriptions, the validity test, free keys, the fixed job-status and sale-group
// codes, free stock-movement ids, and a supplier's business number.
//
// A key or id of 0 means that no number could be had: the caller writes no row with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// --- Lookups ---

// What xcodedesc tells beside the description.
struct CodeDetails {
  bool found = false;
  std::string kind;  // `xfield3`, trimmed and in capitals
  std::string alias;
  std::string flag;  // `coflag`, trimmed and in capitals
};

// The trimmed description of a code of the group, or the code itself when there is no such row; an empty code gives an
// empty text. `details` has `found` and `alias` reset at once, and its kind and flag changed only when the code is
// found. `co` (opened when needed) keeps the order and row it had, and the selection is kept. A run-time error is shown
// under "xCodeDesc()" and gives the description as far as it got.
std::string xcodedesc(Context& ctx, std::string_view group, std::string_view code, CodeDetails* details = nullptr);

// The trimmed description of a contact-lens code. A missing code gives `fallback`, or the code when that is empty;
// with `withCode` it gives `fallback` alone, and every answer is the trimmed code, " - " and the description. vClCode
// is closed again when this call opened it; the selection is kept. The supplier is not used.
std::string vcldesc(Context& ctx, std::string_view clCode, bool withCode = false, std::string_view supplier = {},
                    std::string_view fallback = {});

// Whether vCode holds the code in the group (deleted rows hidden, which stays so). `co` stands on the row found; the
// selection is kept.
bool vcodevalid(Context& ctx, std::string_view group, std::string_view code);

// Adds the lens group to the group "LG" when it is missing there, with the description and the group's first
// character as its alias. False, with nothing added, only when the counter PK gives no key.
bool vlensgroupcheck(Context& ctx, std::string_view lensGroup, std::string_view description);

// --- Free numbers ---

// A primary key that no code row holds, from the counter `pkey` of the current location's vDefault row, searched
// under that row's lock. 0 when the lock does not come in 10 seconds or 10,000 keys in a row are used.
int64_t vnxtcopkey(Context& ctx);

// A stock-movement id that no vRestock row holds, drawn from the counter RS. 0 when the counter gives none or 9,999
// ids in a row are used.
int64_t vNxtRSId(Context& ctx);

// --- The fixed codes ---

// Deletes the first job status "Spectaplan".
void vRemoveSpectaplanCode(Context& ctx);
// Adds the job statuses "Buddy", "2ndPair", "2 for 1" and "No Gap" that are missing.
void vInsertBuddyCode(Context& ctx);
// Adds the job status "ProShop" when it is missing.
void vInsertProShopCode(Context& ctx);
// Copies every job status that has no sale group of the same code into the group "SA", memos aside.
void vInsertSaleGroupCode(Context& ctx);

// --- Suppliers ---

// The supplier's trimmed business number, or one blank when there is no such supplier. The selection is kept.
std::string vSupABN(Context& ctx, std::string_view supplier);

}  // namespace practice
