#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testkit/fake_cloud.h"

namespace testkit {

// A provider of mail accounts on a FakeCloud, with the endpoints of Google or of Microsoft: the authorization page
// (which sends the browser straight back to the application's redirect address), the token endpoint (codes only with
// their proof key, refresh tokens), the account's user record, and sending, which keeps what it receives.
class FakeOAuthProvider {
 public:
  enum class Kind { Google, Microsoft };

  explicit FakeOAuthProvider(Kind kind);

  // What the practice's settings name: scheme, host and port of every endpoint.
  std::string address() const { return cloud_.url(); }
  platform::HttpSettings clientSettings() const { return cloud_.clientSettings(); }

  // The application, as registered; the settings hold the secret as Base64.
  const std::string clientId = "practice-application";
  const std::string clientSecret =
      "s\xc3\xa9"
      "cret of the app";
  std::string clientSecretSetting() const;

  // --- How it behaves; change these before the calls that they concern ---

  void denyConsent(bool deny = true);
  // A refresh answer carries a new refresh token (by default) or none.
  void rotateRefreshTokens(bool rotate);
  void expiresIn(int seconds);
  // The user record's fields: Google's `email`; Microsoft's `mail` and `userPrincipalName` ("" leaves one out).
  void account(const std::string& mail, const std::string& principalName = "owner@practice.onmicrosoft.example");
  void failUserInfo(bool fail = true);

  // --- What it did ---

  // The tokens it handed out last; a refresh token that it never rotated stays the one of the sign-in.
  std::string accessToken() const;
  std::string refreshToken() const;
  // The messages sent: for Google the MIME text decoded from `raw`, for Microsoft the JSON body.
  std::vector<std::string> sent() const;
  std::vector<CloudRequest> requests(std::string_view pathEnd = {}) const { return cloud_.requests(pathEnd); }

  std::string authorizePath() const;
  std::string tokenPath() const;

 private:
  struct Grant {
    std::string challenge, redirect;
  };

  CloudAnswer authorize(const CloudRequest& request);
  CloudAnswer token(const CloudRequest& request);
  CloudAnswer userInfo(const CloudRequest& request);
  CloudAnswer send(const CloudRequest& request);
  bool authorized(const CloudRequest& request) const;
  CloudAnswer tokens(bool withRefreshToken);

  Kind kind_;
  mutable std::mutex mutex_;
  bool deny_ = false, rotate_ = true, failUserInfo_ = false;
  int expiresIn_ = 3600;
  std::string mail_ = "rooms@practice.example", principalName_ = "owner@practice.onmicrosoft.example";
  std::map<std::string, Grant> codes_;
  std::set<std::string> accessTokens_;
  std::string accessToken_, refreshToken_;
  int issued_ = 0;
  std::vector<std::string> sent_;
  FakeCloud cloud_;
};

}  // namespace testkit
