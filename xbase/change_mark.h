// `NAME.cdx.changing`: stands beside an index while a handle that changes the table's rows and keys is open. Its one
// byte says whether a change is under way; an opener that finds it set under the index's write lock knows that the
// writer was killed inside a change (or that a failed change left pages written) and mends the tags. An empty mark
// is set too. The main program does not know the file.
#pragma once

#include <filesystem>
#include <optional>

#include "xbase/file.h"

namespace xb {

// Everything but the constructor runs under the index's write lock, so that one writer at a time has the mark.
//
// A handle that holds its table alone (exclusively: no other handle can open the index) sets the byte at its first
// change and leaves it set while its changes come out whole, until its close deletes the file: a change then costs
// no write of the mark. A kill in that time leaves the mark set, and the next open checks the tags, as after a kill
// inside a change; only those out of step are built anew.
class ChangeMark {
 public:
  ChangeMark(std::filesystem::path path, bool alone) : path_(std::move(path)), alone_(alone) {}

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return file_.has_value(); }

  // Before a change writes anything. False when the mark was set already, by a change whose tags are still to be
  // mended: it stays set. Makes the file again when somebody deleted it since.
  bool set();
  // Once the change is whole, or failed before it wrote a page. A mark that stays set only has the next open check
  // the tags, which are in step.
  void clear() noexcept;
  // Once a change failed after it wrote pages: the mark stays for the tags to be mended, also past the close.
  void keep() noexcept { ours_ = false; }
  // Deletes the file unless it is set for a mend, and lets it go. Another handle that still changes the table makes
  // it anew.
  void close() noexcept;

  // Whether the mark at `path` stands and is set.
  static bool isSet(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  bool alone_;
  std::optional<File> file_;
  // Alone: this handle set the byte, and every change since came out whole.
  bool ours_ = false;
};

}  // namespace xb
