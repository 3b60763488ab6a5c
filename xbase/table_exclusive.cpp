// The operations of Table that need it exclusively: tags, packing and restructuring.
#include <cassert>
#include <deque>
#include <future>
#include <thread>

#include "xbase/table.h"
#include "xbase/table_set.h"

namespace xb {
namespace {

// Below this, starting a thread costs more than it saves.
constexpr uint32_t kRowsWorthAThread = 20000;

bool kept(const char* record, Table::Keep keep) { return keep == Table::Keep::All || record[0] != '*'; }

// Visits the rows that stay, under the record numbers they will have.
template <class Visit>
uint32_t forEachKept(const TableFile& dbf, Table::Keep keep, Visit visit) {
  uint32_t count = 0;
  if (keep == Table::Keep::None) return count;
  dbf.forEachRecord([&](char* record, uint32_t) {
    // The number goes up before the visit: of rows 1, 2 and 3 with 2 marked as deleted, Live
    // visits row 3 as 2. Tags and rows are written in separate passes and fit together only
    // because both take their numbers from here.
    if (kept(record, keep)) visit(record, ++count);
  });
  return count;
}

// Deferred work runs when get() is called, in the thread that calls it. Work in its own thread is
// waited for by the future's destructor too, so whatever the work refers to must be declared
// before the future.
template <class Work>
auto inBackground(const TableFile& dbf, Work work) {
  return std::async(dbf.knownCount() < kRowsWorthAThread ? std::launch::deferred : std::launch::async, work);
}

}  // namespace

void Table::requireExclusive() const {
  if (!dbf_.exclusive()) raise(err::ExclusiveRequired, path());
}

TagBuilder Table::buildTag(const TagDefinition& definition, Keep keep) const {
  TagBuilder builder(definition, layout(), dbf_.knownCount());
  forEachKept(dbf_, keep, [&](const char* record, uint32_t recno) { builder.add(row(record, recno)); });
  builder.finish();
  return builder;
}

void Table::createTag(const TagDefinition& definition) {
  assert(dbf_.exclusive());
  TagBuilder built = buildTag(definition, Keep::All);
  if (!index_) {
    // The header announces no index until the first tag is in it. openIndex raises an error for an
    // announced file that is missing, so a run cut off in between must leave a table that counts
    // as having none.
    dbf_.setHasIndex(false);
    File file = File::recreate(indexPathOf(path()));
    file.inheritAccess(dbf_.file());
    file.mapForReads();
    index_.emplace(IndexFile::formatted(std::move(file)), false);
  }
  index_->add(built);
  bindIndex();
  dbf_.setHasIndex(true);
}

void Table::deleteTag(std::string_view name) {
  assert(dbf_.exclusive());
  if (!index_ || !index_->find(name)) raise(err::TagNotFound, path(), "delete tag " + std::string(name));
  if (index_->tags().size() == 1) return deleteAllTags();
  index_->drop(name);
}

// The flag goes before the file, because openIndex refuses a table whose header announces an index
// that is gone. prepareWrite calls this with the index closed, so index_ may be empty here.
void Table::deleteAllTags() {
  assert(dbf_.exclusive());
  dbf_.setHasIndex(false);
  index_.reset();
  removeFile(indexPathOf(path()));
}

// Builds every tag into an empty file; those of a large table several at a time.
void Table::writeTags(File& file, Keep keep) const { writeTags(file, keep, tags()); }

void Table::writeTags(File& file, Keep keep, const std::vector<TagDefinition>& definitions) const {
  // hardware_concurrency() is 0 where the number is unknown, which gives one build at a time; 16
  // cores give 6.
  const size_t atOnce = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  IndexFile index(IndexFile::formatted(File::open(file.path())), false);
  std::deque<std::future<TagBuilder>> building;
  // Taking the oldest build first adds the tags in the order of their definitions, whichever is
  // done first, and keeps the adding in one thread.
  const auto addOldest = [&] {
    TagBuilder built = building.front().get();
    building.pop_front();
    index.add(built);
    index.file().startSync();
  };
  for (const TagDefinition& definition : definitions) {
    if (building.size() == atOnce) addOldest();
    building.push_back(inBackground(dbf_, [this, definition, keep] { return buildTag(definition, keep); }));
  }
  while (!building.empty()) addOldest();
  index.settle();
}

// Rows keep their numbers, so the index alone is replaced. The old one must stay open until
// writeTags has asked tags() for its definitions.
void Table::reindex() {
  assert(dbf_.exclusive());
  if (!index_) return;
  Replacement replacement(dbf_.file(), true);
  writeTags(replacement.newIndex(), Keep::All);
  replacement.commitIndex();
  openIndex();
}

void Table::writeRows(Replacement& replacement, Keep keep, std::optional<bool> hasIndex) const {
  std::vector<const Column*> memoColumns;
  for (const Column& column : layout().columns()) {
    if (column.inMemoFile()) memoColumns.push_back(&column);
  }
  std::optional<MappedFile> oldMemos;
  std::optional<MemoWriter> newMemos;
  if (memo_) {
    oldMemos.emplace(memo_->file());
    newMemos.emplace(replacement.newMemo(), memo_->blockSize());
  }
  Appender out(replacement.table(), dbf_.headerLength());
  const uint32_t count = forEachKept(dbf_, keep, [&](char* record, uint32_t recno) {
    for (const Column* column : memoColumns) {
      const uint32_t block = row(record, recno).memoBlock(*column);
      // Block 0 means no memo and stays 0. For any other, the record gets its new block number
      // before it is added to the output.
      if (block != 0) storeLe(record + column->offset, newMemos->addStored(memo_->stored(*oldMemos, block)));
    }
    out.add(row(record, recno).record());
  });
  out.add({&TableFile::kEndMark, 1});
  out.flush();
  if (newMemos) newMemos->finish();
  // The header comes last because the number of rows is known only now.
  replacement.table().write(0, dbf_.headerFor(count, hasIndex.value_or(index_.has_value()), true));
}

void Table::rewrite(Keep keep) {
  assert(dbf_.exclusive());
  Replacement replacement(dbf_.file());
  File* const newIndex = index_ ? &replacement.newIndex() : nullptr;
  std::future<void> rowsWritten = inBackground(dbf_, [&] { writeRows(replacement, keep); });
  if (newIndex) writeTags(*newIndex, keep);
  // Runs the work now if it was deferred, and throws again what it threw, so that commit is not
  // reached with half the rows.
  rowsWritten.get();
  adopt(replacement.commit(), dbf_.currentFields());
}

void Table::replaceTags(const std::vector<TagDefinition>& tags, bool pack) {
  assert(dbf_.exclusive());
  if (!pack && tags.empty()) return deleteAllTags();
  Replacement replacement(dbf_.file());
  File* const newIndex = tags.empty() ? nullptr : &replacement.newIndex();
  if (!pack) {
    writeTags(*newIndex, Keep::All, tags);
    replacement.commitIndex();
    // The flag follows the file into place, and openIndex looks for the file only when it is set.
    dbf_.setHasIndex(true);
    dbf_.file().sync();
    openIndex();
    return;
  }
  std::future<void> rowsWritten = inBackground(dbf_, [&] { writeRows(replacement, Keep::Live, newIndex != nullptr); });
  if (newIndex) writeTags(*newIndex, Keep::Live, tags);
  rowsWritten.get();
  adopt(replacement.commit(), dbf_.currentFields());
}

void Table::rebuild(const std::vector<Field>& fields) {
  assert(dbf_.exclusive());
  TableHeader header = dbf_.header();
  header.fields = fields;
  // The tags do not come over: appendFrom writes without an index, and adopt finds none announced.
  header.hasIndex = false;
  Replacement replacement(dbf_.file());
  replacement.table().write(0, header.encode() + TableFile::kEndMark);
  // A second handle on the new file, which the replacement holds exclusively.
  Table rebuilt(File::open(replacement.table().path()), true);
  // appendFrom pairs fields by name, and the header just written has long names cut to ten
  // letters.
  rebuilt.dbf_.useNamesOf(fields);
  if (rebuilt.layout().hasMemo()) {
    File& memo = replacement.newMemo();
    MemoWriter(memo, memo_ ? memo_->blockSize() : MemoFile::kDefaultBlockSize).finish();
    rebuilt.memo_.emplace(File::open(memo.path()), false);
  }
  rebuilt.appendFrom(*this, true, {});
  // Every row must have come over, marked ones too, before the new files take the place of the old.
  if (rebuilt.dbf_.count() != dbf_.count()) raise(err::WriteFailed, path(), "rebuild");
  adopt(replacement.commit(), fields);
}

// The names must be in the layout before openIndex binds the index to it.
void Table::adopt(File claimed, const std::vector<Field>& fields) {
  index_.reset();
  dbf_ = TableFile(std::move(claimed), true);
  dbf_.useNamesOf(fields);
  openMemo();
  openIndex();
}

}  // namespace xb
