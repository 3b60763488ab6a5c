// A read-only view of a whole file through the system's page cache, for the reads of one handle. Other
// processes of this host write into the same cache, so their writes are there at once, as they are to a
// read; a network share's client keeps no such cache in common with other hosts, so a file there gets
// no view, and is read as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace xb {

class FileMap {
 public:
  // Nothing where the file lies on a file system that is not known to be local, or cannot be mapped.
  static std::unique_ptr<FileMap> of(int descriptor);
  ~FileMap();
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // Copies `size` bytes from `offset`; false when some of them lie past the end of the file, or the file was
  // shortened under the copy (whatever `to` holds then is no read: the caller reads the bytes itself).
  // Never touches a byte past the size that the file last had, and survives a shortening by anybody.
  bool copy(uint64_t offset, char* to, size_t size) const;
  // The same, but bytes past the end of the file are no failure: copies those that lie before it and gives their
  // number, as a read call would. Nothing when the file was shortened under the copy.
  std::optional<size_t> copyToEnd(uint64_t offset, char* to, size_t size) const;

  // Told that the file reaches at least this far, as a write of this process has just made it.
  void reachesTo(uint64_t end) {
    if (end > size_.load(std::memory_order_relaxed)) size_.store(end, std::memory_order_relaxed);
  }

  // Told that the file has just been cut to this size by this process.
  void endsAt(uint64_t size) { size_.store(size, std::memory_order_relaxed); }

  // Whether the `size` bytes at `offset` are those of `with`, compared in place; false also when that cannot be
  // told (bytes past the end, a shortening under the comparison), so that the caller reads them itself.
  bool holds(uint64_t offset, const char* with, size_t size) const;

  // Where the view has the byte at `offset`, for the processor to be asked for it ahead of a copy (which a prefetch
  // is, never a touch: it faults on nothing); never read through it, since nothing guards such a read against a
  // shortening. Null past the view.
  const char* hint(uint64_t offset) const;

 private:
  FileMap(int descriptor, const char* base, uint64_t device, uint64_t inode, uint64_t size);
  // Whether the bytes lie within the size that the file has, looked at again when they lie past the last one seen.
  bool reaches(uint64_t offset, size_t size) const;

  int descriptor_;  // of the handle, which outlives the view
  const char* base_;
  uint64_t device_, inode_;  // of the file, for the view to be kept for its next handle (0, 0: not to be kept)
  // The last size seen; it grows by a look at the file once a read goes past it.
  mutable std::atomic<uint64_t> size_;
};

}  // namespace xb
