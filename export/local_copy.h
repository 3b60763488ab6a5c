// The file in which an exporter keeps the text that it posts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/kind.h"
#include "platform/files.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace exporter {

// syncwell\billing\NTH\billing.A0000001.20261221-161605, seven characters of the process and the copy, and ".json".
// The file goes with this object unless it is kept.
class LocalCopy {
 public:
  // Creates the file and its folders; see created(). Readers see it only once write() has put the whole text in.
  LocalCopy(runtime::Context& ctx, const Kind& kind, std::string_view location, std::string_view recordKey);
  LocalCopy(const LocalCopy&) = delete;
  LocalCopy& operator=(const LocalCopy&) = delete;
  ~LocalCopy();

  bool created() const { return created_; }
  // Relative to the program folder, for a message.
  const std::string& name() const { return name_; }
  // Writes the whole text. Throws std::runtime_error when that fails.
  void write(std::string_view text);
  void keep() { kept_ = true; }

 private:
  std::string name_;
  std::string folderName_;
  std::optional<platform::NewFile> file_;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace exporter
