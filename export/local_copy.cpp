#include "export/local_copy.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context.h"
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
    const std::filesystem::path folder = platform::makeFolders(ctx.folder(), folderName);
    while (std::filesystem::exists(folder / fileName)) fileName = newName();
    name_ = folderName + fileName;
    path_ = folder / fileName;
    file_.open(path_, std::ios::binary);
    created_ = file_.is_open();
  });
}

LocalCopy::~LocalCopy() {
  std::error_code ignored;
  if (created_ && !kept_) std::filesystem::remove(path_, ignored);
}

void LocalCopy::write(std::string_view text) {
  file_ << text;
  file_.close();
  if (!file_) throw runtime::Failure("cannot write " + path_.string());
}

}  // namespace exporter
