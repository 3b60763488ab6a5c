// Files and folders named the Windows way, on a file system where letter case matters.
// Failures are thrown as std::system_error (std::filesystem::filesystem_error is one).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/descriptor.h"

namespace platform {

// Resolves a path with backslashes or slashes, in any letter case, against `base` (which is taken as it is, and is
// ignored when the path begins with a separator). Each component that exists takes its spelling on disk, an exact
// match first; the others keep the spelling given. ".." may leave `base`: check outside names with isPlainFileName.
std::filesystem::path resolvePath(const std::filesystem::path& base, std::string_view windowsPath);

// Whether a name can only mean an entry of the folder it is joined to: not empty, "." or "..", and without
// separators or control characters.
bool isPlainFileName(std::string_view name);

// Resolves the path of a folder below `base`, makes whatever part of it is missing, and returns it. A folder on the
// way that is a link leading out of `base`, or to nothing, is refused with a std::system_error that names it, before
// anything is made: others may write below `base`, so nothing of ours may land outside it.
std::filesystem::path makeFolders(const std::filesystem::path& base, std::string_view windowsPath);

// Whether `path` lies inside the folder `base` (or is it) once every link of either has been followed; a part of the
// path that does not exist yet is taken as it is written.
bool liesInside(const std::filesystem::path& base, const std::filesystem::path& path);

std::string readFile(const std::filesystem::path& file);

// Opens for reading a file that others may have put there: a link, a folder, a device or a file of more than
// `mostBytes` bytes is refused with a std::system_error.
Descriptor openPlainFile(const std::filesystem::path& file, std::uint64_t mostBytes);

// The whole of such a file; one that grows past `mostBytes` while it is read is refused the same way.
std::string readPlainFile(const std::filesystem::path& file, std::uint64_t mostBytes);

// Copies such a file over `to` as replaceFile writes it.
void copyPlainFile(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t mostBytes);

// Reads up to `size` bytes into `block`, as many as there are; 0 at the end. `file` names the file in an error.
std::size_t readBlock(const Descriptor& descriptor, char* block, std::size_t size, const std::filesystem::path& file);

// The writers below never follow a link in the file's own name: one there is refused with a std::system_error.

// Creates the file or replaces its contents. Its folder must exist.
void writeFile(const std::filesystem::path& file, std::string_view contents);

// The same for a file that another process may read at any moment: the contents go under a name of their own (the
// file's name, the process and ".tmp"), which takes the file's name only once it is whole. A reader sees the old file
// or the new one, never a part.
void replaceFile(const std::filesystem::path& file, std::string_view contents);

// A new file that no reader sees before it is whole. Its text goes into a file of the folder that has no name yet and
// takes its name only once written, so a process that ends before leaves nothing behind. Where the file system keeps
// no file without a name, an empty file holds the name from the start and the text replaces it whole (replaceFile).
class NewFile {
 public:
  // `names` gives the file a name, and another each time one is taken. Nothing when no file can be made in the
  // folder; errno tells why.
  static std::optional<NewFile> make(const std::filesystem::path& folder, std::function<std::string()> names);

  // Where the file is, or will be once written.
  const std::filesystem::path& path() const { return path_; }
  // Whether a file stands under path(): the written one, or the empty one that holds its name.
  bool named() const { return named_; }
  // Writes the whole text and names the file, once. Throws std::system_error when that fails.
  void write(std::string_view text);

 private:
  NewFile(Descriptor descriptor, std::filesystem::path folder, std::function<std::string()> names);
  bool holdName();

  Descriptor descriptor_;
  std::filesystem::path folder_, path_;
  std::function<std::string()> names_;
  bool named_ = false;
};

struct AppendOptions {
  std::string_view separator;                 // goes before the entry, unless that is the first of the file
  std::optional<std::uint64_t> restartAbove;  // a file already longer than this is emptied first
  // How long to wait for the other writers; then the entry is appended without the lock, and never restarts the file.
  // Without it the writer waits as long as it takes.
  std::optional<std::chrono::milliseconds> lockWait;
  Clock* clock = &machineClock();  // measures and paces that wait
};

// Appends with one write, creating the file when it is missing. Concurrent writers take turns, so entries never mix
// and a restart loses no entry but the old ones.
void appendFile(const std::filesystem::path& file, std::string_view entry, const AppendOptions& options = {});

// Opens the file for reading and writing, creating it when it is missing, and holds it against every other such open
// until the descriptor is closed. An empty descriptor when another holds it now; other failures are thrown.
Descriptor openExclusively(const std::filesystem::path& file);

struct FileInfo {
  std::filesystem::path path;
  bool isFolder = false;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// Nothing when there is no such file or folder.
std::optional<FileInfo> fileInfo(const std::filesystem::path& path);

void setModificationTime(const std::filesystem::path& path, std::chrono::system_clock::time_point moment);

// "*" and "?" without regard to letter case; as on Windows, a closing ".*" also matches a name without extension.
bool matchesWildcard(std::string_view name, std::string_view wildcard);

// The matching files (or sub-folders) of a folder, in name order without regard to case; none if it is missing.
std::vector<FileInfo> listFiles(const std::filesystem::path& folder, std::string_view wildcard = "*");
std::vector<FileInfo> listFolders(const std::filesystem::path& folder, std::string_view wildcard = "*");

}  // namespace platform
