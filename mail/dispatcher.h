// The one way the system sends a mail. The location's settings choose the way: a Gmail or an Office 365 account, the
// mail client program, the add-on for Gmail servers, or SMTP straight to the server.
//
//   mail::Mail message{.recipients = "a@example.com", .subject = "Recall", .body = "Letter.htm",
//                      .senderAddress = "rooms@practice.example", .server = "mail.practice.example"};
//   bool status = false;
//   const bool sent = mail::vemailsend(ctx, message, status);
#pragma once

#include <string>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace mail {

// What is sent, and how the send behaves. Texts are in the program's code page.
struct Mail {
  std::string recipients;  // addresses separated by commas (by semicolons too for the mail client program)
  std::string subject;
  xb::Value body;           // the name of a file whose text is the body, or else the body itself
  std::string attachments;  // file names separated by commas
  std::string senderAddress;
  std::string senderName;
  xb::Value server;       // the SMTP server's name; ":" and a port may follow it
  bool textFlag = false;  // handed to the add-on only
  bool echo = false;      // problems in message boxes, and the send's values in the status bar
  bool notify = false;    // ask for a return receipt (SMTP)
  std::string priority;   // SMTP: "High", "Normal", "Low" or 1 to 5; none when empty
  std::string copies;     // copy recipients: blind copies on the SMTP path
};

// Sends the mail the way the location's settings choose. True when it was sent; `status` says the same, but on the
// add-on's way, which sets it from the add-on's exit status and gives it back. Leaves `email` and `de` open.
bool vemailsend(runtime::Context& ctx, const Mail& mail, bool& status);

// SMTP to each recipient in turn (commas separate them); the status and the result are those of the last.
bool vEMailSendX(runtime::Context& ctx, const Mail& mail, bool& status);

// One SMTP send to `mail.recipients` as one address, with the copy recipients as blind copies. The login of the
// location's mail settings is used when it has both a user and a password, and only over TLS. A run-time error
// is reported and leaves the status as it was.
bool vEMailSendXProc(runtime::Context& ctx, const Mail& mail, bool& status);

}  // namespace mail
