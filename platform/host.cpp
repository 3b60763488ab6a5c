/*
 * Asks the system and the environment for host name, user and time zone anew at each call, keeping
 * no results between calls.
 */
#include "platform/host.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/text.h"

namespace platform {

std::string computerName() {
  utsname system{};
  ::uname(&system);
  const std::string_view name = system.nodename;
  // Without a dot, find gives npos and the whole name is kept.
  return upper(name.substr(0, name.find('.')));
}

std::string userName() {
  const uid_t user = ::geteuid();
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(user);
}

int timeZoneBias(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  ::tzset();
  ::localtime_r(&seconds, &local);
  // tm_gmtoff counts seconds east of UTC, hence the sign: 36000 becomes -600.
  return static_cast<int>(-local.tm_gmtoff / 60);
}

std::string timeZoneName() {
  const char* variable = std::getenv("TZ");
  std::string name = variable != nullptr ? variable : "/etc/localtime";
  if (name.starts_with(':')) name.erase(0, 1);
  if (name == "/etc/localtime") {
    std::error_code notALink;
    // The zone is read from the link's target: "/usr/share/zoneinfo/Australia/Sydney" leaves
    // "Australia/Sydney". If the file is no link, the name stays empty and "UTC" results.
    name = std::filesystem::read_symlink(name, notALink).string();
  }
  constexpr std::string_view kDatabase = "zoneinfo/";
  if (const auto at = name.find(kDatabase); at != std::string::npos) name.erase(0, at + kDatabase.size());
  return name.empty() ? "UTC" : name;
}

}  // namespace platform
