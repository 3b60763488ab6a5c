// A load's hold on its staging table: the table is emptied and kept open exclusively until the load is done, so that
// no other process loads into it meanwhile, and is then open shared again, as the load leaves it.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

class StagingHold {
 public:
  // Closes the table when this program has it open, then opens it exclusively under its own name in lower case and
  // empties it. Throws when another process has it open.
  StagingHold(runtime::Context& ctx, std::string_view table);
  // Opens the table shared again, unless the load closed it.
  ~StagingHold();
  StagingHold(const StagingHold&) = delete;
  StagingHold& operator=(const StagingHold&) = delete;

  const std::string& alias() const { return alias_; }

 private:
  runtime::Context& ctx_;
  std::string table_;
  std::string alias_;
};

}  // namespace catalogue
