/*
 * Binds the shared OAuth code to Microsoft's addresses, scopes and texts, and turns a Mail into
 * the JSON that Graph's sendMail takes. A send passes through three stages: an access token, the
 * request built from the mail, and the POST. The first stage that fails ends the send after a
 * message to the user. Text is converted to UTF-8 on its way into the request and back again when
 * it comes from the user record.
 */
#include "mail/office.h"

#include "mail/mime.h"
#include "mail/oauth.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/context.h"

namespace mail::office {
namespace {

using runtime::Context;

// The prefix "mc" selects the row's fields, such as mcretoken. The scope offline_access must stay:
// without it Microsoft issues no refresh token.
const oauth::Provider kMicrosoft{.fields = "mc",
                                 .application = &runtime::MailInstallation::microsoft,
                                 .authorizePath = "/common/oauth2/v2.0/authorize",
                                 .tokenPath = "/common/oauth2/v2.0/token",
                                 .userInfoPath = "/v1.0/me",
                                 .scopes = "offline_access https://graph.microsoft.com/.default",
                                 .authorizeParameters = "",
                                 .texts = {.startFailed = "Authentication fail!",
                                           .failed = "OAuth2 failed or was denied.",
                                           .denied = "OAuth2 failed or was denied.",
                                           .noRow = "Cannot find the refresh token",
                                           .noAccessToken = "Cannot get the access token",
                                           .unreadableAnswer = "Failed to load Office 365 access token response",
                                           .userInfoFailed = "Cannot get user info from Microsoft Graph API."}};

constexpr char kSendPath[] = "/v1.0/me/sendMail";

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// What Graph's sendMail takes, members in their order.
platform::Json message(Context& ctx, const Mail& mail) {
  // These checks come before anything is built; a Refused thrown in here ends in SendOfficeEmail,
  // and nothing is posted.
  requireOneLine(mail.subject, "The subject");
  requireOneLine(mail.recipients, "The recipient");
  const std::string body = mail.body.text();
  platform::Json request = platform::Json::object();
  request.set("message.subject", utf8(trimmed(mail.subject)));
  request.set("message.body.contentType", oauth::isHtml(body) ? "HTML" : "Text");
  request.set("message.body.content", utf8(trimmed(body)));
  // The recipients' text becomes a single address entry; only the copies are split.
  request.set("message.toRecipients[0].emailAddress.address", utf8(trimmed(mail.recipients)));
  const std::vector<std::string> copies = oauth::copyRecipients(mail.copies);
  for (size_t i = 0; i < copies.size(); ++i) {
    request.set("message.ccRecipients[" + std::to_string(i) + "].emailAddress.address", utf8(copies[i]));
  }
  const auto files = oauth::existingAttachments(ctx, mail.attachments);
  for (size_t i = 0; i < files.size(); ++i) {
    platform::Json& attachment =
        request.set("message.attachments[" + std::to_string(i) + "]", platform::Json::object());
    attachment.append("name", files[i].filename().string());
    attachment.append("contentBytes", Base64EncodeFile(files[i]));
    // Added with append because the name itself contains a dot, which set uses to separate the
    // steps of a path.
    attachment.append("@odata.type", "#microsoft.graph.fileAttachment");
  }
  return request;
}

}  // namespace

std::string officemailsetup(Context& ctx) { return oauth::setUp(ctx, kMicrosoft, GetUserInfo); }

std::string RefreshToken(Context& ctx) { return oauth::refreshToken(ctx, kMicrosoft); }

bool UpdateEmailTable(Context& ctx, const std::string& response, const std::string& address) {
  return oauth::updateEmailTable(ctx, kMicrosoft, response, address);
}

std::string GetUserInfo(Context& ctx, const std::string& accessToken) {
  const auto record = oauth::userRecord(ctx, kMicrosoft, accessToken);
  if (!record) return {};
  // A member that is missing, null or no string reads as empty, so a null `mail` also falls back
  // to `userPrincipalName`.
  const auto text = [&](std::string_view name) {
    const platform::Json* value = record->find(name);
    return value && value->kind() == platform::Json::Kind::String ? value->text() : "";
  };
  const std::string mail = text("mail");
  return platform::fromUtf8(mail.empty() ? text("userPrincipalName") : mail);
}

bool SendOfficeEmail(Context& ctx, const Mail& mail, bool& status) {
  // Cleared first, so that each early return leaves it false.
  status = false;
  const std::string accessToken = RefreshToken(ctx);
  if (accessToken.empty()) return false;
  platform::Json request;
  try {
    request = message(ctx, mail);
  } catch (const Refused& refused) {
    ctx.notifier.show(refused.what(), "Error");
    return false;
  }
  const platform::HttpResponse reply = oauth::postToApi(ctx, kMicrosoft, kSendPath, accessToken, request.compact());
  // Graph answers an accepted message with 202; another status, even 200, counts as a failure.
  status = reply.answered() && reply.status == 202;
  if (!status) ctx.notifier.show("Failed to send email !", "Error");
  return status;
}

std::string Base64EncodeFile(const std::filesystem::path& file) {
  try {
    // Only Refused becomes an empty text; other exceptions pass to the caller.
    return platform::base64Encode(readAttachment(file));
  } catch (const Refused&) {
    return {};
  }
}

}  // namespace mail::office
