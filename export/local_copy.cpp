#include "export/local_copy.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/failure.h"
#include "runtime/json_text.h"
#include "runtime/paths.h"

namespace exporter {
namespace {

std::string base36(unsigned long number, std::size_t width) {
  std::string digits(width, '0');
  for (std::size_t at = width; at-- > 0 && number > 0; number /= 36)
    digits[at] = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
  return digits;
}

// Five characters of the process, so that two programs never make the same name in one second, and two of a count
// that runs on through the process's copies.
std::string uniqueCharacters() {
  static const std::string process = base36(static_cast<unsigned long>(::getpid()), 5);
  static unsigned long count = 0;
  return process + base36(count++ % (36 * 36), 2);
}

// The folders as found in any letter case, by the program folder and the Windows path. A folder that has gone since
// is found, or made, again when a file cannot be created in it.
std::filesystem::path& knownFolder(const std::filesystem::path& programFolder, const std::string& folderName) {
  static std::map<std::pair<std::filesystem::path, std::string>, std::filesystem::path> folders;
  return folders[{programFolder, folderName}];
}

// A new file only, never one that exists.
std::FILE* createNew(const std::filesystem::path& file) { return std::fopen(file.c_str(), "wbx"); }

}  // namespace

LocalCopy::LocalCopy(runtime::Context& ctx, const Kind& kind, std::string_view location, std::string_view recordKey)
    : name_("syncwell\\" + std::string(kind.copyFolder) + "\\") {
  const std::string stem =
      std::string(kind.copyPrefix) + std::string(platform::trim(recordKey)) + "." + runtime::GetJsonTime(ctx);
  const auto newName = [&] { return stem + uniqueCharacters() + ".json"; };
  runtime::guarded(ctx, [&] {
    const std::string folderName = runtime::folderOfLocation(name_, location);
    std::string fileName = newName();
    name_ = folderName + fileName;
    if (!platform::isPlainFileName(fileName)) return;  // the key comes from a table

    // Only the folder is looked for in any letter case: for a new file that would read the whole folder each time.
    std::filesystem::path& folder = knownFolder(ctx.folder(), folderName);
    bool foundAnew = folder.empty();
    if (foundAnew) folder = platform::makeFolders(ctx.folder(), folderName);
    for (int tries = 0; tries < 100; ++tries) {
      file_ = createNew(folder / fileName);
      if (file_) break;
      if (errno == EEXIST) {
        fileName = newName();
      } else if (!foundAnew) {
        folder = platform::makeFolders(ctx.folder(), folderName);
        foundAnew = true;
      } else {
        break;
      }
    }
    name_ = folderName + fileName;
    path_ = folder / fileName;
    created_ = file_ != nullptr;
  });
}

LocalCopy::~LocalCopy() {
  if (file_) std::fclose(file_);
  std::error_code ignored;
  if (created_ && !kept_) std::filesystem::remove(path_, ignored);
}

// The empty file holds the name; the text takes its place whole, so that no reader ever sees a part of it.
void LocalCopy::write(std::string_view text) {
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) throw runtime::Failure("cannot write " + path_.string());
  platform::replaceFile(path_, text);
}

}  // namespace exporter
