// The structural compound index of a table (.cdx) or container (.dcx).
#pragma once

#include <functional>

#include "xbase/change_mark.h"
#include "xbase/error.h"
#include "xbase/index_build.h"
#include "xbase/tree.h"

namespace xb {

struct Tag {
  TreeHeader header;
  uint32_t headerOffset = 0;
  KeyFormat format;
  // Once the index is bound to its table: how keys are made, or why this engine cannot make them.
  std::optional<KeyMaker> maker;
  std::optional<Error> obstacle;

  const TagDefinition& definition() const { return header.definition; }
  const KeyMaker& keys() const;  // raises the obstacle
};

// The key of one row in each tag; nothing where the tag's filter leaves the row out.
using RowKeys = std::vector<std::optional<std::string>>;

// Calls its argument for every row of the table, in record order.
using RowSource = std::function<void(const std::function<void(const Row&)>&)>;

// Where the index's `ChangeMark` stands.
std::filesystem::path changeMarkOf(const std::filesystem::path& index);

class IndexFile {
 public:
  // Error 114 when the directory or a tag's header is malformed.
  IndexFile(File file, bool shared, size_t cacheBytes = PageStore::kDefaultCacheBytes);
  ~IndexFile();  // deletes the change mark that this handle made, unless it stays for a mend
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  // Makes an empty file an index without tags.
  static File formatted(File file);

  File& file() { return pages_.file(); }
  void forget() { pages_.forget(); }
  const PageStore& pages() const { return pages_; }

  // Compiles the tags for the table's fields: error 19 when one names a field that is not there,
  // 114 when one cannot belong to the table. The layout must outlive the index.
  void bind(const Layout& layout, const std::function<uint32_t()>& rowCount);

  const std::vector<Tag>& tags() const { return tags_; }  // in the order of their creation
  const Tag* find(std::string_view name) const;
  // In place of a tag of the same name. The pages of a dropped tag lie unused until the file is rebuilt.
  void add(TagBuilder& built);
  void drop(std::string_view name);
  // For a file whose tags were all just built: its change counter back at 0, as the main program leaves it.
  void settle();

  std::optional<IndexEntry> neighbour(const Tag& tag, const IndexEntry& probe, bool above);
  // The same into `found`, going on from `place` where it still holds (`Tree::neighbour`).
  bool neighbour(const Tag& tag, const IndexEntry& probe, bool above, IndexEntry& found, LeafPlace& place);
  std::vector<IndexEntry> entries(const Tag& tag);  // ascending, whatever the tag's direction

  RowKeys keysOf(const Row& row) const;
  // Whether two versions of a row's record are alike in every byte that a tag's key or filter is made from, so that
  // their keys are the same: false also when a tag's key cannot be told from the record alone.
  bool sameKeys(std::string_view before, std::string_view after);
  bool readsMemo() const;
  // Moves a row from its old keys to its new ones. `writeRow` runs under the index lock, once
  // nothing more can be refused. `rows` is read only to find the next row of a unique key.
  void update(uint32_t recno, const RowKeys& before, const RowKeys& after, const RowSource& rows,
              const std::function<void()>& writeRow);
  // After an update that failed: whether it changed any page all the same.
  bool changedPages() const { return pages_.changedPages(); }

  // Checks every page, and every tag against the rows; one line for each finding.
  std::vector<std::string> verify(const RowSource& rows);
  // When a writer was killed inside a change: builds anew, under the index lock, each tag that is out of step
  // with the rows, and says which. Nothing when no change was cut off. Needs the index bound.
  std::vector<std::string> mendInterruptedChange(const RowSource& rows);

 private:
  Tree treeOf(const Tag& tag) { return {pages_, tag.headerOffset, tag.format}; }
  Tree directory();
  Tag readTag(const IndexEntry& listed);
  std::vector<IndexEntry> entriesOf(const Tag& tag, std::set<uint32_t>& seen);
  void removeKey(const Tag& tag, const IndexEntry& entry, const RowSource& rows);
  void insertKey(const Tag& tag, const IndexEntry& entry);

  PageStore pages_;
  ChangeMark mark_;
  std::vector<Tag> tags_;
  const Layout* layout_ = nullptr;
  // The spans of the record, as offset and length, that sameKeys compares; worked out when first needed, and again
  // once the tags change. Nothing in them when the keys cannot be told from the record.
  struct KeySpans {
    bool known;  // no initialiser here, which clang would refuse to value-initialise inside the class
    std::vector<std::pair<size_t, size_t>> spans;
  };
  std::optional<KeySpans> keySpans_;
};

}  // namespace xb
