// A practice that sends mail, with the peers it sends to.
#pragma once

#include <gmock/gmock.h>

#include "mail/dispatcher.h"
#include "runtime/installation.h"
#include "testkit/practice_fixture.h"
#include "testkit/smtp_server.h"

namespace mail::test {

// A fixed key of 64 hexadecimal digits, the same for each test, so that no test depends on an
// installation's own.
inline constexpr char kKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline constexpr char kSender[] = "rooms@practice.example";

// Base of the dispatcher, error log and mail client fixtures. It adds the vemail table, which
// starts without a login, and sets the installation's key before a test body runs.
class MailFixture : public testkit::PracticeFixture {
 protected:
  explicit MailFixture(const testkit::PracticeOptions& options = {.tables = {"vemail"}}) : PracticeFixture(options) {
    ctx.installation().key = kKey;
  }

  // The location's mail settings: the sender of vDefault, and the SMTP login of vemail.
  void sendThrough(const testkit::SmtpServer& server, bool login = true) {
    practice.update("vDefault", {}, {{"mailserver", server.address()}, {"emailaddr", kSender}, {"emailname", "Rooms"}});
    if (login) practice.add("vemail", {{"emailuser", kSender}, {"emailpass", "pa55 word"}});
    // The server's authority is made known here, as its certificate would otherwise fail the check
    // when TLS starts.
    ctx.installation().http.caFile = server.caFile();
  }

  // The mail names the server itself, so a test can change it without touching the stored
  // settings.
  Mail mailTo(const std::string& recipients, const testkit::SmtpServer& server) const {
    return {.recipients = recipients,
            .subject = "Your spectacles",
            .body = "They are ready.",
            .senderAddress = kSender,
            .senderName = "Rooms",
            .server = server.address()};
  }

  bool wasShown(const std::string& part) const {
    return std::ranges::any_of(program.shown, [&](const std::string& text) { return text.find(part) != text.npos; });
  }
};

}  // namespace mail::test
