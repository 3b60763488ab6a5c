// One field of an open table read from the current row where it lies, by a column found once: what the work area's
// typed reads give, without a copy of the text, for the scans that look at every row to find the few that change.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "xbase/work_area.h"

namespace updater {

class FieldReader {
 public:
  FieldReader(const xb::WorkArea& area, std::string_view field) : area_(&area), column_(&area.column(field)) {}

  // As WorkArea::text: C keeps its padding, null reads as empty. Valid until the area moves or changes.
  std::string_view text() {
    if (column_->inMemoFile()) return memo_ = area_->text(column_->name);
    const xb::Row row = area_->row();
    return row.isNull(*column_) ? std::string_view() : row.chars(*column_);
  }
  double number() const {
    const xb::Row row = area_->row();
    return row.isNull(*column_) ? 0 : row.number(*column_);
  }
  xb::Date date() const { return area_->date(column_->name); }

  const xb::Column& column() const { return *column_; }

 private:
  const xb::WorkArea* area_;
  const xb::Column* column_;
  std::string memo_;
};

// The values of the current row by field name, as WorkArea::get gives them, each field's column looked up once. The
// names are kept, so they are ones that stay (written in the code).
class RowValues {
 public:
  explicit RowValues(const xb::WorkArea& area) : area_(&area) {}

  xb::Value operator()(const char* field) {
    for (const auto& [name, column] : columns_) {
      if (std::strcmp(name, field) == 0) return area_->row().value(*column);
    }
    const xb::Column& column = area_->column(field);
    columns_.emplace_back(field, &column);
    return area_->row().value(column);
  }

 private:
  const xb::WorkArea* area_;
  std::vector<std::pair<const char*, const xb::Column*>> columns_;
};

}  // namespace updater
