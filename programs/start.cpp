/*
 * Shared entry of the programs: it checks the words, settles which folder holds the practice,
 * builds the context and hands over to runMain. Every check that can refuse a run comes before the
 * context is made, so a refused run prints its reason and returns without calling the main
 * procedure.
 */
#include "programs/start.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "platform/files.h"
#include "platform/process.h"
#include "runtime/context_core.h"

namespace programs {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> readEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". Entries without one are
    // skipped.
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos) variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

bool isHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// The program's own folder, where no folder is named, is the practice's only when the practice's tables are in it:
// a program started from where it was built must not fill that folder with logs and markers.
bool holdsPractice(const fs::path& folder) {
  // With an error code, is_directory does not throw; a folder that cannot be examined counts as
  // absent.
  std::error_code unreadable;
  return fs::is_directory(platform::resolvePath(folder, "data"), unreadable);
}

}  // namespace

std::vector<std::string> commandWords(int argc, const char* const* argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int start(runtime::Words words, const MainProcedure& mainProcedure, std::string_view usage, xb::Where at) {
  // Has to precede the next test, which would refuse "--help" for its dash.
  if (std::ranges::any_of(words, isHelp)) {
    std::cout << runtime::usageText(usage);
    return runtime::kSucceeded;
  }
  if (std::ranges::any_of(words, [](const std::string& word) { return word.starts_with('-'); })) {
    std::cerr << runtime::usageText(usage);
    return runtime::kEndedByError;
  }

  const char* named = std::getenv("QUORLEX_FOLDER");
  // A variable that is set but empty counts as not set.
  const bool isNamed = named && *named;
  const fs::path folder = isNamed ? named : platform::currentExecutable().parent_path();
  if (std::error_code unreadable; !fs::is_directory(folder, unreadable)) {
    std::cerr << "QUORLEX_FOLDER: " << folder.string() << " is not a folder\n";
    return runtime::kEndedByError;
  }
  if (!isNamed && !holdsPractice(folder)) {
    std::cerr << "No practice here: " << folder.string()
              << " holds no data folder. Set QUORLEX_FOLDER to the practice's program folder.\n";
    return runtime::kEndedByError;
  }

  runtime::SystemClock clock;
  // canonical throws for a missing path, so it comes after the folder check.
  runtime::Context ctx(fs::canonical(folder), clock);
  ctx.environment = readEnvironment();
  if (!ctx.getenv("QUORLEX_ECHO").empty()) ctx.notifier.echo = &std::cerr;
  ctx.notifier.alert = &std::cerr;
  return runtime::runMain(
      ctx, [&] { return mainProcedure(ctx, words); }, at);
}

}  // namespace programs
