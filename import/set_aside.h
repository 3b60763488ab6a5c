// Queued files that cannot apply as they stand (no patient reference, no job row to write into) are not tried for
// ever: each failed pass is counted beside the file, and the fifth moves it into the kind's error folder, where the
// operator finds it with the log line that says why.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "import/frame.h"
#include "link/set_aside.h"

namespace importer {

inline constexpr int kPassesBeforeSetAside = links::kPassesBeforeSetAside;

// Counts a failed pass of the queued file; at the fifth, moves it into the error folder and logs it with the reason.
// Always false: the file was not applied.
bool failedPass(runtime::Context& ctx, const Kind& kind, const std::filesystem::path& file, std::string_view location,
                std::string_view reason);

// The file was applied after all: its count goes.
void forgetFailedPasses(const std::filesystem::path& file);

}  // namespace importer
