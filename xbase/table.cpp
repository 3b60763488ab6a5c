#include "xbase/table.h"

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/table_set.h"

namespace xb {
namespace {

namespace fs = std::filesystem;
using Kind = Value::Kind;

bool holdsDigits(const Column& column) { return column.type == 'N' || column.type == 'F'; }

// Whether the stored bytes can be taken over as they are, so that no digit passes through a double.
bool sameStorage(const Column& from, const Column& to) {
  if (holdsDigits(from) && holdsDigits(to)) return from.decimals == to.decimals && from.length <= to.length;
  return from.type == to.type && from.length == to.length && !from.inMemoFile() && from.lengthBit < 0;
}

std::string asText(const Value& value, const Column& from, const Column& to) {
  switch (value.kind()) {
    case Kind::Number: {
      const bool aligned = holdsDigits(from) && to.type == 'C' && from.length <= to.length;
      return aligned ? str(value.number(), from.length, from.decimals) : fixed(value.number(), from.decimals);
    }
    case Kind::Date:
    case Kind::DateTime:
      return dtos(value.date());
    case Kind::Logical:
      return value.logical() ? "T" : "F";
    default:
      return from.type == 'C' ? std::string(platform::trimRight(value.text())) : value.text();
  }
}

// A value of one field as a value of another; nothing where there is no sense in it.
std::optional<Value> converted(const Value& value, const Column& from, const Column& to) {
  if (value.isNull()) return to.nullable ? std::optional(value) : std::nullopt;
  if (interchangeable(to.kind(), Kind::Text)) return asText(value, from, to);
  if (interchangeable(to.kind(), value.kind())) return value;
  if (value.empty()) return std::nullopt;
  const std::string_view text = platform::trim(value.text());
  if (to.kind() == Kind::Number) {
    if (value.isLogical()) return 1;
    return value.isText() ? std::optional<Value>(val(text)) : std::nullopt;
  }
  if (to.kind() == Kind::Logical) return value.isNumber() || text.find_first_of("TtYy") == 0;
  const int digits = text.size() == 8 ? static_cast<int>(std::clamp(val(text), 0.0, 99999999.0)) : 0;
  return Date::fromYmd(digits / 10000, digits / 100 % 100, digits % 100);
}

// A free copy of a container's table knows its fields by their first ten letters.
const Column* counterpart(const Column& column, const Layout& own, const Layout& other) {
  if (const Column* same = other.find(column.name)) return same;
  const std::string cut = column.name.substr(0, 10);
  return own.find(cut) ? nullptr : other.find(cut);
}

}  // namespace

std::unique_ptr<Table> Table::open(const fs::path& path, bool exclusive) {
  File file = File::open(path);
  claimTable(file, exclusive);
  std::unique_ptr<Table> table(new Table(std::move(file), exclusive));
  table->openMemo();
  return table;
}

std::unique_ptr<Table> Table::create(const fs::path& path, const TableHeader& header) {
  File file = File::create(path);
  try {
    claimTable(file, true);
    if (Layout(header.fields).hasMemo()) {
      File memo = File::recreate(memoPathOf(path));
      MemoWriter(memo, MemoFile::kDefaultBlockSize).finish();
    }
    file.write(0, header.encode() + TableFile::kEndMark);
    file.mapForReads();
  } catch (const Error&) {
    removeFile(path);
    throw;
  }
  std::unique_ptr<Table> table(new Table(std::move(file), true));
  table->dbf_.useNamesOf(header.fields);
  table->openMemo();
  return table;
}

void Table::openMemo() {
  memo_.reset();
  if (!layout().hasMemo()) return;
  const fs::path memoPath = memoPathOf(path());
  if (!platform::fileInfo(memoPath)) raise(err::InvalidMemo, memoPath, "open");
  memo_.emplace(File::open(memoPath), !dbf_.exclusive());
  memo_->watchRows(&dbf_.file(), &dbf_.writers());
}

void Table::openIndex() {
  index_.reset();
  if (!dbf_.header().hasIndex) return;
  const fs::path indexPath = indexPathOf(path());
  if (!platform::fileInfo(indexPath)) raise(err::StructuralCdxMissing, indexPath, "open");
  index_.emplace(File::open(indexPath), !dbf_.exclusive());
  bindIndex();
}

std::vector<std::string> Table::mendIndex() {
  if (!index_ || !dbf_.file().isWritable() || !index_->file().isWritable()) return {};
  std::vector<std::string> mended = index_->mendInterruptedChange(rows());
  if (!mended.empty()) bindIndex();
  return mended;
}

void Table::bindIndex() {
  index_->bind(layout(), [&] { return dbf_.count(); });
}

std::vector<TagDefinition> Table::tags() const {
  std::vector<TagDefinition> definitions;
  if (!index_) return definitions;
  for (const Tag& tag : index_->tags()) definitions.push_back(tag.definition());
  return definitions;
}

std::string Table::read(uint32_t recno) const {
  std::string record;
  read(recno, record);
  return record;
}

void Table::read(uint32_t recno, std::string& record) const {
  record.resize(layout().recordLength());
  if (holdsLock(recno)) {
    dbf_.read(recno, 1, record.data());
  } else {
    // The second read of a row that is not too long goes to the stack.
    char onStack[4096];
    std::string onHeap(record.size() > sizeof onStack ? record.size() : 0, '\0');
    dbf_.readUnlocked(recno, 1, record.data(), onHeap.empty() ? onStack : onHeap.data());
  }
}

RowSource Table::rows() {
  return [this](const std::function<void(const Row&)>& visit) {
    dbf_.count();
    dbf_.forEachRecord([&](const char* record, uint32_t recno) { visit(row(record, recno)); });
  };
}

bool Table::lockRecord(uint32_t recno, Wait wait) {
  if (holdsLock(recno)) return true;
  unlock();
  if (!dbf_.file().lock(recordLock(recno), LockKind::Exclusive, wait)) return false;
  lockedRecord_ = recno;
  return true;
}

bool Table::lockFile(Wait wait) {
  if (dbf_.exclusive()) return true;
  return fileLocked_ = dbf_.file().lock(dbf_.fileLock(), LockKind::Exclusive, wait);
}

void Table::unlock() {
  if (fileLocked_ || lockedRecord_ != 0) dbf_.file().unlock(dbf_.fileLock());
  fileLocked_ = false;
  lockedRecord_ = 0;
}

// Rows must not change behind the back of an index that was left closed.
void Table::prepareWrite() {
  dbf_.file().requireWritable();
  if (!dbf_.header().hasIndex || index_) return;
  requireExclusive();
  deleteAllTags();
}

void Table::set(Draft& draft, const Column& column, const Value& value) const {
  layout().store(column, value, draft.record);
  if (column.inMemoFile()) draft.memos.push_back({&column, value.text()});
}

void Table::set(Draft& draft, const FieldValues& values) const {
  for (const auto& [name, value] : values) set(draft, layout().require(name), value);
}

void Table::writeMemos(Draft& draft, bool inPlace) {
  for (const auto& [column, data] : draft.memos) {
    char* const block = &draft.record[column->offset];
    const MemoType type = column->type == 'G' ? MemoType::Object : MemoType::Text;
    // Kept before the write, which may fail half way.
    MemoFile::Overwritten& overwritten = draft.overwritten.emplace_back();
    storeLe(block, memo_->write(inPlace ? loadLe<uint32_t>(block) : 0, data, type, &overwritten));
    if (overwritten.bytes.empty()) draft.overwritten.pop_back();
  }
  draft.memos.clear();
}

// Writes the row with its memos and keys; `before` is null for a new row. A write that fails takes back what it
// wrote, so that the failure it reports leaves no trace once the next open has mended the tags.
void Table::store(uint32_t recno, const std::string* before, Draft& draft) {
  bool rowBegun = false;
  const auto writeRow = [&] {
    writeMemos(draft, true);
    rowBegun = true;
    if (!before) dbf_.append(draft.record);
    if (before && draft.record != *before) dbf_.write(recno, draft.record);
  };
  try {
    // A change that leaves every byte which the keys are made from as it was leaves the tags as they are.
    if (!index_ || (before && index_->sameKeys(*before, draft.record))) return writeRow();
    const RowKeys oldKeys = before ? index_->keysOf(row(before->data(), recno)) : RowKeys(index_->tags().size());
    // A key made from a memo needs the new memo first, and the old one must survive a refusal.
    if (index_->readsMemo()) writeMemos(draft, false);
    index_->update(recno, oldKeys, index_->keysOf(row(draft.record.data(), recno)), rows(), writeRow);
  } catch (const Error&) {
    // Our lock on the row, and on the header for a new one, keeps others away from what goes back.
    takeBack(recno, before, draft, rowBegun);
    // Pages that were written hold the change, and the index's change mark stands: the tags are mended to the rows
    // that stand now, here or at the next open.
    if (index_ && index_->changedPages()) {
      try {
        mendIndex();
      } catch (const Error&) {
      }
    }
    throw;
  }
}

void Table::takeBack(uint32_t recno, const std::string* before, Draft& draft, bool rowBegun) noexcept {
  try {
    if (rowBegun && !before) dbf_.withdrawLast();
    if (rowBegun && before && draft.record != *before) dbf_.write(recno, *before);
    for (auto put = draft.overwritten.rbegin(); put != draft.overwritten.rend(); ++put) memo_->putBack(*put);
  } catch (const Error&) {
    // A second failure: what it could not take back stands, and the error already on its way reports the first.
  }
  draft.overwritten.clear();
}

std::string Table::change(uint32_t recno, const FieldValues& values, std::optional<bool> deleted, Wait wait) {
  prepareWrite();
  const ScopedLock lock(holdsLock(recno) ? nullptr : &dbf_.file(), recordLock(recno), LockKind::Exclusive, wait,
                        err::RecordInUse);
  const std::string before = read(recno);
  Draft draft{before};
  set(draft, values);
  if (deleted) draft.record[0] = *deleted ? '*' : ' ';
  store(recno, &before, draft);
  return std::move(draft.record);
}

std::string Table::append(const FieldValues& values, Wait wait) {
  Draft draft{layout().blankRecord()};
  set(draft, values);
  return appendDraft(std::move(draft), wait);
}

std::string Table::appendDraft(Draft draft, Wait wait) {
  prepareWrite();
  const ScopedLock header(dbf_.exclusive() ? nullptr : &dbf_.file(), kHeaderLock, LockKind::Exclusive, wait);
  const uint32_t recno = dbf_.count() + 1;
  if (!lockRecord(recno, wait)) raise(err::FileInUse, path(), "append");  // somebody holds the file lock
  try {
    dbf_.assignAutoValues(draft.record);
    store(recno, nullptr, draft);
  } catch (const Error&) {
    if (!fileLocked_) unlock();  // the next append of anybody needs this record number
    throw;
  }
  return std::move(draft.record);
}

void Table::appendFrom(Table& source, bool withDeleted, Wait wait) {
  std::vector<std::pair<const Column*, const Column*>> pairs;
  for (const Column& to : layout().columns()) {
    if (const Column* from = counterpart(to, layout(), source.layout())) pairs.emplace_back(from, &to);
  }
  const std::string blank = layout().blankRecord();
  source.rows()([&](const Row& row) {
    if (row.deleted() && !withDeleted) return;
    Draft draft{blank};
    draft.record[0] = row.deleted() ? '*' : ' ';
    for (const auto& [from, to] : pairs) {
      if (sameStorage(*from, *to) && !row.isNull(*from)) {
        row.raw(*from).copy(&draft.record[to->offset + to->length - from->length], from->length);
      } else if (const std::optional<Value> value = converted(row.value(*from), *from, *to)) {
        set(draft, *to, *value);
      }
    }
    appendDraft(std::move(draft), wait);
  });
}

void Table::copyTo(const fs::path& target) {
  const uint32_t count = dbf_.count();
  File copy = File::recreate(target);
  claimTable(copy, true);
  removeFile(indexPathOf(target));
  Appender out(copy, 0);
  out.add(dbf_.headerFor(count, false, false));
  dbf_.forEachRecord([&](const char* record, uint32_t recno) { out.add(row(record, recno).record()); });
  out.add({&TableFile::kEndMark, 1});
  out.flush();
  copy.sync();
  if (!memo_) return removeFile(memoPathOf(target));
  File memoCopy = File::recreate(memoPathOf(target));
  memo_->file().copyTo(memoCopy);
  memoCopy.sync();
}

void Table::sync() {
  dbf_.file().sync();
  if (memo_) memo_->file().sync();
  if (index_) index_->file().sync();
}

}  // namespace xb
