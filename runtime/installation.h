// The settings of the installation: what belongs neither in the source nor in a table. All of them are environment
// variables, and this is the only place that reads them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/http.h"
#include "platform/sftp.h"

namespace runtime {

// The practice's application at a provider of OAuth 2.0 mail accounts. Addresses are a scheme and a host, with a port
// where needed; the paths are the provider's.
struct OAuthApplication {
  std::string clientId;
  std::string clientSecret;   // as the setting holds it: Base64 of the UTF-8 text. Never write it anywhere.
  std::string signInAddress;  // of the authorization page
  std::string tokenAddress;   // of the token endpoint
  std::string apiAddress;     // of the account's user record and of sending
  int redirectPort = 0;       // where the browser comes back to, on 127.0.0.1
};

struct MailInstallation {
  std::string supportAddress;  // QUORLEX_SUPPORT_EMAIL: who receives error logs
  std::string website;         // QUORLEX_MAIL_WEBSITE: whose pages the browser goes to after a sign-in
  // QUORLEX_GOOGLE_ and QUORLEX_MICROSOFT_ followed by CLIENT_ID, CLIENT_SECRET, SIGNIN_URL, TOKEN_URL, API_URL and
  // REDIRECT_PORT.
  OAuthApplication google{.signInAddress = "https://accounts.google.com",
                          .tokenAddress = "https://www.googleapis.com",
                          .apiAddress = "https://www.googleapis.com",
                          .redirectPort = 55568};
  OAuthApplication microsoft{.signInAddress = "https://login.microsoftonline.com",
                             .tokenAddress = "https://login.microsoftonline.com",
                             .apiAddress = "https://graph.microsoft.com",
                             .redirectPort = 3017};
};

struct Installation {
  // QUORLEX_KEY: 64 hexadecimal digits. Without it the key is the text of QUORLEX_KEY_FILE, a path relative to the
  // program folder.
  std::string key;
  std::string keyFile = "Quorlex.key";

  // QUORLEX_CA_FILE, QUORLEX_HTTP_CONNECT_TIMEOUT_MS, QUORLEX_HTTP_TIMEOUT_MS, QUORLEX_LOOPBACK_HTTP=YES, and
  // QUORLEX_MAX_DOWNLOAD_BYTES for the largest answer.
  platform::HttpSettings http;

  // QUORLEX_SFTP_HOST, QUORLEX_SFTP_PORT, QUORLEX_SFTP_HOST_KEY, and QUORLEX_MAX_DOWNLOAD_BYTES for the largest file.
  platform::SftpSettings transferServer;

  MailInstallation mail;
  // QUORLEX_CLAIM_RECIPIENT: the address of the public health insurer's electronic claiming channel, which the
  // updater writes into the practice's online-claiming settings. Empty: the stored address stays.
  std::string claimRecipient;
};

// The variables above, as a program's usage lists them.
inline constexpr char kInstallationUsage[] =
    "Environment: QUORLEX_FOLDER (the practice's program folder; without it the program's own folder, which must hold "
    "the data folder), QUORLEX_ECHO (set: every log entry also to the standard error), QUORLEX_KEY or QUORLEX_KEY_FILE "
    "(the installation key; default Quorlex.key in the program folder), QUORLEX_SFTP_HOST, QUORLEX_SFTP_HOST_KEY, "
    "QUORLEX_SFTP_PORT (the transfer server), QUORLEX_CA_FILE, QUORLEX_HTTP_CONNECT_TIMEOUT_MS, "
    "QUORLEX_HTTP_TIMEOUT_MS, QUORLEX_MAX_DOWNLOAD_BYTES (the cloud; 16 MiB the largest answer or file by default), "
    "QUORLEX_REPAIR_TOOL (sorvek's table-repair tool, an absolute path).";

// An empty variable counts as not set. Throws std::runtime_error, naming the variable, for a number that is not one.
Installation readInstallation(const std::map<std::string, std::string>& environment);

// QUORLEX_SAMBA_CONF: the configuration of the Samba server that shares the program folder, whose status tool tells
// the exclusive opens who has a table open; /etc/samba/smb.conf when it is not set. A path that is no file stands for
// a folder that no Samba server shares.
std::filesystem::path sambaConfiguration(const std::map<std::string, std::string>& environment);

}  // namespace runtime
