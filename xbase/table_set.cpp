#include "xbase/table_set.h"

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/error.h"
#include "xbase/table_file.h"

namespace xb {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNew = ".swap-new", kOld = ".swap-old";

fs::path onDisk(const fs::path& path) { return platform::resolvePath(path.parent_path(), path.filename().string()); }

fs::path companion(fs::path table, const char* ofTable, const char* ofContainer) {
  const bool container = platform::equalsNoCase(table.extension().string(), ".dbc");
  return onDisk(table.replace_extension(container ? ofContainer : ofTable));
}

fs::path suffixed(fs::path path, std::string_view suffix) { return path += suffix; }

bool present(const fs::path& path) { return platform::fileInfo(path).has_value(); }

// After the swap: a file left behind harms nothing, and failing the swap for it would hide the new files.
void removeLeftover(const fs::path& path) noexcept {
  try {
    removeFile(path);
  } catch (const Error&) {
  }
}

// What follows the moment of the change; safe to repeat.
void moveIntoPlace(File& newTable) {
  const fs::path table = fs::path(newTable.path()).replace_extension();
  for (const fs::path& path : {memoPathOf(table), indexPathOf(table)}) {
    if (present(suffixed(path, kNew))) File::open(suffixed(path, kNew)).renameTo(path);
  }
  newTable.renameTo(table);
  // The old table file goes only once a power cut can no longer bring back the names before the swap.
  File::syncFolder(table.parent_path());
  removeLeftover(suffixed(table, kOld));
}

void removeNewFiles(const fs::path& table) {
  std::error_code ignored;
  for (const fs::path& path : {memoPathOf(table), indexPathOf(table), table}) fs::remove(suffixed(path, kNew), ignored);
}

}  // namespace

fs::path memoPathOf(const fs::path& table) { return companion(table, ".fpt", ".dct"); }
fs::path indexPathOf(const fs::path& table) { return companion(table, ".cdx", ".dcx"); }

void removeFile(const fs::path& path) { File::remove(path); }

void removeTableFiles(const fs::path& table) {
  removeNewFiles(table);
  for (const fs::path& path : {table, memoPathOf(table), indexPathOf(table)}) removeFile(path);
}

Replacement::Replacement(const File& old) : old_(old), table_(begin(old.path())) {
  // Leftovers of a killed process must not be swapped in with our files.
  removeFile(suffixed(memoPathOf(old.path()), kNew));
  removeFile(suffixed(indexPathOf(old.path()), kNew));
  claimTable(table_, true);
}

Replacement::~Replacement() {
  if (!committed_) removeNewFiles(old_.path());
}

File Replacement::begin(const fs::path& path) const {
  File file = File::recreate(suffixed(path, kNew));
  file.inheritAccess(old_);
  return file;
}

File& Replacement::newMemo() { return memo_.emplace(begin(memoPathOf(old_.path()))); }
File& Replacement::newIndex() { return index_.emplace(begin(indexPathOf(old_.path()))); }

File Replacement::commit() {
  table_.sync();
  if (memo_) memo_->sync();
  if (index_) index_->sync();
  const fs::path path = old_.path();
  File::open(path).renameTo(suffixed(path, kOld));
  committed_ = true;
  // No later rename may reach the disk without this one.
  File::syncFolder(path.parent_path());
  moveIntoPlace(table_);
  if (!memo_) removeLeftover(memoPathOf(path));
  if (!index_) removeLeftover(indexPathOf(path));
  return std::move(table_);
}

void Replacement::commitIndex() {
  index_->sync();
  index_->renameTo(indexPathOf(old_.path()));
  File::syncFolder(old_.path().parent_path());
}

bool completeReplacement(const fs::path& table) {
  const fs::path newPath = onDisk(suffixed(table, kNew));
  if (!present(newPath) || !present(onDisk(suffixed(table, kOld)))) return false;
  File newTable = File::open(newPath);
  claimTable(newTable, true);  // fails while the swapping process lives
  moveIntoPlace(newTable);
  return true;
}

}  // namespace xb
