// What one reindex run keeps for its whole length, and its log Index.Log.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace reindex {

inline constexpr char kIndexMarker[] = "QuorlexIndexLock.txt";
inline constexpr char kConnectorMarker[] = "SyncwellProcessLock.txt";
inline constexpr char kLogName[] = "Index.Log";

struct CommandWords {
  std::string sdb = "ALL";  // upper case
  bool fpack = false;
  bool fcheckvc = true;
  bool fskiptable = false;

  friend bool operator==(const CommandWords&, const CommandWords&) = default;
};

// More than four words end the program with its usage line.
CommandWords readCommandWords(runtime::Words words);

// The run log: each line ended by CR LF and on disk before the next step.
class IndexLog {
 public:
  void create(const std::filesystem::path& file);
  bool isOpen() const { return file_.is_open(); }
  void write(std::string_view line);  // nothing once closed
  // A text whose lines end with a carriage return, a line feed or both, each as a line of its own.
  void writeLines(std::string_view text);
  void close();

 private:
  std::ofstream file_;
};

struct Run {
  Run(runtime::Context& context, CommandWords commandWords) : ctx(context), words(std::move(commandWords)) {}

  // True when the block of this selection code runs; an empty code stands for every run.
  bool selects(std::string_view code) const;

  runtime::Context& ctx;
  CommandWords words;
  IndexLog log;

  bool ferror = false;  // the open just tried failed in a way that the handler marks
  int nerror_ = 0;
  int nfix_ = 0;
  std::string serrormsg_;
  bool fo6error_ = false;
  std::string boundFile;  // the table that the table-check handler is bound to
  std::filesystem::path boundPath;
};

}  // namespace reindex
