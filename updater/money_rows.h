// Money rows that a repair deletes are kept first: each is copied into a dated table of data\save\ and logged, so
// that what the repair took away can be looked at and put back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace updater {

class MoneyRowKeeper {
 public:
  // For the rows of `area`, the open table `table`. The copy is made at the first row deleted, as
  // data\save\TABLE_YYYYMMDD_HHMMSS with the table's fields.
  MoneyRowKeeper(runtime::Context& ctx, xb::WorkArea& area, std::string table);
  MoneyRowKeeper(const MoneyRowKeeper&) = delete;
  MoneyRowKeeper& operator=(const MoneyRowKeeper&) = delete;
  ~MoneyRowKeeper();

  // Copies the current row, logs it with the reason, and marks it deleted.
  void deleteRow(const std::string& why);

  // The copy's path relative to the program folder; empty until a row was deleted.
  const std::string& copyName() const { return copyName_; }

 private:
  runtime::Context& ctx_;
  xb::WorkArea& area_;
  std::string table_;
  std::string alias_;
  std::string copyName_;
};

}  // namespace updater
