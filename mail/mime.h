// The text of a mail message, as SMTP and the Gmail API take it. Texts come in the program's code page and go out as
// UTF-8; headers are encoded here, so that no value can add a header of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runtime {
class Clock;
}

namespace mail {

// A send refused before anything went out; the text says why, for the user.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Refused, naming `what` ("The subject"), when a value that is one line holds a line break.
void requireOneLine(std::string_view value, std::string_view what);

struct Mailbox {
  std::string name;  // may be empty
  std::string address;
};

struct MimeMessage {
  Mailbox from;
  std::vector<Mailbox> to, cc;
  std::string subject;
  std::string body;
  bool html = false;
  std::vector<std::filesystem::path> attachments;            // regular files, each under its own name
  std::vector<std::pair<std::string, std::string>> headers;  // further headers, such as a priority
};

// The largest attachment that a message takes.
inline constexpr std::uintmax_t kMaxAttachmentBytes = 35 * 1024 * 1024;

// The message with CR LF line ends: its date is the clock's. Throws Refused for a line break in a one-line value or an
// attachment that is not a readable regular file of at most kMaxAttachmentBytes.
std::string buildMime(const MimeMessage& message, const runtime::Clock& clock);

// Reads an attachment, with the checks of buildMime.
std::string readAttachment(const std::filesystem::path& file);

// A text of the program's code page in UTF-8.
std::string utf8(std::string_view text);

}  // namespace mail
