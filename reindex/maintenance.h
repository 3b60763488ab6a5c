// The weekly maintenance repairs: bulk-bill batches, code rows, banking periods, key counters, claim payments,
// frame brands and lens uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reindex/state.h"

namespace reindex {

// The bulk-bill batches, the code rows, the banking periods, the bulk-bill types and the key counters. True when
// every step ran to its end.
bool VerifyDB(Run& run);

// The next general key of the first vDefault row: a number, or as text right-aligned in `length` for type 'C'.
// Empty, or 0, when the counter's row could not be locked.
std::string xPKeyGet(Run& run, char type = 'N', int length = 7);

// New values for the three counters when they are about to wrap: one above the highest key in use, or, once the
// keys run high, one above the highest key of the lower half.
int64_t vPKeyTest(Run& run);
int64_t vAPPKeyTest(Run& run);
int64_t vRSPKeyTest(Run& run);

// Makes sure the location's banking periods exist and that the newest of each stream is open.
bool VerifyBank(Run& run, std::string_view location);
// True when a banking period of the type exists for the location (any location when it is blank); `ba` stands on it.
bool vBankFind(Run& run, std::string_view location, std::string_view bankType);

// Makes sure every bulk-bill type has an open batch at the location and a paid-by twin code. True when every type
// has its batch.
bool VerifyBB(Run& run, std::string_view location);
// Appends a new batch of the type; false when no key could be had.
bool AddNewBB(Run& run, std::string_view billType, std::string_view location, std::string_view user);
// The description of a paid-by code.
std::string vBBPatType(std::string_view code, std::string_view flag);

// Claim payments that point at the wrong batch take the batch of their claim.
bool vHICPayCheck(Run& run);
// Every frame's brand is in vFrBrand.
bool vFrameBrand(Run& run);
bool vFrBrandAdd(Run& run, std::string_view brand);
// Every lens code takes the use of its lens group.
bool vLensUse(Run& run);

}  // namespace reindex
