#include "xbase/table_set.h"

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/error.h"
#include "xbase/pending_entry.h"
#include "xbase/table_file.h"

namespace xb {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNew = ".swap-new", kOld = ".swap-old", kCommit = ".swap-commit", kEntry = ".swap-entry";

fs::path onDisk(const fs::path& path) { return platform::resolvePath(path.parent_path(), path.filename().string()); }

// A container's files, and a report definition's memo file, take other extensions than a table's.
fs::path companion(fs::path table, const char* ofTable, const char* ofContainer, const char* ofReport = nullptr) {
  const std::string extension = table.extension().string();
  const char* own = platform::equalsNoCase(extension, ".dbc")               ? ofContainer
                    : ofReport && platform::equalsNoCase(extension, ".frx") ? ofReport
                                                                            : ofTable;
  return onDisk(table.replace_extension(own));
}

fs::path suffixed(fs::path path, std::string_view suffix) { return path += suffix; }

bool present(const fs::path& path) { return platform::fileInfo(path).has_value(); }

std::optional<uint64_t> sizeOf(const fs::path& path) {
  const auto info = platform::fileInfo(path);
  return info ? std::optional(info->size) : std::nullopt;
}

// What the commit marker vouches for: the size of every new file, none for a file that has no successor.
struct NewSizes {
  std::optional<uint64_t> table, memo, index;

  std::string encode() const {
    std::string text;
    for (const auto& [name, size] : {std::pair{"table", table}, {"memo", memo}, {"index", index}}) {
      text += std::string(name) + ' ' + (size ? std::to_string(*size) : "-") + '\n';
    }
    return text + "end\n";
  }

  // Nothing unless the marker is whole.
  static std::optional<NewSizes> decode(std::string_view text) {
    NewSizes sizes;
    for (std::optional<uint64_t>* size : {&sizes.table, &sizes.memo, &sizes.index}) {
      const size_t space = text.find(' '), end = text.find('\n');
      if (space == std::string_view::npos || end == std::string_view::npos || space > end) return std::nullopt;
      const std::string_view value = text.substr(space + 1, end - space - 1);
      if (value != "-") {
        uint64_t number = 0;
        for (const char digit : value) {
          if (digit < '0' || digit > '9') return std::nullopt;
          number = number * 10 + (digit - '0');
        }
        if (value.empty()) return std::nullopt;
        *size = number;
      }
      text.remove_prefix(end + 1);
    }
    if (text != "end\n" || !sizes.table) return std::nullopt;
    return sizes;
  }
};

fs::path markerOf(const fs::path& table) { return suffixed(table, kCommit); }

void writeMarker(const fs::path& table, const NewSizes& sizes) {
  File marker = File::recreate(markerOf(table));
  marker.write(0, sizes.encode());
  marker.sync();
  File::syncFolder(table.parent_path());
}

std::optional<NewSizes> readMarker(const fs::path& table) {
  const fs::path path = onDisk(markerOf(table));
  if (!present(path)) return std::nullopt;
  const File marker = File::open(path);
  return NewSizes::decode(marker.read(0, 256));
}

// Whether a new companion is whole, under its new name or already in its place.
bool wholeCompanion(const fs::path& path, std::optional<uint64_t> size) {
  if (!size) return true;
  const fs::path fresh = suffixed(path, kNew);
  return present(fresh) ? sizeOf(fresh) == size : sizeOf(path) == size;
}

bool soundTable(const fs::path& path) {
  try {
    const TableFile table(File::open(path), true);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// What follows the moment of the change; safe to repeat.
void moveIntoPlace(File& newTable, const NewSizes& sizes) {
  const fs::path table = fs::path(newTable.path()).replace_extension();
  for (const fs::path& path : {memoPathOf(table), indexPathOf(table)}) {
    if (present(suffixed(path, kNew))) File::open(suffixed(path, kNew)).renameTo(path);
  }
  newTable.renameTo(table);
  // The old table file goes only once a power cut can no longer bring back the names before the swap,
  // and once the new files stand in their places as the marker names them.
  File::syncFolder(table.parent_path());
  const bool inPlace = newTable.isAt(table) && newTable.size() == sizes.table &&
                       (!sizes.memo || sizeOf(memoPathOf(table)) == sizes.memo) &&
                       (!sizes.index || sizeOf(indexPathOf(table)) == sizes.index);
  if (!inPlace) raise(err::WriteFailed, table, "swap");
  removeLeftover(suffixed(table, kOld));
  removeLeftover(markerOf(table));
}

// What a swap that did not come to its change leaves: nothing of it is in use.
void removeNewFiles(const fs::path& table) {
  for (const fs::path& path : {memoPathOf(table), indexPathOf(table), table}) removeLeftover(suffixed(path, kNew));
  removeLeftover(markerOf(table));
}

}  // namespace

fs::path memoPathOf(const fs::path& table) { return companion(table, ".fpt", ".dct", ".frt"); }
fs::path indexPathOf(const fs::path& table) { return companion(table, ".cdx", ".dcx"); }

fs::path pendingEntryPathOf(const fs::path& table) { return suffixed(table, kEntry); }

void removeFile(const fs::path& path) { File::remove(path); }

void removeLeftover(const fs::path& path) noexcept {
  try {
    removeFile(path);
  } catch (const Error&) {
  }
}

void removeSwapLeftovers(const fs::path& table, const fs::path* index) {
  // Looked for under the names that they were made under, so that no folder is listed for a table without any.
  const fs::path ofTable[] = {suffixed(table, kNew), suffixed(table, kOld), markerOf(table),
                              unfinishedEntryPathOf(pendingEntryPathOf(table))};
  const bool swapped = std::ranges::any_of(ofTable, present);
  const bool reindexed = index && present(suffixed(*index, kNew));
  if (!swapped && !reindexed) return;
  try {
    // The names of the settled swap must hold before a power cut, or the old table file would still be needed.
    File::syncFolder(table.parent_path());
  } catch (const Error&) {
    return;  // a folder that we cannot change; the files harm nothing but room, and the next open tries again
  }
  if (reindexed) removeLeftover(suffixed(*index, kNew));
  if (!swapped) return;
  for (const fs::path& path : ofTable) removeLeftover(path);
  for (const fs::path& path : {memoPathOf(table), indexPathOf(table)}) removeLeftover(suffixed(path, kNew));
}

void removeTableFiles(const fs::path& table) {
  removeNewFiles(table);
  removeFile(pendingEntryPathOf(table));
  for (const fs::path& path : {table, memoPathOf(table), indexPathOf(table)}) removeFile(path);
}

Replacement::Replacement(const File& old, bool indexOnly) : old_(old) {
  // Leftovers of a killed process must not be swapped in with our files.
  removeNewFiles(old.path());
  if (indexOnly) return;
  table_.emplace(begin(old.path()));
  claimTable(*table_, true);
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
  const NewSizes sizes{table_->size(), memo_ ? std::optional(memo_->size()) : std::nullopt,
                       index_ ? std::optional(index_->size()) : std::nullopt};
  table_->sync();
  if (memo_) memo_->sync();
  if (index_) index_->sync();
  const fs::path path = old_.path();
  writeMarker(path, sizes);
  File::open(path).renameTo(suffixed(path, kOld));
  committed_ = true;
  // No later rename may reach the disk without this one.
  File::syncFolder(path.parent_path());
  moveIntoPlace(*table_, sizes);
  if (!memo_) removeLeftover(memoPathOf(path));
  if (!index_) removeLeftover(indexPathOf(path));
  return std::move(*table_);
}

void Replacement::commitIndex() {
  index_->sync();
  index_->renameTo(indexPathOf(old_.path()));
  File::syncFolder(old_.path().parent_path());
}

bool completeReplacement(const fs::path& table) {
  const fs::path oldPath = onDisk(suffixed(table, kOld));
  if (!present(oldPath)) return false;
  const fs::path newPath = onDisk(suffixed(table, kNew));
  File old = File::open(oldPath);
  claimTable(old, true);  // fails while the swapping process lives
  const bool marked = present(onDisk(markerOf(table)));
  std::optional<NewSizes> sizes = readMarker(table);
  // A swap of an earlier version has no marker; its new table file must at least be a whole table.
  if (!marked && present(newPath) && soundTable(newPath)) {
    sizes = NewSizes{sizeOf(newPath), sizeOf(suffixed(memoPathOf(table), kNew)),
                     sizeOf(suffixed(indexPathOf(table), kNew))};
  }
  const bool whole = sizes && sizeOf(newPath) == sizes->table && wholeCompanion(memoPathOf(table), sizes->memo) &&
                     wholeCompanion(indexPathOf(table), sizes->index);
  if (whole) {
    File newTable = File::open(newPath);
    moveIntoPlace(newTable, *sizes);
    return true;
  }
  // The commit never became whole, so the memo and index beside it are still the old ones.
  const std::string oldName = oldPath.string();
  old.renameTo(oldName.substr(0, oldName.size() - kOld.size()));
  File::syncFolder(table.parent_path());
  removeNewFiles(table);
  return true;
}

}  // namespace xb
