// What the updater's steps share during one run, beside the program context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace updater {

inline constexpr double kDatabaseVersion = 26.1;  // stamped into vDefault.qx480
inline constexpr char kStandardName[] = "vwStru.dbf";

struct RunState {
  // The updater's own screen: one line of progress at a time. An empty text is an empty line.
  std::function<void(const std::string& line)> screen;

  double nversion = kDatabaseVersion;
  std::string infile = kStandardName;
  int nchange = 0;       // tables changed by the structure pass
  bool ferror = false;   // set by the start-up handlers when the run must end
  bool freopen = false;  // the table had to be opened without its structural index
  // Tables that the structure pass could not check, rebuild or create, each with the reason.
  std::vector<std::string> failures;
  // Steps that did not run to their end: not built yet, or stopped; each with the reason. None of them sets its
  // one-time switch, and the run's end lists them.
  std::vector<std::string> notRun;

  // The table file that the start-up handler names in its notice, and whether it shows what it passes over.
  std::string handlerFile;
  bool handlerEcho = true;

  // Starts a program that the run does not wait for: its absolute path, then its arguments; the working folder.
  // Empty: platform::startProgram. A test puts its own here.
  std::function<void(const std::vector<std::string>& argv, const std::filesystem::path& folder)> startProgram;

  void show(const std::string& line) const {
    if (screen) screen(line);
  }
};

// A line of the step log schemup.txt, while it is open.
void logStep(runtime::Context& ctx, const std::string& text);

// A step that stopped before its end: said with its reason in the step log, or on the screen while that is closed,
// and counted as not run.
void stepNotRun(runtime::Context& ctx, RunState& run, const std::string& step, const std::string& reason);

// The time of day as hours:minutes:seconds.
std::string timeOfDay(const runtime::Context& ctx);

// A key number as a key field of text holds it: right-aligned in the width.
std::string keyText(int64_t number, size_t width = 8);

// The location of every vDefault row, in stored order. `de` stays open only when it was open before.
std::vector<std::string> everyLocation(runtime::Context& ctx);

}  // namespace updater
