#include "runtime/cloud.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/codepage.h"
#include "platform/http.h"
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

struct Setting {
  std::string value;
  bool undecrypted = false;  // it has the form of cipher text, and does not decrypt under the installation's key
};

// Empty when there is none that can be used.
std::string installationKey(Context& ctx) {
  try {
    return GetHexKey(ctx);
  } catch (const std::exception&) {
    return {};
  }
}

// The row that the last reading found serves while vIX has as many rows as then and the row still bears the name
// and the location: rows are only added at the end, so the first row of the name and location is still this one, and
// one of the location's own would have been added after it. Its value is read afresh, so a change that another
// workstation makes is seen by the next call; only the other rows are not read again.
xb::WorkArea* heldRow(Context& ctx, const HeldSetting& held, std::string_view name) {
  if (held.row == 0 || !ctx.session.used("ix")) return nullptr;
  xb::WorkArea& ix = ctx.session.area("ix");
  if (ix.reccount() != held.rows) return nullptr;
  ix.goTo(held.row);
  if (ix.eof() || ix.deleted() || ix.text("location") != held.location ||
      ix.text("name") != padToField(ix, "name", xb::lower(name))) {
    return nullptr;
  }
  return &ix;
}

// An encrypted value has the setting's name in front of it, which is how it is told from one in clear.
Setting readSetting(Context& ctx, std::string_view name, std::string_view location) {
  const OnExit selection = keepSelection(ctx);
  HeldSetting& held = ctx.cloudCalls.settings[std::string(name) + '|' + std::string(location)];
  xb::WorkArea* ix = heldRow(ctx, held, name);
  if (!ix) {
    held = {};
    if (!vixfind3(ctx, name, location)) return {};
    ix = &ctx.session.current();
  }
  const std::string stored = ix->trimmed("option1");
  std::string key = installationKey(ctx);
  if (held.row == 0 || stored != held.stored || key != held.key) {
    held = {.row = ix->recno(),
            .rows = ix->reccount(),
            .location = ix->text("location"),
            .stored = stored,
            .key = std::move(key),
            .decrypted = TessorDecryptString(ctx, stored)};
  }
  const std::string& plain = held.decrypted;
  if (plain.starts_with(name)) return {std::string(platform::trimRight(plain.substr(name.size())))};
  // A clear value may look like cipher text too, so this is no error; the line helps to find a wrong key.
  if (looksEncrypted(stored)) {
    ctx.notifier.debug("The stored " + std::string(name) + " does not decrypt under the installation's key");
    return {stored, true};
  }
  return {stored};
}

std::string baseOf(const std::string& url) {
  constexpr std::string_view kApi = "/api";
  // The search starts after the scheme's slashes, or a host named api.example would be cut to "https://api".
  const size_t scheme = url.find("://");
  const size_t api = url.find(kApi, scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, api == std::string::npos ? url.find_last_not_of('/') + 1 : api + kApi.size());
}

// A cloud URL as a log may show it: without a user and password and without the query, whose values may name a patient.
std::string shownUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t at = url.find('@', hostStart);
  if (at != std::string_view::npos && at < url.find('/', hostStart)) {
    return platform::printable(std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1)));
  }
  return platform::printable(url);
}

// A cipher text is never an https URL, so a call with one would be refused: the run is told once what is wrong.
void tellOfUndecryptedUrl(Context& ctx, std::string_view location) {
  if (std::exchange(ctx.cloudCalls.keyToldOf, true)) return;
  std::string why = "it is not the key that they were stored under";
  try {
    GetHexKey(ctx);
  } catch (const std::exception& failure) {
    why = failure.what();
  }
  ctx.notifier.alarm("The cloud settings stored for the location '" + std::string(location) +
                     "' do not decrypt under the installation key (" + why + "): nothing goes to the cloud");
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
    hide(token, response.error);
  }
  return {.url = std::move(url),
          .accepted = accepted,
          .status = response.status,
          .body = std::move(response.body),
          .headerText = std::move(response.headerText),
          .failure = std::move(response.error)};
}

void count(Context& ctx, const CloudReply& reply) {
  ++ctx.cloudCalls.made;
  if (reply.accepted) {
    ++ctx.cloudCalls.accepted;
  } else {
    ctx.cloudCalls.lastFailure =
        reply.status == 0 ? failureReason(reply)
                          : "The cloud answered " + std::to_string(reply.status) + " to " + shownUrl(reply.url);
  }
}

// Sends the request, whose URL is only what follows the base URL. Nothing, and a log entry, when it cannot be sent.
std::optional<CloudReply> call(Context& ctx, std::string_view location, HttpRequest request, const LogWriter& log,
                               std::string_view noSetting = PostTexts().noSetting) {
  const Setting url = readSetting(ctx, "AppURL", location);
  const std::string base = baseOf(url.value);
  const std::string token = GetJsonToken(ctx, location);
  if (base.empty() || token.empty()) {
    log(std::string(noSetting));
    return std::nullopt;
  }
  if (url.undecrypted) {
    ++ctx.cloudCalls.withheld;
    tellOfUndecryptedUrl(ctx, location);
    return std::nullopt;
  }
  request.url.insert(0, base);
  request.headers.push_back({"Authorization", "Token " + token});

  HttpResponse response = ctx.http().send(request);
  if (response.failure == HttpResponse::Failure::Refused) {
    log("Refused to use the API URL or Token setting: " + response.error);
    return std::nullopt;
  }
  CloudReply reply = judge(std::move(request.url), std::move(response), token);
  count(ctx, reply);
  return reply;
}

std::string endpointPath(std::string_view endpoint) { return "/quorlex/" + std::string(endpoint) + "/"; }

}  // namespace

std::string GetJsonAppURL(Context& ctx, std::string_view location) {
  return baseOf(readSetting(ctx, "AppURL", location).value);
}

std::string GetJsonToken(Context& ctx, std::string_view location) {
  return readSetting(ctx, "AppToken", location).value;
}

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

std::string failureReason(const CloudReply& reply) {
  return "The call to " + shownUrl(reply.url) + " failed: " + platform::quoted(reply.failure);
}

// The logs are in the practice's character set. What the server sent is quoted, and only so much of it.
void reportFailedPost(const CloudReply& reply, std::string_view sent, const LogWriter& log, const PostTexts& texts) {
  if (reply.status == 0) {
    log(std::string(texts.noAnswer));
    return log(failureReason(reply));
  }
  const auto beginning = [](std::string_view text) { return platform::fromUtf8(text).substr(0, 100) + "..."; };
  const std::string rule(43, '=');
  log(rule + "\r" + std::string(texts.rejected) + platform::quoted(platform::fromUtf8(platform::trim(reply.body))));
  log("Http header = " + platform::printable(beginning(reply.headerText)));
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

void tellOfFailedCalls(Context& ctx) {
  const CloudCalls& calls = ctx.cloudCalls;
  if (calls.made == 0 || calls.accepted > 0) return;
  ctx.notifier.alarm("Every call to the cloud in this run failed (" + std::to_string(calls.made) +
                     (calls.made == 1 ? " call" : " calls") + "). " + calls.lastFailure);
}

}  // namespace runtime
