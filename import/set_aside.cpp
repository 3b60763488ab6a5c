#include "import/set_aside.h"

#include "platform/files.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"

namespace importer {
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
    return static_cast<int>(runtime::readWholeNumber(std::string_view(text, read)).value_or(0));
  } catch (const std::system_error&) {
    return 0;
  }
}

}  // namespace

std::string errorFolder(const Kind& kind, std::string_view location) {
  std::string folder = queueFolder(kind, location);
  folder.resize(folder.size() - std::string_view("temp\\").size());
  return folder + "Error\\";
}

bool failedPass(runtime::Context& ctx, const Kind& kind, const fs::path& file, std::string_view location,
                std::string_view reason) {
  const int passes = passesSoFar(file) + 1;
  if (passes < kPassesBeforeSetAside) {
    platform::replaceFile(countFile(file), std::to_string(passes));
    return false;
  }
  const fs::path folder = platform::makeFolders(ctx.folder(), errorFolder(kind, location));
  std::error_code failed;
  fs::rename(file, folder / file.filename(), failed);
  if (failed) {
    vWriteLog3(ctx, kind, "Cannot move " + file.filename().string() + " into the error folder: " + failed.message());
    return false;
  }
  fs::remove(countFile(file), failed);
  vWriteLog3(ctx, kind,
             "Moved " + file.filename().string() + " into " + errorFolder(kind, location) + " after " +
                 std::to_string(passes) + " passes that could not apply it: " + std::string(reason));
  return false;
}

void forgetFailedPasses(const fs::path& file) {
  std::error_code missing;
  fs::remove(countFile(file), missing);
}

}  // namespace importer
