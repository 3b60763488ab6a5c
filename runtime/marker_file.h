// A marker file that lasts exactly as long as the scope that made it.
#pragma once

#include <filesystem>
#include <string_view>

namespace runtime {

// Made whole at once (a reader never sees a part of its text), and removed however the scope is left: a return, an
// exception, the end through qkuspend, or SIGTERM or SIGINT, which a service manager sends and which then end the
// program as they would have. A few may exist at a time.
class MarkerFile {
 public:
  explicit MarkerFile(std::filesystem::path file, std::string_view contents = {});
  MarkerFile(const MarkerFile&) = delete;
  MarkerFile& operator=(const MarkerFile&) = delete;
  ~MarkerFile();

 private:
  std::filesystem::path file_;
  int slot_;
};

}  // namespace runtime
