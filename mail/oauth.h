// What the Gmail and the Office 365 accounts share: the sign-in in the browser (the authorization code flow with a
// proof key and a state, through a listener on 127.0.0.1 that serves one request), the access token that is
// refreshed once it is 300 seconds from its end, and the tokens kept encrypted in the location's `vemail` row.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/json.h"
#include "runtime/installation.h"

namespace runtime {
class Context;
}

namespace xb {
class WorkArea;
}

namespace mail::oauth {

// What the user is told; each provider words it its own way.
struct Texts {
  std::string_view startFailed;
  std::string_view failed;
  std::string_view denied;
  std::string_view noRow;
  std::string_view noAccessToken;
  std::string_view unreadableAnswer;
  std::string_view userInfoFailed;
};

struct Provider {
  std::string_view fields;  // the start of the `vemail` fields: "gm" for gmretoken, gmemail, gmactoken and gmacexpire
  runtime::OAuthApplication runtime::MailInstallation::*application;
  std::string_view authorizePath, tokenPath, userInfoPath;
  std::string_view scopes;               // separated by blanks
  std::string_view authorizeParameters;  // further parameters of the authorization address, each after "&"
  Texts texts;
};

// The account's address from its user record, given an access token.
using UserInfo = std::function<std::string(runtime::Context& ctx, const std::string& accessToken)>;

// Lets the user grant access in the browser and stores the tokens. The account's address, or an empty text after
// telling the user why not.
std::string setUp(runtime::Context& ctx, const Provider& provider, const UserInfo& userInfo);

// A valid access token for the current location, refreshed when needed; an empty text after telling why not.
std::string refreshToken(runtime::Context& ctx, const Provider& provider);

// Stores the tokens of a token answer in the location's row, under its lock. A refresh token or an address that the
// answer lacks leaves the stored one. False when the answer is no JSON, or the row or its lock is missing.
bool updateEmailTable(runtime::Context& ctx, const Provider& provider, const std::string& response,
                      const std::string& address);

// The account's user record; nothing, after the message, when it cannot be had or read.
std::optional<platform::Json> userRecord(runtime::Context& ctx, const Provider& provider,
                                         const std::string& accessToken);

// A POST of JSON with the token as bearer, to the provider's API.
platform::HttpResponse postToApi(runtime::Context& ctx, const Provider& provider, std::string_view path,
                                 const std::string& accessToken, const std::string& json);

// The accounts' sends take a body for HTML when its html tag has something after the name: "<html ".
inline bool isHtml(const std::string& body) { return body.find("<html ") != std::string::npos; }

// The copy recipients: semicolons and commas separate them, and each is trimmed.
std::vector<std::string> copyRecipients(std::string_view copies);

// The files of a list separated by commas that exist; the others are passed over.
std::vector<std::filesystem::path> existingAttachments(runtime::Context& ctx, std::string_view attachments);

// A token as `vemail` keeps it: encrypted after the field's name, or in clear as earlier versions stored it.
std::string readToken(runtime::Context& ctx, const xb::WorkArea& email, std::string_view field);

}  // namespace mail::oauth
