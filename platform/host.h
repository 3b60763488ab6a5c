// What the machine says about itself. The time zone is the process's own (TZ, else the system's).
#pragma once

#include <chrono>
#include <string>

namespace platform {

// The host name up to its first dot, in upper case as Windows gives it.
std::string computerName();

// The log-in name of the user the program runs as; the user id as a number when it has no name.
std::string userName();

// UTC minus local time at that moment, daylight saving included: -600 in Sydney's winter, -660 in its summer.
int timeZoneBias(std::chrono::system_clock::time_point moment);

// The zone's name in the time-zone database, such as "Australia/Sydney"; "UTC" when the machine names none.
std::string timeZoneName();

}  // namespace platform
