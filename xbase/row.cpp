#include "xbase/row.h"

#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xbase/error.h"
#include "xbase/memo_file.h"
#include "xbase/table_file.h"

namespace xb {
namespace {

constexpr double kCurrencyUnits = 10000;
// The most that a currency field holds, 2^63 - 1 ten-thousandths, as near as a double comes to it.
constexpr double kCurrencyLimit = 922337203685477.5807;
constexpr int64_t kMostUnits = std::numeric_limits<int64_t>::max();

// The ten-thousandths of a value within the limit. The product with 10000 would round to a multiple of 1024 near the
// limit, so the whole part (exact in a double) and the fraction are converted apart.
int64_t currencyUnits(double number) {
  const double whole = std::trunc(number);
  const auto wholeUnits = static_cast<int64_t>(whole) * 10000;
  const int64_t fraction = std::llround((number - whole) * kCurrencyUnits);
  if (fraction > 0 && wholeUnits > kMostUnits - fraction) return kMostUnits;
  if (fraction < 0 && wholeUnits < -kMostUnits - fraction) return -kMostUnits;
  return wholeUnits + fraction;
}

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

#if defined(__SSE2__)
// The eight digit values of `digits` (the first byte the most significant) as one number.
uint64_t eightDigits(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  return ((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
          (digits >> 16 & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
         32;
}

// The field's bytes at the end of 16, zeros before them; `width` 1 to 16.
__m128i atTheEnd(const char* from, int width) {
  uint64_t low = 0, high = 0;
  if (width > 8) {
    low = loadLe<uint64_t>(from) << 8 * (16 - width);
    high = loadLe<uint64_t>(from + width - 8);
  } else if (width >= 4) {
    high = (loadLe<uint32_t>(from) | uint64_t{loadLe<uint32_t>(from + width - 4)} << 8 * (width - 4))
           << 8 * (8 - width);
  } else {
    for (int i = 0; i < width; ++i) high |= uint64_t{static_cast<uint8_t>(from[i])} << 8 * (8 - width + i);
  }
  return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(low)),
                            _mm_cvtsi64_si128(static_cast<int64_t>(high)));
}

// The same from the 16 bytes that end where the field ends, all within the record.
__m128i endingAt(const char* end, int width) {
  const __m128i inField = _mm_cmpgt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                         _mm_set1_epi8(static_cast<char>(15 - width)));
  return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), inField);
}

// The value of N and F digits as the main program writes them, `bytes` the field's `width` (at most 16) at the end
// of 16, zeros before them: blanks, perhaps a minus, then digits with at most one point among them, up to the end of
// the field, no more than 15 digits. VAL() gives the same number for those (the same integer, divided by the same
// power of ten); false for any other bytes. `decimals` are the field's.
bool readPlainDigits(__m128i bytes, int width, int decimals, double& number) {
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  const auto maskOf = [](__m128i test) { return static_cast<uint32_t>(_mm_movemask_epi8(test)); };
  const auto bytesOf = [&](char c) { return maskOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))); };
  // Bits 0 to 15 for the bytes; the field has the last `width` of them.
  const uint32_t start = 16 - width, digits = maskOf(isDigit), points = bytesOf('.');
  const uint32_t blanks = bytesOf(' ') & (0xFFFF << start);
  const uint32_t first = std::countr_zero((~blanks & 0xFFFF << start) | 0x10000);  // 16 when all are blank
  const uint32_t negative = bytesOf('-') >> first & 1;
  const uint32_t rest = 0xFFFF & ~((1u << (first + negative)) - 1);
  if (blanks != (1u << first) - (1u << start) || (rest & ~(digits | points)) != 0 || (points & (points - 1)) != 0 ||
      16 - first - negative - (points != 0) > 15) {
    return false;
  }

  // The digits after the point. Where the field's decimals put the point, as the main program writes it, that is
  // known before the bytes are, and the bytes' way to the number waits on nothing else.
  const int written = decimals > 0 && decimals < 16 ? decimals : 0;
  int scale = written;
  if (points != (written > 0 ? 1u << (15 - written) : 0)) [[unlikely]] {
    scale = points ? 15 - std::countr_zero(points) : 0;
  }
  // The digits' values alone, those before the point moved up over it.
  __m128i closed = _mm_and_si128(values, isDigit);
  if (points) {
    const __m128i before = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm_set1_epi8(static_cast<char>(15 - scale)));
    closed = _mm_or_si128(_mm_slli_si128(_mm_and_si128(closed, before), 1), _mm_andnot_si128(before, closed));
  }
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(closed));
  const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(closed, closed)));
  // The sign goes on the integer, so that a minus before nothing but zeros leaves 0, not -0, as in VAL().
  const auto units = static_cast<int64_t>(eightDigits(low) * 100000000 + eightDigits(high));
  number = static_cast<double>(negative ? -units : units) / kPowersOfTen[scale];
  return true;
}
#endif

bool storedAsText(char type) { return std::string_view("CVQNFDL").find(type) != std::string_view::npos; }

void storeNumber(const Column& column, double number, char* to) {
  bool fits = std::isfinite(number);
  if (column.type == 'B') {
    storeLe(to, number);
  } else if (column.type == 'I') {
    fits = std::abs(number) < 2147483648.0;
    if (fits) storeLe(to, static_cast<int32_t>(number));
  } else if (column.type == 'Y') {
    fits = std::abs(number) <= kCurrencyLimit;
    if (fits) storeLe<int64_t>(to, currencyUnits(number));
  } else {
    const std::string digits = str(number, column.length, column.decimals);
    fits = digits[0] != '*';
    if (fits) digits.copy(to, digits.size());
  }
  if (!fits) raise(err::NumericOverflow, {}, "store " + column.name);
}

}  // namespace

Value::Kind Column::kind() const {
  switch (type) {
    case 'C':
    case 'V':
    case 'M':
      return Value::Kind::Text;
    case 'Q':
    case 'G':
    case 'W':
      return Value::Kind::Binary;
    case 'D':
      return Value::Kind::Date;
    case 'T':
      return Value::Kind::DateTime;
    case 'L':
      return Value::Kind::Logical;
    default:
      return Value::Kind::Number;
  }
}

Layout::Layout(const std::vector<Field>& fields) {
  int bits = 0;
  for (const Field& field : fields) {
    Column column{field, flagsOffset_};
    if (field.type == 'V' || field.type == 'Q') column.lengthBit = bits++;
    if (field.nullable) column.nullBit = bits++;
    flagsOffset_ += field.length;
    byName_.emplace(upper(field.name), columns_.size());
    columns_.push_back(std::move(column));
  }
  recordLength_ = flagsOffset_ + (bits + 7) / 8;
}

const Column* Layout::find(std::string_view name) const {
  const auto found = byName_.find(upper(name));
  return found == byName_.end() ? nullptr : &columns_[found->second];
}

const Column& Layout::require(std::string_view name) const {
  const Column* const column = find(name);
  if (!column) raise(err::VariableNotFound, {}, "find field", upper(name));
  return *column;
}

bool Layout::hasMemo() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const Column& column) { return column.inMemoFile(); });
}

std::string Layout::blankRecord() const {
  std::string record(flagsOffset_, ' ');
  record.resize(recordLength_, '\0');
  for (const Column& column : columns_) {
    if (!storedAsText(column.type)) std::fill_n(&record[column.offset], column.length, '\0');
    if (column.lengthBit >= 0) storeVarying(column, {}, record);
  }
  return record;
}

void Layout::setFlag(int bit, bool on, std::string& record) const {
  if (bit < 0) return;
  char& byte = record[flagsOffset_ + bit / 8];
  byte = static_cast<char>((byte & ~(1 << bit % 8)) | on << bit % 8);
}

void Layout::storeVarying(const Column& column, std::string_view bytes, std::string& record) const {
  const bool shorter = std::ssize(bytes) < column.length;
  bytes.copy(&record[column.offset], column.length);
  if (shorter) record[column.offset + column.length - 1] = static_cast<char>(bytes.size());
  setFlag(column.lengthBit, shorter, record);
}

void Layout::store(const Column& column, const Value& value, std::string& record) const {
  if (value.isNull() && !column.nullable) raise(err::NullNotAllowed, {}, "store " + column.name, column.name);
  if (!value.isNull() && !interchangeable(column.kind(), value.kind()))
    raise(err::DataTypeMismatch, {}, "store " + column.name);
  setFlag(column.nullBit, value.isNull(), record);
  if (column.inMemoFile()) return;

  char* const to = &record[column.offset];
  std::fill_n(to, column.length, storedAsText(column.type) ? ' ' : '\0');
  if (column.lengthBit >= 0) return storeVarying(column, value.text(), record);
  if (value.isNull()) return;
  switch (column.type) {
    case 'C':
      value.text().copy(to, column.length);
      break;
    case 'D':
      dtos(value.date()).copy(to, column.length);
      break;
    case 'T':
      storeLe(to, value.dateTime().jd);
      storeLe(to + 4, value.dateTime().ms);
      break;
    case 'L':
      *to = value.logical() ? 'T' : 'F';
      break;
    default:
      storeNumber(column, value.number(), to);
  }
}

double Row::currency(const char* from) {
  const auto units = loadLe<int64_t>(from);  // its whole part alone is exact in a double
  return static_cast<double>(units / 10000) + static_cast<double>(units % 10000) / kCurrencyUnits;
}

double Row::digits(const Column& column) const {
#if defined(__SSE2__)
  if (column.length <= 16) {
    // A field that ends 16 bytes or more into the record comes in one load.
    const char* const from = bytes_ + column.offset;
    const int width = column.length;
    const __m128i bytes = column.offset + width >= 16 ? endingAt(from + width, width) : atTheEnd(from, width);
    double number;
    if (readPlainDigits(bytes, width, column.decimals, number)) return number;
  }
#endif
  return val(raw(column));
}

std::string Row::memo(const Column& column) const {
  return memo_->read(memoBlock(column), recno_ ? std::optional(recordLock(recno_)) : std::nullopt);
}

Value Row::value(const Column& column) const {
  if (isNull(column)) return {};
  switch (column.kind()) {
    case Value::Kind::Text:
      return column.inMemoFile() ? Value(memo(column)) : Value(chars(column));
    case Value::Kind::Binary:
      return Value::binary(column.inMemoFile() ? memo(column) : std::string(chars(column)));
    case Value::Kind::Date:
      return date(column);
    case Value::Kind::DateTime:
      return dateTime(column);
    case Value::Kind::Logical:
      return logical(column);
    default:
      return number(column);
  }
}

}  // namespace xb
