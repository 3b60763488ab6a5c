// One handle on a table with its memo file and its structural index: reads, locks, and
// writes that keep the three in step. It knows no record pointer.
#pragma once

#include <memory>

#include "xbase/index_file.h"
#include "xbase/memo_file.h"
#include "xbase/table_file.h"

namespace xb {

class Replacement;

class Table {
 public:
  using Wait = LockWait;

  // Both leave the index closed.
  static std::unique_ptr<Table> open(const std::filesystem::path& path, bool exclusive);
  static std::unique_ptr<Table> create(const std::filesystem::path& path, const TableHeader& header);
  // Error 1707 when the header announces an index that is not there.
  void openIndex();
  // Builds anew the tags that a writer killed inside a change left out of step; says which.
  std::vector<std::string> mendIndex();

  const std::filesystem::path& path() const { return dbf_.file().path(); }
  TableFile& dbf() { return dbf_; }
  const TableFile& dbf() const { return dbf_; }
  const Layout& layout() const { return dbf_.layout(); }
  const MemoFile* memo() const { return memo_ ? &*memo_ : nullptr; }
  IndexFile* index() { return index_ ? &*index_ : nullptr; }
  std::vector<TagDefinition> tags() const;

  Row row(const char* record, uint32_t recno) const { return {layout(), record, recno, memo()}; }
  std::string read(uint32_t recno) const;
  void read(uint32_t recno, std::string& record) const;  // into the record's room, taken once
  RowSource rows();

  bool lockRecord(uint32_t recno, Wait wait = {});
  bool lockFile(Wait wait = {});
  bool holdsLock(uint32_t recno) const { return dbf_.exclusive() || fileLocked_ || lockedRecord_ == recno; }
  uint32_t lockedRecord() const { return lockedRecord_; }  // 0 for none
  bool fileLocked() const { return fileLocked_; }
  void unlock();
  struct Unlocker {  // unlocks at the end of a scope
    Table& table;
    ~Unlocker() { table.unlock(); }
  };

  // Both return the record as it is now. The appended one is the last known, and stays locked.
  std::string change(uint32_t recno, const FieldValues& values, std::optional<bool> deleted, Wait wait);
  std::string append(const FieldValues& values, Wait wait);
  void appendFrom(Table& source, bool withDeleted, Wait wait);
  void copyTo(const std::filesystem::path& path);
  void sync();

  // --- For a table that is open exclusively ---

  enum class Keep { All, Live, None };
  void requireExclusive() const;
  void createTag(const TagDefinition& definition);
  void deleteTag(std::string_view name);
  void deleteAllTags();
  void reindex();
  void rewrite(Keep keep);  // new files with these rows, their memos and all tags
  // A new index file with exactly these tags, swapped in once every tag is built; with `pack`, new files without the
  // deleted rows as well. The old files stay until the swap.
  void replaceTags(const std::vector<TagDefinition>& tags, bool pack);
  void rebuild(const std::vector<Field>& fields);

 private:
  struct PendingMemo {
    const Column* column;
    std::string data;
  };
  // A record on its way into the table.
  struct Draft {
    std::string record;
    std::vector<PendingMemo> memos;
    std::vector<MemoFile::Overwritten> overwritten;  // by memos written in place, in their order
  };

  Table(File claimed, bool exclusive) : dbf_(std::move(claimed), exclusive) {}
  void openMemo();
  void bindIndex();
  void prepareWrite();
  void set(Draft& draft, const Column& column, const Value& value) const;
  void set(Draft& draft, const FieldValues& values) const;
  void writeMemos(Draft& draft, bool inPlace);
  void store(uint32_t recno, const std::string* before, Draft& draft);
  void takeBack(uint32_t recno, const std::string* before, Draft& draft, bool rowBegun) noexcept;
  std::string appendDraft(Draft draft, Wait wait);
  TagBuilder buildTag(const TagDefinition& definition, Keep keep) const;
  void writeTags(File& file, Keep keep) const;
  void writeTags(File& file, Keep keep, const std::vector<TagDefinition>& definitions) const;
  void writeRows(Replacement& replacement, Keep keep, std::optional<bool> hasIndex = {}) const;
  void adopt(File claimed, const std::vector<Field>& fields);

  TableFile dbf_;
  std::optional<MemoFile> memo_;
  std::optional<IndexFile> index_;
  uint32_t lockedRecord_ = 0;
  bool fileLocked_ = false;
};

}  // namespace xb
