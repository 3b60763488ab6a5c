#include "xbase/page_store.h"

#include <sys/mman.h>

#include <array>
#include <cassert>
#include <mutex>
#include <utility>

#include "xbase/bytes.h"
#include "xbase/error.h"

namespace xb {
namespace {

constexpr LockRange kIndexLock{0x7FFFFFFE};
using cdx::kCounterAt, cdx::kFreeHeadAt;

bool endsFreeList(uint32_t offset) { return offset == 0 || offset == kNoPage; }

// A slot's pointer by page number and its number among the cached pages.
constexpr size_t kSlotLinks = sizeof(void*) + sizeof(uint32_t);
constexpr size_t kLine = 64;
constexpr size_t kEarlyLines = 8;

// Memory for the pages of large caches, from one region of the address space that the system may back with huge
// pages: a walk through a large tree then misses the address translation of its pages far less often. A piece comes
// back to a list of its size, for the next page of that size; once no piece is out, the whole region's memory goes
// back to the system. Pieces too large for it, and pages beyond its room, come from the heap.
class PageArena {
 public:
  static constexpr size_t kReserved = size_t{1} << 30, kLargestPiece = 16384;

  static PageArena& shared() {
    static PageArena* const arena = new PageArena;  // never destroyed: caches may go during the exit
    return *arena;
  }

  void* take(size_t size) {
    if (!base_ || size > kLargestPiece) return nullptr;
    const size_t lines = (size + kLine - 1) / kLine;
    const std::lock_guard guard(mutex_);
    ++out_;
    if (void*& head = free_[lines]) return std::exchange(head, *static_cast<void**>(head));
    if (used_ + lines * kLine > kReserved) {
      --out_;
      return nullptr;
    }
    return base_ + std::exchange(used_, used_ + lines * kLine);
  }

  bool holds(const void* piece) const {
    const auto at = reinterpret_cast<uintptr_t>(piece), base = reinterpret_cast<uintptr_t>(base_);
    return base_ && at >= base && at - base < kReserved;
  }

  void give(void* piece, size_t size) {
    const size_t lines = (size + kLine - 1) / kLine;
    const std::lock_guard guard(mutex_);
    *static_cast<void**>(piece) = std::exchange(free_[lines], piece);
    if (--out_ > 0) return;
    ::madvise(base_, used_, MADV_DONTNEED);
    used_ = 0;
    free_.fill(nullptr);
  }

 private:
  PageArena() {
    void* const region =
        ::mmap(nullptr, kReserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return;
    ::madvise(region, kReserved, MADV_HUGEPAGE);
    base_ = static_cast<char*>(region);
  }

  std::mutex mutex_;
  char* base_ = nullptr;
  size_t used_ = 0, out_ = 0;
  std::array<void*, kLargestPiece / kLine + 1> free_{};
};

}  // namespace

void PageStore::raiseDamaged(const std::string& what) const { raise(err::IndexNotMatch, file_.path(), what); }

void PageStore::forget() {
  for (const uint32_t page : resident_) byPage_[page].reset();
  resident_.clear();
  hand_ = 0;
  cachedBytes_ = 0;
  roots_.clear();
  ++state_;
  head_.reset();
}

bool PageStore::liesUnder(uint32_t offset, uint32_t parent, size_t index) const {
  const Cached* const found = cached(offset);
  return found && found->checkedIn == state_ && found->parent == parent && found->index == index;
}

void PageStore::noteLiesUnder(uint32_t offset, uint32_t parent, size_t index) {
  if (Cached* const found = cached(offset)) {
    found->parent = parent;
    found->index = static_cast<uint32_t>(index);
    found->checkedIn = state_;
  }
}

void PageStore::FreeCached::operator()(Cached* cached) const {
  const size_t size = kCachedHead + cached->page.bytes();
  cached->~Cached();
  if (PageArena::shared().holds(cached)) return PageArena::shared().give(cached, size);
  ::operator delete(cached, std::align_val_t{kLine});
}

PageStore::CachedSlot PageStore::cache(const Node& node, bool large) {
  const size_t size = kCachedHead + Page::bytesFor(node);
  void* memory = large ? PageArena::shared().take(size) : nullptr;
  if (!memory) memory = ::operator new(size, std::align_val_t{kLine});
  return CachedSlot(new (memory) Cached{Page(node, static_cast<char*>(memory) + kCachedHead)});
}

size_t PageStore::bytesOf(const Cached& cached) { return kCachedHead + cached.page.bytes() + kSlotLinks; }

PageStore::Cached* PageStore::cached(uint32_t offset) const {
  const uint32_t page = offset / kPageSize;
  return offset % kPageSize == 0 && page < byPage_.size() ? byPage_[page].get() : nullptr;
}

PageStore::Cached& PageStore::keep(uint32_t offset, const Node& node) {
  const uint32_t page = offset / kPageSize;
  if (page >= byPage_.size()) byPage_.resize(std::max<size_t>(page + 1, byPage_.size() * 2));
  CachedSlot& slot = byPage_[page];
  CachedSlot kept = cache(node, cachedBytes_ >= arenaFrom_);
  if (slot) {
    cachedBytes_ -= bytesOf(*slot);
    kept->place = slot->place;
  } else {
    kept->place = static_cast<uint32_t>(resident_.size());
    resident_.push_back(page);
  }
  slot = std::move(kept);
  cachedBytes_ += bytesOf(*slot);
  return *slot;
}

void PageStore::drop(uint32_t offset) {
  if (const Cached* const found = cached(offset)) dropAt(found->place);
}

void PageStore::dropAt(size_t place) {
  const uint32_t page = resident_[place];
  cachedBytes_ -= bytesOf(*byPage_[page]);
  byPage_[page].reset();
  resident_[place] = resident_.back();
  resident_.pop_back();
  if (place < resident_.size()) byPage_[resident_[place]]->place = static_cast<uint32_t>(place);
}

// Drops pages until the cache fits, each the first that the clock hand finds unused since it last passed; it
// spares the one page that a walk is on. Staged pages stand in the cache until the write ends, so a write drops
// none.
void PageStore::trim(const Cached* spared) {
  if (writing_) return;
  while (cachedBytes_ > cacheBytes_ && resident_.size() > (spared ? 1u : 0u)) {
    if (hand_ >= resident_.size()) hand_ = 0;
    Cached& candidate = *byPage_[resident_[hand_]];
    if (&candidate == spared || std::exchange(candidate.used, false)) {
      ++hand_;
    } else {
      dropAt(hand_);  // the last page takes its place under the hand
    }
  }
}

uint32_t PageStore::numberAt(uint32_t offset) const {
  char bytes[4];
  if (file_.read(offset, bytes, sizeof bytes) != sizeof bytes) raiseDamaged("the file ends early");
  return loadLe<uint32_t>(bytes);
}

// False when somebody else has written since the cache was filled.
bool PageStore::checkCounter() {
  if (!shared_) return true;
  const uint32_t counter = swapped(numberAt(kCounterAt));
  if (counter == counter_) return true;
  counter_ = counter;
  forget();
  return false;
}

void PageStore::acquire(LockKind kind) {
  if (shared_ && !file_.lock(kIndexLock, kind, kBriefLockWait)) raise(err::FileInUse, file_.path(), "lock index");
  holding_ = true;
}

void PageStore::lockForMiss() {
  if (holding_) return;
  acquire(LockKind::Shared);
  if (!checkCounter()) throw Outdated{};
}

void PageStore::release() noexcept {
  if (holding_ && shared_) file_.unlock(kIndexLock);
  holding_ = false;
  writing_ = false;
  if (!staged_.empty()) forget();
  staged_.clear();
  trim();
}

void PageStore::beginWriting() {
  file_.requireWritable();
  acquire(LockKind::Exclusive);
  // A write never rests on cached pages: a writer that left the counter alone must not cost us the tree.
  if (shared_) forget();
  if (!head_) {
    static_assert(kCounterAt == kFreeHeadAt + 4);
    char bytes[8];
    if (file_.read(kFreeHeadAt, bytes, sizeof bytes) != sizeof bytes) raiseDamaged("the file ends early");
    head_ = Head{loadLe<uint32_t>(bytes), loadBe<uint32_t>(bytes + 4)};
  }
  freeHead_ = head_->freeHead;
  counter_ = head_->counter;
  if (shared_) head_.reset();
  end_ = 0;
  changedPages_ = false;
  writing_ = true;
}

void PageStore::commit() {
  if (staged_.empty()) return;
  // The counter first: whoever reads without the lock must notice before any page changes.
  char head[8];
  storeLe(head, freeHead_);
  storeBe(head + 4, ++counter_);
  head_.reset();
  file_.write(kFreeHeadAt, {head, sizeof head});
  if (!shared_) head_ = Head{freeHead_, counter_};
  // From the end backwards: a full disk then fails on the new pages, before an old one points to them. Pages that
  // follow one another go in one write, but never old ones with new ones, which a short write could leave unwritten.
  const uint32_t newFrom = end_ == 0 ? kNoPage : oldEnd_;
  for (auto page = staged_.rbegin(); page != staged_.rend();) {
    auto below = std::next(page);
    const bool fresh = page->first >= newFrom;
    while (below != staged_.rend() && below->first + kPageSize == std::prev(below)->first &&
           (below->first >= newFrom) == fresh) {
      ++below;
    }
    if (below == std::next(page)) {
      file_.write(page->first, page->second);
    } else {
      std::string run;
      for (auto in = below.base(); in != page.base(); ++in) run += in->second;
      file_.write(below.base()->first, run);
    }
    changedPages_ = true;
    page = below;
  }
  staged_.clear();
}

void PageStore::requirePage(uint32_t offset) const {
  if (offset < kTreeHeaderSize || offset % kPageSize != 0) raiseDamaged("no page at " + std::to_string(offset));
}

uint32_t PageStore::rootOf(uint32_t headerOffset) {
  assert(scopes_ > 0);
  if (const auto cached = roots_.find(headerOffset); cached != roots_.end()) return cached->second;
  lockForMiss();
  return roots_[headerOffset] = numberAt(headerOffset);
}

const Page& PageStore::node(uint32_t offset, KeyFormat format) {
  assert(scopes_ > 0);
  const Page* found;
  if (Cached* const hit = cached(offset)) {
    // The lines of a page that decodes small are asked for with its own, before its size is known; those of a
    // larger page as soon as it is.
    for (size_t line = 1; line < kEarlyLines; ++line)
      __builtin_prefetch(reinterpret_cast<const char*>(hit) + line * kLine);
    hit->used = true;
    hit->page.prefetch(kEarlyLines * kLine - kCachedHead);
    found = &hit->page;
  } else {
    lockForMiss();
    requirePage(offset);
    std::optional<Node> decoded = Node::decode(file_.read(offset, kPageSize), format);
    if (!decoded || !decoded->ascending() || staged_.contains(offset)) {
      raiseDamaged("malformed page at " + std::to_string(offset));
    }
    const Cached& kept = keep(offset, *decoded);
    trim(&kept);
    found = &kept.page;
  }
  if (found->format != format) raiseDamaged("two tags share the page at " + std::to_string(offset));
  return *found;
}

const Page* PageStore::resident(uint32_t offset, KeyFormat format) {
  assert(scopes_ > 0);
  Cached* const hit = cached(offset);
  if (!hit || hit->page.format != format) return nullptr;
  hit->used = true;
  return &hit->page;
}

Node PageStore::take(uint32_t offset, KeyFormat format) {
  assert(writing_);
  Cached* const found = cached(offset);
  if (!found || found->page.format != format) return node(offset, format).toNode();
  Node taken = found->page.toNode();
  drop(offset);
  return taken;
}

uint32_t PageStore::freeAfter(uint32_t offset) const {
  requirePage(offset);
  const auto page = staged_.find(offset);
  return page == staged_.end() ? numberAt(offset) : loadLe<uint32_t>(page->second.data());
}

std::vector<uint32_t> PageStore::freePages() const {
  assert(scopes_ > 0);
  const uint64_t pageCount = file_.size() / kPageSize;
  std::vector<uint32_t> pages;
  for (uint32_t offset = numberAt(kFreeHeadAt); !endsFreeList(offset); offset = freeAfter(offset)) {
    if (pages.size() > pageCount) raiseDamaged("the free list runs in a circle");
    pages.push_back(offset);
  }
  return pages;
}

void PageStore::stage(uint32_t offset, Node node) {
  std::optional<std::string> page = node.encode();
  if (!page) raiseDamaged("overfull page at " + std::to_string(offset));
  stage(offset, std::move(node), std::move(*page));
}

void PageStore::stage(uint32_t offset, Node node, std::string page) {
  assert(writing_ && page.size() == kPageSize);
  linkPage(page.data(), node.root, node.left, node.right);
  staged_[offset] = std::move(page);
  keep(offset, node);
  ++state_;
}

uint32_t PageStore::allocate() {
  assert(writing_);
  if (!endsFreeList(freeHead_)) {
    if (cached(freeHead_)) raiseDamaged("a page in use is on the free list");
    return std::exchange(freeHead_, freeAfter(freeHead_));
  }
  if (end_ == 0) oldEnd_ = end_ = (file_.size() + kPageSize - 1) / kPageSize * kPageSize;
  return std::exchange(end_, end_ + kPageSize);
}

void PageStore::free(uint32_t offset) {
  assert(writing_);
  std::string page(kPageSize, '\0');
  storeLe(page.data(), endsFreeList(freeHead_) ? 0 : freeHead_);
  staged_[offset] = std::move(page);
  drop(offset);
  ++state_;
  freeHead_ = offset;
}

}  // namespace xb
