/*
 * Passes a text to whichever sinks are set: the log callbacks get it unchanged, the streams get it
 * with terminal line ends. A sink that is not set is skipped, so a Notifier with none set is
 * silent. What needs care is the overlap, since the log may echo by itself and the echo and the
 * alert may be one stream.
 */
#include "runtime/notifier.h"

#include <ostream>

namespace runtime {
namespace {

std::string titled(const std::string& text, const std::string& title) {
  return (title.empty() ? "" : title + ": ") + withTerminalLineEnds(text);
}

}  // namespace

// A bare carriage return would make a terminal print the next line over the last.
std::string withTerminalLineEnds(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // At the last character the index i + 1 reads the string's terminating null, so a final "\r"
    // also becomes "\n"; "\r\n" stays as it is.
    if (text[i] == '\r' && text[i + 1] != '\n') text[i] = '\n';
  }
  return text;
}

void Notifier::echoLine(const std::string& text) const {
  if (echo) *echo << withTerminalLineEnds(text) << std::endl;
}

void Notifier::show(const std::string& text, const std::string& title) const {
  if (text.empty()) return;
  if (log) log(text);
  if (echo && !(log && logEchoes)) *echo << titled(text, title) << std::endl;
}

bool Notifier::ask(const std::string& question, bool defaultAnswer, const std::string& title) const {
  show(question, title);
  return defaultAnswer;
}

void Notifier::debug(const std::string& text) const {
  if (debugLog) debugLog(text);
}

void Notifier::alarm(const std::string& text, const std::string& title) const {
  if (text.empty()) return;
  if (log) log(text);
  if (errorLog) errorLog(text);
  std::ostream* const out = alert ? alert : echo;
  const bool echoedByLog = echo && log && logEchoes;
  // Skipped only when the log has already echoed to this very stream. With the alert on another
  // stream than the echo, both get the text.
  if (out && !(echoedByLog && out == echo)) *out << titled(text, title) << std::endl;
}

void Notifier::alertLine(const std::string& text) const {
  if (alert) *alert << withTerminalLineEnds(text) << std::endl;
}

void Notifier::logUnwritable(const std::string& file, const std::string& reason) const {
  std::ostream* const out = alert ? alert : echo;
  // The stream is tested first, so a file is remembered only once its failure has really been
  // told.
  if (out && unwritable_.insert(file).second)
    *out << "The log " << file << " cannot be written: " << reason << std::endl;
}

}  // namespace runtime
