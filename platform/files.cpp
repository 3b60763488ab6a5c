/*
 * Resolves Windows-style paths to the names on disk, and reads, writes, locks and lists files
 * through POSIX descriptors. Opens mostly go through openFile, which throws on failure;
 * openForWriting adds the refusal of links and of anything but a regular file. replaceFile writes
 * a temporary file beside the target and renames it, and NewFile falls back on it where files
 * without a name do not work. NewFile::make must come before write, and what either learns about
 * the file system is kept in process-wide atomic flags that later calls consult.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/descriptor.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr std::string_view kSeparators = "\\/";

// Empty for a folder that cannot be read.
fs::directory_iterator entriesOf(const fs::path& folder) {
  std::error_code ignored;
  // An empty path stands for the current folder here, as it does when a name is joined to it. The
  // error code makes a failed open yield the end iterator instead of an exception.
  return fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ignored);
}

// Of several names that differ only in case the lowest is taken, so that every program picks the same one.
fs::path resolveName(const fs::path& folder, std::string_view name) {
  fs::path given = folder / name;
  // An exact spelling wins without the folder being listed. access follows links, so a dangling
  // link fails here and is found only by the listing below.
  if (::access(given.c_str(), F_OK) == 0) return given;
  // Listed by the system's own calls: a lookup that misses must be cheap, and most of them miss.
  DIR* const listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return given;
  std::string found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // Bytes are compared, so capitals sort first: with "Readme.txt" and "README.TXT" on disk,
    // "readme.txt" resolves to "README.TXT", whatever order readdir gives.
    if (equalsNoCase(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  ::closedir(listing);
  return found.empty() ? given : folder / found;
}

bool isLink(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

[[noreturn]] void refuseLink(const fs::path& path) {
  throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                          path.string() + " is a link, where a file or folder of our own belongs");
}

Descriptor openFile(const fs::path& file, int flags) {
  Descriptor descriptor(::open(file.c_str(), flags | O_CLOEXEC, 0666));
  // ELOOP can also come from a loop of links earlier in the path. Only when the last name itself
  // is a link does the error say so; otherwise the general one below is thrown.
  if (!descriptor && errno == ELOOP && (flags & O_NOFOLLOW) && isLink(file)) refuseLink(file);
  if (!descriptor) throwSystemError("cannot open " + file.string());
  return descriptor;
}

// For writing: the last name is never followed, and a pipe or a device there is refused rather than waited on.
Descriptor openForWriting(const fs::path& file, int flags) {
  // O_NONBLOCK keeps the open from waiting for a reader of a pipe. The type is then asked of the
  // open descriptor, not of the path, so the file examined is the very one that will be written.
  Descriptor descriptor = openFile(file, flags | O_NOFOLLOW | O_NONBLOCK);
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) throwSystemError("cannot examine " + file.string());
  if (!S_ISREG(status.st_mode)) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), file.string() + " is not a file");
  }
  return descriptor;
}

void writeAll(const Descriptor& descriptor, std::string_view bytes, const fs::path& file) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the
    // other 6. An interrupted call is repeated with the same bytes.
    const ssize_t written = ::write(descriptor.get(), bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno != EINTR) {
      throwSystemError("cannot write " + file.string());
    }
  }
}

// Matches the whole name without recursion. Only the latest "*" is remembered, because whatever an
// earlier one could absorb, the later one can absorb as well.
bool matchesPattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t nameAtStar = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      nameAtStar = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || equalsNoCase(pattern.substr(p, 1), name.substr(n, 1)))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and tries again behind it. For "aab" against
      // "*ab", the "b" fails at the second "a", so matching restarts at index 1 and succeeds.
      p = star + 1;
      n = ++nameAtStar;
    } else {
      return false;
    }
  }
  // The name is used up, so what remains of the pattern may be nothing but stars, which match the
  // empty rest.
  return pattern.find_first_not_of('*', p) == std::string_view::npos;
}

std::vector<FileInfo> listEntries(const fs::path& folder, std::string_view wildcard, bool folders) {
  std::vector<FileInfo> found;
  for (const auto& entry : entriesOf(folder)) {
    if (!matchesWildcard(entry.path().filename().native(), wildcard)) continue;
    // fileInfo follows links, so a link to a folder is listed among the folders. An entry that
    // vanished meanwhile, or a link to nothing, gives no info and is left out.
    if (auto info = fileInfo(entry.path()); info && info->isFolder == folders) found.push_back(std::move(*info));
  }
  // The folder part is the same in all the paths, so the names decide. Names that differ only in
  // case have equal keys, and their order among themselves is not fixed.
  std::ranges::sort(found, {}, [](const FileInfo& info) { return upper(info.path.native()); });
  return found;
}

}  // namespace

fs::path resolvePath(const fs::path& base, std::string_view windowsPath) {
  // Only a leading separator makes the path absolute. A drive letter has no special meaning: "C:"
  // is looked up like any other component.
  fs::path path = windowsPath.find_first_of(kSeparators) == 0 ? fs::path("/") : base;
  while (!windowsPath.empty()) {
    const std::string_view name = windowsPath.substr(0, windowsPath.find_first_of(kSeparators));
    // Drops the component with its separator. The last component has none, so the count is capped:
    // for "b" it is 1, not 2.
    windowsPath.remove_prefix(std::min(name.size() + 1, windowsPath.size()));
    if (name == "..") {
      // ".." is worked out on the text, without following links. "/data/a" with ".." normalizes to
      // "/data/", whose empty last name is then cut off to give "/data"; the root stays the root.
      path = (path / name).lexically_normal();
      if (!path.has_filename()) path = path.parent_path();
    } else if (!name.empty() && name != ".") {
      path = resolveName(path, name);
    }
  }
  return path;
}

bool isPlainFileName(std::string_view name) {
  // Characters are taken as unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not count
  // as control characters where char is signed.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kSeparators) == std::string_view::npos &&
         std::ranges::none_of(name, [](unsigned char c) { return c < ' '; });
}

fs::path makeFolders(const fs::path& base, std::string_view windowsPath) {
  const fs::path folder = resolvePath(base, windowsPath);
  // This test is on the text alone: below "/data", "..\x" becomes "../x" and is refused, while
  // "a\b" becomes "a/b". Links are left to the loop below.
  const fs::path relative = folder.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") {
    throw std::system_error(std::make_error_code(std::errc::permission_denied),
                            folder.string() + " lies outside " + base.string());
  }
  // Folder by folder, so that a link on the way is found before anything is made beyond it.
  fs::path reached = base;
  for (const fs::path& name : relative) {
    if (name == ".") continue;
    reached /= name;
    // A link that stays inside the base is accepted. The test must precede create_directory for
    // each component, since the next one would be made through the link.
    if (isLink(reached) && !liesInside(base, reached)) {
      throw std::system_error(std::make_error_code(std::errc::permission_denied),
                              reached.string() + " is a link that leads out of " + base.string());
    }
    std::error_code failed;
    // A false result without an error means that the folder was there already, perhaps made by
    // another process a moment ago, and that is fine.
    if (!fs::create_directory(reached, failed) && failed) {
      throw fs::filesystem_error("cannot make the folder", reached, failed);
    }
    if (!fs::is_directory(reached)) {
      throw std::system_error(std::make_error_code(std::errc::not_a_directory), reached.string() + " is no folder");
    }
  }
  return folder;
}

// Compares whole components, not leading characters: for the base "/data", "/data2" gives
// "../data2" and lies outside, while the base itself gives "." and counts as inside. A path that
// cannot be resolved counts as outside.
bool liesInside(const fs::path& base, const fs::path& path) {
  std::error_code failed;
  const fs::path root = fs::weakly_canonical(base, failed);
  if (failed) return false;
  const fs::path resolved = fs::weakly_canonical(path, failed);
  if (failed) return false;
  const fs::path relative = resolved.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

std::string readFile(const fs::path& file) {
  // Unlike readPlainFile, this follows a link, takes whatever kind of file is there and sets no
  // limit on its size.
  const Descriptor descriptor = openFile(file, O_RDONLY);
  std::string contents;
  char block[65536];
  while (const std::size_t count = readBlock(descriptor, block, sizeof block, file)) contents.append(block, count);
  return contents;
}

Descriptor openPlainFile(const fs::path& file, std::uint64_t mostBytes) {
  // Without waiting for a writer at the other end of a pipe.
  Descriptor descriptor = openFile(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) throwSystemError("cannot examine " + file.string());
  if (!S_ISREG(status.st_mode)) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), file.string() + " is not a file");
  }
  // A file of exactly mostBytes passes. The size holds only for this moment, which is why
  // readPlainFile counts again while it reads.
  if (static_cast<std::uint64_t>(status.st_size) > mostBytes) {
    throw std::system_error(std::make_error_code(std::errc::file_too_large),
                            file.string() + " is larger than " + std::to_string(mostBytes) + " bytes");
  }
  return descriptor;
}

std::string readPlainFile(const fs::path& file, std::uint64_t mostBytes) {
  const Descriptor descriptor = openPlainFile(file, mostBytes);
  std::string contents;
  char block[65536];
  while (const std::size_t count = readBlock(descriptor, block, sizeof block, file)) {
    // Tested before appending, so contents never exceeds the limit. With a limit of 100000 and a
    // file grown to 120000, a first full block of 65536 fits and a second of 54464 throws.
    if (contents.size() + count > mostBytes) {
      throw std::system_error(std::make_error_code(std::errc::file_too_large),
                              file.string() + " is larger than " + std::to_string(mostBytes) + " bytes");
    }
    contents.append(block, count);
  }
  return contents;
}

void copyPlainFile(const fs::path& from, const fs::path& to, std::uint64_t mostBytes) {
  // The source is read completely into memory before the target is touched, so a refused or failed
  // read leaves the target as it was. Only the contents are copied, not the permissions or times.
  replaceFile(to, readPlainFile(from, mostBytes));
}

std::size_t readBlock(const Descriptor& descriptor, char* block, std::size_t size, const fs::path& file) {
  for (;;) {
    // A count below size does not mean the end; only 0 does. Callers therefore loop until they get
    // 0.
    const ssize_t count = ::read(descriptor.get(), block, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) throwSystemError("cannot read " + file.string());
  }
}

void writeFile(const fs::path& file, std::string_view contents) {
  // O_TRUNC empties the file at the open, so a reader may see it empty or half written, and a
  // failed write leaves it that way. replaceFile avoids both.
  writeAll(openForWriting(file, O_WRONLY | O_CREAT | O_TRUNC), contents, file);
}

void replaceFile(const fs::path& file, std::string_view contents) {
  // The counter keeps threads of one process apart and the process id keeps processes apart: the
  // first replacement of "a.ini" in process 41 uses "a.ini.41-1.tmp". The partial file lies in the
  // target's folder, so the rename stays within one file system.
  static std::atomic<unsigned> written{0};
  fs::path partial = file;
  partial += "." + std::to_string(::getpid()) + "-" + std::to_string(++written) + ".tmp";
  // The rename would put the file in the link's place; but a link there is no file of ours, so it stays.
  if (isLink(file)) refuseLink(file);
  try {
    // O_EXCL makes an existing file of that name an error instead of overwriting it. The result is
    // a new file with default permissions; those of the old one are not carried over.
    writeAll(openFile(partial, O_WRONLY | O_CREAT | O_EXCL), contents, partial);
    fs::rename(partial, file);
  } catch (const std::exception&) {
    // A failure to remove the partial file is dropped, so that the caller gets the error that
    // really stopped the replacement.
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

namespace {

// Bounds the search, so that a name source that keeps repeating a taken name cannot loop forever.
constexpr int kMostNames = 100;

// Cleared for good once the file system shows that it keeps no file without a name, or cannot name one afterwards.
std::atomic<bool> unnamedFilesWork{true};

// EISDIR comes from kernels that do not know O_TMPFILE and see a folder opened for writing. Other
// errors, such as a missing folder or denied access, say nothing about support and must not clear
// the flag.
bool meansNoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

Descriptor unnamedFileIn(const fs::path& folder) {
  // O_EXCL is deliberately absent: together with O_TMPFILE it would forbid giving the file a name
  // later.
  return Descriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
}

// Cleared for good once the system shows that it names an unnamed file by its descriptor only for a privileged
// caller; the path of the descriptor under /proc serves everyone.
std::atomic<bool> linksByDescriptor{true};

// Gives the unnamed file the name; false, with errno telling why, when that fails.
bool nameUnnamed(const Descriptor& descriptor, const fs::path& path) {
  if (linksByDescriptor && ::linkat(descriptor.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  // errno is consulted only if the first linkat was really tried; otherwise it would be a
  // leftover. EEXIST is not in the list, since another route would meet the same taken name.
  const bool tryAgain = !linksByDescriptor || errno == ENOENT || errno == EPERM || errno == EINVAL;
  if (!tryAgain) return false;
  const std::string unnamed = "/proc/self/fd/" + std::to_string(descriptor.get());
  if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  // Cleared only after the /proc route has worked. ENOENT may also mean that the folder is gone,
  // which proves nothing about privileges.
  linksByDescriptor = false;
  return true;
}

}  // namespace

NewFile::NewFile(Descriptor descriptor, fs::path folder, std::function<std::string()> names)
    : descriptor_(std::move(descriptor)), folder_(std::move(folder)), names_(std::move(names)) {
  // Set in the body because names_ is declared after path_ and so is not yet initialized when
  // path_ is.
  path_ = folder_ / names_();
}

std::optional<NewFile> NewFile::make(const fs::path& folder, std::function<std::string()> names) {
  if (unnamedFilesWork) {
    Descriptor unnamed = unnamedFileIn(folder);
    if (unnamed) return NewFile(std::move(unnamed), folder, std::move(names));
    // errno must still be that of the open, so nothing that could change it may come between.
    if (!meansNoUnnamedFiles(errno)) return std::nullopt;
    unnamedFilesWork = false;
  }
  NewFile file(Descriptor(), folder, std::move(names));
  if (!file.holdName()) return std::nullopt;
  return file;
}

// The empty file that holds a name, under the first name not taken.
bool NewFile::holdName() {
  for (int tries = 0; tries < kMostNames; ++tries, path_ = folder_ / names_()) {
    // O_EXCL makes checking and taking the name one step, so two processes cannot both get it. The
    // descriptor is closed at once; the empty file is what holds the name.
    const Descriptor placeholder(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (placeholder) return named_ = true;
    if (errno != EEXIST) return false;
  }
  // The last call of names_ may have changed errno, and callers read it to learn the reason.
  errno = EEXIST;
  return false;
}

void NewFile::write(std::string_view text) {
  // Only an unnamed file takes this branch; one that already holds its name goes straight to
  // replaceFile. If writing the text throws, the file still has no name and disappears when its
  // descriptor is closed.
  if (descriptor_ && !named_) {
    writeAll(descriptor_, text, path_);
    for (int tries = 0; tries < kMostNames; ++tries, path_ = folder_ / names_()) {
      if (nameUnnamed(descriptor_, path_)) {
        descriptor_ = Descriptor();
        named_ = true;
        return;
      }
      if (errno != EEXIST) break;
    }
    // No way to name it here (no hard links, or no /proc): the next files go the other way, and so does this one.
    if (errno != EEXIST) unnamedFilesWork = false;
    // Closing discards the unnamed file along with its text. The text is written a second time by
    // replaceFile, over the placeholder that holdName makes.
    descriptor_ = Descriptor();
    if (!holdName()) throwSystemError("cannot create " + path_.string());
  }
  replaceFile(path_, text);
}

namespace {

// False when the lock did not come within the wait.
bool lockForAppend(const Descriptor& descriptor, std::optional<std::chrono::milliseconds> wait, Clock& clock) {
  if (!wait) {
    ::flock(descriptor.get(), LOCK_EX);
    return true;
  }
  constexpr auto kPause = std::chrono::milliseconds(20);
  const Clock::Ticks deadline = clock.ticks() + *wait;
  while (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
    // True therefore does not prove that a lock is held, only that the wait did not run out.
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no locks on this file system: nothing to wait for
    // Checked after an attempt, so a wait of 0 still tries once. With 50 ms and exact pauses,
    // attempts fall at 0, 20, 40 and 60 ms, and the last one gives up.
    if (clock.ticks() >= deadline) return false;
    clock.sleep(kPause);
  }
  return true;
}

}  // namespace

void appendFile(const fs::path& file, std::string_view entry, const AppendOptions& options) {
  const Descriptor descriptor = openForWriting(file, O_WRONLY | O_CREAT | O_APPEND);
  // Held until the close. Where the file system has no locks the entry is still worth writing.
  const bool locked = lockForAppend(descriptor, options.lockWait, *options.clock);
  // Measured only after the wait for the lock, so that an entry another writer has just added is
  // counted.
  const off_t size = ::lseek(descriptor.get(), 0, SEEK_END);
  // cmp_greater compares the signed size with the unsigned limit by value. A file of exactly the
  // limit is kept; one byte more empties it.
  const bool restart = locked && options.restartAbove && std::cmp_greater(size, *options.restartAbove);
  if (restart && ::ftruncate(descriptor.get(), 0) != 0) throwSystemError("cannot empty " + file.string());
  const bool first = restart || size == 0;
  // Separator and entry are joined first so that they go out in one write, which O_APPEND places
  // at the end of the file even when the lock was not obtained.
  writeAll(descriptor, first ? entry : std::string(options.separator).append(entry), file);
}

Descriptor openExclusively(const fs::path& file) {
  // No O_TRUNC here: the file is opened before the lock is won, and its contents may belong to the
  // present holder.
  Descriptor descriptor = openForWriting(file, O_RDWR | O_CREAT);
  // flock is advisory and belongs to this open of the file, so a second open conflicts even within
  // the same process. appendFile takes the same kind of lock and so waits for this holder too.
  while (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Descriptor();
    if (errno != EINTR) throwSystemError("cannot lock " + file.string());
  }
  return descriptor;
}

std::optional<FileInfo> fileInfo(const fs::path& path) {
  struct stat status {};
  // Follows links, so the details are those of the target. Any failure gives nothing, denied
  // access included.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  const auto sinceEpoch =
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  return FileInfo{path, S_ISDIR(status.st_mode), static_cast<std::uint64_t>(status.st_size),
                  system_clock::time_point(sinceEpoch)};
}

void setModificationTime(const fs::path& path, system_clock::time_point moment) {
  // file_clock may count from another epoch than system_clock, so the moment is converted rather
  // than its count reused.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(moment));
}

bool matchesWildcard(std::string_view name, std::string_view wildcard) {
  // "*.*" asks for a dot and misses "README"; the second try, with the ".*" cut off, is "*" and
  // matches. Likewise "report.*" matches both "report.txt" and "report".
  return matchesPattern(name, wildcard) ||
         (wildcard.ends_with(".*") && matchesPattern(name, wildcard.substr(0, wildcard.size() - 2)));
}

std::vector<FileInfo> listFiles(const fs::path& folder, std::string_view wildcard) {
  return listEntries(folder, wildcard, false);
}

std::vector<FileInfo> listFolders(const fs::path& folder, std::string_view wildcard) {
  return listEntries(folder, wildcard, true);
}

}  // namespace platform
