/*
 * Counts the failed passes of a queued file in a small file beside it, and moves the queued file
 * away once the limit is reached. The count lives only on disk, so it carries over from one run to
 * the next.
 */
#include "link/set_aside.h"

#include <algorithm>

#include "platform/files.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"

namespace links {
namespace {

namespace fs = std::filesystem;

// A count is a few digits; anything longer was not written by us.
constexpr std::uint64_t kMostCountBytes = 16;

fs::path countFile(const fs::path& file) { return fs::path(file).concat(".fails"); }

int passesSoFar(const fs::path& file) {
  std::error_code missing;
  if (!fs::is_regular_file(countFile(file), missing)) return 0;
  try {
    const platform::Descriptor count = platform::openPlainFile(countFile(file), kMostCountBytes);
    char text[kMostCountBytes] = {};
    const size_t read = platform::readBlock(count, text, sizeof text, countFile(file));
    // The cap at 1000 keeps the cast, and the 1 added by the caller, within an int.
    return static_cast<int>(std::min<std::uint64_t>(runtime::readWholeNumber(std::string_view(text, read)).value_or(0), 1000));
  } catch (const std::system_error&) {
    return 0;
  }
}

}  // namespace

FailedPass countFailedPass(runtime::Context& ctx, const fs::path& file, const std::string& errorFolder) {
  FailedPass pass{.passes = passesSoFar(file) + 1};
  if (pass.passes < kPassesBeforeSetAside) {
    platform::replaceFile(countFile(file), std::to_string(pass.passes));
    return pass;
  }
  const fs::path folder = platform::makeFolders(ctx.folder(), errorFolder);
  std::error_code failed;
  fs::rename(file, folder / file.filename(), failed);
  // The count file still says 4 here, so the next failed pass comes to 5 again and retries the
  // move.
  if (failed) {
    pass.error = failed.message();
    return pass;
  }
  // Removed only after the move; a later file of the same name starts from 0.
  fs::remove(countFile(file), failed);
  pass.movedAside = true;
  return pass;
}

void forgetFailedPasses(const fs::path& file) {
  std::error_code missing;
  fs::remove(countFile(file), missing);
}

}  // namespace links
