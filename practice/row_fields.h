// A field read straight from the row on which a work area stands, its column found once: for walks that read the
// same fields of many rows. It reads what the area's typed readers read.
#pragma once

#include <string>
#include <string_view>

#include "xbase/work_area.h"

namespace practice {

class RowField {
 public:
  RowField(const xb::WorkArea& area, std::string_view field) : area_(&area), column_(&area.column(field)) {}

  // The text with its padding; valid until the area moves. Null reads as empty.
  std::string_view text() const {
    const xb::Row row = area_->row();
    return row.isNull(*column_) ? std::string_view() : row.chars(*column_);
  }
  std::string copy() const { return std::string(text()); }
  double number() const { return area_->row().value(*column_).number(); }
  xb::Date date() const { return area_->row().value(*column_).dateTime().date(); }

 private:
  const xb::WorkArea* area_;
  const xb::Column* column_;
};

}  // namespace practice
