// Claims on queued files, so that of all the connector processes only one applies a file. They meet in the table
// vlockfile, one row per file claimed, which nothing but the reindex program empties.
#pragma once

#include <string_view>

#include "import/frame.h"
#include "platform/descriptor.h"
#include "runtime/context_core.h"

namespace importer {

// A claim younger than this keeps the file from every other process.
inline constexpr int kClaimSeconds = 300;

// False when this call has claimed the file, true when it must be skipped. Every error while deciding means skip.
// The look and the claim happen under the table's lock, so two processes never both claim a file.
bool FileInProcess(runtime::Context& ctx, std::string_view fileName, Claim claim = Claim::Table);

// The consult kind's claim: the table claim, taken while this process holds syncwell\LockFile.lock.
bool fileinprocessv2(runtime::Context& ctx, std::string_view fileName);

// syncwell\LockFile.lock, made when missing, held exclusively; empty when it did not come within 5 seconds.
platform::Descriptor TryExclLockFile(runtime::Context& ctx);

// Deletes the file's claim, if it has one, so that the next pass takes the file at once. Errors are ignored.
void RemoveFileInProcess(runtime::Context& ctx, std::string_view fileName);

}  // namespace importer
