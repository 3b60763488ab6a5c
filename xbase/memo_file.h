// The memo file of a table (.fpt) or container (.dct).
#pragma once

#include <optional>

#include "xbase/file.h"

namespace xb {

// Where things stand in a memo file (integers big-endian).
//
// The header, 512 bytes:
// | offset | size | meaning |
// |---|---|---|
// | 0 | 4 | the next free block: where the next memo at the end goes |
// | 4 | 2 | unused |
// | 6 | 2 | block size in bytes |
// | 8 | 504 | unused, zero |
//
// Memo b starts at byte b * block size, with an 8-byte head, and takes as many blocks as it needs:
// | offset | size | meaning |
// |---|---|---|
// | 0 | 4 | type: 0 picture, 1 text, 2 object |
// | 4 | 4 | length of the data |
// | 8 | length | the data |
//
// No list of free blocks is kept: a memo that outgrows the blocks it holds moves to the end. The file ends with
// the last memo's data, not at a block boundary. A memo holds the blocks it was first written into: when a
// shorter one is written over it, the blocks it no longer needs are zeroed, and a longer one later takes them
// again while they are all zero (no memo begins with a zero block, as its head names its type). The last memo of
// the file grows where it stands.
namespace fpt {
inline constexpr uint64_t kHeaderSize = 512;
inline constexpr size_t kNextFreeAt = 0, kBlockSizeAt = 6;
inline constexpr size_t kHeadSize = 8;  // of each memo
inline constexpr size_t kTypeAt = 0, kLengthAt = 4;
}  // namespace fpt

enum class MemoType : uint32_t { Text = 1, Object = 2 };

class MemoFile {
 public:
  static constexpr uint32_t kDefaultBlockSize = 64;

  // Error 41 when the file is no memo file or is shorter than its header says.
  MemoFile(File file, bool shared);

  File& file() { return file_; }
  const File& file() const { return file_; }
  uint32_t blockSize() const { return blockSize_; }

  // Block 0 is the empty memo. Error 41 for a memo that does not lie inside the file. A shared reader
  // never returns a memo that another process is rewriting half old, half new (error 109 when it keeps changing).
  // `rowLock` is the lock of the row whose memo it is, in the table file that `watchRows` names.
  std::string read(uint32_t block, std::optional<LockRange> rowLock = std::nullopt) const;
  void watchRows(const File* table, const WriterWatch* writers) {
    rows_ = table;
    writers_ = writers;
  }
  // The memo with its 8-byte head, out of the mapped file.
  std::string_view stored(const MappedFile& mapped, uint32_t block) const;

  // What a write over a memo covered, to put back when the change it belongs to fails.
  struct Overwritten {
    uint64_t offset = 0;
    std::string bytes;
  };

  // Stores the data in place of the memo at `oldBlock` when it fits the blocks that memo holds, else at the end.
  // Returns its block; `overwritten` gets what a write in place covered.
  uint32_t write(uint32_t oldBlock, std::string_view data, MemoType type, Overwritten* overwritten = nullptr);
  void putBack(const Overwritten& overwritten);

 private:
  // Most memos are shorter.
  static constexpr size_t kFirstRead = 4096;

  std::optional<std::string> readOnce(uint32_t block) const;
  bool cutShort() const;
  uint32_t nextFreeBlock() const;
  uint64_t blocksFor(uint64_t bytes) const { return (bytes + blockSize_ - 1) / blockSize_; }
  uint32_t dataLength(uint32_t block) const;
  uint32_t checkedLength(uint64_t offset, std::string_view head, uint64_t fileSize) const;
  uint64_t heldUpTo(uint64_t firstBlock, uint64_t wanted) const;
  bool rewrite(uint32_t block, std::string_view bytes, uint64_t oldEnd, Overwritten* overwritten);

  File file_;
  const File* rows_ = nullptr;
  const WriterWatch* writers_ = nullptr;
  bool shared_;
  uint32_t blockSize_ = 0;
};

// Fills a new memo file.
class MemoWriter {
 public:
  MemoWriter(File& file, uint32_t blockSize);

  // Returns the memo's block.
  uint32_t addStored(std::string_view headAndData);
  void finish();

 private:
  uint32_t nextBlock() const;

  File& file_;
  Appender out_;
  uint32_t blockSize_;
};

}  // namespace xb
