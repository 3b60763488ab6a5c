#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// The stand-in for the practice's mail client program (mail_client.py), put into a program folder under the
// program's name. It answers each request file as its answer file says, or sends the mail over SMTP.
class MailClientStandIn {
 public:
  // `as` is where it goes, below the program folder.
  explicit MailClientStandIn(const std::filesystem::path& programFolder,
                             const std::filesystem::path& as = "postlet.exe");

  // The text of every result file from now on; "SILENT" for none at all. Read from the program folder.
  void answer(const std::string& text) const;
  // The certificates it trusts for STARTTLS.
  void trust(const std::filesystem::path& caFile) const;

  // Waits, as long as a busy machine may take, until it has handled that many requests in all. For a test clock's
  // afterSleep, so that the program's wait sees what the program would see after its real wait.
  void waitForRequests(size_t count) const;
  // The requests it handled, as it read them, in their order.
  std::vector<std::string> requests() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace testkit
