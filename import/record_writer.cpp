#include "import/record_writer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace importer {
namespace {

constexpr std::string_view kBase64Mark = "BASE64:";

// The whole text as a number of digits alone; nothing otherwise.
std::optional<int> wholeNumber(std::string_view text) {
  int number = 0;
  if (text.empty() || text.size() > 4) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// Year, month and day with "-" or "/" between them.
xb::Date readDate(std::string_view text) {
  std::string slashed(text);
  for (char& c : slashed) {
    if (c == '-') c = '/';
  }
  const std::vector<std::string_view> parts = split(slashed, '/');
  if (parts.size() != 3 || parts[0].size() != 4) return {};
  const auto year = wholeNumber(parts[0]), month = wholeNumber(parts[1]), day = wholeNumber(parts[2]);
  if (!year || !month || !day) return {};
  return xb::Date::fromYmd(*year, *month, *day);
}

// The number that the text begins with, after blanks: a sign, digits and a decimal point. 0 when there is none.
double leadingNumberOf(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const size_t start = at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  bool digits = false, point = false;
  for (; at < text.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(text[at]))) {
      digits = true;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  std::string number(text.substr(start, at - start));
  if (number.front() == '+') number.erase(0, 1);
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

// The practice's bytes of a text that came as UTF-8, no longer than the field. Memos have no width.
std::string tableText(const xb::WorkArea& area, const xb::Column& column, std::string_view utf8) {
  std::string text = platform::fromUtf8(utf8, platform::codePageOfMark(area.codePageMark()));
  if (column.type != 'M' && text.size() > static_cast<size_t>(column.length)) text.resize(column.length);
  return text;
}

// What the key's text makes of the field; nothing for a field that is not written.
std::optional<xb::Value> fieldValue(const xb::WorkArea& area, const xb::Column& column, const std::string& text) {
  switch (column.type) {
    case 'C':
    case 'V':
      return xb::Value(tableText(area, column, text));
    case 'M': {
      if (!text.starts_with(kBase64Mark)) return xb::Value(tableText(area, column, text));
      // Text that is no Base64 is kept as it came, mark and all, so that nothing of it is lost.
      const std::optional<std::string> decoded =
          platform::base64Decode(std::string_view(text).substr(kBase64Mark.size()));
      return xb::Value(tableText(area, column, decoded ? *decoded : text));
    }
    case 'D':
      return xb::Value(GetDateValue(text));
    case 'T':
      return xb::Value(GetDateTimeValue(text));
    case 'L':
      return xb::Value(text == "True");
    case 'I':
      return xb::Value(std::trunc(numericValue(text)));
    case 'N':
    case 'F':
    case 'Y':
    case 'B':
      return xb::Value(numericValue(text));
    default:  // general, blob and binary fields hold what no record carries
      return std::nullopt;
  }
}

}  // namespace

double numericValue(std::string_view text) { return leadingNumberOf(text); }

xb::Date GetDateValue(std::string_view text) {
  text = platform::trim(text);
  if (text.empty()) return {};
  return readDate(text.substr(0, text.find(' ')));
}

xb::DateTime GetDateTimeValue(std::string_view text) {
  text = platform::trim(text);
  const size_t blank = text.find(' ');
  const xb::Date day = GetDateValue(text.substr(0, blank));
  if (day.empty()) return {};
  if (blank == std::string_view::npos) return xb::DateTime::of(day);
  const std::vector<std::string_view> parts = split(platform::trim(text.substr(blank)), ':');
  if (parts.size() != 3) return {};
  const auto hour = wholeNumber(parts[0]), minute = wholeNumber(parts[1]), second = wholeNumber(parts[2]);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return {};
  return xb::DateTime::of(day, *hour, *minute, *second);
}

std::string recordReference(const platform::Json& record, std::string_view key) {
  const std::string text(platform::trim(record.text(key)));
  return runtime::xpad(std::string(text.size() < 7 ? 7 - text.size() : 0, ' ') + text, 7);
}

bool writeRecordRow(runtime::Context& ctx, const platform::Json& record, const RowTarget& target) {
  xb::WorkArea& area = ctx.session.area(target.alias);
  if (!runtime::xlock(ctx, 3, {}, target.alias)) return false;
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });

  xb::FieldValues values;
  for (const xb::Column& column : area.columns()) {
    const std::string name = std::string(target.prefix) + xb::lower(column.name);
    if (column.type == 'C' || column.type == 'V') {
      if (const auto special = target.special.find(name); special != target.special.end()) {
        if (special->second) values.push_back({column.name, special->second->substr(0, column.length)});
        continue;
      }
    }
    const std::string text = record.text(target.arrayPath + target.keyOf(name));
    if (std::optional<xb::Value> value = fieldValue(area, column, text)) values.push_back({column.name, *value});
  }
  area.replace(values);
  return true;
}

}  // namespace importer
