// The settings of the installation: what belongs neither in the source nor in a table. All of them are environment
// variables, and this is the only place that reads them.
#pragma once

#include <map>
#include <string>

#include "platform/http.h"
#include "platform/sftp.h"

namespace runtime {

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

}  // namespace runtime
