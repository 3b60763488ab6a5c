#include "updater/repair_tools.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"

namespace updater {

using runtime::Context;

xb::WorkArea& openForStep(Context& ctx, std::string_view table, std::string_view alias, bool exclusive,
                          std::string_view order) {
  ctx.session.close(alias);
  ctx.session.settings().hideDeleted = true;
  xb::WorkArea& area =
      ctx.session.use(table, {.alias = std::string(alias),
                              .mode = exclusive ? xb::OpenMode::Exclusive : xb::OpenMode::Shared,
                              .order = std::string(order)});
  area.goTop();
  return area;
}

xb::Structure freeStructureOf(const xb::WorkArea& area) {
  xb::Structure structure;
  for (const xb::Column& column : area.columns()) {
    xb::Field field = column;
    field.defaultValue.clear();
    field.rule.clear();
    field.ruleText.clear();
    field.autoNext = 0;
    field.autoStep = 0;
    structure.fields.push_back(field);
  }
  return structure;
}

xb::FieldValues rowValues(const xb::WorkArea& area) {
  xb::FieldValues values;
  values.reserve(area.columns().size());
  for (const xb::Column& column : area.columns()) values.push_back({column.name, area.get(column.name)});
  return values;
}

bool sameContent(const xb::WorkArea& area, const xb::FieldValues& other, const std::vector<std::string>& except) {
  for (const xb::FieldValue& value : other) {
    bool skipped = false;
    for (const std::string& name : except) skipped = skipped || platform::equalsNoCase(name, value.field);
    if (!skipped && !(area.get(value.field) == value.value)) return false;
  }
  return true;
}

bool holdsValue(const xb::WorkArea& area, const xb::FieldValue& value) {
  return holdsValue(area.row(), area.column(value.field), value.value);
}

bool holdsValue(const xb::Row& row, const xb::Column& field, const xb::Value& value) {
  if (!row.isNull(field) && !field.inMemoFile()) {
    // The common kinds straight from the record, as the value read from it compares.
    if (field.kind() == xb::Value::Kind::Text) {
      return platform::trimRight(row.chars(field)) == platform::trimRight(value.text());
    }
    if (field.kind() == xb::Value::Kind::Number) {
      const double stored = row.number(field);
      return (value.isNumber() && stored == value.number()) ||
             xb::fixed(stored, field.decimals) == xb::fixed(value.number(), field.decimals);
    }
  }
  const xb::Value stored = row.value(field);
  if (stored.isText()) return platform::trimRight(stored.text()) == platform::trimRight(value.text());
  if (stored.isNumber()) return xb::fixed(stored.number(), field.decimals) == xb::fixed(value.number(), field.decimals);
  return stored == value;
}

bool wouldChange(const xb::WorkArea& area, const xb::FieldValues& values) {
  return !std::ranges::all_of(values, [&area](const xb::FieldValue& value) { return holdsValue(area, value); });
}

bool replaceChanged(xb::WorkArea& area, xb::FieldValues values) {
  std::erase_if(values, [&area](const xb::FieldValue& value) { return holdsValue(area, value); });
  if (values.empty()) return false;
  area.replace(values);
  return true;
}

void raiseCounterAbove(Context& ctx, std::string_view field, int64_t largest) {
  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  de.setOrder("");
  de.goTop();
  if (!de.eof() && static_cast<int64_t>(de.number(field)) <= largest) de.replace(field, largest + 1);
  runtime::vdefaultclose(ctx, opened);
}

bool orderedByBytes(const xb::WorkArea& area, std::string_view tag, std::string_view key) {
  for (const xb::TagDefinition& held : area.tags()) {
    if (!platform::equalsNoCase(held.name, tag)) continue;
    return platform::equalsNoCase(held.key, key) && held.filter.empty() && !held.unique && !held.descending &&
           (held.collation.empty() || platform::equalsNoCase(held.collation, "MACHINE"));
  }
  return false;
}

int64_t keyNumber(std::string_view text) {
  const std::string_view digits = platform::trim(text);
  int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

std::string rightAligned(int64_t number, int width) { return xb::str(static_cast<double>(number), width); }

}  // namespace updater
