#include "programs/start.h"

#include <unistd.h>

#include <iostream>

#include "platform/process.h"
#include "runtime/context_core.h"

namespace programs {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> readEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos) variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

}  // namespace

std::vector<std::string> commandWords(int argc, const char* const* argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int start(runtime::Words words, const MainProcedure& mainProcedure, xb::Where at) {
  const char* named = std::getenv("QUORLEX_FOLDER");
  const fs::path folder = named && *named ? named : platform::currentExecutable().parent_path();
  if (std::error_code unreadable; !fs::is_directory(folder, unreadable)) {
    std::cerr << "QUORLEX_FOLDER: " << folder.string() << " is not a folder\n";
    return runtime::kEndedByError;
  }

  runtime::SystemClock clock;
  runtime::Context ctx(fs::canonical(folder), clock);
  ctx.environment = readEnvironment();
  if (!ctx.getenv("QUORLEX_ECHO").empty()) ctx.notifier.echo = &std::cerr;
  return runtime::runMain(
      ctx, [&] { return mainProcedure(ctx, words); }, at);
}

}  // namespace programs
