/*
 * Plays the consent page, token endpoint, user-info and mail-sending services of Google or
 * Microsoft on top of a FakeCloud. The constructor registers one handler for each of the four
 * paths. authorize issues a code tied to the caller's challenge and redirect address, token
 * exchanges it for tokens, and userInfo and send accept the access tokens issued that way. The
 * handlers run on the cloud's threads while a test changes settings or reads results, so one mutex
 * guards the state they share.
 */
#include "testkit/fake_oauth.h"

#include "platform/crypto.h"
#include "platform/json.h"

namespace testkit {
namespace {

using Parameters = std::map<std::string, std::string>;

// Reads a query string or a form body: "a=1&b&a=2" gives a as "1" and b as an empty text, because
// the first value of a repeated name stays.
Parameters parameters(std::string_view text) {
  Parameters found;
  while (!text.empty()) {
    const std::string_view pair = text.substr(0, text.find('&'));
    // Drops the pair and its "&". The last pair has no "&" after it, so the count is capped at
    // what is left.
    text.remove_prefix(std::min(text.size(), pair.size() + 1));
    const size_t equals = pair.find('=');
    found.try_emplace(platform::urlDecode(pair.substr(0, equals)),
                      equals == std::string_view::npos ? "" : platform::urlDecode(pair.substr(equals + 1)));
  }
  return found;
}

// A missing parameter and an empty one look the same to the callers, which refuse both where a
// value is required.
std::string value(const Parameters& from, const std::string& name) {
  const auto found = from.find(name);
  return found == from.end() ? "" : found->second;
}

CloudAnswer error(int status, const std::string& code) { return {status, "{\"error\": \"" + code + "\"}"}; }

std::string base64UrlDecode(std::string text) {
  // Turns the two characters that differ in the URL form back into the standard alphabet; text
  // that still cannot be decoded gives an empty result.
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  return platform::base64Decode(text).value_or("");
}

}  // namespace

FakeOAuthProvider::FakeOAuthProvider(Kind kind) : kind_(kind) {
  const bool google = kind_ == Kind::Google;
  // The handlers capture this object, so it must stay where it was built for as long as the cloud
  // runs.
  cloud_.answerWith(authorizePath(), [this](const CloudRequest& request) { return authorize(request); });
  cloud_.answerWith(tokenPath(), [this](const CloudRequest& request) { return token(request); });
  // Rules match the end of a path, so "/v1.0/me" does not catch requests for "/v1.0/me/sendMail".
  cloud_.answerWith(google ? "/oauth2/v2/userinfo" : "/v1.0/me",
                    [this](const CloudRequest& request) { return userInfo(request); });
  cloud_.answerWith(google ? "/gmail/v1/users/me/messages/send" : "/v1.0/me/sendMail",
                    [this](const CloudRequest& request) { return send(request); });
}

std::string FakeOAuthProvider::authorizePath() const {
  return kind_ == Kind::Google ? "/o/oauth2/v2/auth" : "/common/oauth2/v2.0/authorize";
}

std::string FakeOAuthProvider::tokenPath() const {
  return kind_ == Kind::Google ? "/oauth2/v4/token" : "/common/oauth2/v2.0/token";
}

// The setting holds the secret in Base64, while token compares the plain one, so a client has to
// decode it first.
std::string FakeOAuthProvider::clientSecretSetting() const { return platform::base64Encode(clientSecret); }

void FakeOAuthProvider::denyConsent(bool deny) {
  const std::lock_guard lock(mutex_);
  deny_ = deny;
}

void FakeOAuthProvider::rotateRefreshTokens(bool rotate) {
  const std::lock_guard lock(mutex_);
  rotate_ = rotate;
}

void FakeOAuthProvider::expiresIn(int seconds) {
  const std::lock_guard lock(mutex_);
  // Changes only the lifetime reported with later tokens. Nothing here measures time, so an access
  // token is accepted however old it is.
  expiresIn_ = seconds;
}

void FakeOAuthProvider::account(const std::string& mail, const std::string& principalName) {
  const std::lock_guard lock(mutex_);
  mail_ = mail;
  principalName_ = principalName;
}

void FakeOAuthProvider::failUserInfo(bool fail) {
  const std::lock_guard lock(mutex_);
  failUserInfo_ = fail;
}

std::string FakeOAuthProvider::accessToken() const {
  const std::lock_guard lock(mutex_);
  return accessToken_;
}

std::string FakeOAuthProvider::refreshToken() const {
  const std::lock_guard lock(mutex_);
  return refreshToken_;
}

std::vector<std::string> FakeOAuthProvider::sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

// Sends the browser back at once, as a user who consents (or refuses) would be sent.
CloudAnswer FakeOAuthProvider::authorize(const CloudRequest& request) {
  const Parameters query = parameters(request.query);
  const std::string redirect = value(query, "redirect_uri");
  // A faulty request gets a plain 400 and no redirect, since the redirect address is itself among
  // the things checked.
  if (request.method != "GET" || value(query, "client_id") != clientId || value(query, "response_type") != "code" ||
      !redirect.starts_with("http://127.0.0.1:") || value(query, "code_challenge_method") != "S256" ||
      value(query, "code_challenge").empty()) {
    return error(400, "invalid_request");
  }
  const std::lock_guard lock(mutex_);
  // The state was decoded while parsing, so it is encoded again; a "&" in it would otherwise split
  // the redirect's query.
  const std::string state = platform::urlEncode(value(query, "state"));
  if (deny_) return {302, "", {{"Location", redirect + "?error=access_denied&state=" + state}}};
  const std::string code = "code-" + std::to_string(++issued_);
  // Kept for the token step, which must be shown the same redirect address and a verifier that
  // fits the challenge.
  codes_[code] = {value(query, "code_challenge"), redirect};
  return {302, "", {{"Location", redirect + "?code=" + code + "&state=" + state}}};
}

// The caller must hold the mutex. Codes and tokens share one counter, so after "code-5" come
// "access-6" and "refresh-7". Earlier access tokens stay in the set and go on working.
CloudAnswer FakeOAuthProvider::tokens(bool withRefreshToken) {
  accessToken_ = "access-" + std::to_string(++issued_);
  accessTokens_.insert(accessToken_);
  platform::Json answer = platform::Json::object();
  answer.set("access_token", accessToken_);
  answer.set("token_type", "Bearer");
  answer.set("expires_in", platform::Json::number(std::to_string(expiresIn_)));
  // Without rotation the answer has no refresh token and the client's present one stays good; with
  // it, the previous one is refused from now on.
  if (withRefreshToken) {
    refreshToken_ = "refresh-" + std::to_string(++issued_);
    answer.set("refresh_token", refreshToken_);
  }
  return {200, answer.compact()};
}

CloudAnswer FakeOAuthProvider::token(const CloudRequest& request) {
  const Parameters form = parameters(request.body);
  // The client's id and secret are expected as form fields; an Authorization header is not
  // considered.
  if (request.method != "POST" || value(form, "client_id") != clientId ||
      value(form, "client_secret") != clientSecret) {
    return error(401, "invalid_client");
  }
  const std::lock_guard lock(mutex_);
  if (value(form, "grant_type") == "refresh_token") {
    if (refreshToken_.empty() || value(form, "refresh_token") != refreshToken_) return error(400, "invalid_grant");
    return tokens(rotate_);
  }
  const auto grant = codes_.find(value(form, "code"));
  if (value(form, "grant_type") != "authorization_code" || grant == codes_.end()) return error(400, "invalid_grant");
  // Copied, because the erase below would leave a reference to the entry dangling.
  const Grant granted = grant->second;
  // Erased before the checks, so an attempt with a wrong verifier or redirect address uses up the
  // code too.
  codes_.erase(grant);  // a code serves once
  // The S256 method: the hash of the verifier, in URL-form Base64, must equal the challenge that
  // came with the consent request.
  const std::string proof = platform::base64UrlEncode(platform::sha256(value(form, "code_verifier")));
  if (proof != granted.challenge || value(form, "redirect_uri") != granted.redirect) return error(400, "invalid_grant");
  return tokens(true);
}

// The caller holds the mutex. "Bearer " is seven characters long, so "Bearer access-6" is looked
// up as "access-6".
bool FakeOAuthProvider::authorized(const CloudRequest& request) const {
  const std::string header = request.header("Authorization");
  return header.starts_with("Bearer ") && accessTokens_.contains(header.substr(7));
}

CloudAnswer FakeOAuthProvider::userInfo(const CloudRequest& request) {
  const std::lock_guard lock(mutex_);
  // The failure set by a test looks to the client exactly like a refused token.
  if (!authorized(request) || failUserInfo_) return error(401, "invalid_token");
  platform::Json record = platform::Json::object();
  if (kind_ == Kind::Google) {
    record.set("email", mail_);
  } else {
    // An account without a mail address does not get an empty string here; the principal name is
    // sent in both cases.
    record.set("mail", mail_.empty() ? platform::Json() : platform::Json(mail_));
    record.set("userPrincipalName", principalName_);
  }
  return {200, record.compact()};
}

CloudAnswer FakeOAuthProvider::send(const CloudRequest& request) {
  const std::lock_guard lock(mutex_);
  if (request.method != "POST" || !authorized(request)) return error(401, "invalid_token");
  if (kind_ == Kind::Microsoft) {
    // Microsoft's request body is kept as it arrived, while Google's message is first unwrapped
    // from the "raw" field below.
    sent_.push_back(request.body);
    return {202, ""};
  }
  try {
    sent_.push_back(base64UrlDecode(platform::Json::parse(request.body).text("raw")));
  } catch (const platform::JsonError&) {
    return error(400, "invalid_argument");
  }
  // The id is the number of messages so far, so the first one is "sent-1".
  return {200, "{\"id\": \"sent-" + std::to_string(sent_.size()) + "\"}"};
}

}  // namespace testkit
