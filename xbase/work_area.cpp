#include "xbase/work_area.h"

#include <dlfcn.h>

#include <ctime>

#include "platform/text.h"
#include "xbase/table.h"

namespace xb {
namespace {

// A probe below, or above, every entry whose key begins with the prefix.
IndexEntry edge(std::string prefix, size_t keyLength, bool below) {
  prefix.resize(keyLength, below ? '\0' : '\xFF');
  return {std::move(prefix), below ? 0 : UINT32_MAX};
}

using ClockRead = int (*)(clockid_t, timespec*);

// The system's own entry for the clock, without the C library's call around it, which costs as much again: a scan
// that reads ahead looks at the clock once a row. The C library's call where the system has no such entry.
ClockRead clockReader() {
  static const ClockRead reader = [] {
    void* const system = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_NOLOAD);
    void* const entry = system ? dlsym(system, "__vdso_clock_gettime") : nullptr;
    return entry ? reinterpret_cast<ClockRead>(entry) : &clock_gettime;
  }();
  return reader;
}

}  // namespace

// Rows for a scan in record order. A short walk reads each row as it comes to it. A long one
// reads ahead, but uses those rows only within the same tick of the clock (a few milliseconds)
// and while this session writes nothing.
class WorkArea::ReadAhead {
 public:
  void restart() { run_ = count_ = 0; }

  // The row when it was read ahead and may still be used; null when it has to be read.
  const char* held(uint32_t recno, uint64_t writes) {
    if (recno - first_ >= count_ || writes != writes_ || (shared_ && tick() != tick_)) return nullptr;
    ++run_;
    const uint32_t index = recno - first_;
    const char* const row = rows_.data() + index * length_;
    // The processor is asked for a row a few ahead, to have its fields at hand when the reader gets there: the
    // block's two reads and their comparison have been through more memory than its nearest cache holds. And for
    // as much of the next block where the file lies: its read then copies from the nearer caches instead of waiting
    // on memory, while the rows of this block are decoded. Where there is no such row, the row itself.
    const char* const ahead = index + kRowsAhead < count_ ? row + kRowsAhead * length_ : row;
    const char* const next = index < nextRows_ ? next_ + index * length_ : row;
    for (size_t line = 0; line < length_; line += kLine) {
      __builtin_prefetch(ahead + line);
      __builtin_prefetch(next + line);
    }
    return row;
  }

  const char* fetch(const TableFile& dbf, uint32_t recno, uint64_t writes) {
    if (const char* row = held(recno, writes)) return row;
    length_ = dbf.layout().recordLength();
    shared_ = !dbf.exclusive();
    ++run_;
    if (recno - first_ < count_) run_ = std::min(run_, 2 * (recno - first_));  // read too far ahead
    if (rows_.empty()) rows_.resize(2 * kBytes);
    count_ = 0;
    const uint32_t room = std::min<uint32_t>(kBytes / length_, dbf.knownCount() - recno + 1);
    const uint32_t wanted = run_ <= kShortWalk ? 1 : std::min(run_, room);
    // The second half takes the read that the first is compared with.
    dbf.readUnlocked(recno, wanted, rows_.data(), rows_.data() + kBytes);
    first_ = recno;
    count_ = wanted;
    const uint32_t after = recno + wanted, known = dbf.knownCount();
    next_ = wanted > kShortWalk && after <= known ? dbf.readHint(after) : nullptr;
    nextRows_ = next_ ? std::min(wanted, known - after + 1) : 0;
    writes_ = writes;
    tick_ = shared_ ? tick() : 0;  // after the read, which may have waited for a writer
    return rows_.data();
  }

 private:
  static constexpr size_t kBytes = 128 * 1024;  // more than the longest record
  static constexpr uint32_t kShortWalk = 16;
  static constexpr size_t kRowsAhead = 4, kLine = 64;

  int64_t tick() const {
    timespec now{};
    readClock_(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec * 1000000000 + now.tv_nsec;
  }

  const ClockRead readClock_ = clockReader();
  std::string rows_;
  size_t length_ = 1;
  bool shared_ = true;
  uint32_t first_ = 0, count_ = 0, run_ = 0;
  const char* next_ = nullptr;  // where the file has the rows after these, or null
  uint32_t nextRows_ = 0;       // how many of those to ask for
  uint64_t writes_ = 0;
  int64_t tick_ = 0;
};

WorkArea::WorkArea(Environment& environment, std::unique_ptr<Table> table, std::string alias)
    : environment_(environment),
      table_(std::move(table)),
      alias_(std::move(alias)),
      ahead_(std::make_unique<ReadAhead>()) {
  reset();
}

WorkArea::~WorkArea() = default;

// Starts over on a table whose files or tags may have changed.
void WorkArea::reset() {
  layout_ = &table_->layout();
  memo_ = table_->memo();
  order_ = nullptr;
  standAtEnd();
}

const std::filesystem::path& WorkArea::path() const { return table_->path(); }
bool WorkArea::exclusive() const { return table_->dbf().exclusive(); }
uint8_t WorkArea::codePageMark() const { return table_->dbf().header().codePageMark; }
const std::vector<Column>& WorkArea::columns() const { return layout_->columns(); }
bool WorkArea::hasField(std::string_view name) const { return layout_->find(name) != nullptr; }

const Column& WorkArea::column(std::string_view name, Where at) const {
  return attempt(at, [&]() -> const Column& { return layout_->require(name); });
}

// --- The record pointer ---

void WorkArea::standOn(uint32_t recno, const char* record) {
  recno_ = recno;
  record_ = record;
  eof_ = bof_ = false;
}

void WorkArea::standOnCopy(uint32_t recno, std::string record) {
  ahead_->restart();
  buffer_ = std::move(record);
  standOn(recno, buffer_.data());
}

void WorkArea::load(uint32_t recno) {
  if (!table_->dbf().holds(recno)) raise(err::RecordOutOfRange, path(), "go to " + std::to_string(recno));
  table_->read(recno, spare_);
  ahead_->restart();
  buffer_.swap(spare_);
  standOn(recno, buffer_.data());
}

void WorkArea::standAtEnd() {
  standOnCopy(table_->dbf().knownCount() + 1, layout_->blankRecord());
  onEntry_ = false;
  eof_ = true;
  bof_ = recno_ == 1;
}

bool WorkArea::stepInRecordOrder(uint32_t from, bool forward) {
  TableFile& dbf = table_->dbf();
  do {
    from += forward ? 1 : -1;
    if (!dbf.holds(from)) return false;
    if (forward) {
      standOn(from, ahead_->fetch(dbf, from, environment_.writes));
    } else {
      load(from);
    }
  } while (hidden());
  return true;
}

bool WorkArea::stepInTag(const IndexEntry& from, bool forward) {
  const bool above = forward != order_->definition().descending;
  IndexFile& index = *table_->index();
  for (const IndexEntry* probe = &from; index.neighbour(*order_, *probe, above, next_, place_); probe = &entry_) {
    std::swap(entry_, next_);
    onEntry_ = false;
    load(entry_.recno);
    if (hidden()) continue;
    onEntry_ = true;
    return true;
  }
  return false;
}

std::string WorkArea::currentKey() const {
  std::string key;
  order_->keys().appendKey(row(), key);
  return key;
}

bool WorkArea::step(bool forward) {
  if (!order_) return stepInRecordOrder(recno_, forward);
  if (!onEntry_) {
    entry_ = {currentKey(), recno_};
    onEntry_ = true;
  }
  return stepInTag(entry_, forward);
}

// The first row met when walking in that direction.
void WorkArea::first(bool forward) {
  ahead_->restart();
  const bool found =
      order_ ? stepInTag(edge({}, order_->format.length, forward != order_->definition().descending), forward)
             : stepInRecordOrder(forward ? 0 : table_->dbf().count() + 1, forward);
  if (found) return;
  standAtEnd();
  bof_ = true;
}

void WorkArea::stepForward() {
  if (eof_) raise(err::EndOfFile, path(), "skip");
  if (!step(true)) standAtEnd();
}

void WorkArea::stepBack() {
  if (bof_) raise(err::BeginningOfFile, path(), "skip");
  if (eof_) return first(false);
  if (step(false)) return;
  first(true);
  bof_ = true;
}

uint32_t WorkArea::reccount(Where at) {
  return attempt(at, [&] { return table_->dbf().count(); });
}

void WorkArea::goTop(Where at) {
  attempt(at, [&] { first(true); });
}

void WorkArea::goBottom(Where at) {
  attempt(at, [&] { first(false); });
}

void WorkArea::goTo(uint32_t recno, Where at) {
  attempt(at, [&] {
    load(recno);
    onEntry_ = false;
  });
}

void WorkArea::goEnd(Where at) {
  reccount(at);
  standAtEnd();
}

void WorkArea::skip(int rows, const Where& at) {
  // The next row of a scan in record order, read ahead already.
  if (rows == 1 && !order_ && !eof_) {
    if (const char* next = ahead_->held(recno_ + 1, environment_.writes)) {
      standOn(recno_ + 1, next);
      if (!hidden()) return;
    }
  }
  skipRows(rows, at);
}

void WorkArea::skipRows(int rows, const Where& at) {
  attempt(at, [&] {
    for (; rows > 0; rows = eof_ ? 0 : rows - 1) stepForward();
    for (; rows < 0; rows = bof_ ? 0 : rows + 1) stepBack();
  });
}

void WorkArea::refresh(Where at) {
  if (IndexFile* index = table_->index()) index->forget();
  if (!eof_) attempt(at, [&] { load(recno_); });
}

bool WorkArea::search(const Condition& condition, const Where& at) {
  while (!eof_ && !condition()) skip(1, at);
  return !eof_;
}

bool WorkArea::locate(const Condition& condition, Where at) {
  goTop(at);
  return search(condition, at);
}

bool WorkArea::locateNext(const Condition& condition, Where at) {
  if (!eof_) skip(1, at);
  return search(condition, at);
}

WorkArea::Condition WorkArea::condition(std::string_view expression, Where at) {
  const Condition parsed = attempt(at, [&]() -> Condition {
    const auto layout = std::make_shared<Layout>(*layout_);  // a pack gives the area a new one
    const Expression test(expression, *layout);
    if (test.kind() != Value::Kind::Logical) raise(err::DataTypeMismatch, {}, "condition " + std::string(expression));
    return [this, layout, test] { return test.holds(row(), environment_.settings.exact); };
  });
  return parsed ? parsed : [] { return false; };
}

// --- Orders ---

std::vector<TagDefinition> WorkArea::tags() const { return table_->tags(); }

std::string WorkArea::order() const { return order_ ? order_->definition().name : std::string(); }

const Tag* WorkArea::usableTag(std::string_view name) const {
  if (name.empty()) return nullptr;
  const Tag* const tag = table_->index() ? table_->index()->find(name) : nullptr;
  if (!tag) raise(err::TagNotFound, path(), "set order to " + std::string(name));
  tag->keys();
  return tag;
}

void WorkArea::setOrder(std::string_view tag, Where at) {
  attempt(at, [&] {
    order_ = usableTag(tag);
    onEntry_ = false;
  });
}

bool WorkArea::seekKey(const Value& key, bool wholeKey) {
  if (!order_) raise(err::NoOrder, path(), "seek");
  const size_t length = order_->format.length;
  std::string sought = order_->keys().seekKey(key, wholeKey);
  const bool weighted = order_->keys().collation() != Collation::Machine;  // whole keys come whole
  if (!weighted && (wholeKey || sought.size() > length)) {
    sought.resize(std::max(length, platform::trimRight(sought).size()), ' ');
  }

  // A key that is too long matches nothing and sorts after those that it begins with.
  const bool descending = order_->definition().descending;
  const bool placed = stepInTag(edge(sought, length, !descending && sought.size() <= length), true);
  const bool found = placed && entry_.key.starts_with(sought);
  if (!found && !(placed && environment_.settings.near)) standAtEnd();
  return found;
}

bool WorkArea::seek(const Value& key, Where at) {
  return attempt(at, [&] { return seekKey(key, environment_.settings.exact); });
}

bool WorkArea::seekPrefix(std::string_view prefix, Where at) {
  return attempt(at, [&] { return seekKey(prefix, false); });
}

// --- The current row ---

Value WorkArea::get(std::string_view field, Where at) const {
  return attempt(at, [&] { return row().value(layout_->require(field)); });
}

Value WorkArea::typed(std::string_view field, Value::Kind kind, const Where& at) const {
  return attempt(at, [&] {
    const Column& found = layout_->require(field);
    if (!interchangeable(found.kind(), kind)) raise(err::DataTypeMismatch, {}, "read " + found.name);
    return row().value(found);
  });
}

std::string WorkArea::text(std::string_view field, Where at) const {
  return typed(field, Value::Kind::Text, at).text();
}

std::string WorkArea::trimmed(std::string_view field, Where at) const {
  return std::string(platform::trim(text(field, at)));
}

double WorkArea::number(std::string_view field, Where at) const {
  return typed(field, Value::Kind::Number, at).number();
}

bool WorkArea::logical(std::string_view field, Where at) const {
  return typed(field, Value::Kind::Logical, at).logical();
}

Date WorkArea::date(std::string_view field, Where at) const { return dateTime(field, at).date(); }

DateTime WorkArea::dateTime(std::string_view field, Where at) const {
  return typed(field, Value::Kind::DateTime, at).dateTime();
}

// --- Changes ---

void WorkArea::change(const FieldValues& values, std::optional<bool> deleted) {
  if (eof_) return;
  ++environment_.writes;
  const std::string keyBefore = onEntry_ ? currentKey() : "";
  standOnCopy(recno_, table_->change(recno_, values, deleted, environment_.settings.writeWait()));
  if (onEntry_ && currentKey() != keyBefore) onEntry_ = false;
}

void WorkArea::replace(std::string_view field, Value value, Where at) {
  replace({{std::string(field), std::move(value)}}, at);
}

void WorkArea::replace(const FieldValues& values, Where at) {
  attempt(at, [&] { change(values, std::nullopt); });
}

void WorkArea::markDeleted(Where at) {
  attempt(at, [&] { change({}, true); });
}

void WorkArea::recall(Where at) {
  attempt(at, [&] { change({}, false); });
}

void WorkArea::append(const FieldValues& values, Where at) {
  attempt(at, [&] {
    ++environment_.writes;
    std::string record = table_->append(values, environment_.settings.writeWait());
    standOnCopy(table_->dbf().knownCount(), std::move(record));
    onEntry_ = false;
  });
}

void WorkArea::flush(Where at) {
  attempt(at, [&] { table_->sync(); });
}

// --- Locks ---

bool WorkArea::lockRecord(Where at) {
  return attempt(at, [&] {
    if (eof_ || !table_->lockRecord(recno_)) return false;
    load(recno_);
    return true;
  });
}

bool WorkArea::holdsLock() const { return !eof_ && table_->holdsLock(recno_); }

uint32_t WorkArea::lockedRecord() const { return table_->lockedRecord(); }

bool WorkArea::holdsFileLock() const { return table_->fileLocked(); }

bool WorkArea::lockFile(Where at) {
  return attempt(at, [&] {
    if (!table_->lockFile()) return false;
    if (!eof_) load(recno_);
    return true;
  });
}

void WorkArea::unlock() { table_->unlock(); }

}  // namespace xb
