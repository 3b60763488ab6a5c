#include "runtime/cloud.h"
#include "platform/http.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/encryption.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace runtime {
namespace {

using platform::HttpRequest;
using platform::HttpResponse;

// The backslashes are part of it: the cloud wraps its verdict in a JSON string.
constexpr std::string_view kFailureMarker = R"(\"status\": \"failed\")";

const platform::HttpHeader kAcceptJson{"Accept", "application/json"};

// An encrypted value has the setting's name in front of it, which is how it is told from one in clear.
std::string readSetting(Context& ctx, std::string_view name, std::string_view location) {
  const OnExit selection = keepSelection(ctx);
  if (!vixfind3(ctx, name, location)) return {};
  const std::string stored = ctx.session.current().trimmed("option1");
  const std::string plain = TessorDecryptString(ctx, stored);
  if (plain.starts_with(name)) return std::string(platform::trimRight(plain.substr(name.size())));
  // A clear value may look like cipher text too, so this is no error; the line helps to find a wrong key.
  if (looksEncrypted(stored)) {
    ctx.notifier.debug("The stored " + std::string(name) + " does not decrypt under the installation's key");
  }
  return stored;
}

// The token as a JSON string holds it: quotes and backslashes escaped, and the slash too when `slash` is set.
std::string jsonEscaped(std::string_view text, bool slash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\' || (slash && c == '/')) {
      escaped.append({'\\', c});
    } else if (static_cast<unsigned char>(c) < ' ') {
      escaped.append({'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]});
    } else {
      escaped += c;
    }
  }
  return escaped;
}

bool sameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

void hideOne(std::string_view secret, std::string& text) {
  constexpr std::string_view kMask = "***";
  const auto find = [&](size_t from) {
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), secret.begin(),
                                   secret.end(), sameLetter);
    return found == text.end() ? std::string::npos : static_cast<size_t>(found - text.begin());
  };
  for (size_t at = find(0); at != std::string::npos; at = find(at + kMask.size())) {
    text.replace(at, secret.size(), kMask);
  }
}

// In any letter case, and also where the server quotes the token inside a JSON string.
void hide(std::string_view secret, std::string& text) {
  if (secret.empty()) return;
  for (const bool slash : {false, true}) hideOne(jsonEscaped(secret, slash), text);
  hideOne(secret, text);
}

// What is rejected goes into a log, and a server's error page may quote the request.
CloudReply judge(std::string url, HttpResponse response, std::string_view token) {
  const bool accepted = response.is2xx() && response.body.find(kFailureMarker) == std::string::npos;
  if (!accepted) {
    hide(token, response.body);
    hide(token, response.headerText);
  }
  return {std::move(url), accepted, response.status, std::move(response.body), std::move(response.headerText)};
}

// Sends the request, whose URL is only what follows the base URL. Nothing, and a log entry, when it cannot be sent.
std::optional<CloudReply> call(Context& ctx, std::string_view location, HttpRequest request, const LogWriter& log,
                               std::string_view noSetting = PostTexts().noSetting) {
  const std::string base = GetJsonAppURL(ctx, location);
  const std::string token = GetJsonToken(ctx, location);
  if (base.empty() || token.empty()) {
    log(std::string(noSetting));
    return std::nullopt;
  }
  request.url.insert(0, base);
  request.headers.push_back({"Authorization", "Token " + token});

  HttpResponse response = ctx.http().send(request);
  if (response.failure == HttpResponse::Failure::Refused) {
    log("Refused to use the API URL or Token setting: " + response.error);
    return std::nullopt;
  }
  return judge(std::move(request.url), std::move(response), token);
}

std::string endpointPath(std::string_view endpoint) { return "/quorlex/" + std::string(endpoint) + "/"; }

}  // namespace

std::string GetJsonAppURL(Context& ctx, std::string_view location) {
  constexpr std::string_view kApi = "/api";
  const std::string url = readSetting(ctx, "AppURL", location);
  // The search starts after the scheme's slashes, or a host named api.example would be cut to "https://api".
  const size_t scheme = url.find("://");
  const size_t api = url.find(kApi, scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, api == std::string::npos ? url.find_last_not_of('/') + 1 : api + kApi.size());
}

std::string GetJsonToken(Context& ctx, std::string_view location) { return readSetting(ctx, "AppToken", location); }

std::optional<CloudReply> cloudPostForReply(Context& ctx, std::string_view location, std::string_view endpoint,
                                            const std::string& json, const LogWriter& log, const PostTexts& texts) {
  HttpRequest request{
      .method = HttpRequest::Method::Post, .url = endpointPath(endpoint), .headers = {kAcceptJson}, .body = json};
  return call(ctx, location, std::move(request), log, texts.noSetting);
}

bool cloudPost(Context& ctx, std::string_view location, std::string_view endpoint, const std::string& json,
               const LogWriter& log, const PostTexts& texts) {
  const auto reply = cloudPostForReply(ctx, location, endpoint, json, log, texts);
  if (reply && !reply->accepted) reportFailedPost(*reply, json, log, texts);
  return reply && reply->accepted;
}

// The logs are in the practice's character set.
void reportFailedPost(const CloudReply& reply, std::string_view sent, const LogWriter& log, const PostTexts& texts) {
  if (reply.status == 0) return log(std::string(texts.noAnswer));
  const auto beginning = [](std::string_view text) { return platform::fromUtf8(text).substr(0, 100) + "..."; };
  const std::string rule(43, '=');
  log(rule + "\r" + std::string(texts.rejected) + platform::fromUtf8(platform::trim(reply.body)));
  log("Http header = " + beginning(reply.headerText));
  log("Json file content = " + beginning(sent) + "\r" + rule);
}

std::optional<CloudReply> cloudRetrieve(Context& ctx, std::string_view location, std::string_view endpoint,
                                        const LogWriter& log, AcceptHeader accept,
                                        const std::vector<QueryValue>& query) {
  HttpRequest request{.url = endpointPath(endpoint) + "?site_id=" + platform::urlEncode(siteIdentifier(ctx, location))};
  for (const auto& [key, value] : query) request.url += "&" + key + "=" + platform::urlEncode(value);
  if (accept == AcceptHeader::Json) request.headers.push_back(kAcceptJson);
  return call(ctx, location, std::move(request), log);
}

}  // namespace runtime
