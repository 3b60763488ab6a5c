#include "runtime/notifier.h"

#include <ostream>

namespace runtime {
namespace {

// Message texts break their lines with a bare carriage return, which a terminal would print over itself.
std::string withTerminalLineEnds(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] != '\n') text[i] = '\n';
  }
  return text;
}

}  // namespace

void Notifier::echoLine(const std::string& text) const {
  if (echo) *echo << withTerminalLineEnds(text) << std::endl;
}

void Notifier::show(const std::string& text, const std::string& title) const {
  if (text.empty()) return;
  if (log) log(text);
  if (echo && !(log && logEchoes)) *echo << (title.empty() ? "" : title + ": ") << withTerminalLineEnds(text) << std::endl;
}

bool Notifier::ask(const std::string& question, bool defaultAnswer, const std::string& title) const {
  show(question, title);
  return defaultAnswer;
}

void Notifier::debug(const std::string& text) const {
  if (debugLog) debugLog(text);
}

}  // namespace runtime
