// The 512-byte pages of a compound index, and the headers of its trees.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/structure.h"

namespace xb {

// Where things stand in a compound index (integers little-endian unless marked BE). The file is made of
// 512-byte pages; every reference to one is its byte offset.
//
// A tree header, 1024 bytes: the tag directory's at offset 0, each tag's where the directory points (the
// directory is a tree whose keys are the tag names and whose record numbers are these offsets):
// | offset | size | meaning |
// |---|---|---|
// | 0 | 4 | the root page |
// | 4 | 4 | directory only: the first free page, 0 for none; each free page begins with the next |
// | 8 | 4 | directory only, BE: change counter, moved by every write, so that readers drop their cache |
// | 12 | 2 | key length |
// | 14 | 1 | options: 1 unique, 2 null byte first, 4 candidate, 8 filter, 0x20 compact, 0x40 compound, 0x80 directory |
// | 15 | 1 | signature: 1 plain, 2 weighted by a collation, 5 binary tag |
// | 16 | 478 | not ours: zero, or counts that the main program keeps |
// | 494 | 8 | collation name, NUL-padded; empty for MACHINE |
// | 502 | 2 | 1 for a descending tag |
// | 504 | 2 | where the filter starts in the expression text |
// | 506 | 2 | the filter's length with its NUL |
// | 508 | 2 | where the key expression starts (0) |
// | 510 | 2 | the key expression's length with its NUL |
// | 512 | 512 | the expression text: the key expression, NUL, the filter, NUL |
//
// Every page begins with:
// | offset | size | meaning |
// |---|---|---|
// | 0 | 2 | marks: 1 root, 2 leaf (the main program sets 4 on some pages; it means nothing to a reader) |
// | 2 | 2 | number of entries |
// | 4 | 4 | the left sibling, 0xFFFFFFFF for none |
// | 8 | 4 | the right sibling |
//
// An interior page holds from 12 on its entries: the whole key, the record number (BE, 4) and the child
// page (BE, 4). Each entry stands for the last entry of its child's subtree. A leaf page goes on:
// | offset | size | meaning |
// |---|---|---|
// | 12 | 2 | free bytes between the entries and the keys |
// | 14 | 4 | record number mask |
// | 18 | 1 | mask of the shared count |
// | 19 | 1 | mask of the trailing count |
// | 20 | 1 | bits of the record number |
// | 21 | 1 | bits of the shared count |
// | 22 | 1 | bits of the trailing count |
// | 23 | 1 | entry width in bytes |
// | 24 | | the entries, one integer of that width each |
//
// An entry holds, from its lowest bit up: the record number, how many bytes the key shares with the
// previous key of the page, and how many pad bytes it drops at its end. What is left of each key stands at
// the end of the page, the first entry's last: the entries grow up and the keys down.
inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kTreeHeaderSize = 1024;
namespace cdx {
inline constexpr size_t kRootAt = 0, kFreeHeadAt = 4, kCounterAt = 8, kKeyLengthAt = 12, kOptionsAt = 14,
                        kSignatureAt = 15, kCollationAt = 494, kCollationSize = 8, kDescendingAt = 502,
                        kFilterPlaceAt = 504, kKeyPlaceAt = 508, kExpressionsAt = 512;
inline constexpr size_t kMarksAt = 0, kCountAt = 2, kLeftAt = 4, kRightAt = 8;
inline constexpr size_t kInteriorHead = 12;
inline constexpr size_t kFreeBytesAt = 12, kRecnoMaskAt = 14, kSharedMaskAt = 18, kTrailingMaskAt = 19,
                        kRecnoBitsAt = 20, kSharedBitsAt = 21, kTrailingBitsAt = 22, kWidthAt = 23;
inline constexpr size_t kLeafHead = 24;
}  // namespace cdx
inline constexpr uint32_t kNoPage = 0xFFFFFFFF;
inline constexpr size_t kMaxKeyLength = 240;
inline constexpr size_t kTagNameLength = 10;

struct KeyFormat {
  size_t length = 0;
  char pad = ' ';  // the byte that leaves drop from the end of a key
  friend bool operator==(KeyFormat, KeyFormat) = default;
};

// Trees are ordered by key, then record number, also those of descending tags.
struct IndexEntry {
  std::string key;
  uint32_t recno = 0;
  friend auto operator<=>(const IndexEntry&, const IndexEntry&) = default;
};

// Where a walk along a tag's leaves found its last entry: the leaf, the entry's place in it, and the state of the
// cached pages then (`PageStore::state`). Nothing to go by once that state has moved.
struct LeafPlace {
  uint32_t offset = 0;
  size_t index = 0;
  uint64_t state = 0;  // 0 for no place
};

// A page, decoded. An interior entry holds the last entry of its child's subtree.
struct Node {
  KeyFormat format;
  bool leaf = true;
  bool root = false;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  std::string keys;
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior only
  // A leaf's packing, once an encode has worked it out: each key's length without its pad, and how many bytes it
  // shares with the key before it. Kept up by `insert` and `erase`, so that a leaf changed and encoded again and again
  // works out only its changed keys; not there (empty) while the node has keys but was never encoded.
  mutable std::vector<uint8_t> packedLengths, packedShared;

  size_t size() const { return recnos.size(); }
  std::string_view key(size_t index) const { return {keys.data() + index * format.length, format.length}; }
  IndexEntry entry(size_t index) const { return {std::string(key(index)), recnos[index]}; }

  void insert(size_t index, std::string_view key, uint32_t recno, uint32_t child = 0);
  void erase(size_t index);
  void append(const Node& from, size_t begin, size_t end);
  // Inserts the entry that stands for a child.
  void insertChild(size_t index, const Node& child, uint32_t offset);

  // Whether `packedLengths` and `packedShared` hold every key.
  bool packed() const { return packedLengths.size() == size(); }
  void repack(size_t index) const;  // works out what the key at `index` shares with the one before, if it is there

  // Whether the entries stand in order; only with the key format of the page's own tag.
  bool ascending() const;

  // Nothing when the page is malformed: marks it cannot have, entries that do not fit or disagree with its
  // free space. Nothing from `encode` when the entries do not fit one page.
  static std::optional<Node> decode(std::string_view page, KeyFormat format);
  std::optional<std::string> encode() const;
};

// A decoded page laid out for reading: the record numbers, the children (interior only) and the keys of its entries
// lie one after the other in memory that its owner gives, so that a walk through it touches few cache lines, and
// can ask for all of them at once.
class Page {
 public:
  // The memory that the page of `node` takes besides itself.
  static size_t bytesFor(const Node& node);
  // Lays out `node` in `memory`, of `bytesFor(node)` bytes, which must outlive the page.
  Page(const Node& node, char* memory);

  size_t size() const { return count_; }
  std::string_view key(size_t index) const { return {keys() + index * format.length, format.length}; }
  uint32_t recno(size_t index) const { return numberAt(index); }
  uint32_t child(size_t index) const { return numberAt(count_ + index); }
  IndexEntry entry(size_t index) const { return {std::string(key(index)), recno(index)}; }
  // The number of entries below the probe; with `orEqual`, not above it.
  size_t countBelow(const IndexEntry& probe, bool orEqual) const;
  // The node of the same entries and links, to change.
  Node toNode() const;
  // Asks the processor for the lines of the entries from `from` on, ahead of a search through them.
  void prefetch(size_t from = 0) const {
    for (size_t at = from; at < bytes(); at += 64) __builtin_prefetch(memory_ + at);
  }
  size_t bytes() const { return count_ * (sizeof(uint32_t) * (leaf ? 1 : 2) + format.length); }

  KeyFormat format;
  uint32_t left, right;
  bool leaf, root;

 private:
  const char* keys() const { return memory_ + count_ * sizeof(uint32_t) * (leaf ? 1 : 2); }
  uint32_t numberAt(size_t index) const {
    uint32_t number;
    std::memcpy(&number, memory_ + index * sizeof number, sizeof number);
    return number;
  }

  const char* memory_;
  uint16_t count_;
};

size_t interiorCapacity(KeyFormat format);

// Writes the root mark and the siblings into an encoded page.
void linkPage(char* page, bool root, uint32_t left, uint32_t right);
// Marks an encoded page as written by a build in one go, as the main program marks a tag
// that fits its root; any later change of the page drops the mark.
void markBuilt(char* page);

// Fills one leaf with ascending entries, in the narrowest entry width that holds its record numbers.
class LeafPacker {
 public:
  explicit LeafPacker(KeyFormat format);
  void reserve(size_t entries) { entries_.reserve(entries); }

  bool add(const char* key, uint32_t recno);  // false when the leaf is full; the key must stay valid
  // The same with the key's length without its pad and what it shares with the key added before, worked out already.
  bool add(const char* key, uint32_t recno, size_t length, size_t shared);
  void finishInto(std::string& pages);        // appends the page and starts a new leaf

 private:
  struct Packed {
    uint32_t recno;
    uint8_t shared, trailing;
  };
  size_t entryWidth(uint32_t recnoBits) const;

  KeyFormat format_;
  int countBits_;
  std::vector<Packed> entries_;
  char page_[kPageSize];
  size_t keysStart_ = kPageSize;
  uint32_t recnoBits_ = 0;  // all record numbers, or-ed
  const char* previous_ = nullptr;
  size_t previousLength_ = 0;
};

// The header of a tag, or of the tag directory at the start of the file.
struct TreeHeader {
  TagDefinition definition;  // without its name, which stands in the directory
  uint32_t root = 0;
  size_t keyLength = 0;
  bool nullPrefix = false;  // keys begin with a byte that tells null from the rest
  bool bitmap = false;      // a binary tag: one bit for each row instead of a tree
  bool directory = false;
  // What a build in one go leaves at bytes 16 to 35: the keys, the distinct keys, then three
  // figures of the main program's sort, which for rows that come in key order are keys - 1, 0, 0.
  std::array<uint32_t, 5> buildCounts{};

  static std::optional<TreeHeader> decode(std::string_view bytes);
  std::string encode() const;
};

}  // namespace xb
