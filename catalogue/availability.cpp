#include "catalogue/availability.h"

#include <set>

#include "platform/text.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

using runtime::Context;

bool beginsWithUnderscore(std::string_view code) { return code.starts_with('_'); }

}  // namespace

std::string GetSAFieldName(std::string_view header) {
  const std::string name = platform::lower(platform::trim(header));
  if (name == "connect_pk") return "code";
  if (name == "availability") return "avail";
  return {};
}

void InsetIntoSAData(Context& ctx, const std::string& location, const std::vector<platform::CsvRow>& lines) {
  if (lines.empty()) return;
  std::vector<std::string> fields;
  for (const std::string& header : lines.front()) fields.push_back(GetSAFieldName(header));
  const bool hasCode = std::find(fields.begin(), fields.end(), "code") != fields.end();

  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& staging = runtime::selectTable(ctx, kStagingAvailability, "vstockavails");
  for (size_t line = 1; line < lines.size(); ++line) {
    xb::FieldValues values;
    if (hasCode) values.push_back({"location", location});
    for (size_t column = 0; column < fields.size() && column < lines[line].size(); ++column) {
      if (!fields[column].empty()) values.push_back({fields[column], std::string(platform::trim(lines[line][column]))});
    }
    staging.append(values);
    staging.unlock();
  }
}

void UpdateSAData(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& staging = runtime::selectTable(ctx, kStagingAvailability, "vstockavails");
  staging.setOrder("code");
  staging.goTop();
  if (staging.eof()) return;
  const bool underscores = beginsWithUnderscore(staging.text("code"));

  xb::WorkArea& live = runtime::selectTable(ctx, kLiveAvailability, "vstockavailt");
  live.setOrder("codeloc");
  std::set<std::string> staged;
  for (staging.goTop(); !staging.eof(); staging.skip()) {
    const std::string code = staging.text("code");
    const std::string rowLocation = staging.text("location");
    staged.insert(code);
    if (live.seek(xb::Value(xb::upper(code + rowLocation)))) {
      live.replace({{"avail", staging.text("avail")}});
    } else {
      live.append({{"location", rowLocation}, {"code", code}, {"avail", staging.text("avail")}});
      live.unlock();
    }
  }

  const std::string ours = runtime::padToField(live, "location", location);
  live.setOrder({});
  for (live.goTop(); !live.eof(); live.skip()) {
    const std::string code = live.text("code");
    if (live.text("location") != ours || staged.contains(code)) continue;
    if (beginsWithUnderscore(code) == underscores) live.markDeleted();
  }
}

}  // namespace catalogue
