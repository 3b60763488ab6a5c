// One handle on one file: positioned reads and writes, and byte-range locks that
// belong to the handle, so that two handles of one process exclude each other.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/error.h"
#include "xbase/lock_wait.h"

namespace xb {

class FileMap;

struct LockRange {
  uint64_t start;
  uint64_t length = 1;
};

enum class LockKind { Shared, Exclusive };

// For tests: makes one of the coming writes (a file's shortening among them), syncs (of files and of
// folders), renames, deletions or creations of files fail as if the system had refused it, so that a test
// can see what every step of an operation leaves behind. Unarmed, it costs one atomic load per operation.
class IoFaults {
 public:
  enum Kind : unsigned { Write = 1, Sync = 2, Rename = 4, Remove = 8, Create = 16, All = 31 };

  // Counts the operations of these kinds from now on, and fails the nth (from 1) with `error`, an
  // errno value; 0 only counts.
  static void arm(uint64_t nth, int error = EIO, unsigned kinds = All);
  // The same, but the process ends at once (status kKilled) in place of the nth, as if it were killed there.
  // Only for a forked child.
  static void armKill(uint64_t nth, unsigned kinds = All);
  static constexpr int kKilled = 137;
  static void disarm();
  static uint64_t counted();  // since `arm`
  static bool fired();        // whether the nth came
  // The file (or folder) that the nth was on; empty until it came.
  static std::filesystem::path firedOn();

  // Called by every operation of one of the kinds on `path`; false, with errno set, when this one is to fail.
  static bool pass(Kind kind, const std::filesystem::path& path);
};

// Arms the faults for the length of a scope.
class ScopedIoFault {
 public:
  explicit ScopedIoFault(uint64_t nth, int error = EIO, unsigned kinds = IoFaults::All) {
    IoFaults::arm(nth, error, kinds);
  }
  ~ScopedIoFault() { IoFaults::disarm(); }
  ScopedIoFault(const ScopedIoFault&) = delete;
  ScopedIoFault& operator=(const ScopedIoFault&) = delete;
};

class File {
 public:
  // The main program cannot address a byte beyond this, and the lock bytes lie just below it.
  static constexpr uint64_t kMaxSize = 0x7FFFFFFF;

  // For reading and writing, or for reading alone when the file is read-only.
  static File open(const std::filesystem::path& path);
  // A new, empty file; error 7 when the name is taken.
  static File create(const std::filesystem::path& path);
  // A new, empty file in place of any other of that name.
  static File recreate(const std::filesystem::path& path);
  // Has the reads of a file that this handle made come through a view, as those of an opened one do: for a file that
  // is read as it is written (a new table, its index), not for one that is only written.
  void mapForReads();

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  const std::filesystem::path& path() const { return path_; }
  // Tells the handle that nobody else changes the file from now on (it holds the file alone): its size is then what
  // the file has now and what this handle's writes make it, and neither a read past the end nor a look at the size
  // asks the system.
  void holdAlone();
  void requireWritable() const;  // error 1718
  bool isWritable() const { return writable_; }
  uint64_t size() const;
  // Whether the path leads to this very file now.
  bool isAt(const std::filesystem::path& path) const;
  // Whether the file still has a name: false once it was deleted under this handle.
  bool isLinked() const;

  // The number of bytes read: fewer than asked only at the end of the file.
  size_t read(uint64_t offset, char* to, size_t size) const;
  // Whether the file holds the bytes of `with` at `offset`, told without a read where the file has a view; false
  // where it cannot be told so (then the caller reads the bytes and compares them itself).
  bool holds(uint64_t offset, const char* with, size_t size) const;
  // Never takes room for more than the file holds, whatever length a damaged file asks for.
  std::string read(uint64_t offset, size_t size) const;
  // Where a later read will find the bytes at `offset`, to be fetched ahead by the processor alone (see
  // `FileMap::hint`); null without a view.
  const char* readHint(uint64_t offset) const;
  void write(uint64_t offset, std::string_view bytes);
  void truncate(uint64_t size);
  void copyTo(File& target) const;
  void sync();
  void startSync();  // lets the disk begin on what a later sync will wait for
  void renameTo(const std::filesystem::path& path);
  // Makes the renames and deletions in the folder durable.
  static void syncFolder(const std::filesystem::path& folder);
  // Deletes a file that may be missing.
  static void remove(const std::filesystem::path& path);
  // Takes over the owner and the permissions of a file that this one is to replace.
  void inheritAccess(const File& from);

  bool lock(LockRange range, LockKind kind, LockWait wait = {}) const;
  // Whether another handle holds an exclusive lock on a byte of the range; takes none itself.
  bool heldByOthers(LockRange range) const { return holderOf(range).has_value(); }
  // The bytes of such a lock; nothing when there is none.
  std::optional<LockRange> holderOf(LockRange range) const;
  void unlock(LockRange range) const noexcept;

 private:
  friend class MappedFile;
  File(int descriptor, std::filesystem::path path, bool writable);

  int descriptor_;
  std::filesystem::path path_;
  bool writable_;
  std::unique_ptr<FileMap> map_;  // reads come from it where it has the bytes
  std::optional<uint64_t> size_;  // while the file is held alone
};

// Bytes that another process may be rewriting in place while we read them without a lock: the system does not
// make a read and a write of the same bytes atomic with each other, so a read can come back half old, half new.
// Calls `read` (which returns what it read) until two calls in a row agree, and returns that; error 109 when they
// keep changing. `waitForWriter` waits while a writer holds the lock that it writes those bytes under. A writer can
// be stopped inside its write (the system holds back writers when much is to be written to disk), and two reads then
// agree on a mixture; so while the lock is held, the second read waits for a moment when it is not, as long as
// `kWriterPatience`, on the machine's clock. Only a lock held longer (somebody editing the row) costs that wait (see
// `WriterWatch`).
inline constexpr int kMaxRereads = 32;
inline constexpr std::chrono::milliseconds kWriterPatience{50};
void waitWhile(const std::function<bool()>& busy, std::chrono::microseconds patience);

// Waits out the writers of one table handle's rows for its unlocked reads. A lock of many rows that is held longer
// than `kWriterPatience` is somebody working on the table (the main program keeps a file lock while a user works),
// not a writer inside its write: once a wait has run out on it, later reads meet that same lock without waiting,
// until a read finds it gone. Two reads must still agree. Without this, every row under a file lock would cost the
// wait. The lock of a single row keeps its wait: writers take it again and again, and a reader cannot tell one
// taking from the next.
class WriterWatch {
 public:
  WriterWatch() = default;
  WriterWatch(const WriterWatch&) {}  // a copy has waited for nothing yet
  WriterWatch& operator=(const WriterWatch&) { return *this; }

  // Waits while another handle of `file` holds a lock on a byte of `rows`; whether there was such a wait.
  bool waitOut(const File& file, LockRange rows) const;

 private:
  mutable std::mutex mutex_;
  mutable std::optional<LockRange> outwaited_;  // the lock that a wait ran out on
};

template <class Read>
auto readAgreeing(const File& file, Read read, const std::function<void()>& waitForWriter = {}) {
  auto last = read();
  for (int attempt = 0; attempt < kMaxRereads; ++attempt) {
    if (waitForWriter) waitForWriter();
    auto again = read();
    if (again == last) return again;
    last = std::move(again);
  }
  raise(err::RecordInUse, file.path(), "read");
}

// How long to wait for a lock that its holders keep only for one read or write.
inline constexpr std::chrono::milliseconds kBriefLockWait{30000};

// A lock for the length of a scope; raises when it does not come. A null file locks nothing.
class ScopedLock {
 public:
  ScopedLock(const File* file, LockRange range, LockKind kind, LockWait wait = kBriefLockWait,
             int error = err::FileInUse);
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  const File* file_;
  LockRange range_;
};

// A whole file in memory. Only for files that nobody else can shorten.
class MappedFile {
 public:
  explicit MappedFile(const File& file);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(address_), size_}; }

 private:
  void* address_;
  size_t size_;
};

// Writes a file front to back in large pieces, and keeps the disk busy meanwhile.
class Appender {
 public:
  Appender(File& file, uint64_t offset) : file_(file), offset_(offset) {}

  uint64_t position() const { return offset_ + pending_.size(); }
  void add(std::string_view bytes);
  void padTo(uint64_t position);  // with zero bytes
  void flush();

 private:
  File& file_;
  uint64_t offset_;
  std::string pending_;
};

}  // namespace xb
