// The new container entry of a member that is being rebuilt, as it waits in NAME.dbf.swap-entry from before the
// rebuild's swap until the container has it (`pendingEntryPathOf`).
//
// The file is a row of texts, each its length in decimal digits, ':' and its bytes: the table's long name, rule,
// rule text, the three triggers and the comment; the number of fields; for each field its name, type letter,
// length, decimals, whether it takes nulls, whether it is binary, the next auto-increment value and its step, the
// default value, rule and rule text; then "end".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "xbase/structure.h"

namespace xb {

std::string encodePendingEntry(const Structure& structure);
// Error 15 when the bytes are no whole entry: a process killed while writing it, or damage.
Structure decodePendingEntry(std::string_view bytes, const std::filesystem::path& file);

// Writes and syncs the entry, in place of an older one. It is written whole under another name first
// (`unfinishedEntryPathOf`), so a process killed on the way leaves no damaged entry.
void writePendingEntry(const std::filesystem::path& file, const Structure& structure);
std::filesystem::path unfinishedEntryPathOf(const std::filesystem::path& file);
// Error 15 for a damaged entry, also one too large to be any.
Structure readPendingEntry(const std::filesystem::path& file);

}  // namespace xb
