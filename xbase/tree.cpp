#include "xbase/tree.h"

#include <array>

namespace xb {
namespace {

constexpr size_t kMaxDepth = 200;

// Cuts a node into pieces that each fit a page, each with its page as `Node::encode` gives it. The entry at
// `changed` goes with the smaller part, and alone when it is the last of its level: ascending keys then leave full
// pages.
void split(Node node, size_t changed, std::vector<Tree::Piece>& pieces) {
  const size_t size = node.size();
  if (std::optional<std::string> page = node.encode()) return pieces.push_back({std::move(node), std::move(*page)});
  const size_t cut = changed + 1 == size && node.right == kNoPage ? changed : (size + (changed >= size / 2)) / 2;
  Node low{node.format, node.leaf, false, node.left, 0};
  Node high{node.format, node.leaf, false, 0, node.right};
  low.append(node, 0, cut);
  high.append(node, cut, size);
  split(std::move(low), 0, pieces);
  split(std::move(high), 0, pieces);
}

std::vector<Tree::Piece> split(Node node, size_t changed) {
  std::vector<Tree::Piece> pieces;
  split(std::move(node), changed, pieces);
  return pieces;
}

}  // namespace

// An entry of a page that was passed on the way down, kept in place of the page, which a later one may push
// out of the cache.
class Tree::Bound {
 public:
  void take(const Page& page, size_t index) {
    length_ = page.format.length;
    page.key(index).copy(key_.data(), length_);
    recno_ = page.recno(index);
    set_ = true;
  }
  explicit operator bool() const { return set_; }
  bool is(const Page& page, size_t index) const { return recno_ == page.recno(index) && view() == page.key(index); }
  bool below(const Page& page, size_t index) const {
    const int order = view().compare(page.key(index));
    return order < 0 || (order == 0 && recno_ < page.recno(index));
  }

 private:
  std::string_view view() const { return {key_.data(), length_}; }
  std::array<char, kMaxKeyLength> key_;
  size_t length_ = 0;
  uint32_t recno_ = 0;
  bool set_ = false;
};

// Each page on the way down must lie within the bounds that its parent sets: above the entry before its
// own in the parent (or the bound below that), and ending on its own entry there; and its siblings under
// the same parent must be its neighbours there. Below any entry but the first, the parent alone sets these,
// so a page found sound there once is sound there while the cached pages stand.
Tree::Path Tree::descend(const IndexEntry& probe, bool orEqual) {
  Path path;
  path.reserve(8);
  Bound low, high;
  std::optional<uint32_t> left, right;
  for (uint32_t offset = pages_.rootOf(headerOffset_); path.size() < kMaxDepth;) {
    const Page& page = node(offset);
    const bool placedByParent = !path.empty() && path.back().index > 0;
    if (!placedByParent || !pages_.liesUnder(offset, path.back().offset, path.back().index)) {
      const bool sound =
          page.root == path.empty() && (!left || page.left == *left) && (!right || page.right == *right) &&
          (path.empty() || (page.size() > 0 && high.is(page, page.size() - 1) && (!low || low.below(page, 0))));
      if (!sound) pages_.raiseDamaged("the page at " + std::to_string(offset) + " does not lie as its parent says");
      if (placedByParent) pages_.noteLiesUnder(offset, path.back().offset, path.back().index);
    }
    const size_t below = page.countBelow(probe, orEqual);
    path.push_back({offset, page.leaf ? below : std::min(below, page.size() - 1)});
    if (page.leaf) return path;
    const size_t index = path.back().index;
    if (index > 0) low.take(page, index - 1);
    high.take(page, index);
    left = index > 0 ? std::optional(page.child(index - 1)) : std::nullopt;
    right = index + 1 < page.size() ? std::optional(page.child(index + 1)) : std::nullopt;
    offset = page.child(index);
  }
  pages_.raiseDamaged("the tree runs in a circle");
}

std::optional<IndexEntry> Tree::neighbour(const IndexEntry& probe, bool above) {
  const auto [offset, below] = descend(probe, above).back();
  IndexEntry found;
  if (!walkLeaves(offset, below, probe, above, found, nullptr)) return std::nullopt;
  return found;
}

// Whether the probe is the entry at the place, in a leaf that is still cached as it was then. The leaf was checked
// against its parent or its sibling on the way there, and stands so while the cached pages do.
bool Tree::standsAt(const IndexEntry& probe, const LeafPlace& place) {
  if (place.state == 0 || place.state != pages_.state()) return false;
  const Page* const leaf = pages_.resident(place.offset, format_);
  return leaf && leaf->leaf && place.index < leaf->size() && leaf->recno(place.index) == probe.recno &&
         leaf->key(place.index) == probe.key;
}

bool Tree::neighbour(const IndexEntry& probe, bool above, IndexEntry& found, LeafPlace& place) {
  if (standsAt(probe, place)) return walkLeaves(place.offset, place.index + above, probe, above, found, &place);
  const auto [offset, below] = descend(probe, above).back();
  return walkLeaves(offset, below, probe, above, found, &place);
}

// From the place in the leaf at `offset` below which `below` entries lie, on to the first entry beyond the probe.
bool Tree::walkLeaves(uint32_t offset, size_t below, const IndexEntry& probe, bool above, IndexEntry& found,
                      LeafPlace* place) {
  for (std::set<uint32_t> passed;;) {
    const Page& leaf = node(offset);
    if (above ? below < leaf.size() : below > 0) {
      const size_t index = above ? below : below - 1;
      found.key.assign(leaf.key(index));
      found.recno = leaf.recno(index);
      // A leaf reached from its sibling is checked against its parent by the next walk's way down.
      if (place) *place = passed.empty() ? LeafPlace{offset, index, pages_.state()} : LeafPlace{};
      return true;
    }
    const uint32_t from = offset;
    offset = above ? leaf.right : leaf.left;
    if (offset == kNoPage) {
      if (place) *place = {};
      return false;
    }
    if (!passed.insert(offset).second) pages_.raiseDamaged("the leaves run in a circle");
    // The sibling must be a leaf that points back, and whose entries go on from those of this one.
    std::optional<IndexEntry> edge;
    if (leaf.size() > 0) edge = leaf.entry(above ? leaf.size() - 1 : 0);
    const Page& next = node(offset);
    const bool sound = next.leaf && !next.root && next.size() > 0 && (above ? next.left : next.right) == from &&
                       (!edge || (above ? *edge < next.entry(0) : next.entry(next.size() - 1) < *edge));
    if (!sound) pages_.raiseDamaged("the leaf at " + std::to_string(offset) + " does not go on from its sibling");
    below = next.countBelow(probe, above);
  }
}

std::vector<IndexEntry> Tree::entries() {
  std::set<uint32_t> seen;
  return entries(seen);
}

std::vector<IndexEntry> Tree::entries(std::set<uint32_t>& seen) {
  const uint32_t rootOffset = pages_.rootOf(headerOffset_);
  std::vector<uint32_t> level{rootOffset};
  std::vector<IndexEntry> above;  // the entry that stands for each page of the level
  for (;;) {
    const bool leaves = node(level[0]).leaf;
    std::vector<uint32_t> children;
    std::vector<IndexEntry> found;
    for (size_t i = 0; i < level.size(); ++i) {
      const Page& page = node(level[i]);
      const auto check = [&](bool sound, const char* what) {
        if (!sound) pages_.raiseDamaged("the page at " + std::to_string(level[i]) + what);
      };
      check(seen.insert(level[i]).second, " is used twice");
      check(page.leaf == leaves && page.root == (level[i] == rootOffset), " lies at the wrong depth");
      check(page.left == (i > 0 ? level[i - 1] : kNoPage) &&
                page.right == (i + 1 < level.size() ? level[i + 1] : kNoPage),
            " names the wrong siblings");
      for (size_t k = 0; k < page.size(); ++k) {
        found.push_back(page.entry(k));
        check(found.size() == 1 || found[found.size() - 2] < found.back(), " has keys out of order");
      }
      check(above.empty() || (page.size() > 0 && found.back() == above[i]), " does not end as its parent says");
      if (!page.leaf) {
        for (size_t k = 0; k < page.size(); ++k) children.push_back(page.child(k));
      }
    }
    if (leaves) return found;
    level = std::move(children);
    above = std::move(found);
  }
}

void Tree::insert(const IndexEntry& entry) {
  Path path = descend(entry, false);
  const size_t index = path.back().index;
  const Page& found = node(path.back().offset);
  if (index < found.size() && found.key(index) == entry.key && found.recno(index) == entry.recno) return;
  Node leaf = pages_.take(path.back().offset, format_);
  const size_t before = leaf.size();
  leaf.insert(index, entry.key, entry.recno);
  storeUpwards(std::move(path), std::move(leaf), before);
}

bool Tree::remove(const IndexEntry& entry) {
  Path path = descend(entry, false);
  const size_t index = path.back().index;
  const Page& found = node(path.back().offset);
  if (index == found.size() || found.key(index) != entry.key || found.recno(index) != entry.recno) return false;
  Node leaf = pages_.take(path.back().offset, format_);
  const size_t before = leaf.size();
  leaf.erase(index);
  storeUpwards(std::move(path), std::move(leaf), before);
  return true;
}

// Stores the changed node at the end of the path, which held `before` entries (it is out of the cache), and then
// each parent that this changes.
void Tree::storeUpwards(Path path, Node changed, std::optional<size_t> before) {
  for (; path.size() > 1; path.pop_back(), before.reset()) {
    const Step at = path.back();
    Step& inParent = path[path.size() - 2];
    Node parent = node(inParent.offset).toNode();
    if (changed.size() == 0) {
      setSibling(changed.left, &Node::right, changed.right);
      setSibling(changed.right, &Node::left, changed.left);
      pages_.free(at.offset);
      parent.erase(inParent.index);
    } else if (changed.size() >= (before ? *before : node(at.offset).size()) ||
               !mergeWithSibling(changed, inParent, parent)) {
      std::vector<Piece> pieces = split(std::move(changed), at.index);
      const Node& first = pieces[0].node;
      if (pieces.size() == 1 && first.key(first.size() - 1) == parent.key(inParent.index) &&
          first.recnos.back() == parent.recnos[inParent.index]) {
        return pages_.stage(at.offset, std::move(pieces[0].node), std::move(pieces[0].page));
      }
      const size_t added = pieces.size() - 1;
      parent.erase(inParent.index);
      storePieces(std::move(pieces), at.offset, parent, inParent.index);
      inParent.index += added;
    }
    changed = std::move(parent);
  }
  storeRoot(path[0], std::move(changed));
}

// The root keeps its page as the tree grows and shrinks, so the tag's header never changes.
void Tree::storeRoot(Step at, Node root) {
  if (root.size() == 0) root.leaf = true;
  while (!root.leaf && root.size() == 1) {
    const uint32_t child = root.children[0];
    root = node(child).toNode();
    pages_.free(child);
  }
  root.left = root.right = kNoPage;
  std::optional<std::string> page;
  while (!(page = root.encode())) {
    Node above{format_, false};
    storePieces(split(std::move(root), at.index), pages_.allocate(), above, 0);
    root = std::move(above);
  }
  root.root = true;
  pages_.stage(at.offset, std::move(root), std::move(*page));
}

// Joins a node with a sibling of the same parent when one page holds both.
bool Tree::mergeWithSibling(const Node& shrunk, Step& inParent, Node& parent) {
  if (parent.size() < 2) return false;
  const size_t first = std::min(inParent.index, parent.size() - 2);
  const uint32_t lowOffset = parent.children[first], highOffset = parent.children[first + 1];
  Node merged = first == inParent.index ? shrunk : node(lowOffset).toNode();
  const Node high = first == inParent.index ? node(highOffset).toNode() : shrunk;
  if (merged.leaf != high.leaf) pages_.raiseDamaged("leaves lie at different depths");
  merged.append(high, 0, high.size());
  merged.right = high.right;
  std::optional<std::string> page = merged.encode();
  if (!page) return false;

  setSibling(merged.right, &Node::left, lowOffset);
  pages_.free(highOffset);
  parent.erase(first + 1);
  parent.erase(first);
  parent.insertChild(first, merged, lowOffset);
  pages_.stage(lowOffset, std::move(merged), std::move(*page));
  inParent.index = first;
  return true;
}

// Stores the pieces as siblings, all but the first on new pages, and enters them in the parent.
void Tree::storePieces(std::vector<Piece> pieces, uint32_t firstOffset, Node& parent, size_t index) {
  uint32_t offset = firstOffset;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Node& piece = pieces[i].node;
    if (i + 1 < pieces.size()) {
      piece.right = pages_.allocate();
      pieces[i + 1].node.left = offset;
    } else if (i > 0) {
      setSibling(piece.right, &Node::left, offset);
    }
    parent.insertChild(index + i, piece, offset);
    const uint32_t next = piece.right;
    pages_.stage(offset, std::move(piece), std::move(pieces[i].page));
    offset = next;
  }
}

void Tree::setSibling(uint32_t offset, uint32_t Node::*side, uint32_t sibling) {
  if (offset == kNoPage) return;
  Node changed = node(offset).toNode();
  changed.*side = sibling;
  pages_.stage(offset, std::move(changed));
}

}  // namespace xb
