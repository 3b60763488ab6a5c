#include "xbase/memo_file.h"

#include "xbase/bytes.h"
#include "xbase/error.h"

namespace xb {
namespace {

using namespace fpt;

// Held while a block is allocated. It covers every byte above the data that other engines are known to lock.
constexpr LockRange kAllocationLock{0x40000000, 0x3FFFFFFF};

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
    if (bytes.size() < kFirstRead) return std::nullopt;  // the file ends before the data
    bytes += file_.read(offset + bytes.size(), size - bytes.size());
    if (bytes.size() < size) return std::nullopt;
  }
  bytes.resize(size);
  return bytes.erase(0, kHeadSize);
}

// Others rewrite a memo in place under the lock of its row alone, so a shared reader reads until two reads agree.
std::string MemoFile::read(uint32_t block, std::optional<LockRange> rowLock) const {
  if (block == 0) return {};
  const auto busy = [&] { return rows_->heldByOthers(*rowLock); };
  const std::optional<std::string> data =
      shared_ ? readAgreeing(
                    file_, [&] { return readOnce(block); },
                    rows_ && rowLock ? std::function<bool()>(busy) : std::function<bool()>())
              : readOnce(block);
  if (!data) raise(err::InvalidMemo, file_.path(), "read memo");
  return *data;
}

std::string_view MemoFile::stored(const MappedFile& mapped, uint32_t block) const {
  const std::string_view all = mapped.bytes();
  const uint64_t offset = std::min<uint64_t>(uint64_t{block} * blockSize_, all.size());
  return all.substr(offset, kHeadSize + checkedLength(offset, all.substr(offset, kHeadSize), all.size()));
}

uint32_t MemoFile::write(uint32_t oldBlock, std::string_view data, MemoType type) {
  if (data.empty()) return 0;
  const std::string bytes = withHead(data, type);
  if (oldBlock != 0 && blocksFor(bytes.size()) <= blocksFor(kHeadSize + dataLength(oldBlock))) {
    file_.write(uint64_t{oldBlock} * blockSize_, bytes);
    return oldBlock;
  }
  const ScopedLock lock(shared_ ? &file_ : nullptr, kAllocationLock, LockKind::Exclusive);
  // The file can reach past the header's mark when a writer died between the two.
  const uint64_t block = std::max<uint64_t>(nextFreeBlock(), blocksFor(file_.size()));
  file_.write(block * blockSize_, bytes);
  writeNextFreeBlock(file_, block + blocksFor(bytes.size()));
  return static_cast<uint32_t>(block);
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
