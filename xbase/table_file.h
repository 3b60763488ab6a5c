// The .dbf file: header, records, and the locks that are taken on it.
#pragma once

#include <optional>

#include "xbase/file.h"
#include "xbase/row.h"

namespace xb {

// Where things stand in a .dbf file (integers little-endian).
//
// The header's first 32 bytes:
// | offset | size | meaning |
// |---|---|---|
// | 0 | 1 | format: 0x30; 0x31 with an auto-increment field; 0x32 with a V, Q or W field |
// | 1 | 3 | date of the last change: year % 100, month, day |
// | 4 | 4 | row count |
// | 8 | 2 | header length: where the first record starts |
// | 10 | 2 | record length, the deletion mark included |
// | 12 | 16 | unused, zero |
// | 28 | 1 | table flags: 1 structural index, 2 memo file, 4 container |
// | 29 | 1 | code page mark |
// | 30 | 2 | unused, zero |
//
// Then one 32-byte descriptor for each field, the hidden _NullFlags last where there is one:
// | offset | size | meaning |
// |---|---|---|
// | 0 | 11 | short name, NUL-padded |
// | 11 | 1 | type letter |
// | 12 | 4 | offset of the field in the record |
// | 16 | 1 | length |
// | 17 | 1 | decimals |
// | 18 | 1 | field flags: 1 hidden, 2 nullable, 4 binary, 8 auto-increment |
// | 19 | 4 | next auto-increment value |
// | 23 | 1 | auto-increment step |
// | 24 | 8 | unused; not always zero |
//
// Then 0x0D, then 263 bytes of backlink (the container's path relative to the table, NUL-padded;
// empty for a free table). Record n starts at header length + (n - 1) * record length, with ' ' for
// a live row and '*' for a deleted one; 0x1A follows the last.
namespace dbf {
inline constexpr size_t kDateAt = 1, kCountAt = 4, kHeaderLengthAt = 8, kRecordLengthAt = 10, kTableFlagsAt = 28,
                        kCodePageAt = 29;
inline constexpr size_t kBlock = 32;  // the header's first part, and each field descriptor
inline constexpr size_t kTypeAt = 11, kOffsetAt = 12, kLengthAt = 16, kDecimalsAt = 17, kFieldFlagsAt = 18,
                        kAutoNextAt = 19, kAutoStepAt = 23;
inline constexpr size_t kBacklinkSize = 263;
inline constexpr char kFieldsEnd = 0x0D;
}  // namespace dbf

inline constexpr LockRange kHeaderLock{0x7FFFFFFE};
inline constexpr LockRange recordLock(uint32_t recno) { return {kHeaderLock.start - recno}; }

struct TableHeader {
  std::vector<Field> fields;
  std::string backlink;  // the container, relative to the table; empty for a free table
  bool hasIndex = false;
  bool isContainer = false;
  uint8_t codePageMark = 0;

  std::string encode() const;  // of a table without rows
};

// Marks the file as open on this handle, shared or exclusively; raises 108 or 1705 when it cannot be.
void claimTable(const File& file, bool exclusive);

class TableFile {
 public:
  static constexpr char kEndMark = 0x1A;

  // Takes a claimed file. Error 15 when it is no table, 2091 when its header does not match its size.
  TableFile(File file, bool exclusive);

  File& file() { return file_; }
  const File& file() const { return file_; }
  bool exclusive() const { return exclusive_; }
  const TableHeader& header() const { return header_; }
  const Layout& layout() const { return layout_; }
  void useNamesOf(const std::vector<Field>& fields);  // the same fields under their long names
  // The fields with the auto-increment values that the file holds now.
  std::vector<Field> currentFields() const;
  void setHasIndex(bool hasIndex);
  uint32_t headerLength() const { return headerLength_; }
  // The header as it is stored, for a new file with that many rows.
  std::string headerFor(uint32_t count, bool hasIndex, bool keepBacklink) const;

  uint32_t knownCount() const { return count_; }
  uint32_t count();  // as the header gives it now
  bool holds(uint32_t recno) { return recno >= 1 && (recno <= count_ || recno <= count()); }

  // For a reader that holds the lock of the rows, or the table exclusively.
  void read(uint32_t recno, uint32_t rows, char* to) const;
  // For one that does not: never a row that another process is writing half old, half new (error 109 when the
  // rows keep changing). `spare` has room for as many bytes as `to`.
  void readUnlocked(uint32_t recno, uint32_t rows, char* to, char* spare) const;
  // Where the rows from `recno` on may be asked of the processor ahead of their read (`File::readHint`); or null.
  const char* readHint(uint32_t recno) const { return file_.readHint(offsetOf(recno)); }
  void write(uint32_t recno, std::string_view record);
  // These two need the header lock, and the count read under it.
  // An auto-increment field left 0 gets the next value; any other value is kept, and the counter passes it.
  void assignAutoValues(std::string& record);
  void append(std::string record);
  // Takes back the last append, whole or cut off, still under the header lock: the count and the file are as they
  // were before it.
  void withdrawLast();

  // Calls `visit(record, recno)` for each known row, on a copy that it may change. May run in several threads at once.
  template <class Visit>
  void forEachRecord(Visit visit) const {
    const uint32_t length = layout_.recordLength();
    const uint32_t perPiece = std::max(1u, 128 * 1024 / length);
    std::string piece(size_t{std::min(perPiece, count_)} * length, '\0');
    std::string spare(exclusive_ ? 0 : piece.size(), '\0');
    for (uint32_t first = 1; first <= count_; first += perPiece) {
      const uint32_t rows = std::min(perPiece, count_ - first + 1);
      readUnlocked(first, rows, piece.data(), spare.data());
      for (uint32_t i = 0; i < rows; ++i) visit(piece.data() + size_t{i} * length, first + i);
    }
  }

  // Every record the table can ever have; the header byte lies just above.
  LockRange fileLock() const;
  // Whom the unlocked reads of this handle have waited for in vain.
  const WriterWatch& writers() const { return writers_; }

 private:
  void parseHeader();
  void checkSize();
  uint32_t storedCount() const;
  uint64_t offsetOf(uint32_t recno) const { return headerLength_ + uint64_t{recno - 1} * layout_.recordLength(); }
  void stampDate();

  File file_;
  bool exclusive_;
  TableHeader header_;
  Layout layout_;
  uint32_t headerLength_ = 0;
  size_t backlinkAt_ = 0;
  uint32_t count_ = 0;
  bool stamped_ = false;
  WriterWatch writers_;
  // What the last append found at the end of the file.
  struct Appended {
    uint64_t size = 0;
    std::string replaced;  // the bytes where the row and its end mark went
    bool counted = false;
  };
  std::optional<Appended> appended_;
  // While the table is held alone: the file ends with the end mark that this handle's last append wrote after the
  // last row.
  bool endsWithOwnMark_ = false;
};

}  // namespace xb
