// Folder paths as the tables and settings hold them: texts with backslashes. Context::path turns one into a real path.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

class Context;

// The program folder with a closing backslash. There are no drives here, so it begins with a backslash too.
std::string qkcurrentpath(const Context& ctx);

// A subfolder of the program folder, with a closing backslash.
std::string qkvpath(const Context& ctx, std::string_view subfolder = {});

// The trimmed path with a closing backslash; an empty path stays empty.
std::string qkPath(std::string_view path);

// The trimmed path with the remote-desktop marker "[$TS]", and all before it, turned into the client's prefix.
std::string qkFixPath(std::string_view path, bool addBackslash = true);

// The location's subfolder of a folder, or the folder itself for a blank location; both end with a separator.
// A code that is no folder name (it comes from a table) is error 1.
std::string folderOfLocation(std::string_view folder, std::string_view location);

// Whether a path that a table or a server gave stays inside the program folder, once ".." and a leading backslash
// have been followed, and every link on the way.
bool insideProgramFolder(const Context& ctx, std::string_view windowsPath);

// A program in the program folder itself (a program in the data folder is none of this installation's): the first of
// the names under which an executable file is there.
std::optional<std::filesystem::path> programFile(const Context& ctx, std::initializer_list<std::string_view> names);

// Creates a folder that is missing; a failure is only shown.
void qkmkdir(Context& ctx, const std::string& folder);

// Creates the folder of a file path; a failure is a run-time error.
void xMD(const Context& ctx, std::string_view filePath);

// Unless the program folder's path holds "QX9": switches to exact text comparison and records the folder as
// QUORLEXPATH in the user's environment.d, for sessions started later.
void vpathset(Context& ctx);

}  // namespace runtime
