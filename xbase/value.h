// The one value type of the table engine: what a field holds, what an
// expression yields, what callers read and replace.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace xb {

// Julian day number as VFP counts it (2450269 = 1996-07-04); 0 = empty date.
struct Date {
  int32_t jd = 0;

  struct Ymd {
    int year, month, day;
  };

  // The empty date for a day that does not exist.
  static Date fromYmd(int year, int month, int day);
  // All zero for the empty date.
  Ymd ymd() const;
  bool empty() const { return jd == 0; }
  friend auto operator<=>(Date, Date) = default;
};

// Gregorian calendar -> Julian day number (Fliegel & Van Flandern); each date field that is read comes here.
inline Date Date::fromYmd(int year, int month, int day) {
  // The length of each month less 28, two bits a month from January on: in a register, where a table of them would
  // be written to the stack at every call and read back at once.
  constexpr uint32_t kLengths =
      3 | 0 << 2 | 3 << 4 | 2 << 6 | 3 << 8 | 2 << 10 | 3 << 12 | 3 << 14 | 2 << 16 | 3 << 18 | 2 << 20 | 3 << 22;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return {};
  const auto leapDay = [&] { return month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); };
  if (day > 28 + static_cast<int>(kLengths >> 2 * (month - 1) & 3) && !(day == 29 && leapDay())) return {};
  const unsigned early = month < 3;
  const unsigned y = year + 4800 - early;
  const unsigned m = month + 12 * early - 3;
  return {static_cast<int32_t>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045)};
}

// Julian day plus milliseconds since midnight, without a time zone; day 0 = empty.
struct DateTime {
  int32_t jd = 0;
  int32_t ms = 0;

  struct Hms {
    int hour, minute, second;
  };

  static DateTime of(Date day, int hour = 0, int minute = 0, int second = 0);
  Date date() const { return {jd}; }
  Hms hms() const;
  DateTime plusSeconds(int64_t seconds) const;
  int64_t secondsSince(DateTime earlier) const;
  bool empty() const { return jd == 0; }
  friend auto operator<=>(DateTime, DateTime) = default;
};

// Text is held as the table stores it: bytes of the table's code page.
class Value {
 public:
  enum class Kind : uint8_t { Null, Text, Number, Date, DateTime, Logical, Binary };

  Value() = default;  // null
  Value(std::string text) : held_(std::move(text)) {}
  Value(std::string_view text) : held_(std::string(text)) {}
  Value(const char* text) : held_(std::string(text)) {}
  Value(double number) : held_(number) {}
  Value(std::integral auto number) : held_(static_cast<double>(number)) {}
  Value(bool logical) : held_(logical) {}
  Value(Date date) : held_(date) {}
  Value(DateTime time) : held_(time) {}
  Value(char) = delete;
  static Value null() { return {}; }
  static Value binary(std::string bytes);

  Kind kind() const { return static_cast<Kind>(held_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isText() const { return kind() == Kind::Text; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isDate() const { return kind() == Kind::Date; }
  bool isDateTime() const { return kind() == Kind::DateTime; }
  bool isLogical() const { return kind() == Kind::Logical; }
  bool isBinary() const { return kind() == Kind::Binary; }

  // A value of another kind gives the empty value of the kind asked for;
  // dates and date-times convert into each other.
  const std::string& text() const;  // also the bytes of a binary value
  double number() const;
  Date date() const;
  DateTime dateTime() const;
  bool logical() const;

  // Blank text, zero, the empty date, false, null.
  bool empty() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  struct Bytes {
    std::string bytes;
    friend bool operator==(const Bytes&, const Bytes&) = default;
  };
  std::variant<std::monostate, std::string, double, Date, DateTime, bool, Bytes> held_;  // in the order of Kind
};

// Whether a value of one kind can stand for the other: text and binary, date and date-time.
bool interchangeable(Value::Kind a, Value::Kind b);

// For diagnostics.
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace xb
