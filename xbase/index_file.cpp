/*
 * Keeps the tags of one index file in step with the rows of its table. Opening walks the directory
 * tree at offset 0 and reads the header of each tag listed there; `bind` then gives each tag a key
 * maker, an obstacle or both, and key-making calls need it first. A row change takes its old and
 * new keys from `keysOf` to `update`, which edits the trees and writes the row inside one
 * `pages_.writing` call. `verify` and `mendInterruptedChange` compare the entries a tag holds with
 * entries worked out afresh from the rows.
 */
#include "xbase/index_file.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/table_set.h"

namespace xb {
namespace {

namespace fs = std::filesystem;

// The directory is itself a tree: its keys are tag names filled up with spaces, and its record
// numbers are the offsets of the tag headers.
constexpr KeyFormat kDirectoryFormat{kTagNameLength, ' '};

// Insertion and removal both build their entry here, so that the bytes agree. `resize` also cuts a
// name that is longer than `kTagNameLength`.
IndexEntry directoryEntry(std::string name, uint32_t headerOffset) {
  name.resize(kTagNameLength, ' ');
  return {std::move(name), headerOffset};
}

// A binary tag of one page: the row count + 1, and from byte 16 one bit for each record number.
std::vector<IndexEntry> bitmapEntries(std::string_view page, const PageStore& pages) {
  constexpr size_t kBitsAt = 16;
  if (page.size() != kPageSize) pages.raiseDamaged("the file ends early");
  const uint32_t end = loadLe<uint16_t>(&page[2]);
  // The count is one past the last record number, so this limit keeps the byte index in the loop
  // below inside the page.
  if (end > (kPageSize - kBitsAt) * 8 || !(page[0] & 2)) raise(err::NotAvailable, pages.file().path(), "", "BINARY");
  std::vector<IndexEntry> entries;
  for (uint32_t recno = 1; recno < end; ++recno) {
    // Record 10, for example, is bit 2 of byte 17: 16 + 10 / 8 and 10 % 8. The bit of record 0 is
    // passed over, as record numbers start at 1.
    entries.push_back({page[kBitsAt + recno / 8] >> recno % 8 & 1 ? "T" : "F", recno});
  }
  // The entries arrive in record order, but `firstDifference` needs both of its lists sorted by
  // key.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What the tag should hold, worked out apart from the code that builds tags.
std::vector<IndexEntry> expectedEntries(const Tag& tag, const RowSource& rows) {
  std::vector<IndexEntry> entries;
  rows([&](const Row& row) {
    if (std::optional<std::string> key = tag.maker->keyOf(row)) entries.push_back({std::move(*key), row.recno()});
  });
  std::sort(entries.begin(), entries.end());
  if (tag.definition().unique) {
    const auto sameKey = [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key; };
    // `std::unique` keeps the first of each run of equal keys. After the sort that is the lowest
    // record number, the same row that `insertKey` lets hold a unique key.
    entries.erase(std::unique(entries.begin(), entries.end(), sameKey), entries.end());
  }
  return entries;
}

// Both lists must be sorted. With A1, C3 held and A1, B2, C3 due, the lists part at C3 against B2;
// C3 is not the smaller, so record 2 is missing. With the lists exchanged, B2 is the smaller held
// entry and is reported as standing under a wrong key.
std::optional<std::string> firstDifference(const std::vector<IndexEntry>& held, const std::vector<IndexEntry>& due) {
  const auto [extra, missing] = std::mismatch(held.begin(), held.end(), due.begin(), due.end());
  if (extra == held.end() && missing == due.end()) return std::nullopt;
  if (missing == due.end() || (extra != held.end() && *extra < *missing)) {
    return "record " + std::to_string(extra->recno) + " stands under a key that it does not have";
  }
  return "record " + std::to_string(missing->recno) + " is missing";
}

}  // namespace

// The obstacle is looked at first because a bitmap tag can have both a maker and an obstacle.
// Before `bind` a tag has neither, and `value()` throws `std::bad_optional_access`.
const KeyMaker& Tag::keys() const {
  if (obstacle) throw *obstacle;
  return maker.value();
}

File IndexFile::formatted(File file) {
  const TreeHeader header{.root = kTreeHeaderSize, .keyLength = kTagNameLength, .directory = true};
  // The header gives `kTreeHeaderSize` as its root, so the empty node has to follow it directly.
  file.write(0, header.encode() + *Node{kDirectoryFormat, true, true}.encode());
  return file;
}

IndexFile::IndexFile(File file, bool shared, size_t cacheBytes)
    : pages_(std::move(file), shared, cacheBytes), mark_(changeMarkOf(pages_.file().path()), !shared) {
  pages_.frozen([&] {
    const std::optional<TreeHeader> header = TreeHeader::decode(pages_.file().read(0, kTreeHeaderSize));
    if (!header || header->keyLength != kTagNameLength) pages_.raiseDamaged("no tag directory");
    for (const IndexEntry& listed : directory().entries()) tags_.push_back(readTag(listed));
  });
  // The directory lists tags by name. `add` puts each new tag behind the end of the file, so
  // ordering by header offset gives the order of creation.
  std::sort(tags_.begin(), tags_.end(), [](const Tag& a, const Tag& b) { return a.headerOffset < b.headerOffset; });
}

IndexFile::~IndexFile() {
  if (!mark_.held()) return;
  try {
    // No page is changed here; the empty action only serves to have the mark closed from within a
    // `writing` call. An `Error` must not leave the destructor.
    pages_.writing([] {}, [&](bool) { mark_.close(); });
  } catch (const Error&) {
    // A mark that was not set only has the next open look at it.
  }
}

Tree IndexFile::directory() { return {pages_, 0, kDirectoryFormat}; }

Tag IndexFile::readTag(const IndexEntry& listed) {
  const std::string name(platform::trimRight(listed.key));
  std::optional<TreeHeader> header = TreeHeader::decode(pages_.file().read(listed.recno, kTreeHeaderSize));
  if (!header || header->directory) pages_.raiseDamaged("malformed header of tag " + name);
  header->definition.name = name;
  // Weighted keys are padded with zeros; which other keys are is known only once the table is.
  const bool weighted = !header->definition.collation.empty();
  // A tag for which `bind` can make no key maker keeps this format; for the others `bind` replaces
  // it with the maker's own.
  return {*header, listed.recno, {header->keyLength, weighted ? '\0' : ' '}};
}

fs::path changeMarkOf(const fs::path& index) { return fs::path(index) += ".changing"; }

// Can be called again: tags that already have a maker or an obstacle are passed over. `add` and
// `mendInterruptedChange` put freshly read tags without a maker into `tags_`, and those need
// another `bind` before their keys can be made.
void IndexFile::bind(const Layout& layout, const std::function<uint32_t()>& rowCount) {
  layout_ = &layout;
  keySpans_.reset();
  const std::string path = pages_.file().path();
  for (Tag& tag : tags_) {
    if (tag.maker || tag.obstacle) continue;
    try {
      tag.maker.emplace(tag.header, layout);
      tag.format = tag.maker->format();
      // Raised only after the maker is in place: `keys()` then refuses the tag, so no row change
      // can touch it, while `verify` can still use the maker to check its bits against the rows.
      if (tag.header.bitmap) raise(err::NotAvailable, path, "tag " + tag.definition().name, "BINARY");
    } catch (const Error& error) {
      // Errors part three ways. A missing field means that the index belongs to another table and
      // stops the bind; a function, collation or syntax that cannot be handled becomes this tag's
      // obstacle and leaves the other tags usable; anything else counts as damage.
      if (error.number() == err::VariableNotFound) raise(err::IndexFileMismatch, path, error.message());
      if (error.number() != err::NotAvailable && error.number() != err::CollationNotAvailable &&
          error.number() != err::Syntax) {
        pages_.raiseDamaged(error.operation());
      }
      tag.obstacle.emplace(error.number(), error.message(), path, error.operation());
    }
  }
  // An index that was made for more rows mostly shows it in its root pages.
  pages_.frozen([&] {
    // The count is taken inside the same `frozen` call as the root pages it is compared with. With
    // 10 rows, a root entry for record 11 is damage, as is one for record 0.
    const uint32_t count = rowCount();
    for (const Tag& tag : tags_) {
      if (tag.header.bitmap) continue;
      const Page& root = treeOf(tag).root();
      for (size_t i = 0; i < root.size(); ++i) {
        const uint32_t recno = root.recno(i);
        if (recno == 0 || recno > count) pages_.raiseDamaged("tag " + tag.definition().name + " has unknown rows");
      }
    }
  });
}

// The pointer leads into `tags_`, so it holds only until `add` or `drop` changes that vector.
const Tag* IndexFile::find(std::string_view name) const {
  const auto found = std::find_if(tags_.begin(), tags_.end(),
                                  [&](const Tag& tag) { return platform::equalsNoCase(tag.definition().name, name); });
  return found == tags_.end() ? nullptr : &*found;
}

// `built` must be finished. Its pages are written first, behind everything else, where no
// directory entry leads to them yet; a failure there leaves the directory and `tags_` as they
// were. The old tag of that name is dropped before the new one is listed.
void IndexFile::add(TagBuilder& built) {
  // Rounds up to a whole page: with pages of 512 bytes, a file of 1300 bytes puts the tag at 1536.
  const uint32_t offset = (file().size() + kPageSize - 1) / kPageSize * kPageSize;
  built.writeTo(file(), offset);
  const IndexEntry listed = directoryEntry(built.definition().name, offset);
  drop(built.definition().name);
  pages_.writing([&] { directory().insert(listed); });
  tags_.push_back(readTag(listed));
  keySpans_.reset();
}

void IndexFile::settle() {
  constexpr uint32_t kCounterAt = 8;
  file().write(kCounterAt, std::string(4, '\0'));
  // The counter was written straight to the file and not through `pages_`, which therefore has to
  // forget what it knows.
  forget();
}

// A name that no tag has is no error. The directory entry is made from the tag's own spelling,
// since `find` ignores case. `tag` points into `tags_`, so the erase must come after its last use.
void IndexFile::drop(std::string_view name) {
  const Tag* const tag = find(name);
  if (!tag) return;
  pages_.writing([&] { directory().remove(directoryEntry(tag->definition().name, tag->headerOffset)); });
  tags_.erase(tags_.begin() + (tag - tags_.data()));
  keySpans_.reset();
}

std::optional<IndexEntry> IndexFile::neighbour(const Tag& tag, const IndexEntry& probe, bool above) {
  return pages_.reading([&] { return treeOf(tag).neighbour(probe, above); });
}

bool IndexFile::neighbour(const Tag& tag, const IndexEntry& probe, bool above, IndexEntry& found, LeafPlace& place) {
  return pages_.reading([&] { return treeOf(tag).neighbour(probe, above, found, place); });
}

// Starts no `frozen` or `writing` call of its own; its callers are already inside one. The page of
// a bitmap tag is not entered in `seen`.
std::vector<IndexEntry> IndexFile::entriesOf(const Tag& tag, std::set<uint32_t>& seen) {
  if (!tag.header.bitmap) return treeOf(tag).entries(seen);
  return bitmapEntries(file().read(tag.header.root, kPageSize), pages_);
}

std::vector<IndexEntry> IndexFile::entries(const Tag& tag) {
  std::set<uint32_t> seen;
  return pages_.frozen([&] { return entriesOf(tag, seen); });
}

RowKeys IndexFile::keysOf(const Row& row) const {
  RowKeys keys;
  // Slot i belongs to `tags_[i]`, and `update` pairs them by that position, so the tags must not
  // change in between. A single tag with an obstacle makes this raise, before anything is written.
  for (const Tag& tag : tags_) keys.push_back(tag.keys().keyOf(row));
  return keys;
}

// The spans are worked out on the first call and kept, as is the finding that they cannot be
// known. An index without tags has no spans, so once it is bound any two records of equal length
// count as alike.
bool IndexFile::sameKeys(std::string_view before, std::string_view after) {
  if (!keySpans_) {
    KeySpans& worked = keySpans_.emplace();
    std::vector<const Column*> fields;
    bool deleted = false;
    worked.known = layout_ && std::all_of(tags_.begin(), tags_.end(), [&](const Tag& tag) {
      return tag.maker && !tag.obstacle && tag.maker->addFieldsRead(fields, deleted);
    });
    if (!worked.known) return false;
    const auto recordLength = static_cast<size_t>(layout_->recordLength());
    std::vector<std::pair<size_t, size_t>> spans;  // from, to
    // The deletion mark is the first byte of the record.
    if (deleted) spans.emplace_back(0, 1);
    for (const Column* field : fields) {
      spans.emplace_back(field->offset, field->offset + field->length);
      // Whether the value is null, and how long a varying one is, lies in the flags.
      if (field->nullBit >= 0 || field->lengthBit >= 0) spans.emplace_back(layout_->flagsOffset(), recordLength);
    }
    std::sort(spans.begin(), spans.end());
    for (const auto& [from, to] : spans) {
      // Joins spans that overlap or touch. Fields at 1 to 11, 11 to 15 and 20 to 24 give (1, 10),
      // which grows to (1, 14), and then (20, 4). The maximum below keeps a span from shrinking
      // when the next one lies wholly inside it.
      if (!worked.spans.empty() && from <= worked.spans.back().first + worked.spans.back().second) {
        auto& [lastFrom, lastLength] = worked.spans.back();
        lastLength = std::max(lastLength, to - lastFrom);
      } else {
        worked.spans.emplace_back(from, to - from);
      }
    }
  }
  if (!keySpans_->known || before.size() != after.size()) return false;
  return std::all_of(keySpans_->spans.begin(), keySpans_->spans.end(), [&](const auto& span) {
    // Without this test `compare` would throw for a start past the end, and would cut short a span
    // that runs over it.
    return span.first + span.second <= before.size() &&
           before.compare(span.first, span.second, after, span.first, span.second) == 0;
  });
}

bool IndexFile::readsMemo() const {
  return std::any_of(tags_.begin(), tags_.end(), [](const Tag& tag) { return tag.keys().readsMemo(); });
}

void IndexFile::update(uint32_t recno, const RowKeys& before, const RowKeys& after, const RowSource& rows,
                       const std::function<void()>& writeRow) {
  // With no key changed, the row is written without entering `pages_.writing` or setting the mark.
  if (before == after) return writeRow();
  // The mark is set before the first page is written and cleared once the change is whole; a change that failed
  // after writing pages leaves it set, for the tags to be mended from the rows.
  bool marked = false;
  pages_.writing(
      [&] {
        for (size_t i = 0; i < tags_.size(); ++i) {
          if (before[i] == after[i]) continue;
          // The old entry goes before the new one comes. The row itself is not written yet, so
          // `rows` still shows it with its old values.
          if (before[i]) removeKey(tags_[i], {*before[i], recno}, rows);
          if (after[i]) insertKey(tags_[i], {*after[i], recno});
        }
        // By now each tag has accepted its new key; a uniqueness error from `insertKey` has left
        // this function before the mark is set and the row written.
        marked = mark_.set();
        writeRow();
      },
      [&](bool whole) {
        if (!marked) return;
        // A failed change that altered no page has left nothing to mend, so its mark is cleared
        // like that of a whole one.
        if (whole || !pages_.changedPages()) return mark_.clear();
        mark_.keep();
      });
}

std::vector<std::string> IndexFile::mendInterruptedChange(const RowSource& rows) {
  const fs::path mark = changeMarkOf(file().path());
  std::vector<std::string> mended;
  // A quick look without the lock, for the usual case of no mark. The mark is tested again inside
  // `writing`, since its writer may have finished in the meantime.
  if (!platform::fileInfo(mark) || !layout_) return mended;
  std::vector<std::pair<size_t, IndexEntry>> rebuilt;
  // A writer that is still open makes the mark anew.
  const auto settle = [&](bool whole) {
    // When mending fails the mark stays, so that a later call tries again.
    if (whole) File::remove(mark);
  };
  pages_.writing([&] {
    if (!ChangeMark::isSet(mark)) return;  // the writer was alive, and is done
    for (size_t i = 0; i < tags_.size(); ++i) {
      const Tag& tag = tags_[i];
      if (!tag.maker || tag.header.bitmap) continue;
      std::set<uint32_t> seen;
      std::optional<std::string> finding;
      try {
        finding = firstDifference(entriesOf(tag, seen), expectedEntries(tag, rows));
      } catch (const Error& error) {
        // A tree too damaged to be read is a finding too, and is built anew; other errors end the
        // mending.
        if (error.number() != err::IndexNotMatch) throw;
        finding = error.operation();
      }
      if (!finding) continue;
      TagBuilder built(tag.definition(), *layout_, 0);
      rows([&](const Row& row) { built.add(row); });
      built.finish();
      const uint32_t offset = (file().size() + kPageSize - 1) / kPageSize * kPageSize;
      built.writeTo(file(), offset);
      const IndexEntry listed = directoryEntry(tag.definition().name, offset);
      directory().remove(directoryEntry(tag.definition().name, tag.headerOffset));
      directory().insert(listed);
      rebuilt.emplace_back(i, listed);
      mended.push_back("tag " + tag.definition().name + " built anew after an interrupted change: " + *finding);
    }
  }, settle);
  // Done only after the `writing` call has succeeded; until then `tags_` goes on describing the
  // old trees.
  for (const auto& [i, listed] : rebuilt) tags_[i] = readTag(listed);
  return mended;
}

void IndexFile::removeKey(const Tag& tag, const IndexEntry& entry, const RowSource& rows) {
  Tree tree = treeOf(tag);
  const bool removed = tree.remove(entry);
  if (removed && tag.definition().unique) {
    // The next row with this key takes the place of the removed one. If records 2, 5 and 9 share a
    // key and 2 leaves it, 5 is entered. The leaving row is excluded by number, because `rows` may
    // still show its old key.
    uint32_t heir = 0;
    rows([&](const Row& row) {
      if (heir == 0 && row.recno() != entry.recno && tag.keys().keyOf(row) == entry.key) heir = row.recno();
    });
    if (heir != 0) tree.insert({entry.key, heir});
  } else if (!removed && !tag.definition().unique) {
    // The row was entered under another key; it must not end up in the tag twice.
    for (const IndexEntry& stale : tree.entries()) {
      // Removing while looping is possible because `entries()` has returned a list of its own.
      if (stale.recno == entry.recno) tree.remove(stale);
    }
  }
}

void IndexFile::insertKey(const Tag& tag, const IndexEntry& entry) {
  Tree tree = treeOf(tag);
  if (tag.definition().unique || tag.definition().candidate) {
    // Record numbers start at 1, so a probe with 0 lies before every entry of this key and finds
    // the first of them.
    const std::optional<IndexEntry> holder = tree.neighbour({entry.key, 0}, true);
    if (holder && holder->key == entry.key) {
      if (tag.definition().candidate) raise(err::UniquenessViolated, file().path(), "write", tag.definition().name);
      // A unique key stays with its lowest record: if 7 holds it, 9 is left out, while 3 takes its
      // place.
      if (holder->recno < entry.recno) return;
      tree.remove(*holder);
    }
  }
  tree.insert(entry);
}

std::vector<std::string> IndexFile::verify(const RowSource& rows) {
  std::vector<std::string> findings;
  // Turns damage into a finding, so that one bad tag does not keep the others from being checked.
  // Errors of other kinds, such as a failed read, still end the check.
  const auto examine = [&](const std::string& subject, const std::function<std::optional<std::string>()>& check) {
    try {
      if (const std::optional<std::string> finding = check()) findings.push_back(subject + ": " + *finding);
    } catch (const Error& error) {
      // A null in a candidate key, as only another program can have written it.
      if (error.number() == err::NullNotAllowed) return findings.push_back(subject + ": " + error.message());
      if (error.number() != err::IndexNotMatch) throw;
      findings.push_back(subject + ": " + error.operation());
    }
  };
  pages_.frozen([&] {
    // One set runs through the directory, the free pages and then each tag, so that the walk of a
    // tree knows the pages taken before it.
    std::set<uint32_t> seen;
    examine("tag directory", [&] {
      directory().entries(seen);
      for (const uint32_t offset : pages_.freePages()) seen.insert(offset);
      return std::nullopt;
    });
    for (const Tag& tag : tags_) {
      examine("tag " + tag.definition().name, [&]() -> std::optional<std::string> {
        // Read before the obstacle is considered, so that damaged pages show even in a tag whose
        // keys cannot be made.
        const std::vector<IndexEntry> held = entriesOf(tag, seen);
        // A function or collation that this engine does not know leaves the keys unchecked; damage does not.
        if (tag.obstacle && tag.obstacle->number() == err::Syntax) return "its expressions do not parse";
        if (!tag.maker) return std::nullopt;
        if (!tag.definition().collation.empty() && tag.maker->kind() != Value::Kind::Text) {
          return "its header names a collation, but its key is no text";
        }
        return firstDifference(held, expectedEntries(tag, rows));
      });
    }
  });
  return findings;
}

}  // namespace xb
