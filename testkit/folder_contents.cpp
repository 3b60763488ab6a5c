#include "testkit/folder_contents.h"

#include "platform/files.h"

namespace testkit {

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      contents[name] = platform::readFile(entry.path());
    } else {
      contents[name] = fs::is_directory(status) ? "folder" : "neither file nor folder";
    }
  }
  return contents;
}

}  // namespace testkit
