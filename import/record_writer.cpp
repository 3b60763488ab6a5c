#include "import/record_writer.h"

#include <cmath>

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace importer {
namespace {

constexpr std::string_view kBase64Mark = "BASE64:";

// The practice's bytes of a text that came as UTF-8, no longer than the field. Memos have no width.
std::string tableText(const xb::WorkArea& area, const xb::Column& column, std::string_view utf8) {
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
      return xb::Value(text == "True");
    case 'I':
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
    const std::string key = target.keyOf(name);
    if (key.empty()) continue;
    const std::string text = record.text(target.arrayPath + key);
    if (std::optional<xb::Value> value = fieldValue(area, column, text)) values.push_back({column.name, *value});
  }
  area.replace(values);
  return true;
}

}  // namespace importer
