// A new location's application for its account on the transfer server, with the key pair the account will log in by.
#pragma once

#include <string>

#include "platform/sftp.h"
#include "runtime/context_core.h"

namespace connector {

inline constexpr int kLabKeyBits = 4096;

// Makes a key pair, writes the request syncwell\application.ACCOUNT.TIME.json, uploads it to ./application/ with the
// system account and deletes it again. The link turns "NEW" with the new keys and "APPLIED" once the request is on
// the server. Without a new key pair nothing is written or sent and the link stays as it was. True when sent.
bool SendLabApplication(runtime::Context& ctx, const std::string& location);

// Makes an RSA key pair in memory and stores both halves in the location's vsftpcfg row in one change, the private
// one encrypted. False, with the row as it was, when the keys cannot be made or the row's lock does not come.
bool GenerateKeys(runtime::Context& ctx, const std::string& location, int bits = kLabKeyBits);

// Uploads the file of that name from the current vsftpcfg row's `localout` to ./application/ with the system account.
bool UploadApplicationFile(runtime::Context& ctx, const std::string& fileName = {});

// Connects and logs in with the system account: the first row of data\_env.dbf where that table exists, otherwise
// that of vsftpkey. Changes no link state.
bool SetupSystemConnection(runtime::Context& ctx, platform::SftpClient& connection);

}  // namespace connector
