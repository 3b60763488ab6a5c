/*
 * Builds the run's shared context and puts off its costlier parts until they are asked for. The
 * constructor ties the data session's error hook and its test for tables open elsewhere to this
 * object, which is why its address must not change. The HTTP client is made from the installation,
 * which is itself read from the environment, so the first use fixes both.
 */
#include "runtime/context.h"

#include "platform/files.h"
#include "runtime/errors.h"

namespace runtime {

Context::Context(std::filesystem::path programFolder, Clock& programClock)
    : session(std::move(programFolder)),
      clock(programClock),
      makeHttpClient(platform::makeHttpClient),
      makeSftpClient(platform::makeSftpClient),
      fileServer(platform::localFileServer()) {
  switches.emplace();
  session.setErrorHook([this](const xb::Error& error) { return onEngineError(*this, error); });
  session.settings().openElsewhere = [this](const std::filesystem::path& table) {
    return !fileServer->opensOf(table).empty();
  };
}

Context::~Context() = default;

std::filesystem::path Context::path(std::string_view windowsPath) const {
  return platform::resolvePath(folder(), windowsPath);
}

bool Context::fileExists(std::string_view windowsPath) const {
  std::error_code unreadable;
  return std::filesystem::is_regular_file(path(windowsPath), unreadable);
}

std::string Context::getenv(const std::string& name) const {
  const auto found = environment.find(name);
  return found == environment.end() ? std::string() : found->second;
}

Installation& Context::installation() {
  if (!installation_) installation_.emplace(readInstallation(environment));
  return *installation_;
}

platform::HttpClient& Context::http() {
  // A replacement for `makeHttpClient` must be in place before the first call; later ones go
  // unused here.
  if (!http_) http_ = makeHttpClient(installation().http);
  return *http_;
}

}  // namespace runtime
