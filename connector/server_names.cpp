/*
 * Screens outside text before it joins a path, either by refusing the whole name or by keeping
 * only its harmless characters.
 */
#include "connector/server_names.h"

#include "platform/files.h"

namespace connector {

bool isSafeServerName(std::string_view name) {
  return platform::isPlainFileName(name) && !name.starts_with('.') && name.find_first_of(":\\/") == name.npos;
}

// "../A 1" gives "A1"; text with no such character gives an empty part.
std::string fileNamePart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || (c >= '0' && c <= '9') || c == '_' || c == '-') part += c;
  }
  return part;
}

}  // namespace connector
