#include "xbase/memo_file.h"

#include "xbase/bytes.h"
#include "xbase/error.h"

namespace xb {
namespace {

using namespace fpt;

// Held while a block is allocated. It covers every byte above the data that other engines are known to lock.
constexpr LockRange kAllocationLock{0x40000000, 0x3FFFFFFF};

// Ours alone, above every byte that the main program can lock. A shared reader holds it shared while it reads the
// memo at the block; our writers write over that memo only when they get it exclusively at once, and otherwise write
// the memo elsewhere. So none of our writers, who may rewrite a memo again and again as fast as they can, ever
// mixes its versions under a reader, and none waits for one.
constexpr LockRange rewriteLock(uint32_t block) { return {0x80000000 + uint64_t{block}}; }

std::string withHead(std::string_view data, MemoType type) {
  std::string bytes(kHeadSize, '\0');
  storeBe(bytes.data() + kTypeAt, static_cast<uint32_t>(type));
  storeBe(bytes.data() + kLengthAt, static_cast<uint32_t>(data.size()));
  return bytes.append(data);
}

void writeNextFreeBlock(File& file, uint64_t block) {
  char bytes[4];
  storeBe(bytes, static_cast<uint32_t>(block));
  file.write(kNextFreeAt, {bytes, sizeof bytes});
}

}  // namespace

MemoFile::MemoFile(File file, bool shared) : file_(std::move(file)), shared_(shared) {
  if (!shared_) file_.holdAlone();
  const std::string header = file_.read(0, kHeaderSize);
  if (header.size() == kHeaderSize) blockSize_ = loadBe<uint16_t>(header.data() + kBlockSizeAt);
  if (blockSize_ == 0) raise(err::InvalidMemo, file_.path(), "open");
  if (cutShort()) {
    // A writer may be between its header and its data.
    const ScopedLock lock(&file_, kAllocationLock, LockKind::Shared);
    if (cutShort()) raise(err::InvalidMemo, file_.path(), "open");
  }
}

bool MemoFile::cutShort() const {
  const uint64_t next = nextFreeBlock();
  return next > blocksFor(file_.size()) + 1;
}

uint32_t MemoFile::nextFreeBlock() const {
  char bytes[4] = {};
  file_.read(kNextFreeAt, bytes, sizeof bytes);
  return loadBe<uint32_t>(bytes);
}

uint32_t MemoFile::checkedLength(uint64_t offset, std::string_view head, uint64_t fileSize) const {
  if (offset >= kHeaderSize && head.size() == kHeadSize) {
    const uint32_t length = loadBe<uint32_t>(head.data() + kLengthAt);
    if (offset + kHeadSize + length <= fileSize) return length;
  }
  raise(err::InvalidMemo, file_.path(), "read memo");
}

uint32_t MemoFile::dataLength(uint32_t block) const {
  const uint64_t offset = uint64_t{block} * blockSize_;
  const std::string head = file_.read(offset, kHeadSize);
  return checkedLength(offset, head, file_.size());
}

// The head and the data in one read where the memo fits the first piece; nothing when it does not lie in the file.
std::optional<std::string> MemoFile::readOnce(uint32_t block) const {
  const uint64_t offset = uint64_t{block} * blockSize_;
  std::string bytes = file_.read(offset, kFirstRead);
  if (offset < kHeaderSize || bytes.size() < kHeadSize) return std::nullopt;
  const uint64_t size = kHeadSize + uint64_t{loadBe<uint32_t>(bytes.data() + kLengthAt)};
  if (size > bytes.size()) {
    // The file ends before the data: a length that the file does not hold gets no room.
    if (bytes.size() < kFirstRead || offset + size > file_.size()) return std::nullopt;
    bytes += file_.read(offset + bytes.size(), size - bytes.size());
    if (bytes.size() < size) return std::nullopt;
  }
  bytes.resize(size);
  return bytes.erase(0, kHeadSize);
}

// Others rewrite a memo in place under the lock of its row alone, so a shared reader reads until two reads agree.
std::string MemoFile::read(uint32_t block, std::optional<LockRange> rowLock) const {
  if (block == 0) return {};
  const auto once = [&] { return readOnce(block); };
  const auto waitForWriter = [&] { writers_->waitOut(*rows_, *rowLock); };
  std::optional<std::string> data;
  if (!shared_) {
    data = once();
  } else {
    const ScopedLock holdOff(&file_, rewriteLock(block), LockKind::Shared);
    data = readAgreeing(file_, once,
                        rows_ && writers_ && rowLock ? std::function<void()>(waitForWriter) : std::function<void()>());
  }
  if (!data) raise(err::InvalidMemo, file_.path(), "read memo");
  return *data;
}

std::string_view MemoFile::stored(const MappedFile& mapped, uint32_t block) const {
  const std::string_view all = mapped.bytes();
  const uint64_t offset = std::min<uint64_t>(uint64_t{block} * blockSize_, all.size());
  return all.substr(offset, kHeadSize + checkedLength(offset, all.substr(offset, kHeadSize), all.size()));
}

// The block after the last of the zero blocks from `firstBlock` on, up to `wanted`: those that a memo ending just
// before them still holds. A block must begin inside the file and lie below the next free block.
uint64_t MemoFile::heldUpTo(uint64_t firstBlock, uint64_t wanted) const {
  const uint64_t size = file_.size();
  const uint64_t end = std::min({wanted, uint64_t{nextFreeBlock()}, blocksFor(size)});
  if (end <= firstBlock) return firstBlock;
  const std::string bytes = file_.read(firstBlock * blockSize_, (end - firstBlock) * blockSize_);
  const size_t used = bytes.find_first_not_of('\0');
  return used == std::string::npos ? end : firstBlock + used / blockSize_;
}

// Writes over the memo whose data ended at `oldEnd`, and zeroes what it took beyond the new one; false, writing
// nothing, while a reader reads it.
bool MemoFile::rewrite(uint32_t block, std::string_view bytes, uint64_t oldEnd, Overwritten* overwritten) {
  if (shared_ && !file_.lock(rewriteLock(block), LockKind::Exclusive)) return false;
  const struct Release {
    const MemoFile& memo;
    uint32_t block;
    ~Release() {
      if (memo.shared_) memo.file_.unlock(rewriteLock(block));
    }
  } release{*this, block};
  const uint64_t offset = uint64_t{block} * blockSize_;
  const uint64_t zeroFrom = blocksFor(offset + bytes.size()) * blockSize_;
  const uint64_t zeroTo = std::min(blocksFor(oldEnd) * blockSize_, file_.size());
  if (overwritten) *overwritten = {offset, file_.read(offset, std::max(offset + bytes.size(), zeroTo) - offset)};
  file_.write(offset, bytes);
  if (zeroTo > zeroFrom) file_.write(zeroFrom, std::string(zeroTo - zeroFrom, '\0'));
  return true;
}

uint32_t MemoFile::write(uint32_t oldBlock, std::string_view data, MemoType type, Overwritten* overwritten) {
  if (data.empty()) return 0;
  const std::string bytes = withHead(data, type);
  const uint64_t needs = blocksFor(bytes.size());
  uint64_t oldEnd = 0;
  if (oldBlock != 0) {
    oldEnd = uint64_t{oldBlock} * blockSize_ + kHeadSize + dataLength(oldBlock);
    if (oldBlock + needs <= blocksFor(oldEnd) && rewrite(oldBlock, bytes, oldEnd, overwritten)) return oldBlock;
  }
  // Blocks beyond its own are taken, as every new block is, under the allocation lock.
  const ScopedLock lock(shared_ ? &file_ : nullptr, kAllocationLock, LockKind::Exclusive);
  const uint64_t next = nextFreeBlock();
  if (oldBlock != 0) {
    const uint64_t held = heldUpTo(blocksFor(oldEnd), oldBlock + needs);
    const bool last = held == next && file_.size() <= next * blockSize_;
    if ((oldBlock + needs <= held || last) && rewrite(oldBlock, bytes, oldEnd, overwritten)) {
      if (oldBlock + needs > next) writeNextFreeBlock(file_, oldBlock + needs);
      return oldBlock;
    }
  }
  // The file can reach past the header's mark when a writer died between the two.
  const uint64_t block = std::max<uint64_t>(next, blocksFor(file_.size()));
  file_.write(block * blockSize_, bytes);
  writeNextFreeBlock(file_, block + needs);
  return static_cast<uint32_t>(block);
}

void MemoFile::putBack(const Overwritten& overwritten) {
  const auto block = static_cast<uint32_t>(overwritten.offset / blockSize_);
  const ScopedLock rewriting(shared_ ? &file_ : nullptr, rewriteLock(block), LockKind::Exclusive);
  file_.write(overwritten.offset, overwritten.bytes);
}

MemoWriter::MemoWriter(File& file, uint32_t blockSize) : file_(file), out_(file, 0), blockSize_(blockSize) {
  std::string header(kHeaderSize, '\0');
  storeBe(header.data() + kBlockSizeAt, static_cast<uint16_t>(blockSize));
  out_.add(header);
}

uint32_t MemoWriter::nextBlock() const { return static_cast<uint32_t>(out_.position() + blockSize_ - 1) / blockSize_; }

uint32_t MemoWriter::addStored(std::string_view headAndData) {
  const uint32_t block = nextBlock();
  out_.padTo(uint64_t{block} * blockSize_);
  out_.add(headAndData);
  return block;
}

void MemoWriter::finish() {
  out_.flush();
  writeNextFreeBlock(file_, nextBlock());
}

}  // namespace xb
