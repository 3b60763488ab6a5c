/*
 * Builds a tag's whole tree in one go instead of key by key. TagBuilder gathers the keys and
 * record numbers of the rows, KeySorter orders them, and the sorted keys are packed into leaves,
 * over which the interior levels are laid until one page is left as the root. The calls go in one
 * order: add for each row, finish once, writeTo once. lastEntries_ carries the last entry of each
 * leaf from finish to writeTo, which makes the level above from it.
 */
#include "xbase/index_build.h"

#include <sys/mman.h>

#include <array>
#include <cassert>
#include <span>

#include "xbase/error.h"

namespace xb {
namespace {

// Asks for huge pages: faulting in a hundred megabytes page by page takes as long as sorting them.
template <class Container>
void reserveLarge(Container& container, size_t size) {
  constexpr uintptr_t kHugePage = 2 << 20;
  container.reserve(size);
  const auto start = reinterpret_cast<uintptr_t>(container.data());
  // Only huge pages wholly inside the buffer are asked for: 4 MiB starting at address 3 MiB give
  // the range from 4 to 6 MiB. The advice comes before the first touch, since it is the faults
  // that it saves.
  const uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t end = (start + size * sizeof(*container.data())) / kHugePage * kHugePage;
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Sorts keys eight bytes at a time: a radix sort on those bytes, then each run of equal
// ones on its next eight. Equal keys stay in the order in which they came.
class KeySorter {
 public:
  struct Item {
    uint64_t chunk;
    uint32_t index;
    uint32_t recno;
  };

  KeySorter(std::string_view keys, size_t length) : keys_(keys), length_(length) {}

  std::vector<Item> sorted(const std::vector<uint32_t>& recnos) {
    std::vector<Item> items;
    reserveLarge(items, recnos.size());
    reserveLarge(spare_, recnos.size());
    for (uint32_t i = 0; i < recnos.size(); ++i) items.push_back({0, i, recnos[i]});
    // Scratch space for every level of the sort: each copies its items back before it goes deeper,
    // so they can share it.
    spare_.resize(items.size());
    sortFrom(items, 0);
    return items;
  }

 private:
  static constexpr size_t kSmallRun = 48;

  // Read big-endian, so that comparing the numbers compares the bytes from the left. The last
  // chunk is filled up with zeros (a key of 10 bytes has 2 left at depth 8), which decides
  // nothing, as all keys are equally long.
  uint64_t chunkOf(uint32_t index, size_t depth) const {
    const char* const key = keys_.data() + index * length_;
    if (depth + 8 <= length_) return loadBe<uint64_t>(key + depth);
    char rest[8] = {};
    std::memcpy(rest, key + depth, length_ - depth);
    return loadBe<uint64_t>(rest);
  }

  void sortFrom(std::span<Item> items, size_t depth) {
    uint64_t varying = 0;
    for (Item& item : items) {
      item.chunk = chunkOf(item.index, depth);
      varying |= item.chunk ^ items[0].chunk;
    }
    sortByChunk(items, varying);
    if (depth + 8 >= length_) return;
    for (size_t begin = 0, end; begin < items.size(); begin = end) {
      for (end = begin + 1; end < items.size() && items[end].chunk == items[begin].chunk;) ++end;
      // Only ties go deeper: keys of 20 bytes are compared at depths 0, 8 and 16 at the most.
      if (end - begin > 1) sortFrom(items.subspan(begin, end - begin), depth + 8);
    }
  }

  // `varying` has a bit set wherever two of the chunks differ.
  void sortByChunk(std::span<Item> items, uint64_t varying) {
    if (varying == 0) return;
    if (items.size() <= kSmallRun) return insertionSort(items);
    // The digit is the eight bits from the highest varying one down; those above are the same in
    // all items. With `varying` 0x1F000, 17 bits wide, the shift is 9.
    const int shift = std::max<int>(0, static_cast<int>(std::bit_width(varying)) - 8);
    const auto digit = [shift](const Item& item) { return item.chunk >> shift & 0xFF; };
    std::array<uint32_t, 257> starts{};
    // Counted one place up, so that the sums give where each digit starts: digits 2, 0, 2 make
    // starts 0, 1, 1, 3, and digit 2 takes places 1 and 2.
    for (const Item& item : items) ++starts[digit(item) + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    std::array<uint32_t, 257> next = starts;
    for (const Item& item : items) spare_[next[digit(item)]++] = item;

    std::array<uint64_t, 256> stillVarying{};
    for (size_t i = 0; i < items.size(); ++i) {
      items[i] = spare_[i];
      // The first item of the bucket is back in place by now, as its start is never past i. The
      // bits left all lie below the shift, so the recursion ends.
      stillVarying[digit(items[i])] |= items[i].chunk ^ items[starts[digit(items[i])]].chunk;
    }
    for (size_t i = 0; i < 256; ++i) sortByChunk(items.subspan(starts[i], starts[i + 1] - starts[i]), stillVarying[i]);
  }

  static void insertionSort(std::span<Item> items) {
    for (size_t i = 1; i < items.size(); ++i) {
      const Item item = items[i];
      size_t at = i;
      // Strictly greater, so that equal chunks keep their order.
      for (; at > 0 && items[at - 1].chunk > item.chunk; --at) items[at] = items[at - 1];
      items[at] = item;
    }
  }

  std::string_view keys_;
  size_t length_;
  std::vector<Item> spare_;
};

TagDefinition checked(TagDefinition definition) {
  definition.name = upper(definition.name);
  if (definition.name.empty() || definition.name.size() > kTagNameLength ||
      definition.key.size() + definition.filter.size() + 2 > kPageSize) {
    raise(err::Syntax, {}, "tag " + definition.name);
  }
  return definition;
}

// Links the pages of one level, which will lie at `first`, and enters their places in the level above.
void placeLevel(std::string& pages, uint32_t first, Node& above) {
  const size_t count = pages.size() / kPageSize;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = first + i * kPageSize;
    linkPage(&pages[i * kPageSize], false, i > 0 ? offset - kPageSize : kNoPage,
             i + 1 < count ? offset + kPageSize : kNoPage);
    // `above` must already have one entry for each page, in the same order.
    above.children[i] = offset;
  }
}

// The interior pages that hold these entries; `entries` becomes the last entry of each.
std::string interiorLevel(Node& entries) {
  const size_t capacity = interiorCapacity(entries.format);
  std::string pages;
  Node above{entries.format, false};
  for (size_t begin = 0; begin < entries.size(); begin += capacity) {
    Node node{entries.format, false};
    node.append(entries, begin, std::min(begin + capacity, entries.size()));
    pages += *node.encode();
    // The page's place is not known yet; placeLevel enters it before this level is encoded in its
    // turn.
    above.insertChild(above.size(), node, 0);
  }
  entries = std::move(above);
  return pages;
}

}  // namespace

TagBuilder::TagBuilder(TagDefinition definition, const Layout& layout, uint32_t expectedRows)
    : definition_(checked(std::move(definition))), maker_(definition_, layout), lastEntries_{maker_.format(), false} {
  definition_.collation = collationName(maker_.collation());
  // size_t{1} widens the product, which could overflow 32 bits.
  reserveLarge(keys_, (expectedRows + size_t{1}) * maker_.format().length);
  recnos_.reserve(expectedRows);
}

void TagBuilder::add(const Row& row) {
  if (!maker_.includes(row)) return;
  assert(stage_ == Stage::Adding);
  maker_.appendKey(row, keys_);
  // Grows in step with keys_: the record number at i belongs to the key at i times the key length.
  recnos_.push_back(row.recno());
}

void TagBuilder::finish() {
  constexpr size_t kLookAhead = 16;
  assert(stage_ == Stage::Adding);
  stage_ = Stage::Finished;
  const std::string keys = std::move(keys_);
  const size_t length = maker_.format().length;
  const std::vector<KeySorter::Item> items = KeySorter(keys, length).sorted(recnos_);
  const auto keyAt = [&](size_t position) { return std::string_view(&keys[items[position].index * length], length); };

  reserveLarge(leaves_, keys.size() + items.size() * 8);
  LeafPacker packer(maker_.format());
  size_t last = 0, distinct = 0;
  const auto finishLeaf = [&] {
    packer.finishInto(leaves_);
    // `last` is the last key put into the leaf being closed. Without items the one empty leaf
    // still comes out, to be the root, but has no entry.
    if (!items.empty()) lastEntries_.insert(lastEntries_.size(), keyAt(last), items[last].recno);
  };
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + kLookAhead < items.size()) {
      // Sorted neighbours lie far apart in `keys`; both ends are asked for, as a key may straddle
      // two cache lines.
      __builtin_prefetch(&keyAt(i + kLookAhead).front());
      __builtin_prefetch(&keyAt(i + kLookAhead).back());
    }
    const bool repeated = i > 0 && keyAt(i) == keyAt(last);
    distinct += !repeated;
    // The sort is stable, so a unique tag keeps the row added first: key A from records 5 and then
    // 2 leaves 5.
    if ((definition_.unique || definition_.candidate) && repeated) {
      if (definition_.candidate) raise(err::UniquenessViolated, {}, "build tag", definition_.name);
      continue;
    }
    while (!packer.add(keyAt(i).data(), items[i].recno)) finishLeaf();
    // Moved only once the key is in: while the packer refuses key i, finishLeaf must still enter
    // the one before it.
    last = i;
  }
  finishLeaf();
  const auto count = static_cast<uint32_t>(items.size());
  // Repeats left out of a unique tag count here too: keys A, A, B give 3, 2, 2, 0, 0.
  counts_ = {count, static_cast<uint32_t>(distinct), count > 0 ? count - 1 : 0, 0, 0};
}

// The root page comes right after the header, then the leaves, then each level above them.
void TagBuilder::writeTo(File& file, uint32_t offset) {
  assert(stage_ == Stage::Finished);
  stage_ = Stage::Written;
  const uint32_t root = offset + kTreeHeaderSize;
  // The root's page is left free until the levels below it are written.
  uint32_t next = root + kPageSize;
  std::string pages = std::move(leaves_);
  const bool oneLeaf = pages.size() == kPageSize;
  // Each pass writes one level and makes the next from its last entries: if an interior page held
  // 100, 250 leaves would get 3 pages above them, then the root. A single leaf skips the loop and
  // becomes the root itself.
  while (pages.size() > kPageSize) {
    placeLevel(pages, next, lastEntries_);
    file.write(next, pages);
    next += pages.size();
    pages = interiorLevel(lastEntries_);
  }
  linkPage(pages.data(), true, kNoPage, kNoPage);
  // The main program marks the root of a tag that it built in one go when that root is its only page.
  if (oneLeaf && counts_[0] > 0) markBuilt(pages.data());
  TreeHeader header{definition_, root, maker_.format().length, maker_.nullPrefix()};
  header.buildCounts = counts_;
  // Written in one piece, so the encoded header must fill kTreeHeaderSize exactly for the page to
  // land at `root`.
  file.write(offset, header.encode() + pages);
}

}  // namespace xb
