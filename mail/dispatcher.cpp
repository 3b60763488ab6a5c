#include "mail/dispatcher.h"

#include <charconv>
#include <fstream>
#include <system_error>
#include <vector>

#include "mail/gmail.h"
#include "mail/mail_client.h"
#include "mail/mime.h"
#include "mail/office.h"
#include "platform/process.h"
#include "platform/smtp.h"
#include "platform/text.h"
#include "runtime/context.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/mail_settings.h"
#include "runtime/tables.h"

namespace mail {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr char kAddOn[] = "quillsend.app";
constexpr std::uintmax_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr std::size_t kLongestFileName = 260;

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// The parts between the separators, trimmed; empty parts are left out.
std::vector<std::string> addresses(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  for (size_t from = 0; from <= text.size();) {
    const size_t to = std::min(text.find_first_of(separators, from), text.size());
    if (std::string part = trimmed(text.substr(from, to - from)); !part.empty()) parts.push_back(std::move(part));
    from = to + 1;
  }
  return parts;
}

// The body argument names a file when it is one line that names a regular file of the program folder's tree.
std::optional<fs::path> bodyFile(Context& ctx, const std::string& argument) {
  if (platform::trim(argument).empty() || argument.size() > kLongestFileName ||
      argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  const fs::path file = ctx.path(argument);
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(file, error)) ? std::optional(file) : std::nullopt;
}

// The file's lines joined by CR LF; nothing when it cannot be read.
std::optional<std::string> readBodyFile(const fs::path& file) {
  std::error_code error;
  if (fs::file_size(file, error) > kMaxBodyBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string body;
  bool first = true;
  for (std::string line; std::getline(in, line); first = false) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    body += (first ? "" : "\r\n") + line;
  }
  return in.bad() ? std::nullopt : std::optional(body);
}

int portValue(std::string_view text) {
  text = platform::trim(text);
  int port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port;
}

bool containsGmail(const xb::Value& server) {
  return (platform::upper(server.text()).find("GMAIL") != std::string::npos);
}

std::string flag(bool on) { return on ? "T" : "F"; }

// The add-on runs as a program of the program folder; its exit status is the send's.
bool runAddOn(Context& ctx, const Mail& mail, bool& status) {
  ctx.notifier.show("Sending via gmail");
  const std::vector<std::string> argv = {
      ctx.path(kAddOn).string(), mail.recipients,   mail.subject,       mail.body.text(), mail.attachments,
      mail.senderAddress,        mail.senderName,   mail.server.text(), flag(status),     flag(mail.textFlag),
      flag(mail.echo),           flag(mail.notify), mail.priority,      mail.copies};
  try {
    status = platform::runProgram(argv, {.workingFolder = ctx.folder()}) == 0;
  } catch (const std::system_error& failure) {
    ctx.notifier.show(std::string("The add-on for Gmail did not start: ") + failure.what(), "EMail Error");
    status = false;
  }
  return status;
}

// The SMTP path's test: all three marks of an HTML page.
bool isHtmlPage(const std::string& body) {
  return (body.find("<html") != std::string::npos) && (body.find("<head>") != std::string::npos) &&
         (body.find("</html>") != std::string::npos);
}

std::vector<std::pair<std::string, std::string>> priorityHeaders(std::string_view priority) {
  const std::string word = platform::upper(platform::trim(priority));
  char level = 0;
  if (word == "HIGH" || word == "HIGHEST" || word == "URGENT") level = '1';
  if (word == "NORMAL") level = '3';
  if (word == "LOW" || word == "LOWEST") level = '5';
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '5') level = word[0];
  if (level == 0) return {};
  const char* importance = level <= '2' ? "High" : level == '3' ? "Normal" : "Low";
  return {{"X-Priority", std::string(1, level)}, {"Importance", importance}};
}

}  // namespace

bool vemailsend(Context& ctx, const Mail& mail, bool& status) {
  if (mail.echo) {
    ctx.notifier.show("vEmailSend() : Email=" + trimmed(mail.recipients) + "   Subject=" + trimmed(mail.subject) +
                      "   HTML=" + trimmed(mail.body.text()) + "   Attachment=" + trimmed(mail.attachments) +
                      "   EMail=" + trimmed(mail.senderAddress) + "   EmailName=" + trimmed(mail.senderName) +
                      "   SMTP=" + trimmed(mail.server.text()));
  }
  if (!mail.body.isText()) {
    if (mail.echo) ctx.notifier.show("vEMailSend : Invalid type for HTMLFile");
    status = false;
    return false;
  }
  Mail message = mail;
  if (const auto file = bodyFile(ctx, mail.body.text())) {
    const std::optional<std::string> text = readBodyFile(*file);
    if (!text) {
      ctx.notifier.show("      Failed to open \"" + mail.body.text() + "\" !       ");
      return false;
    }
    message.body = *text;
  }

  runtime::vopendb(ctx, "EMAIL");
  xb::WorkArea& email = ctx.session.area("email");
  if (email.logical("gmservice")) {
    if (email.text("gmretoken").empty()) {
      ctx.notifier.show("Can not find the Gmail refresh token", "Error");
      return false;
    }
    return gmail::SendGmailEmail(ctx, message, status);
  }
  if (email.logical("mcservice")) {
    if (email.text("mcretoken").empty()) {
      ctx.notifier.show("Can not find the Office 365 refresh token", "Error");
      return false;
    }
    return office::SendOfficeEmail(ctx, message, status);
  }

  if (!mail.server.isText() || platform::trim(mail.server.text()).empty()) {
    ctx.notifier.show("      Please enter in SMTP Server in the Email & SMS message Setup before sending EMail !    ");
    return false;
  }
  status = false;
  if (ctx.oquorlex_ && !ctx.oquorlex_->fsendemail) return false;

  runtime::vdefaultopen(ctx, ctx.slocation_);
  const int port = portValue(ctx.session.area("de").text("emailport"));
  runtime::openemail(ctx);
  const bool ssl = ctx.session.area("email").logical("emailssl");
  if (ctx.fileExists("postlet.exe") || port > 0 || ssl) {
    postletcheck(ctx);
    if (containsGmail(mail.server) || port > 0 || ssl) return qkEmailSend(ctx, message, status);
  }
  if (ctx.fileExists(kAddOn) && containsGmail(mail.server)) return runAddOn(ctx, message, status);
  vEMailSendX(ctx, message, status);
  ctx.notifier.show("");
  return status;
}

bool vEMailSendX(Context& ctx, const Mail& mail, bool& status) {
  for (const std::string& recipient : addresses(mail.recipients, ",")) {
    Mail one = mail;
    one.recipients = recipient;
    vEMailSendXProc(ctx, one, status);
  }
  return status;
}

bool vEMailSendXProc(Context& ctx, const Mail& mail, bool& status) {
  const auto failure = runtime::guarded(ctx, [&] {
    ctx.notifier.show("Sending the mail by SMTP ...");
    const std::string recipient = trimmed(mail.recipients);
    const std::string body = trimmed(mail.body.text());
    MimeMessage message{.from = {trimmed(mail.senderName), trimmed(mail.senderAddress)},
                        .to = {{{}, recipient}},
                        .subject = trimmed(mail.subject),
                        .body = body,
                        .html = isHtmlPage(body),
                        .headers = priorityHeaders(mail.priority)};
    const bool receipt = (ctx.oquorlex_ && ctx.oquorlex_->emailreceipt) || mail.notify;
    if (receipt) message.headers.push_back({"Disposition-Notification-To", message.from.address});
    if (const std::string attachment = trimmed(mail.attachments); !attachment.empty()) {
      message.attachments.push_back(ctx.path(attachment));
    }
    std::vector<std::string> envelope = {recipient};
    for (std::string& copy : addresses(mail.copies, ",;")) envelope.push_back(std::move(copy));

    runtime::openemail(ctx);
    xb::WorkArea& email = ctx.session.area("email");
    const platform::HttpSettings& http = ctx.installation().http;
    platform::SmtpSettings smtp{.server = trimmed(mail.server.text()),
                                .caFile = http.caFile,
                                .connectTimeout = http.connectTimeout,
                                .totalTimeout = http.totalTimeout};
    if (!email.trimmed("emailuser").empty() && !email.trimmed("emailpass").empty()) {
      smtp.user = email.trimmed("emailuser");
      smtp.password = email.trimmed("emailpass");
    }

    ctx.notifier.show("Sending the mail to " + recipient + " ...");
    std::optional<std::string> error;
    try {
      error = platform::sendSmtp(smtp, {message.from.address, envelope, buildMime(message, ctx.clock)});
    } catch (const Refused& refused) {
      error = refused.what();
    }
    if (error) {
      if (mail.echo) ctx.notifier.show(*error, "EMail Error");
      ctx.notifier.show("Email Error " + trimmed(*error) + " ...");
      status = false;
    } else {
      ctx.notifier.show("Message sent to " + recipient + " ...");
      status = true;
    }
  });
  if (failure) runtime::qkcatcherror(ctx, *failure, "vEmailSendX()");
  return status;
}

}  // namespace mail
