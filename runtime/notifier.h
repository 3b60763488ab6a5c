// What stands in for the screen: the programs run unattended, so nothing here ever waits for a user.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace runtime {

class Notifier {
 public:
  // The running program's log; receives each text unchanged. It must not throw.
  std::function<void(const std::string& text)> log;
  // When set, also receives each text, after its title.
  std::ostream* echo = nullptr;
  // The log echoes every entry it writes, these texts among them, so show() leaves the echo to it.
  bool logEchoes = false;
  // The running program's debug lines, where it keeps any; they are dropped otherwise. It must not throw.
  std::function<void(const std::string& text)> debugLog;

  // A message box, a notice window or a status-bar text. An empty text only clears the screen and is dropped.
  void show(const std::string& text, const std::string& title = {}) const;
  // A Yes/No question: shown, and answered with its default.
  bool ask(const std::string& question, bool defaultAnswer, const std::string& title = {}) const;
  void debug(const std::string& text) const;
  // Only to the echo, where there is one: for a log that echoes its entries.
  void echoLine(const std::string& text) const;
};

}  // namespace runtime
