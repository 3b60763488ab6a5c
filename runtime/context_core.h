// The program context as most code needs it: the data session, the clock, the notifier, the program folder, the
// error state and the public variables. The configuration object, the installation and the peers are held here by
// name only; code that touches them includes their headers (runtime/context.h has them all), so that a new setting
// of theirs rebuilds only that code.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "platform/file_server.h"
#include "runtime/clock.h"
#include "runtime/cloud_calls.h"
#include "runtime/locations.h"
#include "runtime/notifier.h"
#include "runtime/run_error.h"
#include "xbase/session.h"

namespace platform {
class HttpClient;
struct HttpSettings;
class SftpClient;
}  // namespace platform

namespace runtime {

class clsQuorlex;
struct Installation;
struct ProgramSwitches;

inline constexpr char kVersion[] = "26.1.17";

// An optional value whose type need not be known where the holder is declared: only the code that makes, reads or
// ends the value includes the type's header.
template <class T>
class Slot {
 public:
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Ends the value that is there before it makes the new one.
  template <class... Arguments>
  T& emplace(Arguments&&... arguments) {
    value_.reset();
    value_ = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<T> value_;
};

class Context {
 public:
  // `programFolder` is an absolute path; the process's own current folder plays no part in anything.
  Context(std::filesystem::path programFolder, Clock& programClock);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  const std::filesystem::path& folder() const { return session.settings().folder; }
  // A Windows-style path in any letter case, relative to the program folder.
  std::filesystem::path path(std::string_view windowsPath) const;
  bool fileExists(std::string_view windowsPath) const;
  // An empty text for a variable that is not set.
  std::string getenv(const std::string& name) const;

  xb::Session session;
  Clock& clock;
  Notifier notifier;
  // The environment variables. Empty until the program's main fills it, so a test sees none of the real ones.
  std::map<std::string, std::string> environment;

  // --- The installation and its peers (runtime/installation.h, platform/http.h, platform/sftp.h) ---

  // Read from `environment` at the first use; a test may change it then.
  Installation& installation();
  // The run's one HTTPS client, made at the first use, so that calls share their connections.
  platform::HttpClient& http();
  // A test may put other peers in their place.
  std::function<std::unique_ptr<platform::HttpClient>(platform::HttpSettings)> makeHttpClient;
  std::function<std::unique_ptr<platform::SftpClient>()> makeSftpClient;
  // Opens an address in the user's browser; false when none could be started. Empty: the browser of the desktop, or
  // the address printed where there is no display (platform/browser.h).
  std::function<bool(const std::string& url)> openBrowser;
  // Tells exclusive opens of tables which workstations have them open through the file server. None at first (as
  // in a test); a program's start puts the practice's in its place.
  std::unique_ptr<platform::FileServer> fileServer;
  // The cloud calls of the run so far (runtime/cloud.h).
  CloudCalls cloudCalls;

  // --- Run-time errors (runtime/errors.h) ---

  ErrorHandler errorHandler;  // in force outside guarded blocks; without one, an error ends the program
  ErrorHandler qkError;       // the main program's own handler, which the table opener installs for it
  int guardDepth = 0;         // the guarded blocks that are running
  xb::Where entry;            // where the program's main procedure was started

  // --- The public variables ---

  std::string slocation_ = kAllLocations;  // the current location
  bool flocation_ = false;                 // a multi-location practice
  bool ffrselectall_ = false;              // frame pick lists cover every location
  std::string sprog_;                      // the running program's id
  std::string userid_;                     // the user id of the running program
  std::string srights_;                    // the user's rights, a character a right
  std::string scountry_;                   // the practice's country
  std::string sproc_;                      // a procedure label for diagnostics
  std::string srefnum_;                    // the patient that a run over all patients is at
  std::string svtitle_;                    // the main program's screen title; none of these programs sets it
  std::string sversion_ = std::string("Version  ") + kVersion;
  std::string sinitvar_;  // the newsletter table that the table opener chose
  std::string sreppath_;  // the practice's own folder of report definitions, where it keeps one
  int nbankcnt_ = 1;           // the practice's banking streams: 2 keeps a dispensing stream "D" beside "A"
  bool fhiconline_ = false;    // health-fund claims are made online
  bool fdebug_ = false;
  bool ferror_ = false;
  bool ferror0_ = false;  // a table was denied to an exclusive open while the mail library's handler was in force
  bool freopen = false;   // a table's structural index was missing while that handler was in force
  int nerror_ = 0;
  // Retries of the whole run; nothing resets them.
  int nfileretry_ = 0;
  int naliasretry_ = 0;
  int nrecinuseretry_ = 0;
  int nnetretry_ = 0;
  platform::Descriptor nerrorfile;

  // --- The configuration object (runtime/configuration.h) ---

  Slot<clsQuorlex> oquorlex_;
  int nquorlexlog_ = -1;               // the handle of the configuration object's open log
  Slot<ProgramSwitches> switches;      // what Quorlex.ini sets outside the configuration object; always there
  std::optional<std::string> vqmenu_;  // the caption of the main program's menu, where there is one

 private:
  Slot<Installation> installation_;
  std::unique_ptr<platform::HttpClient> http_;
};

}  // namespace runtime
