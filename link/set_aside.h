// Queued files that cannot apply as they stand are not tried for ever: each failed pass is counted in a small file
// beside the queued one (NAME.fails), and the fifth moves the file into an error folder, where the operator finds it.
#pragma once

#include <filesystem>
#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

inline constexpr int kPassesBeforeSetAside = 5;

struct FailedPass {
  int passes = 0;      // this one included
  bool movedAside = false;
  std::string error;   // why a file due to go could not be moved
};

// Counts a failed pass of the queued file; at the fifth, moves it into `errorFolder` (relative to the program folder,
// made when missing), where a file of the same name is replaced.
FailedPass countFailedPass(runtime::Context& ctx, const std::filesystem::path& file, const std::string& errorFolder);

// The file was applied after all: its count goes.
void forgetFailedPasses(const std::filesystem::path& file);

}  // namespace links
