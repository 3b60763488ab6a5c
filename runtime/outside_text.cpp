/*
 * Reads outside texts strictly: a date-time must match to its last character. A Reader walks the
 * text once, readDay and passZone take their parts from it in order, and readStamp joins them.
 * Inside, a failure is an empty optional; the two date functions turn it into the empty value, so
 * their callers get no exception for a malformed text.
 */
#include "runtime/outside_text.h"

#include <limits>

#include "platform/text.h"
#include "xbase/text.h"

namespace runtime {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a text from left to right; a step that does not find what it looks for takes nothing.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  // The null at the end equals no digit, sign or separator, so the steps can look ahead without
  // testing for the end first.
  char next() const { return atEnd() ? '\0' : text_[at_]; }
  bool take(char wanted) {
    if (next() != wanted) return false;
    ++at_;
    return true;
  }
  bool takeAny(std::string_view wanted) {
    if (atEnd() || wanted.find(next()) == std::string_view::npos) return false;
    ++at_;
    return true;
  }
  // From `least` to `most` digits, as a number; nothing when fewer than `least` are there.
  std::optional<int> digits(size_t least, size_t most) {
    size_t count = 0;
    int number = 0;
    // Stops after `most` digits and leaves the rest to the next step: in "2026-03-123" the day is
    // 12, and the remaining "3" makes readStamp refuse the text. The callers ask for four digits
    // at most, so the int cannot overflow.
    for (; count < most && isDigit(next()); ++count, ++at_) number = number * 10 + (text_[at_] - '0');
    if (count < least) return std::nullopt;
    return number;
  }
  void skipDigits() {
    while (isDigit(next())) ++at_;
  }
  bool skipBlanks() {
    const size_t from = at_;
    while (next() == ' ') ++at_;
    return at_ > from;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::optional<xb::Date> readDay(Reader& reader) {
  const std::optional<int> year = reader.digits(4, 4);
  // Remembered before it is taken, so that the second separator must be the same: "2026-03/07" is
  // refused.
  const char separator = reader.next();
  if (!year || !reader.takeAny("-/")) return std::nullopt;
  const std::optional<int> month = reader.digits(1, 2);
  if (!month || !reader.take(separator)) return std::nullopt;
  const std::optional<int> day = reader.digits(1, 2);
  if (!day) return std::nullopt;
  const xb::Date date = xb::Date::fromYmd(*year, *month, *day);
  if (date.empty()) return std::nullopt;
  return date;
}

// "+10:00", "-0930", "+10" or "Z"; nothing at all counts as well.
bool passZone(Reader& reader) {
  if (reader.take('Z') || reader.atEnd()) return true;
  if (!reader.takeAny("+-") || !reader.digits(2, 2)) return false;
  if (reader.atEnd()) return true;
  // The colon is optional but the minutes after it are not: "-0930" passes, "+10:" does not.
  reader.take(':');
  return reader.digits(2, 2).has_value();
}

std::optional<xb::DateTime> readStamp(std::string_view text) {
  Reader reader(platform::trim(text));
  const std::optional<xb::Date> date = readDay(reader);
  if (!date) return std::nullopt;
  if (reader.atEnd()) return xb::DateTime::of(*date);
  if (!reader.take('T') && !reader.skipBlanks()) return std::nullopt;
  const std::optional<int> hour = reader.digits(1, 2);
  if (!hour || !reader.take(':')) return std::nullopt;
  const std::optional<int> minute = reader.digits(1, 2);
  if (!minute) return std::nullopt;
  // Zero stands only while no second colon follows: "14:05" has 0 seconds, but "14:05:" replaces
  // it with nothing and is refused.
  std::optional<int> second = 0;
  if (reader.take(':')) second = reader.digits(1, 2);
  if (!second) return std::nullopt;
  if (reader.take('.')) {
    if (!reader.digits(1, 1)) return std::nullopt;
    // The fraction is dropped, not rounded: 59.999 stays 59 and never carries into the minute.
    reader.skipDigits();
  }
  if (!passZone(reader) || !reader.atEnd()) return std::nullopt;
  // digits() limits only the length, so the ranges are checked here; 24:00 and a leap second of 60
  // are refused.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return xb::DateTime::of(*date, *hour, *minute, *second);
}

}  // namespace

xb::DateTime GetDateTimeValue(std::string_view text) { return readStamp(text).value_or(xb::DateTime{}); }

xb::Date GetDateValue(std::string_view text) {
  const std::optional<xb::DateTime> stamp = readStamp(text);
  return stamp ? stamp->date() : xb::Date{};
}

double readNumber(std::string_view text) {
  // A text of blanks alone yields npos, with which substr() would throw; the minimum turns it into
  // an empty rest.
  return xb::val(text.substr(std::min(text.find_first_not_of(" \t"), text.size())));
}

std::optional<uint64_t> readWholeNumber(std::string_view text) {
  const std::string_view digits = platform::trim(text);
  if (digits.empty()) return std::nullopt;
  uint64_t number = 0;
  for (const char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    const unsigned digit = c - '0';
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a 5 still fits and gives the largest uint64_t, while a 6 is
    // refused.
    if (number > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace runtime
