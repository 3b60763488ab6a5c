// The index page cache when a tree is larger than the memory that it may take.
#include <random>

#include "xbase/index_file.h"
#include "xbase/tests/support.h"
#include "xbase/tree.h"

namespace xb::test {
namespace {

class PageCache : public EngineTest {
 protected:
  // A tag of some dozens of pages.
  void SetUp() override {
    std::mt19937 random(3);
    std::vector<FieldValues> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({{"name", "n" + std::to_string(random() % 100000)}});
    table("t", {{"name", 'C', 30}}, rows, {{"name", "name"}});
    session.closeAll();
  }

  // Entries for `count` rows after those of the table, in no order of their keys.
  static std::vector<IndexEntry> newEntries(uint32_t count) {
    std::vector<IndexEntry> added;
    for (uint32_t recno = 3001; recno <= 3000 + count; ++recno) {
      std::string key = "m" + std::to_string(recno * 7919 % 100000);
      key.resize(30, ' ');
      added.push_back({key, recno});
    }
    return added;
  }
  static std::vector<IndexEntry> shuffled(std::vector<IndexEntry> entries) {
    std::ranges::shuffle(entries, std::mt19937(5));
    return entries;
  }
  // Seeks each entry from both sides: the probes with the record numbers either side of its own. Between two seeks the cache must be within its budget.
  static void seekEach(IndexFile& index, const std::vector<IndexEntry>& entries, size_t budget) {
    const Tag& tag = *index.find("name");
    for (const IndexEntry& entry : shuffled(entries)) {
      ASSERT_EQ(index.neighbour(tag, {entry.key, entry.recno - 1}, true), entry);
      ASSERT_EQ(index.neighbour(tag, {entry.key, entry.recno + 1}, false), entry);
      ASSERT_LE(index.pages().cachedBytes(), budget);
    }
  }
};

TEST_F(PageCache, ReadsStayRightAndWithinTheirMemory) {
  IndexFile whole(File::open(file("t.cdx")), true);
  const std::vector<IndexEntry> entries = whole.entries(*whole.find("name"));
  ASSERT_EQ(entries.size(), 3000u);
  seekEach(whole, entries, PageStore::kDefaultCacheBytes);
  const size_t pages = whole.pages().cachedPages(), bytes = whole.pages().cachedBytes();
  ASSERT_GT(pages, 30u);

  for (const size_t budget : {size_t{1}, size_t{20000}, bytes - 1}) {
    SCOPED_TRACE(budget);
    IndexFile small(File::open(file("t.cdx")), true, budget);
    seekEach(small, entries, budget);
    EXPECT_LT(small.pages().cachedPages(), pages);
    if (budget > 1) {
      EXPECT_GT(small.pages().cachedPages(), 1u);
    }
    EXPECT_EQ(small.entries(*small.find("name")), entries);
  }
}

TEST_F(PageCache, AWriteOverTheBudgetKeepsItsPagesAndOthersSeeIt) {
  IndexFile reader(File::open(file("t.cdx")), true, 20000);
  const Tag& readerTag = *reader.find("name");
  std::vector<IndexEntry> entries = reader.entries(readerTag);

  // One write that stages far more pages than the budget holds, through a cache of a single byte.
  PageStore pages(File::open(file("t.cdx")), true, 1);
  Tree tree(pages, readerTag.headerOffset, readerTag.format);
  const std::vector<IndexEntry> added = newEntries(1000);
  pages.writing([&] {
    for (const IndexEntry& entry : added) tree.insert(entry);
  });
  EXPECT_EQ(pages.cachedPages(), 0u);

  entries.insert(entries.end(), added.begin(), added.end());
  std::ranges::sort(entries);
  EXPECT_EQ(pages.frozen([&] { return tree.entries(); }), entries);
  seekEach(reader, entries, 20000);  // the change counter moved: nothing stale is kept
  EXPECT_EQ(reader.entries(readerTag), entries);
}

TEST_F(PageCache, PagesFromTheArenaServeAsThoseFromTheHeap) {
  IndexFile reader(File::open(file("t.cdx")), true);
  const Tag& tag = *reader.find("name");
  std::vector<IndexEntry> entries = reader.entries(tag);
  // Two caches that take all their pages from the arena, one of them within a budget that makes it drop and take
  // pages again and again; a piece given back at the wrong size, or handed out twice, mixes their pages up.
  PageStore whole(File::open(file("t.cdx")), true, PageStore::kDefaultCacheBytes, 0);
  PageStore small(File::open(file("t.cdx")), true, 20000, 0);
  Tree wholeTree(whole, tag.headerOffset, tag.format), smallTree(small, tag.headerOffset, tag.format);
  const auto seekEach = [&] {
    for (const IndexEntry& entry : shuffled(entries)) {
      for (const auto& store : {std::pair{&whole, &wholeTree}, std::pair{&small, &smallTree}}) {
        Tree* const tree = store.second;
        ASSERT_EQ(store.first->reading([&] { return tree->neighbour({entry.key, entry.recno - 1}, true); }), entry);
      }
    }
  };
  seekEach();

  const std::vector<IndexEntry> added = newEntries(500);
  whole.writing([&] {
    for (const IndexEntry& entry : added) wholeTree.insert(entry);
  });
  entries.insert(entries.end(), added.begin(), added.end());
  std::ranges::sort(entries);
  seekEach();
  EXPECT_EQ(whole.frozen([&] { return wholeTree.entries(); }), entries);
  EXPECT_EQ(small.frozen([&] { return smallTree.entries(); }), entries);
}

}  // namespace
}  // namespace xb::test
