// One B-tree of a compound index: a tag, or the tag directory. Use it inside
// PageStore::reading, frozen or writing. A damaged tree raises error 114.
#pragma once

#include <set>

#include "xbase/page_store.h"

namespace xb {

class Tree {
 public:
  Tree(PageStore& pages, uint32_t headerOffset, KeyFormat format)
      : pages_(pages), headerOffset_(headerOffset), format_(format) {}

  const Page& root() { return node(pages_.rootOf(headerOffset_)); }
  // The nearest entry strictly above, or below, the probe.
  std::optional<IndexEntry> neighbour(const IndexEntry& probe, bool above);
  // The same into `found` (not the probe itself), false when there is none. When `place` holds where the probe was
  // found, in the same state of the cached pages, the walk starts from there rather than from the root; `place`
  // comes back with the place of the entry found, when it lies in the leaf where the walk began.
  bool neighbour(const IndexEntry& probe, bool above, IndexEntry& found, LeafPlace& place);
  // Every entry, with the whole structure checked on the way. `seen` collects the pages.
  std::vector<IndexEntry> entries(std::set<uint32_t>& seen);
  std::vector<IndexEntry> entries();

  void insert(const IndexEntry& entry);
  bool remove(const IndexEntry& entry);  // false when it is not there

  // A node that fits a page, with the page (`Node::encode`) apart from the links, which staging writes.
  struct Piece {
    Node node;
    std::string page;
  };

 private:
  struct Step {
    uint32_t offset;
    size_t index;  // of the child taken, or of the place in the leaf
  };
  using Path = std::vector<Step>;
  class Bound;

  const Page& node(uint32_t offset) { return pages_.node(offset, format_); }
  Path descend(const IndexEntry& probe, bool orEqual);
  bool walkLeaves(uint32_t offset, size_t below, const IndexEntry& probe, bool above, IndexEntry& found,
                  LeafPlace* place);
  bool standsAt(const IndexEntry& probe, const LeafPlace& place);
  void storeUpwards(Path path, Node changed, std::optional<size_t> before);
  void storeRoot(Step at, Node root);
  bool mergeWithSibling(const Node& shrunk, Step& inParent, Node& parent);
  void storePieces(std::vector<Piece> pieces, uint32_t firstOffset, Node& parent, size_t index);
  void setSibling(uint32_t offset, uint32_t Node::*side, uint32_t sibling);

  PageStore& pages_;
  uint32_t headerOffset_;
  KeyFormat format_;
};

}  // namespace xb
