#include "export/value_text.h"

#include <algorithm>

#include "platform/text.h"
#include "runtime/json_text.h"

namespace exporter {
namespace {

bool allDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

void addOne(std::string& digits) {
  auto digit = digits.rbegin();
  for (; digit != digits.rend() && *digit == '9'; ++digit) *digit = '0';
  if (digit == digits.rend()) {
    digits.insert(0, 1, '1');
  } else {
    ++*digit;
  }
}

// Digits that are stored as the text gives them: no sign, no zero in front but a lone one, and the field's decimals.
bool storedAsText(std::string_view digits, size_t decimals) {
  if (digits.size() < decimals + (decimals > 0 ? 2 : 1)) return false;
  const size_t point = digits.size() - decimals - (decimals > 0 ? 1 : 0);
  const std::string_view whole = digits.substr(0, point);
  if (decimals > 0 && digits[point] != '.') return false;
  return allDigits(whole) && allDigits(digits.substr(point + (decimals > 0 ? 1 : 0))) &&
         (whole.size() == 1 || whole.front() != '0');
}

// Works on the stored digits, of which a field can hold more than a double does. They may lack the zero before the
// point, and decimals that did not fit; a blank field is zero.
std::string numberText(std::string_view stored, size_t decimals) {
  stored = platform::trim(stored);
  if (stored.starts_with('*')) return std::string(stored);  // an overflow, which must not pass for zero
  if (storedAsText(stored, decimals)) return std::string(stored);
  const bool negative = stored.starts_with('-');
  const std::string_view magnitude = stored.substr(negative);
  std::string_view whole = magnitude.substr(0, magnitude.find('.'));
  const std::string_view fraction = magnitude.substr(std::min(whole.size() + 1, magnitude.size()));
  if (!allDigits(whole) || !allDigits(fraction)) return xb::fixed(xb::val(stored), decimals);  // "1.2E+10"

  while (whole.starts_with('0')) whole.remove_prefix(1);
  std::string digits(whole.empty() ? "0" : whole);
  const size_t length = digits.size() + decimals;
  digits.append(fraction).resize(length, '0');
  if (fraction.size() > decimals && fraction[decimals] >= '5') addOne(digits);

  if (negative && digits.find_first_not_of('0') != std::string::npos) digits.insert(0, 1, '-');
  if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
  return digits;
}

}  // namespace

std::optional<std::string> valueText(const xb::Row& row, const xb::Column& column) {
  if (std::string_view("CVMDTLN").find(column.type) == std::string_view::npos) return std::nullopt;
  if (row.isNull(column)) return "";
  switch (column.type) {
    case 'N':
      return numberText(row.raw(column), column.decimals);
    case 'D':
      return runtime::GetJsonDate(row.date(column));
    case 'T':
      return runtime::GetJsonDateTime(row.dateTime(column));
    case 'L':
      return row.logical(column) ? "True" : "False";
    case 'M':
      return std::string(platform::trim(row.memo(column)));
    default:
      return std::string(platform::trim(row.chars(column)));
  }
}

}  // namespace exporter
