// What one reindex run keeps for its whole length, and its log Index.Log.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace reindex {

class ConsultView;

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

// The run log Index.Log, open from its creation to qkLogClose.
class IndexLog {
 public:
  void create(const std::filesystem::path& file);  // an existing file is replaced
  bool isOpen() const { return file_.is_open(); }

 private:
  friend bool qkMsg(IndexLog& log, std::string_view text);
  friend bool qkLogClose(IndexLog& log);
  std::ofstream file_;
};

// Every line of Index.Log: the text and CR LF, on disk before the next step; nothing when the log is not open.
// Gives true.
bool qkMsg(IndexLog& log, std::string_view text);
// Closes Index.Log. Gives true.
bool qkLogClose(IndexLog& log);

struct Run {
  Run(runtime::Context& context, CommandWords commandWords) : ctx(context), words(std::move(commandWords)) {}

  // True when the block of this selection code runs; an empty code stands for every run.
  bool selects(std::string_view code) const;

  runtime::Context& ctx;
  CommandWords words;
  IndexLog log;

  // The window's background colours as Windows colour values: forms, modal windows, controls.
  int nformback_ = 0;
  int nmodalback_ = 0;
  int ncntlback_ = 0;

  bool ferror = false;  // the open just tried failed in a way that the handler marks
  int nerror_ = 0;
  int nfix_ = 0;
  std::string serrormsg_;
  bool fo6error_ = false;
  std::string boundFile;  // the table that the table-check handler is bound to
  std::filesystem::path boundPath;
  std::shared_ptr<ConsultView> consults;  // the view of the consult tables that the checks share while they run
};

// The Windows colour value (red + 256 green + 65536 blue) of a colour given as text of up to three numbers separated
// by commas: red, green, blue. A component that the text lacks takes its default; each is kept within 0 to 255.
int qkRGB(std::string_view text, int red, int green, int blue);

// Sets the run's three background colours.
void vFormColour(Run& run);

}  // namespace reindex
