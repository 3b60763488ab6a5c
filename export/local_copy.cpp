#include "export/local_copy.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <system_error>
#include <tuple>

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
  // Keyed by the plain text of both, which a path key would copy and compare component by component.
  static std::map<std::string, std::filesystem::path> folders;
  std::string key;
  key.reserve(programFolder.native().size() + 1 + folderName.size());
  key.append(programFolder.native()).append(1, '\0').append(folderName);
  return folders[std::move(key)];
}

}  // namespace

LocalCopy::LocalCopy(runtime::Context& ctx, const Kind& kind, std::string_view location, std::string_view recordKey)
    : name_("syncwell\\" + std::string(kind.copyFolder) + "\\") {
  const std::string stem =
      std::string(kind.copyPrefix) + std::string(platform::trim(recordKey)) + "." + runtime::GetJsonTime(ctx);
  const auto newName = [stem] { return stem + uniqueCharacters() + ".json"; };
  // A copy that could not be made is told by created(), which every caller tests and logs.
  std::ignore = runtime::guarded(ctx, [&] {
    folderName_ = runtime::folderOfLocation(name_, location);
    const std::string fileName = newName();
    name_ = folderName_ + fileName;
    if (!platform::isPlainFileName(fileName)) return;  // the key comes from a table

    // Only the folder is looked for in any letter case: for a new file that would read the whole folder each time.
    std::filesystem::path& folder = knownFolder(ctx.folder(), folderName_);
    bool foundAnew = folder.empty();
    if (foundAnew) folder = platform::makeFolders(ctx.folder(), folderName_);
    file_ = platform::NewFile::make(folder, newName);
    if (!file_ && !foundAnew) {
      folder = platform::makeFolders(ctx.folder(), folderName_);
      file_ = platform::NewFile::make(folder, newName);
    }
    if (file_) name_ = folderName_ + file_->path().filename().string();
    created_ = file_.has_value();
  });
}

LocalCopy::~LocalCopy() {
  std::error_code ignored;
  if (file_ && file_->named() && !kept_) std::filesystem::remove(file_->path(), ignored);
}

// Until then no reader sees the file, nor any part of the text.
void LocalCopy::write(std::string_view text) {
  try {
    file_.value().write(text);
  } catch (const std::system_error&) {
    throw runtime::Failure("cannot write " + file_->path().string());
  }
  name_ = folderName_ + file_->path().filename().string();
}

}  // namespace exporter
