#include "platform/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/owned.h"

namespace platform {
namespace {

using HeaderList = Owned<curl_slist, curl_slist_free_all>;

constexpr int kSmtpPort = 25;
constexpr int kImplicitTlsPort = 465;

struct Server {
  std::string host;
  int port = kSmtpPort;
};

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Only a name or an address and a port: nothing that could make the URL mean another thing.
std::optional<Server> serverOf(std::string_view text) {
  Server server;
  const size_t colon = text.find(':');
  server.host = text.substr(0, colon);
  if (server.host.empty() || !std::ranges::all_of(server.host, isHostCharacter)) return std::nullopt;
  if (colon == std::string_view::npos) return server;
  const std::string_view digits = text.substr(colon + 1);
  const char* end = digits.data() + digits.size();
  if (digits.empty() || std::from_chars(digits.data(), end, server.port).ptr != end || server.port <= 0 ||
      server.port > 65535) {
    return std::nullopt;
  }
  return server;
}

// An address of the envelope goes between angle brackets on one line.
bool isEnvelopeAddress(std::string_view address) {
  return address.find_first_of(std::string_view("\r\n\0<>", 5)) == std::string_view::npos;
}

struct Reader {
  std::string_view rest;
};

std::size_t readContent(char* buffer, std::size_t size, std::size_t count, void* source) {
  auto& reader = *static_cast<Reader*>(source);
  const std::size_t length = std::min(size * count, reader.rest.size());
  std::memcpy(buffer, reader.rest.data(), length);
  reader.rest.remove_prefix(length);
  return length;
}

}  // namespace

std::optional<std::string> sendSmtp(const SmtpSettings& settings, const SmtpMail& mail) {
  const std::optional<Server> server = serverOf(settings.server);
  if (!server) return "the mail server \"" + settings.server + "\" is not a host name with an optional port";
  if (mail.recipients.empty()) return "the mail has no recipient";
  if (!isEnvelopeAddress(mail.from)) return "the sender's address holds a line break or an angle bracket";
  if (!std::ranges::all_of(mail.recipients, isEnvelopeAddress)) {
    return "a recipient's address holds a line break or an angle bracket";
  }

  const Owned<CURL, curl_easy_cleanup> curl(curl_easy_init());
  if (!curl) return "the mail library did not start";
  const auto set = [&](CURLoption option, auto value) { curl_easy_setopt(curl.get(), option, value); };

  const bool implicitTls = server->port == kImplicitTlsPort;
  const std::string url =
      std::string(implicitTls ? "smtps://" : "smtp://") + server->host + ":" + std::to_string(server->port);
  const bool login = !settings.user.empty() && !settings.password.empty();
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Without a login TLS is taken where the server offers it; with one it is the condition of going on.
  set(CURLOPT_USE_SSL, login || implicitTls ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_TRY));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
  if (!settings.caFile.empty()) {
    set(CURLOPT_CAINFO, settings.caFile.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (login) {
    set(CURLOPT_USERNAME, settings.user.c_str());
    set(CURLOPT_PASSWORD, settings.password.c_str());
  }

  const std::string from = "<" + mail.from + ">";
  set(CURLOPT_MAIL_FROM, from.c_str());
  HeaderList recipients;
  for (const std::string& address : mail.recipients) {
    recipients.reset(curl_slist_append(recipients.release(), ("<" + address + ">").c_str()));
  }
  set(CURLOPT_MAIL_RCPT, recipients.get());

  Reader reader{mail.content};
  set(CURLOPT_READFUNCTION, readContent);
  set(CURLOPT_READDATA, &reader);
  set(CURLOPT_UPLOAD, 1L);
  char errorText[CURL_ERROR_SIZE] = {};
  set(CURLOPT_ERRORBUFFER, errorText);

  const CURLcode result = curl_easy_perform(curl.get());
  if (result == CURLE_OK) return std::nullopt;
  if (result == CURLE_USE_SSL_FAILED) return "the mail server offers no TLS, so the login was not sent";
  return errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
}

}  // namespace platform
