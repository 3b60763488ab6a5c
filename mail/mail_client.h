// SMTP through the mail client program postlet.exe, for servers that want a port, TLS or a Gmail login. The
// program is handed a request file, "GMail" and seven letters and digits with ".txt", and answers in a result file of
// the same name with ".end", whose first line is "0" when the mail went out. The last exchange stays behind for
// diagnosis as "GMailSend.txt" (without the password) and "GMailSend.end".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "mail/dispatcher.h"

namespace mail {

// How long a send waits for the mail client's answer.
inline constexpr std::chrono::seconds kMailClientPatience{60};

// Sends through the mail client program. The sender is the location's: the `de` row that the dispatcher selected.
// True when the program answered "0"; `status` says the same. The request file, which holds the password, is
// readable by its owner only, and is gone however the send ends.
bool qkEmailSend(runtime::Context& ctx, const Mail& mail, bool& status);

// Puts the mail client program in place from etc\ when the program folder lacks it; a failed copy is passed over.
bool postletcheck(runtime::Context& ctx);

// The wait for a result file: a tick a second on the program's clock, until the file is there or `duration` seconds
// have passed.
class qkwait {
 public:
  qkwait(runtime::Context& ctx, std::filesystem::path resultFile, const std::string& prompt,
         std::chrono::seconds duration = kMailClientPatience);

  // Waits; true when the file came.
  bool show();

  const std::string& title() const { return title_; }
  // "." at first, then the seconds waited: "5 seconds".
  const std::string& timeText() const { return timeText_; }

 private:
  runtime::Context& ctx_;
  std::filesystem::path resultFile_;
  std::chrono::seconds duration_;
  std::string title_;
  std::string timeText_ = ".";
};

}  // namespace mail
