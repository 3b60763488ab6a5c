#include "mail/mime.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/http.h"
#include "platform/text.h"
#include "runtime/clock.h"

namespace mail {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBase64LineLength = 76;
constexpr std::size_t kEncodedWordBytes = 45;  // 60 digits of Base64: a word of 72 characters

bool isPrintableAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string wrappedBase64(std::string_view bytes) {
  const std::string digits = platform::base64Encode(bytes);
  std::string lines;
  for (std::size_t at = 0; at < digits.size(); at += kBase64LineLength) {
    lines.append(digits, at, kBase64LineLength).append("\r\n");
  }
  return lines;
}

// RFC 2047 words of at most kEncodedWordBytes each, never cutting a character in two.
std::string encodedWords(std::string_view utf8Text) {
  std::string words;
  while (!utf8Text.empty()) {
    std::size_t length = std::min(kEncodedWordBytes, utf8Text.size());
    while (length < utf8Text.size() && (static_cast<unsigned char>(utf8Text[length]) & 0xC0) == 0x80) --length;
    if (!words.empty()) words += "\r\n ";
    words += "=?utf-8?B?" + platform::base64Encode(utf8Text.substr(0, length)) + "?=";
    utf8Text.remove_prefix(length);
  }
  return words;
}

// A text of a header: as it is when it is plain ASCII, otherwise encoded.
std::string headerText(std::string_view text) {
  const std::string converted = utf8(text);
  return isPrintableAscii(converted) ? converted : encodedWords(converted);
}

std::string quotedString(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

std::string mailbox(const Mailbox& box) {
  requireOneLine(box.name, "A name of the mail");
  requireOneLine(box.address, "An address of the mail");
  const std::string_view address = platform::trim(box.address);
  if (address.find_first_of("<>\"") != std::string_view::npos) {
    throw Refused("The address \"" + std::string(address) + "\" holds a character that an address cannot hold");
  }
  if (platform::trim(box.name).empty()) return "<" + std::string(address) + ">";
  const std::string name = utf8(box.name);
  return (isPrintableAscii(name) ? quotedString(name) : encodedWords(name)) + " <" + std::string(address) + ">";
}

std::string mailboxList(const std::vector<Mailbox>& boxes) {
  std::string list;
  for (const Mailbox& box : boxes) list += (list.empty() ? "" : ",\r\n ") + mailbox(box);
  return list;
}

std::string dateHeader(const runtime::Clock& clock) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto moment = clock.instant();
  const xb::DateTime local = clock.localTime(moment);
  const auto [year, month, day] = local.date().ymd();
  const auto [hour, minute, second] = local.hms();
  const int east = -clock.bias(moment);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[(local.jd + 1) % 7], day,
                kMonths[month - 1], year, hour, minute, second, east < 0 ? '-' : '+', std::abs(east) / 60,
                std::abs(east) % 60);
  return text;
}

std::string messageId(const Mailbox& from) {
  const std::string_view address = platform::trim(from.address);
  const std::size_t at = address.rfind('@');
  std::string domain = at == std::string_view::npos ? "" : std::string(address.substr(at + 1));
  if (domain.empty() || !isPrintableAscii(domain)) domain = platform::lower(platform::computerName());
  return "<" + platform::randomUuid() + "@" + domain + ">";
}

// File names are the file system's, in UTF-8 already.
std::string attachmentPart(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::string parameter = isPrintableAscii(name) && name.find_first_of("\"\\") == std::string::npos
                                    ? "filename=\"" + name + "\""
                                    : "filename*=utf-8''" + platform::urlEncode(name);
  const std::string nameParameter = isPrintableAscii(name) ? "; name=" + quotedString(name) : "";
  return "Content-Type: application/octet-stream" + nameParameter +
         "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " + parameter + "\r\n\r\n" +
         wrappedBase64(readAttachment(file));
}

std::string bodyPart(const MimeMessage& message) {
  return std::string("Content-Type: ") + (message.html ? "text/html" : "text/plain") +
         "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrappedBase64(utf8(message.body));
}

}  // namespace

void requireOneLine(std::string_view value, std::string_view what) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw Refused(std::string(what) + " holds a line break, which a mail cannot take: nothing was sent");
  }
}

std::string utf8(std::string_view text) { return platform::toUtf8(text, platform::kDefaultCodePage); }

std::string readAttachment(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (!fs::is_regular_file(status)) throw Refused("The attachment \"" + file.string() + "\" is not a file");
  if (fs::file_size(file, error) > kMaxAttachmentBytes) {
    throw Refused("The attachment \"" + file.string() + "\" is too large to be mailed");
  }
  try {
    return platform::readFile(file);
  } catch (const std::system_error& failure) {
    throw Refused("The attachment \"" + file.string() + "\" cannot be read: " + failure.what());
  }
}

std::string buildMime(const MimeMessage& message, const runtime::Clock& clock) {
  requireOneLine(message.subject, "The subject");
  std::string text = "From: " + mailbox(message.from) + "\r\n";
  if (!message.to.empty()) text += "To: " + mailboxList(message.to) + "\r\n";
  if (!message.cc.empty()) text += "Cc: " + mailboxList(message.cc) + "\r\n";
  text += "Subject: " + headerText(message.subject) + "\r\n";
  text += "Date: " + dateHeader(clock) + "\r\n";
  text += "Message-ID: " + messageId(message.from) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  for (const auto& [name, value] : message.headers) {
    requireOneLine(name, "A header's name");
    requireOneLine(value, "The header " + name);
    text += name + ": " + headerText(value) + "\r\n";
  }
  if (message.attachments.empty()) return text + bodyPart(message);

  const std::string boundary = "=_qx_" + platform::randomUuid();
  text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  text += "--" + boundary + "\r\n" + bodyPart(message);
  for (const fs::path& file : message.attachments) text += "--" + boundary + "\r\n" + attachmentPart(file);
  return text + "--" + boundary + "--\r\n";
}

}  // namespace mail
