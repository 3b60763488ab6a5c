// Sending mail by SMTP. A login only ever goes over TLS: STARTTLS, or TLS from the start on port 465. Certificates and
// host names are always verified.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SmtpSettings {
  std::string server;  // a host name or an IPv4 address, with ":" and the port when that is not 25
  // A login when both are given: then a server that offers no TLS is left before anything is sent.
  std::string user, password;
  std::filesystem::path caFile;  // trusted instead of the system's CA store when given
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
  std::chrono::milliseconds totalTimeout = std::chrono::seconds(120);
};

struct SmtpMail {
  std::string from;                     // the envelope's sender
  std::vector<std::string> recipients;  // the envelope's recipients, blind copies among them
  std::string content;                  // the message: headers, an empty line and the body, lines ended by CR LF
};

// Nothing when the server took the mail; otherwise why not. The reason never holds the password.
std::optional<std::string> sendSmtp(const SmtpSettings& settings, const SmtpMail& mail);

}  // namespace platform
