/*
 * Turns a map of environment variables into the settings of an installation. An unset or empty
 * variable gives the default held by the settings types, or an empty text where there is none. A
 * number that is set but unusable throws a Failure instead of falling back, so a mistyped limit or
 * timeout does not go unnoticed.
 */
#include "runtime/installation.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/text.h"
#include "runtime/failure.h"
#include "runtime/outside_text.h"

namespace runtime {
namespace {

using Environment = std::map<std::string, std::string>;

// A variable set to nothing counts as not set, so callers' value_or defaults apply to both.
std::optional<std::string> text(const Environment& environment, const std::string& name) {
  const auto found = environment.find(name);
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

template <class Number = int>
std::optional<Number> positiveNumber(const Environment& environment, const std::string& name) {
  const auto digits = text(environment, name);
  if (!digits) return std::nullopt;
  const std::optional<uint64_t> number = readWholeNumber(*digits);
  // The range is checked before the cast, which would otherwise wrap: with a 32-bit int,
  // 4294967297 would become 1. Zero is refused as well. Only an unset variable gives nullopt.
  if (!number || *number == 0 || !std::in_range<Number>(*number)) {
    throw Failure("The setting " + name + " is not a positive whole number");
  }
  return static_cast<Number>(*number);
}

// One limit serves HTTP bodies and SFTP files. It is read as 64 bits, so it may exceed the range
// of an int.
std::uint64_t largestDownload(const Environment& environment) {
  return positiveNumber<std::uint64_t>(environment, "QUORLEX_MAX_DOWNLOAD_BYTES").value_or(platform::kLargestDownload);
}

platform::HttpSettings httpSettings(const Environment& environment) {
  using std::chrono::milliseconds;
  platform::HttpSettings http;
  if (auto ms = positiveNumber(environment, "QUORLEX_HTTP_CONNECT_TIMEOUT_MS")) http.connectTimeout = milliseconds(*ms);
  if (auto ms = positiveNumber(environment, "QUORLEX_HTTP_TIMEOUT_MS")) http.totalTimeout = milliseconds(*ms);
  http.caFile = text(environment, "QUORLEX_CA_FILE").value_or("");
  // Only "YES", in any letter case, turns this on; "1" or "true" leaves it off.
  http.allowLoopbackHttp = platform::equalsNoCase(text(environment, "QUORLEX_LOOPBACK_HTTP").value_or(""), "YES");
  http.largestBody = largestDownload(environment);
  return http;
}

platform::SftpSettings transferServer(const Environment& environment) {
  platform::SftpSettings server;
  server.host = text(environment, "QUORLEX_SFTP_HOST").value_or("");
  server.port = positiveNumber(environment, "QUORLEX_SFTP_PORT").value_or(server.port);
  server.hostKey = text(environment, "QUORLEX_SFTP_HOST_KEY").value_or("");
  server.largestFile = largestDownload(environment);
  return server;
}

// `app` arrives with the provider's defaults and returns with the settings laid over them. For
// "GOOGLE" the client ID is read from QUORLEX_GOOGLE_CLIENT_ID. ID and secret have no default and
// become empty when unset; addresses and port keep theirs.
OAuthApplication application(const Environment& environment, const std::string& provider, OAuthApplication app) {
  const auto setting = [&](const char* name) { return "QUORLEX_" + provider + "_" + name; };
  app.clientId = text(environment, setting("CLIENT_ID")).value_or("");
  app.clientSecret = text(environment, setting("CLIENT_SECRET")).value_or("");
  app.signInAddress = text(environment, setting("SIGNIN_URL")).value_or(app.signInAddress);
  app.tokenAddress = text(environment, setting("TOKEN_URL")).value_or(app.tokenAddress);
  app.apiAddress = text(environment, setting("API_URL")).value_or(app.apiAddress);
  app.redirectPort = positiveNumber(environment, setting("REDIRECT_PORT")).value_or(app.redirectPort);
  return app;
}

MailInstallation mail(const Environment& environment) {
  MailInstallation mail;
  mail.supportAddress = text(environment, "QUORLEX_SUPPORT_EMAIL").value_or("");
  mail.website = text(environment, "QUORLEX_MAIL_WEBSITE").value_or("");
  mail.google = application(environment, "GOOGLE", mail.google);
  mail.microsoft = application(environment, "MICROSOFT", mail.microsoft);
  return mail;
}

}  // namespace

Installation readInstallation(const Environment& environment) {
  // The members are initialised in the order written, so of several bad numbers the first one in
  // the HTTP settings is reported, and no Installation is returned.
  Installation installation{
      .http = httpSettings(environment), .transferServer = transferServer(environment), .mail = mail(environment)};
  // Key and key file are both passed on as found; no choice between them is made here.
  installation.key = text(environment, "QUORLEX_KEY").value_or("");
  installation.keyFile = text(environment, "QUORLEX_KEY_FILE").value_or(installation.keyFile);
  installation.claimRecipient = text(environment, "QUORLEX_CLAIM_RECIPIENT").value_or("");
  return installation;
}

// Kept apart from readInstallation, so a bad number elsewhere in the environment does not stop a
// caller that needs just this path.
std::filesystem::path sambaConfiguration(const Environment& environment) {
  return text(environment, "QUORLEX_SAMBA_CONF").value_or("/etc/samba/smb.conf");
}

}  // namespace runtime
