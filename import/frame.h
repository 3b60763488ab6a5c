// What the six imports share. They differ only in their Kind.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

struct Kind {
  std::string_view name;  // its folder under syncwell\, and the prefix of its queue files
  std::string_view log;
  std::string_view syncSwitch;
  // The switch must be on for the location itself, which is not checked otherwise. If not, it may be on for any.
  bool ownSwitch = false;
  // What is logged while a lock marker exists; null for nothing.
  std::string (*markerText)(const std::string& marker) = nullptr;
};

// To the kind's own log.
void vWriteLog3(runtime::Context& ctx, const Kind& kind, std::string_view text);

// Whether vDefault has a row for exactly that location; its pointer stays where it was.
bool FindLocation(runtime::Context& ctx, std::string_view location);

// Tests the lock markers, the location and the switch, in this order, and logs what the kind logs about a refusal.
bool passesGates(runtime::Context& ctx, const Kind& kind, const std::string& location);

// Fetches the kind's pages and applies its queue; true when the last file was applied, or there was none.
// It has no body yet, and only says so in the debug log.
bool ProcessFile(runtime::Context& ctx, const Kind& kind, const std::string& location,
                 const std::string& patientReference);

}  // namespace importer
