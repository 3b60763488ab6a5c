#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testkit/loopback_port.h"
#include "testkit/temp_dir.h"

namespace testkit {

// What a mail reader makes of a message.
struct MimeSummary {
  std::map<std::string, std::string> headers;  // by lower-case name, decoded
  std::string bodyType;                        // "text/html" or "text/plain"
  std::string body;                            // decoded, as UTF-8
  struct Attachment {
    std::string name, type, content;
  };
  std::vector<Attachment> attachments;
  std::vector<std::string> defects;  // what the reader found wrong with the message's form
};

// Reads a message with Python's mail package, a reader of its own.
MimeSummary summarizeMime(const std::string& message);

// A real SMTP server (Debian's aiosmtpd) on a free port of 127.0.0.1 that keeps every mail it takes. It listens once
// the constructor returns and ends with this object. It takes the one login it is given.
class SmtpServer {
 public:
  enum class Tls {
    None,      // no STARTTLS, and AUTH offered without it all the same
    StartTls,  // AUTH only after STARTTLS
  };
  struct Options {
    Tls tls = Tls::StartTls;
    std::string user = "rooms@practice.example";
    std::string password = "pa55 word";
  };
  struct Mail {
    std::string from;
    std::vector<std::string> to;  // the envelope's recipients
    bool authenticated = false;
    bool tls = false;
    std::string content;  // as sent
    MimeSummary summary;
  };

  explicit SmtpServer(Options options);
  SmtpServer() : SmtpServer(Options{}) {}

  int port() const { return port_.number(); }
  // "127.0.0.1:" and the port: a mail server's name as the settings hold it.
  std::string address() const;
  std::filesystem::path caFile() const { return folder_.path() / "ca.pem"; }

  // In the order taken.
  std::vector<Mail> mails() const;
  // Each AUTH that arrived: the user, a blank, and "tls" or "clear".
  std::vector<std::string> logins() const;

 private:
  TempDir folder_;
  LoopbackPort port_;
  std::optional<platform::Process> server_;
};

}  // namespace testkit
