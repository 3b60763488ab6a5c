// What the cloud calls of one run came to, for the run's last word on them.
#pragma once

#include <string>

namespace runtime {

struct CloudCalls {
  int made = 0;             // requests sent
  int accepted = 0;         // of them, accepted by the cloud
  int withheld = 0;         // not sent, for a URL that does not decrypt under the installation key
  std::string lastFailure;  // why the last one that was not accepted failed, without token or query values
  bool keyToldOf = false;   // the settings that do not decrypt under the installation key have been reported
};

}  // namespace runtime
