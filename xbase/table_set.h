// The files that make one table, and how all of them are exchanged for new ones so
// that a failure or a killed process never leaves a mixture of old and new.
//
// The new files are written under the names NAME.swap-new and synced. Then the commit marker
// NAME.swap-commit, which names the size of every new file, is written and synced, and the old table
// file is renamed to NAME.swap-old: that is the moment of the change. The new memo and index files
// take their places, the new table file last. So a table file under its own name always belongs with
// the files beside it, and a swap that was cut off is completed by the next open, but only from new
// files that the marker vouches for; otherwise the old table file is put back. The folder is synced
// after the marker, after the moment of the change and again before NAME.swap-old goes, which happens
// only once the new table file stands under its name with its size.
#pragma once

#include <optional>

#include "xbase/file.h"

namespace xb {

// The companions of a table or container file, as they are spelled on disk when they exist.
std::filesystem::path memoPathOf(const std::filesystem::path& table);
std::filesystem::path indexPathOf(const std::filesystem::path& table);

// Where a rebuild keeps the new entry of a container's member until the container has it.
std::filesystem::path pendingEntryPathOf(const std::filesystem::path& table);

// Deletes a file that may be missing.
void removeFile(const std::filesystem::path& path);
// The same where a file left behind harms nothing, and failing for it would report a change that stands as failed.
void removeLeftover(const std::filesystem::path& path) noexcept;
void removeTableFiles(const std::filesystem::path& table);

// Once a table stands settled under its name (the caller holds it open, so nobody is swapping it), deletes what
// swaps that were cut off left beside it: new files, the old table file, the commit marker, an unfinished
// container entry. `index` is the table's index file, when it has one.
void removeSwapLeftovers(const std::filesystem::path& table, const std::filesystem::path* index);

class Replacement {
 public:
  // Creates the new table file, claimed exclusively, for the open table file `old`; with `indexOnly`
  // only the index is to be replaced, and no new table file is made.
  explicit Replacement(const File& old, bool indexOnly = false);
  ~Replacement();  // removes the new files unless they were swapped in

  File& table() { return *table_; }
  File& newMemo();
  File& newIndex();

  // Swaps the files in and deletes the companions that have no successor. Returns the new table file.
  File commit();
  // Swaps in the index alone.
  void commitIndex();

 private:
  File begin(const std::filesystem::path& path) const;

  const File& old_;
  std::optional<File> table_;
  std::optional<File> memo_, index_;
  bool committed_ = false;
};

// Completes the swap of a missing table file, if one was cut off and its new files are whole, or puts
// the old table file back; true when there was one.
bool completeReplacement(const std::filesystem::path& table);

}  // namespace xb
