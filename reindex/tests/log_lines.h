// The lines of a practice's Index.Log.
#pragma once

#include <string>
#include <vector>

#include "reindex/state.h"
#include "testkit/practice.h"

namespace reindex {

// Cuts Index.Log at each CRLF and returns the lines without it, blank ones included. Text after
// the last CRLF is dropped, and an empty log gives no lines.
inline std::vector<std::string> logLines(const testkit::Practice& practice) {
  const std::string text = practice.readFile(kLogName);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace reindex
