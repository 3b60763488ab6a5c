#include "mail/oauth.h"

#include <charconv>
#include <iostream>
#include <system_error>

#include "platform/browser.h"
#include "platform/crypto.h"
#include "platform/loopback_listener.h"
#include "platform/text.h"
#include "platform/whole_number.h"
#include "runtime/context.h"
#include "runtime/encryption.h"
#include "runtime/records.h"

namespace mail::oauth {
namespace {

using namespace std::chrono_literals;
using runtime::Context;

constexpr auto kBrowserPatience = 30000ms;
constexpr auto kBrowserStep = 100ms;
constexpr int kEarlierRefreshSeconds = 300;
constexpr double kRowLockSeconds = 3;

enum class Outcome { InProgress, Granted, Denied, Failed };

const runtime::OAuthApplication& applicationOf(Context& ctx, const Provider& provider) {
  return ctx.installation().mail.*provider.application;
}

std::string field(const Provider& provider, std::string_view name) {
  return std::string(provider.fields) + std::string(name);
}

std::string redirectAddress(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

std::string page(Context& ctx, bool granted) {
  const std::string& website = ctx.installation().mail.website;
  const std::string target = website.empty() ? "" : website + (granted ? "/callback" : "/callbackDeny");
  const std::string refresh = target.empty() ? "" : "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\">";
  return "<html><head>" + refresh + "</head><body>" +
         (granted ? "Thank you for allowing access." : "The app will not have access.") + "</body></html>";
}

std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    text += (text.empty() ? "" : "&") + std::string(name) + "=" + platform::urlEncode(value);
  }
  return text;
}

// The secret is kept as Base64 text; nothing when it is not.
std::optional<std::string> clientSecret(const runtime::OAuthApplication& app) {
  return platform::base64Decode(app.clientSecret);
}

platform::HttpResponse postForm(Context& ctx, const std::string& url, const std::string& body) {
  return ctx.http().send({.method = platform::HttpRequest::Method::Post,
                          .url = url,
                          .headers = {{"Accept", "application/json"}},
                          .body = body,
                          .contentType = "application/x-www-form-urlencoded"});
}

// The answer of a token request when it gives an access token.
std::optional<std::string> tokenAnswer(const platform::HttpResponse& response) {
  if (!response.answered() || !response.is2xx()) return std::nullopt;
  try {
    if (!platform::Json::parse(response.body).text("access_token").empty()) return response.body;
  } catch (const platform::JsonError&) {
  }
  return std::nullopt;
}

bool opened(Context& ctx, const std::string& url) {
  if (ctx.openBrowser) return ctx.openBrowser(url);
  const bool display = !ctx.getenv("DISPLAY").empty() || !ctx.getenv("WAYLAND_DISPLAY").empty();
  return platform::openBrowser(url, display, std::cerr);
}

double numberOf(const platform::Json& answer, std::string_view name) {
  const std::string text = answer.text(name);
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// One sign-in: its proof key, its state and the listener that the browser comes back to.
class Flow {
 public:
  Flow(Context& ctx, const Provider& provider, std::string secret)
      : ctx_(ctx),
        provider_(provider),
        app_(applicationOf(ctx, provider)),
        secret_(std::move(secret)),
        verifier_(platform::base64UrlEncode(platform::randomBytes(32))),
        state_(platform::base64UrlEncode(platform::randomBytes(24))),
        listener_(app_.redirectPort) {}

  std::string authorizationAddress() const {
    return app_.signInAddress + std::string(provider_.authorizePath) + "?" +
           form({{"response_type", "code"},
                 {"client_id", app_.clientId},
                 {"redirect_uri", redirectAddress(app_.redirectPort)},
                 {"scope", provider_.scopes},
                 {"state", state_},
                 {"code_challenge", platform::base64UrlEncode(platform::sha256(verifier_))},
                 {"code_challenge_method", "S256"}}) +
           std::string(provider_.authorizeParameters);
  }

  // Waits on the program's clock for the browser to come back.
  Outcome wait() {
    for (auto waited = 0ms;; waited += kBrowserStep) {
      if (listener_.serveOne([this](const platform::ListenerRequest& request) { return answer(request); })) {
        return code_.empty() ? outcome_ : exchangeCode();
      }
      if (waited >= kBrowserPatience) return Outcome::InProgress;
      ctx_.clock.sleep(kBrowserStep);
    }
  }

  const std::string& response() const { return response_; }

 private:
  // The page for the browser. Only a return that carries this sign-in's state counts.
  std::string answer(const platform::ListenerRequest& request) {
    const auto value = [&](const std::string& name) {
      const auto found = request.query.find(name);
      return found == request.query.end() ? std::string() : found->second;
    };
    if (value("state") != state_ || request.path != "/") {
      outcome_ = Outcome::Failed;
    } else if (!value("error").empty()) {
      outcome_ = Outcome::Denied;
    } else if (!value("code").empty()) {
      code_ = value("code");
      return page(ctx_, true);
    } else {
      outcome_ = Outcome::Failed;
    }
    return page(ctx_, false);
  }

  Outcome exchangeCode() {
    const platform::HttpResponse reply = postForm(ctx_, app_.tokenAddress + std::string(provider_.tokenPath),
                                                  form({{"grant_type", "authorization_code"},
                                                        {"code", code_},
                                                        {"redirect_uri", redirectAddress(app_.redirectPort)},
                                                        {"client_id", app_.clientId},
                                                        {"client_secret", secret_},
                                                        {"code_verifier", verifier_}}));
    const std::optional<std::string> tokens = tokenAnswer(reply);
    if (!tokens) return Outcome::Failed;
    response_ = *tokens;
    return Outcome::Granted;
  }

  Context& ctx_;
  const Provider& provider_;
  const runtime::OAuthApplication& app_;
  std::string secret_;
  std::string verifier_;
  std::string state_;
  platform::LoopbackListener listener_;
  Outcome outcome_ = Outcome::Failed;
  std::string code_;
  std::string response_;
};

std::string failWith(Context& ctx, std::string_view text, const char* title = "Error") {
  ctx.notifier.show(std::string(text), title);
  return {};
}

}  // namespace

std::vector<std::string> copyRecipients(std::string_view copies) {
  std::vector<std::string> lines;
  for (size_t from = 0; from <= copies.size();) {
    const size_t to = std::min(copies.find_first_of(",;\r\n", from), copies.size());
    if (const std::string_view line = platform::trim(copies.substr(from, to - from)); !line.empty()) {
      lines.emplace_back(line);
    }
    from = to + 1;
  }
  return lines;
}

std::vector<std::filesystem::path> existingAttachments(Context& ctx, std::string_view attachments) {
  std::vector<std::filesystem::path> files;
  for (size_t from = 0; from <= attachments.size();) {
    const size_t to = std::min(attachments.find(',', from), attachments.size());
    if (const std::string_view name = platform::trim(attachments.substr(from, to - from)); !name.empty()) {
      if (ctx.fileExists(name)) files.push_back(ctx.path(name));
    }
    from = to + 1;
  }
  return files;
}

std::string readToken(Context& ctx, const xb::WorkArea& email, std::string_view name) {
  const std::string stored(platform::trim(email.text(name)));
  if (stored.empty()) return {};
  const std::string plain = runtime::TessorDecryptString(ctx, stored);
  return plain.starts_with(name) ? plain.substr(name.size()) : stored;
}

std::string setUp(Context& ctx, const Provider& provider, const UserInfo& userInfo) {
  const runtime::OAuthApplication& app = applicationOf(ctx, provider);
  const std::optional<std::string> secret = clientSecret(app);
  std::optional<Flow> flow;
  try {
    if (secret && !app.clientId.empty()) flow.emplace(ctx, provider, *secret);
  } catch (const std::system_error&) {  // the listener's port is taken
  }
  if (!flow) return failWith(ctx, provider.texts.startFailed);
  if (!opened(ctx, flow->authorizationAddress())) ctx.notifier.show("Web browser application not found!");

  switch (flow->wait()) {
    case Outcome::InProgress:
      return failWith(ctx, "No response from the browser!");
    case Outcome::Failed:
      return failWith(ctx, provider.texts.failed);
    case Outcome::Denied:
      return failWith(ctx, provider.texts.denied);
    case Outcome::Granted:
      break;
  }
  const std::string accessToken = platform::Json::parse(flow->response()).text("access_token");
  const std::string address = accessToken.empty() ? "" : userInfo(ctx, accessToken);
  if (!updateEmailTable(ctx, provider, flow->response(), address)) return {};
  ctx.notifier.show("OAuth2 authorization granted for email " + address, "Info");
  return address;
}

std::string refreshToken(Context& ctx, const Provider& provider) {
  xb::WorkArea& email = runtime::selectTable(ctx, "vemail", "email");
  if (!runtime::locateLocation(email, ctx.slocation_)) return failWith(ctx, provider.texts.noRow, "Info");
  if (ctx.clock.now() < email.dateTime(field(provider, "acexpire"))) {
    return readToken(ctx, email, field(provider, "actoken"));
  }
  const runtime::OAuthApplication& app = applicationOf(ctx, provider);
  const std::string stored(platform::trim(readToken(ctx, email, field(provider, "retoken"))));
  const std::optional<std::string> secret = clientSecret(app);
  if (stored.empty() || !secret) return failWith(ctx, provider.texts.noAccessToken);
  const std::optional<std::string> tokens =
      tokenAnswer(postForm(ctx, app.tokenAddress + std::string(provider.tokenPath),
                           form({{"grant_type", "refresh_token"},
                                 {"refresh_token", stored},
                                 {"client_id", app.clientId},
                                 {"client_secret", *secret}})));
  if (!tokens) return failWith(ctx, provider.texts.noAccessToken);
  if (!updateEmailTable(ctx, provider, *tokens, "")) return {};
  return platform::Json::parse(*tokens).text("access_token");
}

bool updateEmailTable(Context& ctx, const Provider& provider, const std::string& response, const std::string& address) {
  platform::Json answer;
  try {
    answer = platform::Json::parse(response);
  } catch (const platform::JsonError&) {
    failWith(ctx, provider.texts.unreadableAnswer, "Info");
    return false;
  }
  const std::string accessToken = answer.text("access_token");
  const std::string refreshToken = answer.text("refresh_token");
  const xb::DateTime expiry =
      ctx.clock.now().plusSeconds(int64_t{platform::wholeNumber<int32_t>(numberOf(answer, "expires_in"))} - kEarlierRefreshSeconds);

  xb::WorkArea& email = runtime::selectTable(ctx, "vemail", "email");
  if (!runtime::locateLocation(email, ctx.slocation_)) {
    failWith(ctx, "The mail settings have no row for the location '" + ctx.slocation_ + "': the tokens are not kept");
    return false;
  }
  if (!runtime::xlock(ctx, kRowLockSeconds, {}, "email")) {
    failWith(ctx, "The mail settings of the location are in use elsewhere: the tokens are not kept");
    return false;
  }
  const runtime::OnExit unlock(ctx, [&] { email.unlock(); });
  xb::FieldValues values;
  try {
    if (!refreshToken.empty()) {
      values.push_back(
          {field(provider, "retoken"), runtime::TessorEncryptString(ctx, field(provider, "retoken") + refreshToken)});
    }
    values.push_back(
        {field(provider, "actoken"), runtime::TessorEncryptString(ctx, field(provider, "actoken") + accessToken)});
  } catch (const std::exception& failure) {  // the installation has no key
    failWith(ctx, std::string("The tokens cannot be kept: ") + failure.what());
    return false;
  }
  values.push_back({field(provider, "acexpire"), expiry});
  if (!address.empty()) values.push_back({field(provider, "email"), address});
  email.replace(values);
  return true;
}

std::optional<platform::Json> userRecord(Context& ctx, const Provider& provider, const std::string& accessToken) {
  const runtime::OAuthApplication& app = applicationOf(ctx, provider);
  const platform::HttpResponse reply =
      ctx.http().send({.url = app.apiAddress + std::string(provider.userInfoPath),
                       .headers = {{"Authorization", "Bearer " + accessToken}, {"Accept", "application/json"}}});
  if (!reply.answered() || !reply.is2xx()) {
    failWith(ctx, provider.texts.userInfoFailed);
    return std::nullopt;
  }
  try {
    return platform::Json::parse(reply.body);
  } catch (const platform::JsonError&) {
    failWith(ctx, "Failed to parse user info JSON.");
    return std::nullopt;
  }
}

platform::HttpResponse postToApi(Context& ctx, const Provider& provider, std::string_view path,
                                 const std::string& accessToken, const std::string& json) {
  return ctx.http().send({.method = platform::HttpRequest::Method::Post,
                          .url = applicationOf(ctx, provider).apiAddress + std::string(path),
                          .headers = {{"Authorization", "Bearer " + accessToken}},
                          .body = json});
}

}  // namespace mail::oauth
