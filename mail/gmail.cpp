#include "mail/gmail.h"

#include "mail/mime.h"
#include "mail/oauth.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "runtime/context.h"

namespace mail::gmail {
namespace {

using runtime::Context;

const oauth::Provider kGoogle{
    .fields = "gm",
    .application = &runtime::MailInstallation::google,
    .authorizePath = "/o/oauth2/v2/auth",
    .tokenPath = "/oauth2/v4/token",
    .userInfoPath = "/oauth2/v2/userinfo",
    .scopes =
        "https://www.googleapis.com/auth/gmail.send https://www.googleapis.com/auth/userinfo.profile "
        "https://www.googleapis.com/auth/userinfo.email",
    // Google gives a refresh token only to an application that asks for access while the user is away.
    .authorizeParameters = "&access_type=offline&prompt=consent",
    .texts = {.startFailed = "Error At Start Auth",
              .failed = "OAuth2 failed to complete.",
              .denied = "OAuth2 authorization was denied.",
              .noRow = "Can not find the refresh token",
              .noAccessToken = "Can not get the access token",
              .unreadableAnswer = "Failed to load GMail access token response",
              .userInfoFailed = "Cannot get user info from Google Userinfo API."}};

constexpr char kSendPath[] = "/gmail/v1/users/me/messages/send";

// The message as Gmail takes it: its whole MIME text in Base64url.
std::string raw(Context& ctx, const Mail& mail) {
  const std::string body = mail.body.text();
  MimeMessage message{.from = {mail.senderName, std::string(platform::trim(mail.senderAddress))},
                      .to = {{mail.recipients, std::string(platform::trim(mail.recipients))}},
                      .subject = mail.subject,
                      .body = body,
                      .html = oauth::isHtml(body),
                      .attachments = oauth::existingAttachments(ctx, mail.attachments)};
  for (const std::string& copy : oauth::copyRecipients(mail.copies)) message.cc.push_back({copy, copy});
  return platform::base64UrlEncode(buildMime(message, ctx.clock));
}

}  // namespace

std::string gmailsetup(Context& ctx) { return oauth::setUp(ctx, kGoogle, GetUserInfo); }

std::string RefreshToken(Context& ctx) { return oauth::refreshToken(ctx, kGoogle); }

bool UpdateEmailTable(Context& ctx, const std::string& response, const std::string& address) {
  return oauth::updateEmailTable(ctx, kGoogle, response, address);
}

std::string GetUserInfo(Context& ctx, const std::string& accessToken) {
  const auto record = oauth::userRecord(ctx, kGoogle, accessToken);
  return record ? platform::fromUtf8(record->text("email")) : "";
}

bool SendGmailEmail(Context& ctx, const Mail& mail, bool& status) {
  status = false;
  const std::string accessToken = RefreshToken(ctx);
  std::string message;
  try {
    message = raw(ctx, mail);
  } catch (const Refused& refused) {
    ctx.notifier.show(refused.what(), "Error");
    return false;
  }
  platform::Json request = platform::Json::object();
  request.set("raw", message);
  const platform::HttpResponse reply = accessToken.empty()
                                           ? platform::HttpResponse{}
                                           : oauth::postToApi(ctx, kGoogle, kSendPath, accessToken, request.compact());
  status = reply.answered() && reply.status == 200;
  if (!status) ctx.notifier.show("Cannot send the email", "Error");
  return status;
}

}  // namespace mail::gmail
