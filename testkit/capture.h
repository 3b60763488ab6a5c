#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

struct Captured {
  int exitCode = 0;
  std::string out, err;
};

// Runs a program (looked up in PATH, no shell) to its end and gives what it printed. Throws if it cannot be started.
Captured capture(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder = {});

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace testkit
