#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testkit {

// Everything below a folder, by relative path, without following a link: the bytes of each file, the target of each
// link, a mark for each folder and for anything else. Two equal ones mean that nothing there was written, made,
// moved or removed in between.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

}  // namespace testkit
