// The text of a marker file that names the process which made it: the connector's pass marker, which the reindex
// program reads to end a stale pass, and only that pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

struct MarkedProcess {
  int id = 0;
  uint64_t started = 0;  // platform::processStartTime of the process

  friend bool operator==(const MarkedProcess&, const MarkedProcess&) = default;
};

// This process, as its marker names it.
MarkedProcess thisProcess();

// "pid=1234" and "started=5678", each on a line of its own.
std::string processMarkerText(const MarkedProcess& process);

// Nothing for a text that names no process, such as the empty marker of an older connector.
std::optional<MarkedProcess> readProcessMarker(std::string_view text);

}  // namespace runtime
