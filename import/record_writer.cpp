/*
 * Turns the texts of a JSON record into typed values for the columns of a table, and stores them
 * in its current row. rowValues pairs the columns with the record's keys and fieldValue converts
 * the text by column type; unfitValue and writeRecordRow both go through that one list, so a check
 * covers the values that a write would store. Checks run against a scratch record in memory, so
 * they need no lock. The write takes the row's lock first and releases it on the way out.
 */
#include "import/record_writer.h"

#include <cmath>
#include <vector>

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/text.h"
#include "xbase/error.h"
#include "xbase/row.h"

namespace importer {
namespace {

constexpr std::string_view kBase64Mark = "BASE64:";

// The practice's bytes of a text that came as UTF-8, no longer than the field. Memos have no width.
std::string tableText(const xb::WorkArea& area, const xb::Column& column, std::string_view utf8) {
  // Converted before it is cut, because the width counts bytes of the table's code page and not of
  // UTF-8: an é takes two bytes in UTF-8 but one in code page 1252.
  std::string text = platform::fromUtf8(utf8, platform::codePageOfMark(area.codePageMark()));
  if (column.type != 'M' && text.size() > static_cast<size_t>(column.length)) text.resize(column.length);
  return text;
}

}  // namespace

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
      return xb::Value(runtime::GetDateValue(text));
    case 'T':
      return xb::Value(runtime::GetDateTimeValue(text));
    case 'L':
      // Only the exact text "True" gives true; "true", "1" and an empty text give false.
      return xb::Value(text == "True");
    case 'I':
      // Truncated toward zero: "2.9" stores 2 and "-2.9" stores -2.
      return xb::Value(std::trunc(runtime::readNumber(text)));
    case 'N':
    case 'F':
    case 'Y':
    case 'B':
      return xb::Value(runtime::readNumber(text));
    default:  // general, blob and binary fields hold what no record carries
      return std::nullopt;
  }
}

namespace {

struct RowValue {
  const xb::Column* column;
  std::string key;  // where the record holds it; empty for a special field
  xb::Value value;
};

std::vector<RowValue> rowValues(const xb::WorkArea& area, const platform::Json& record, const RowTarget& target) {
  std::vector<RowValue> values;
  for (const xb::Column& column : area.columns()) {
    const std::string name = std::string(target.prefix) + xb::lower(column.name);
    if (column.type == 'C' || column.type == 'V') {
      if (const auto special = target.special.find(name); special != target.special.end()) {
        // An entry without a value still reaches the continue, so the field keeps its content
        // instead of falling back to its key.
        if (special->second) values.push_back({&column, {}, xb::Value(special->second->substr(0, column.length))});
        continue;
      }
    }
    const std::string listed = target.keyOf(name);
    if (listed.empty()) continue;  // a field that no record carries keeps what the practice stored
    // For a child row, "bill_details[0]." and "item_amount" make "bill_details[0].item_amount".
    std::string key = target.arrayPath + listed;
    if (std::optional<xb::Value> value = fieldValue(area, column, record.text(key))) {
      values.push_back({&column, std::move(key), std::move(*value)});
    }
  }
  return values;
}

}  // namespace

std::string fieldText(const xb::WorkArea& area, std::string_view field, std::string_view utf8) {
  return tableText(area, area.column(field), utf8);
}

// Stores values into a blank record of the area's layout, to learn what a row would refuse.
class FitCheck {
 public:
  explicit FitCheck(const xb::WorkArea& area)
      : layout_(std::vector<xb::Field>(area.columns().begin(), area.columns().end())),
        scratch_(layout_.blankRecord()) {}

  bool fits(std::string_view field, const xb::Value& value) {
    try {
      layout_.store(layout_.require(field), value, scratch_);
      return true;
    } catch (const xb::Error&) {
      // A refusal by the layout arrives as an exception; here it becomes an answer.
      return false;
    }
  }

 private:
  // Declared before scratch_, whose initializer calls layout_.blankRecord(); members are built in
  // the order of their declaration.
  xb::Layout layout_;
  std::string scratch_;
};

std::optional<std::string> unfitValue(runtime::Context& ctx, const platform::Json& record, const RowTarget& target) {
  const xb::WorkArea& area = ctx.session.area(target.alias);
  FitCheck check(area);
  for (const RowValue& field : rowValues(area, record, target)) {
    if (!check.fits(field.column->name, field.value)) {
      return "'" + field.key + "' (" + platform::printable(platform::quoted(record.text(field.key))) +
             ") does not fit the field " + std::string(target.alias) + "." + xb::lower(field.column->name);
    }
  }
  return std::nullopt;
}

std::optional<std::string> unfitField(const xb::WorkArea& area, const xb::FieldValues& values) {
  FitCheck check(area);
  for (const xb::FieldValue& value : values) {
    if (!check.fits(value.field, value.value)) return xb::lower(value.field);
  }
  return std::nullopt;
}

std::string recordReference(const platform::Json& record, std::string_view key) {
  const std::string text(platform::trim(record.text(key)));
  // The size is tested first since 7 - size would wrap around for a longer text. "12" gets five
  // spaces in front.
  return runtime::xpad(std::string(text.size() < 7 ? 7 - text.size() : 0, ' ') + text, 7);
}

bool writeRecordRow(runtime::Context& ctx, const platform::Json& record, const RowTarget& target) {
  xb::WorkArea& area = ctx.session.area(target.alias);
  if (!runtime::xlock(ctx, 3, {}, target.alias)) return false;
  // Set up only once the lock is held, so a failed xlock does not release anything.
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });

  // The values are worked out before the row is touched, and go in with one replace.
  xb::FieldValues values;
  for (RowValue& field : rowValues(area, record, target))
    values.push_back({field.column->name, std::move(field.value)});
  area.replace(values);
  return true;
}

}  // namespace importer
