// What the typed readers of a record make of the bytes that a field can hold.
#include "xbase/row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "xbase/bytes.h"
#include "xbase/text.h"

namespace xb {
namespace {

using namespace std::literals;

// Columns of the types and widths whose readers are tested, looked up by name through Record. The
// last argument of maybe lets it hold a null. The layout is constant, so the tests share it and
// keep their bytes in a Record of their own.
const Layout kLayout({{"n", 'N', 10, 2},
                      {"whole", 'N', 20},
                      {"f", 'F', 12, 4},
                      {"d", 'D', 8},
                      {"l", 'L', 1},
                      {"y", 'Y', 8, 4},
                      {"i", 'I', 4},
                      {"t", 'T', 8},
                      {"maybe", 'N', 6, 1, true}});

struct Record {
  std::string bytes = kLayout.blankRecord();
  const Column& column(std::string_view name) const { return kLayout.require(name); }
  // The raw text must fill the field exactly, padding included. A wrong length ends put() alone
  // and not the test that called it, and the field then stays blank.
  void put(std::string_view name, std::string_view raw) {
    const Column& field = column(name);
    ASSERT_EQ(raw.size(), static_cast<size_t>(field.length)) << raw;
    raw.copy(&bytes[field.offset], raw.size());
  }
  // The row points into bytes, so it must not outlive the Record.
  Row row() const { return {kLayout, bytes.data(), 1, nullptr}; }
};

// The stored digits read as VAL() reads them, however the field's width is filled.
TEST(Row, NumbersReadAsTheirDigitsSay) {
  struct Case {
    const char* field;
    // Cases with zero bytes need the sv suffix, because a plain literal would end at its first
    // zero.
    std::string_view raw;
    double number;
  };
  // Leading blanks are skipped, and the first character that cannot continue the number ends it:
  // 12 34 reads as 12, 12.3.4 as 12.3, and x12 or a leading tab as 0. Long numbers must round as
  // the compiler rounds the literal beside them.
  const Case cases[] = {
      {"n", "     12.50", 12.5},
      {"n", "    -12.50", -12.5},
      {"n", "     -0.00", 0},
      {"n", "      0.05", 0.05},
      {"n", "        .5", 0.5},
      {"n", "       -.5", -0.5},
      {"n", "1234567.89", 1234567.89},
      {"n", "0001234.00", 1234},
      {"n", "          ", 0},
      {"n", "**********", 0},
      {"n", "      -   ", 0},
      {"n", "12        ", 12},
      {"n", " 12 34    ", 12},
      {"n", "   +7.25  ", 7.25},
      {"n", "    1.5e3 ", 1500},
      {"n", "    1.5E-1", 0.15},
      {"n", "  12.3.4  ", 12.3},
      {"n", "  12x     ", 12},
      {"n", "x12       ", 0},
      {"n", "\0\0\0\0\0\0\0\0\0\0"sv, 0},
      {"n", "    12.\0\0\0"sv, 12},
      {"n", "      12. ", 12},
      {"n", "\t     12.5", 0},
      {"whole", "                   7", 7},
      {"whole", "-9999999999999999999", -9999999999999999999.0},
      {"whole", "  123456789012345678", 123456789012345678.0},
      {"whole", "     999999999999999", 999999999999999.0},
      {"whole", "    9999999999999999", 9999999999999999.0},
      {"whole", "********************", 0},
      {"f", "   -123.4567", -123.4567},
      {"f", "  3.14159265", 3.14159265},
      {"f", "99999.999999", 99999.999999},
      {"f", "     0.1e+02", 10},
  };
  for (const Case& c : cases) {
    Record record;
    record.put(c.field, c.raw);
    const double read = record.row().number(record.column(c.field));
    EXPECT_EQ(read, c.number) << c.raw;
    // 0 and -0 compare equal, so the sign is checked separately: -0.00 must read as plain 0.
    EXPECT_EQ(std::signbit(read), std::signbit(c.number)) << c.raw;
    EXPECT_EQ(read, val(c.raw)) << c.raw;
  }
}

// Every width and scale, with what the main program writes and with bytes that it never would; first as the
// record's only field, then behind a field of digits, which a reader of the field must not take in.
TEST(Row, NumbersOfEveryWidthReadAsValReadsThem) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string_view alphabet = "  -+.0123456789e*x";
  int compared = 0;
  for (const bool behind : {false, true})
    for (int width = 1; width <= 20; ++width) {
      // Widths 1 to 16 take as many scales as they are wide, 136 together, and the four wider ones
      // 16 each, 64 more. With 300 turns, alone and behind the digits, that makes 120000
      // comparisons.
      for (int decimals = 0; decimals < std::min(width, 16); ++decimals) {
        const Layout layout =
            behind ? Layout({{"lead", 'C', 16}, {"n", 'N', width, decimals}}) : Layout({{"n", 'N', width, decimals}});
        const Column& column = layout.columns().back();
        for (int turn = 0; turn < 300; ++turn) {
          std::string record = layout.blankRecord();
          if (behind) std::fill_n(&record[1], 16, turn % 2 ? '9' : '.');
          // One turn in three fills the field with random characters, the others with a number as
          // str() writes it. The divisor runs from 1 to 10 to the 11th, so large and tiny numbers
          // both come up.
          if (turn % 3 == 0) {
            for (int i = 0; i < width; ++i) record[column.offset + i] = alphabet[random() % alphabet.size()];
          } else {
            const double number = (static_cast<double>(random()) - 2147483648.0) / std::pow(10.0, random() % 12);
            str(number, width, decimals).copy(&record[column.offset], width);
          }
          const Row row(layout, record.data(), 1, nullptr);
          const double read = row.number(column), expected = val(row.raw(column));
          // Comparing the bytes of the doubles also tells 0 from -0 and lets no difference in
          // rounding pass.
          EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << row.raw(column) << " " << read << " " << expected;
          ++compared;
        }
      }
    }
  EXPECT_GT(compared, 40000);
}

TEST(Row, DatesAreEightDigitsOfARealDayOrEmpty) {
  // A reader that only subtracted the character 0 would take the colon, which follows 9, for ten
  // and read 2026122: as 30 December. 1900 had no 29 February, while 2000 had one.
  const std::pair<std::string_view, Date> cases[] = {
      {"20261221", Date::fromYmd(2026, 12, 21)},
      {"00010101", Date::fromYmd(1, 1, 1)},
      {"99991231", Date::fromYmd(9999, 12, 31)},
      {"20000229", Date::fromYmd(2000, 2, 29)},
      {"        ", {}},
      {"19000229", {}},
      {"20261301", {}},
      {"20261200", {}},
      {"00000101", {}},
      {"2026122 ", {}},
      {" 2026122", {}},
      {"2026-1-2", {}},
      {"2026122:", {}},
      {"\0\0\0\0\0\0\0\0"sv, {}},
      {"20260431", {}},
      {"2026/*21", {}},
  };
  for (const auto& [raw, day] : cases) {
    Record record;
    record.put("d", raw);
    EXPECT_EQ(record.row().date(record.column("d")), day) << raw;
    EXPECT_EQ(record.row().dateTime(record.column("d")), DateTime::of(day)) << raw;
  }
}

TEST(Row, LogicalsAreTrueOnlyForTAndY) {
  for (const char letter : std::string_view("TtYy")) {
    Record record;
    record.put("l", {&letter, 1});
    EXPECT_TRUE(record.row().logical(record.column("l"))) << letter;
  }
  // The sv suffix keeps the zero byte, and the asterisk after it, in the loop.
  for (const char letter : std::string_view("FfNn ?\0*"sv)) {
    Record record;
    record.put("l", {&letter, 1});
    EXPECT_FALSE(record.row().logical(record.column("l"))) << letter;
  }
}

TEST(Row, BinaryNumbersAndTimesReadAsStored) {
  // The stored integer counts ten-thousandths: 125000 is 12.5 and -1 is -0.0001.
  const std::pair<int64_t, double> currencies[] = {
      {0, 0},
      {125000, 12.5},
      {-125000, -12.5},
      {-1, -0.0001},
      {99999, 9.9999},
      {std::numeric_limits<int64_t>::max(), 922337203685477.5807},
      {std::numeric_limits<int64_t>::min(), -922337203685477.5808},
  };
  for (const auto& [units, number] : currencies) {
    Record record;
    storeLe(&record.bytes[record.column("y").offset], units);
    EXPECT_EQ(record.row().number(record.column("y")), number) << units;
  }
  for (const int32_t integer : {0, 1, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    Record record;
    storeLe(&record.bytes[record.column("i").offset], integer);
    EXPECT_EQ(record.row().number(record.column("i")), integer);
  }

  // Times round to the nearest second, so 86399600 ms becomes a full day and carries into day
  // 2461397 at 0. The carry has a limit: 86400001 ms reads as empty, like a negative time or a day
  // of 0.
  const struct {
    int32_t day, ms;
    DateTime read;
  } times[] = {
      {2461396, 15364999, {2461396, 15365000}},  // 04:16:04.999 is 04:16:05
      {2461396, 15364499, {2461396, 15364000}},
      {2461396, 86399600, {2461397, 0}},
      {2461396, 0, {2461396, 0}},
      {0, 5000, {}},
      {-3, 0, {}},
      {5373485, 0, {}},
      {2461396, -1, {}},
      {2461396, 86400001, {}},
  };
  for (const auto& time : times) {
    Record record;
    storeLe(&record.bytes[record.column("t").offset], time.day);
    storeLe(&record.bytes[record.column("t").offset + 4], time.ms);
    EXPECT_EQ(record.row().dateTime(record.column("t")), time.read) << time.day << " " << time.ms;
    // The date comes from the rounded time, so the carried case gives the next day here too.
    EXPECT_EQ(record.row().date(record.column("t")), time.read.date()) << time.day << " " << time.ms;
  }
}

TEST(Row, ANullFieldReadsAsNullWhateverItsDigits) {
  Record record;
  record.put("maybe", "  12.5");
  EXPECT_EQ(record.row().value(record.column("maybe")).number(), 12.5);
  // The digits were read as 12.5 just before, so it is the stored null that changes the answer. It
  // belongs to this field alone, as the check of n shows.
  kLayout.store(record.column("maybe"), Value(), record.bytes);
  EXPECT_TRUE(record.row().isNull(record.column("maybe")));
  EXPECT_TRUE(record.row().value(record.column("maybe")).isNull());
  EXPECT_FALSE(record.row().isNull(record.column("n")));
}

}  // namespace
}  // namespace xb
