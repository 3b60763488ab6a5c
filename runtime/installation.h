// The settings of the installation: what belongs neither in the source nor in a table. All of them are environment
// variables, and this is the only place that reads them.
#pragma once

#include <filesystem>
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

  // QUORLEX_CA_FILE, QUORLEX_HTTP_CONNECT_TIMEOUT_MS, QUORLEX_HTTP_TIMEOUT_MS, and QUORLEX_LOOPBACK_HTTP=YES.
  platform::HttpSettings http;

  // QUORLEX_SFTP_HOST, QUORLEX_SFTP_PORT, QUORLEX_SFTP_HOST_KEY.
  platform::SftpSettings transferServer;
};

// An empty variable counts as not set. Throws std::runtime_error, naming the variable, for a number that is not one.
Installation readInstallation(const std::map<std::string, std::string>& environment);

// QUORLEX_SAMBA_CONF: the configuration of the Samba server that shares the program folder, whose status tool tells
// the exclusive opens who has a table open; /etc/samba/smb.conf when it is not set. A path that is no file stands for
// a folder that no Samba server shares.
std::filesystem::path sambaConfiguration(const std::map<std::string, std::string>& environment);

}  // namespace runtime
