// The 512-byte pages of a compound index, and the headers of its trees.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/structure.h"

namespace xb {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kTreeHeaderSize = 1024;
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

  size_t size() const { return recnos.size(); }
  std::string_view key(size_t index) const { return {keys.data() + index * format.length, format.length}; }
  IndexEntry entry(size_t index) const { return {std::string(key(index)), recnos[index]}; }
  // The number of entries below the probe; with `orEqual`, not above it.
  size_t countBelow(const IndexEntry& probe, bool orEqual) const;

  void insert(size_t index, std::string_view key, uint32_t recno, uint32_t child = 0);
  void erase(size_t index);
  void append(const Node& from, size_t begin, size_t end);
  // Inserts the entry that stands for a child.
  void insertChild(size_t index, const Node& child, uint32_t offset);

  // Nothing when the page is malformed; nothing when the entries do not fit one page.
  static std::optional<Node> decode(std::string_view page, KeyFormat format);
  std::optional<std::string> encode() const;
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

  bool add(const char* key, uint32_t recno);  // false when the leaf is full; the key must stay valid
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
