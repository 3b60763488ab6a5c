// What stands in for the screen: the programs run unattended, so nothing here ever waits for a user.
#pragma once

#include <functional>
#include <iosfwd>
#include <set>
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
  // The log that keeps what ended the program, where that is not `log` (Index.Log, schemup.txt). It must not throw.
  std::function<void(const std::string& text)> errorLog;
  // Where an operator finds what ended a run, or why it did nothing, also without the echo: a program's standard
  // error. Nothing reaches it twice: what the echo printed there already is not printed again.
  std::ostream* alert = nullptr;

  // A message box, a notice window or a status-bar text. An empty text only clears the screen and is dropped.
  void show(const std::string& text, const std::string& title = {}) const;
  // A Yes/No question: shown, and answered with its default.
  bool ask(const std::string& question, bool defaultAnswer, const std::string& title = {}) const;
  void debug(const std::string& text) const;
  // Only to the echo, where there is one: for a log that echoes its entries.
  void echoLine(const std::string& text) const;

  // What ends the program, or the one reason that its run did nothing: to the log and the error log, and to the
  // alert, or to the echo where there is no alert.
  void alarm(const std::string& text, const std::string& title = {}) const;
  // Only to the alert: for a line that the program's log has and the echo has not shown.
  void alertLine(const std::string& text) const;
  // Tells the alert, once a run for each file, that a log cannot be written and why.
  void logUnwritable(const std::string& file, const std::string& reason) const;

 private:
  mutable std::set<std::string> unwritable_;
};

// A text of the system's, whose lines end with a bare carriage return, as a terminal must be given it.
std::string withTerminalLineEnds(std::string text);

}  // namespace runtime
