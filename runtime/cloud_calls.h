// What the cloud calls of one run came to, for the run's last word on them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace runtime {

// A cloud setting as the last call found it: its row of vIX, and the value that the row's text decrypted to.
struct HeldSetting {
  uint32_t row = 0;       // 0 before the first reading
  uint32_t rows = 0;      // that vIX had then
  std::string location;   // of the row, as stored: the location's own or the all-locations one
  std::string stored;     // the row's option1, trimmed
  std::string key;        // the installation key that it was decrypted under
  std::string decrypted;
};

struct CloudCalls {
  int made = 0;             // requests sent
  int accepted = 0;         // of them, accepted by the cloud
  int withheld = 0;         // not sent, for a URL that does not decrypt under the installation key
  std::string lastFailure;  // why the last one that was not accepted failed, without token or query values
  bool keyToldOf = false;   // the settings that do not decrypt under the installation key have been reported
  std::map<std::string, HeldSetting> settings;  // by name and location (runtime/cloud.cpp)
};

}  // namespace runtime
