// An open table with its record pointer, controlling order and locks.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "xbase/index_page.h"
#include "xbase/row.h"
#include "xbase/settings.h"

namespace xb {

class Session;
class Table;
struct Tag;

// Every operation that takes a `Where` runs under the session's error hook, and its
// errors name the calling procedure and line.
class WorkArea {
 public:
  using Condition = std::function<bool()>;  // asked with the pointer on the row in question

  WorkArea(Environment& environment, std::unique_ptr<Table> table, std::string alias);
  ~WorkArea();

  const std::string& alias() const { return alias_; }  // in lower case
  const std::filesystem::path& path() const;
  bool exclusive() const;
  uint8_t codePageMark() const;
  const std::vector<Column>& columns() const;  // in table order, without the hidden _NullFlags
  bool hasField(std::string_view name) const;
  const Column& column(std::string_view name, Where at = Where::current()) const;

  // --- The record pointer. Moves follow the controlling order. ---

  uint32_t reccount(Where at = Where::current());  // rows marked deleted included
  uint32_t recno() const { return recno_; }        // the row count + 1 at the end
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void goTop(Where at = Where::current());
  void goBottom(Where at = Where::current());
  void goTo(uint32_t recno, Where at = Where::current());  // reads the row afresh, even a hidden one
  void goEnd(Where at = Where::current());                 // past the last row
  void skip(int rows = 1, const Where& at = Where::current());
  // Reads the current row again and forgets everything cached.
  void refresh(Where at = Where::current());

  // The first row that meets the condition; the end and false when there is none.
  bool locate(const Condition& condition, Where at = Where::current());
  // The same from the row after the current one.
  bool locateNext(const Condition& condition, Where at = Where::current());
  // A condition from an xBase expression, parsed once; valid while this area keeps its
  // structure. Never build the text from outside values: write a lambda for those.
  Condition condition(std::string_view expression, Where at = Where::current());

  // --- Orders ---

  std::vector<TagDefinition> tags() const;  // in the order of their creation
  std::string order() const;                // the controlling tag in capitals; empty for none
  // By tag name in any letter case, or empty for record order. The pointer stays on its row.
  void setOrder(std::string_view tag, Where at = Where::current());
  // The first row with that key, under the exact and near settings: with exact off a
  // text matches the keys that begin with it.
  bool seek(const Value& key, Where at = Where::current());
  // The first row whose key begins with the text, whatever the exact setting.
  bool seekPrefix(std::string_view prefix, Where at = Where::current());

  // --- The current row. At the end every field reads as empty. ---

  Row row() const { return {*layout_, record_, recno_, memo_}; }  // valid until the next operation
  bool deleted() const { return row().deleted(); }
  Value get(std::string_view field, Where at = Where::current()) const;
  // Typed reads: null reads as empty, a field of another type raises error 9.
  std::string text(std::string_view field, Where at = Where::current()) const;  // C keeps its padding
  std::string trimmed(std::string_view field, Where at = Where::current()) const;
  double number(std::string_view field, Where at = Where::current()) const;
  bool logical(std::string_view field, Where at = Where::current()) const;
  Date date(std::string_view field, Where at = Where::current()) const;
  DateTime dateTime(std::string_view field, Where at = Where::current()) const;

  // --- Changes. Each is written at once, with every tag. A row that this area has not locked
  // is locked for the change alone (error 109 when that fails). At the end nothing happens. ---

  void replace(std::string_view field, Value value, Where at = Where::current());
  void replace(const FieldValues& values, Where at = Where::current());  // all or none
  void markDeleted(Where at = Where::current());
  void recall(Where at = Where::current());
  // Adds a row, blank but for the values given, stands on it and leaves it locked.
  // Error 108 when the header lock does not come.
  void append(const FieldValues& values = {}, Where at = Where::current());
  // Has the operating system commit this table's files to disk.
  void flush(Where at = Where::current());

  // --- Locks: one try each. An area holds one record lock; taking another gives up the first. ---

  bool lockRecord(Where at = Where::current());  // reads the row afresh; false at the end
  bool lockFile(Where at = Where::current());    // every row, and appends
  void unlock();                                 // the record lock and the file lock
  bool holdsLock() const;                        // on the current row, by this area's own lock or the file's
  uint32_t lockedRecord() const;                 // the row this area holds locked, 0 for none
  bool holdsFileLock() const;

 private:
  friend class Session;
  class ReadAhead;

  template <class Operation>
  auto attempt(const Where& at, Operation&& operation) const -> decltype(operation()) {
    return environment_.attempt(at, operation, this);
  }
  Value typed(std::string_view field, Value::Kind kind, const Where& at) const;
  std::string currentKey() const;
  void reset();
  const Tag* usableTag(std::string_view name) const;
  void load(uint32_t recno);
  void standOn(uint32_t recno, const char* record);
  void standOnCopy(uint32_t recno, std::string record);
  void standAtEnd();
  void first(bool forward);
  bool step(bool forward);
  bool stepInRecordOrder(uint32_t from, bool forward);
  bool stepInTag(const IndexEntry& from, bool forward);
  void stepForward();
  void stepBack();
  // Out of line, so that a scan's step to a row read ahead saves no registers for the general moves.
  [[gnu::noinline]] void skipRows(int rows, const Where& at);
  bool search(const Condition& condition, const Where& at);
  bool seekKey(const Value& key, bool wholeKey);
  void change(const FieldValues& values, std::optional<bool> deleted);
  bool hidden() const { return environment_.settings.hideDeleted && deleted(); }

  Environment& environment_;
  std::unique_ptr<Table> table_;
  std::string alias_;
  const Layout* layout_ = nullptr;
  const MemoFile* memo_ = nullptr;
  const Tag* order_ = nullptr;
  // The entry under which the controlling tag led to the current row, when `onEntry_`; and where it stands in the
  // tag's leaves, for the next step to go on from there.
  IndexEntry entry_;
  bool onEntry_ = false;
  LeafPlace place_;
  IndexEntry next_;  // the entry that a step finds, before the pointer stands on its row
  std::unique_ptr<ReadAhead> ahead_;
  std::string buffer_;
  std::string spare_;  // the next row read, and then the last one: the two buffers take turns
  uint32_t recno_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  // Not beside recno_ in the order of Row's members: a copy of the two into a Row would read them as one, and wait
  // for the two writes of a step.
  const char* record_ = nullptr;  // in buffer_ or in ahead_
};

}  // namespace xb
