// Rows that a migration or a repair deletes are kept first: each is copied into a dated table of data\save\ and
// logged, so that what it took away can be looked at and put back.
#pragma once

#include <string>

#include "xbase/work_area.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace updater {

class RowKeeper {
 public:
  // For the rows of `area`, the open table `table`. The copy is made at the first row deleted, as
  // data\save\TABLE_YYYYMMDD_HHMMSS (then _2, _3 … while that name is taken) with the table's fields as a free table
  // has them.
  RowKeeper(runtime::Context& ctx, xb::WorkArea& area, std::string table);
  RowKeeper(const RowKeeper&) = delete;
  RowKeeper& operator=(const RowKeeper&) = delete;
  ~RowKeeper();

  // Copies the current row, logs it as "TABLE record N WHY, kept in COPY", and marks it deleted.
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
