// The pages of a compound index file: cached for reading, staged for writing, and
// shared with other processes through the index lock and the change counter.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "xbase/file.h"
#include "xbase/index_page.h"

namespace xb {

class PageStore {
 public:
  // What the decoded pages of one index file may take: a tag of four million rows fits.
  static constexpr size_t kDefaultCacheBytes = size_t{256} << 20;

  // Once the cache holds this much, its pages come from memory that the system may back with huge pages.
  static constexpr size_t kDefaultArenaFrom = size_t{16} << 20;

  PageStore(File file, bool shared, size_t cacheBytes = kDefaultCacheBytes, size_t arenaFrom = kDefaultArenaFrom)
      : file_(std::move(file)), shared_(shared), cacheBytes_(cacheBytes), arenaFrom_(arenaFrom) {
    if (!shared_) file_.holdAlone();
  }

  File& file() { return file_; }
  const File& file() const { return file_; }
  [[noreturn]] void raiseDamaged(const std::string& what) const;
  void forget();  // drops the cache

  // Runs `work` on one consistent state of the file. While the change counter stands still,
  // cached pages serve without a lock; `work` runs again when it moves in the middle.
  template <class Work>
  auto reading(Work work) {
    if (holding_) return work();
    const Release release{*this};
    checkCounter();
    for (;;) {
      try {
        return work();
      } catch (const Outdated&) {  // the lock is held now
      }
    }
  }

  // Runs `work` with every writer kept out from the start.
  template <class Work>
  auto frozen(Work work) {
    const Release release{*this};
    acquire(LockKind::Shared);
    forget();
    return work();
  }

  // Runs `work` under the write lock and then writes the pages that it staged; none when it throws.
  template <class Work>
  void writing(Work work) {
    writing(work, [](bool) {});
  }
  // The same, and then `last` still under the lock, told whether the write is whole; also when it failed.
  template <class Work, class Last>
  void writing(Work work, Last last) {
    const Release release{*this};
    beginWriting();
    try {
      work();
      commit();
    } catch (...) {
      last(false);
      throw;
    }
    last(true);
  }

  // Whether the last `writing` changed a page of the file; one that failed may have changed some.
  bool changedPages() const { return changedPages_; }
  size_t cachedPages() const { return resident_.size(); }
  // Moves whenever a cached page may have changed or gone stale (the counter moved, a page was staged or freed).
  uint64_t state() const { return state_; }
  size_t cachedBytes() const { return cachedBytes_; }

  // --- Inside one of the three. A page is valid until the next one is read, staged or freed. ---
  uint32_t rootOf(uint32_t headerOffset);
  const Page& node(uint32_t offset, KeyFormat format);
  // The page when the cache holds it with that format; null otherwise. Reads nothing.
  const Page* resident(uint32_t offset, KeyFormat format);
  // The node to be changed and staged again, taken out of the cache rather than copied. Inside `writing`.
  Node take(uint32_t offset, KeyFormat format);
  std::vector<uint32_t> freePages() const;

  // Whether the page was found to lie as the entry `index` of the page at `parent` says (within its bounds, with
  // its siblings), since that page was cached and the pages last changed; and the note of it.
  bool liesUnder(uint32_t offset, uint32_t parent, size_t index) const;
  void noteLiesUnder(uint32_t offset, uint32_t parent, size_t index);

  // --- Inside `writing` ---
  void stage(uint32_t offset, Node node);
  // The same with the page that `node.encode()` gave, whatever the links it had then.
  void stage(uint32_t offset, Node node, std::string page);
  uint32_t allocate();
  void free(uint32_t offset);

 private:
  struct Outdated {};
  struct Release {
    explicit Release(PageStore& owner) : store(owner) { ++store.scopes_; }
    ~Release() {
      --store.scopes_;
      store.release();
    }
    PageStore& store;
  };

  uint32_t numberAt(uint32_t offset) const;
  bool checkCounter();
  void acquire(LockKind kind);
  void lockForMiss();
  void release() noexcept;
  void beginWriting();
  void commit();
  void requirePage(uint32_t offset) const;
  uint32_t freeAfter(uint32_t offset) const;

  // A decoded page, its place among those cached, and whether it was used since the clock hand last passed it. The
  // entries follow it in the same allocation, from the next cache line on.
  struct Cached {
    Page page;
    // Where the page was last found to lie as its parent says, and in which state of the pages.
    uint64_t checkedIn = 0;
    uint32_t parent = kNoPage;
    uint32_t index = 0;
    uint32_t place = 0;  // in `resident_`
    bool used = true;
  };
  struct FreeCached {
    void operator()(Cached* cached) const;
  };
  using CachedSlot = std::unique_ptr<Cached, FreeCached>;
  static constexpr size_t kCachedHead = (sizeof(Cached) + 63) / 64 * 64;  // whole cache lines
  static CachedSlot cache(const Node& node, bool large);
  static size_t bytesOf(const Cached& cached);
  Cached* cached(uint32_t offset) const;
  Cached& keep(uint32_t offset, const Node& node);
  void drop(uint32_t offset);
  void dropAt(size_t place);
  void trim(const Cached* spared = nullptr);

  File file_;
  bool shared_;
  size_t cacheBytes_;
  size_t arenaFrom_;
  bool holding_ = false;
  uint32_t counter_ = 0;
  // The cached pages by page number, so that a walk finds one without a search.
  std::vector<CachedSlot> byPage_;
  std::vector<uint32_t> resident_;  // the numbers of the cached pages, in the order that the clock hand passes them
  size_t hand_ = 0;
  size_t cachedBytes_ = 0;
  uint64_t state_ = 1;  // moves whenever a cached page may change
  std::unordered_map<uint32_t, uint32_t> roots_;
  std::map<uint32_t, std::string> staged_;
  uint32_t freeHead_ = 0;
  // The free list's head and the change counter as the file holds them, while no other handle can write them: kept
  // by a handle that holds the file alone from one write to the next.
  struct Head {
    uint32_t freeHead, counter;
  };
  std::optional<Head> head_;
  uint32_t end_ = 0;     // of the file with the staged pages; 0 until a page is added
  uint32_t oldEnd_ = 0;  // where the added pages begin, once `end_` is set
  bool changedPages_ = false;
  int scopes_ = 0;        // of `reading`, `frozen` and `writing` running now
  bool writing_ = false;  // inside `writing`
};

}  // namespace xb
