// The bytes of one record and how fields lie in them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/bytes.h"
#include "xbase/structure.h"
#include "xbase/text.h"
#include "xbase/value.h"

namespace xb {

class MemoFile;

// A field with its place in the record.
struct Column : Field {
  int offset = 0;
  int nullBit = -1;    // bit of _NullFlags that marks the value null
  int lengthBit = -1;  // bit of _NullFlags that says the last byte holds the length (V and Q)

  bool inMemoFile() const { return type == 'M' || type == 'G' || type == 'W'; }
  Value::Kind kind() const;
};

class Layout {
 public:
  Layout() = default;
  // Lays the fields out in order, with _NullFlags last when one of them needs it.
  explicit Layout(const std::vector<Field>& fields);

  const std::vector<Column>& columns() const { return columns_; }
  // By name in any letter case; null when there is no such field.
  const Column* find(std::string_view name) const;
  const Column& require(std::string_view name) const;  // error 12 when there is none
  int recordLength() const { return recordLength_; }
  int flagsOffset() const { return flagsOffset_; }
  int flagsLength() const { return recordLength_ - flagsOffset_; }
  bool hasMemo() const;

  std::string blankRecord() const;
  // Writes a value into a record: text is padded or cut, numbers are rounded. Of a memo
  // field only the null mark is written. Raises for a value that the field cannot take.
  void store(const Column& column, const Value& value, std::string& record) const;

 private:
  void setFlag(int bit, bool on, std::string& record) const;
  void storeVarying(const Column& column, std::string_view bytes, std::string& record) const;

  std::vector<Column> columns_;
  std::unordered_map<std::string, size_t> byName_;
  int flagsOffset_ = 1;
  int recordLength_ = 1;
};

// A view of one record. The typed readers copy nothing and expect a column of their kind.
class Row {
 public:
  Row(const Layout& layout, const char* bytes, uint32_t recno, const MemoFile* memo)
      : layout_(&layout), bytes_(bytes), recno_(recno), memo_(memo) {}

  uint32_t recno() const { return recno_; }
  bool deleted() const { return bytes_[0] == '*'; }
  std::string_view record() const { return {bytes_, static_cast<size_t>(layout_->recordLength())}; }
  // The stored bytes of a field: for N and F the digits as they were written.
  std::string_view raw(const Column& column) const {
    return {bytes_ + column.offset, static_cast<size_t>(column.length)};
  }

  bool isNull(const Column& column) const { return flag(column.nullBit); }
  // C with its padding; V and Q at their own length.
  std::string_view chars(const Column& column) const {
    const std::string_view all = raw(column);
    if (!flag(column.lengthBit)) return all;
    return all.substr(0, std::min<size_t>(static_cast<uint8_t>(all.back()), all.size() - 1));
  }
  // The typed readers of numbers, dates and times are here in full: a scan calls them for every field of every row,
  // and a call costs as much as the shorter of them.
  double number(const Column& column) const {
    const char* const from = bytes_ + column.offset;
    switch (column.type) {
      case 'I':
        return loadLe<int32_t>(from);
      case 'B':
        return loadLe<double>(from);
      case 'Y':
        return currency(from);
      default:
        return digits(column);
    }
  }
  Date date(const Column& column) const {
    if (column.type == 'T') return dateTime(column).date();
    // All eight digits at once: first each as a number, then in pairs.
    const uint64_t digits = loadLe<uint64_t>(bytes_ + column.offset) ^ 0x3030303030303030;
    if ((digits | (digits + 0x0606060606060606)) & 0xF0F0F0F0F0F0F0F0) return {};
    const uint64_t pairs = digits * 10 + (digits >> 8);
    const auto pair = [&](int index) { return static_cast<int>(pairs >> 16 * index & 0xFF); };
    return Date::fromYmd(pair(0) * 100 + pair(1), pair(2), pair(3));
  }
  // To the nearest second: the main program stores 04:16:05 as 04:16:04.999.
  DateTime dateTime(const Column& column) const {
    if (column.type == 'D') return DateTime::of(date(column));
    constexpr int32_t kLastDay = 5373484;  // 9999-12-31
    constexpr int32_t kMillisecondsPerDay = 86400000;
    const auto day = loadLe<int32_t>(bytes_ + column.offset);
    const auto ms = loadLe<int32_t>(bytes_ + column.offset + 4);
    if (day <= 0 || day > kLastDay || ms < 0 || ms > kMillisecondsPerDay) return {};
    const int32_t rounded = (ms + 500) / 1000 * 1000;
    return rounded == kMillisecondsPerDay ? DateTime{day + 1, 0} : DateTime{day, rounded};
  }
  bool logical(const Column& column) const {
    const int letter = bytes_[column.offset] | 0x20;
    return letter == 't' || letter == 'y';
  }
  uint32_t memoBlock(const Column& column) const { return loadLe<uint32_t>(bytes_ + column.offset); }
  std::string memo(const Column& column) const;

  Value value(const Column& column) const;

 private:
  bool flag(int bit) const { return bit >= 0 && (bytes_[layout_->flagsOffset() + bit / 8] >> (bit % 8) & 1); }
  static double currency(const char* from);
  double digits(const Column& column) const;  // N and F

  const Layout* layout_;
  const char* bytes_;
  uint32_t recno_;
  const MemoFile* memo_;
};

// The new value of a field, by name in any letter case.
struct FieldValue {
  std::string field;
  Value value;
};
using FieldValues = std::vector<FieldValue>;

}  // namespace xb
