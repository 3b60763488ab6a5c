// A table filled in bulk for a benchmark: held exclusively without its tags while rows go in, then given the
// practice's tags back in one build each and closed.
#pragma once

#include <string>
#include <string_view>

#include "schema/indexes.h"
#include "xbase/session.h"

namespace bench {

class BulkFill {
 public:
  BulkFill(xb::Session& session, std::string_view table)
      : session_(session), table_(table), area_(session.use(table, {.mode = xb::OpenMode::Exclusive})) {
    session_.deleteAllTags(area_);
  }
  ~BulkFill() {
    for (const xb::TagDefinition& tag : schema::tagsOf(table_)) session_.createTag(area_, tag);
    area_.flush();
    session_.close(area_.alias());
  }
  BulkFill(const BulkFill&) = delete;
  BulkFill& operator=(const BulkFill&) = delete;

  xb::WorkArea& area() { return area_; }

 private:
  xb::Session& session_;
  std::string table_;
  xb::WorkArea& area_;
};

}  // namespace bench
