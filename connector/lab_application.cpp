/*
 * Applies for a location's account on the transfer server. SendLabApplication starts a JSON
 * request, has GenerateKeys store a new key pair, adds the public key and has
 * UploadApplicationFile send the file under the system account. The steps share the location's
 * vsftpcfg row: keys, link status and outgoing folder are read from or written to whichever row is
 * current, so OpenSFTPTable has to come before them. Server work runs through attempt, which turns
 * a failure into a log line and false.
 */
#include "connector/lab_application.h"

#include <algorithm>

#include "connector/utc_time.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/defaults.h"
#include "runtime/encryption.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "runtime/records.h"

namespace connector {
namespace {

using platform::Json;
using platform::RemoteKind;
using runtime::Context;

constexpr char kApplicationFolder[] = "./application/";

struct Account {
  std::string username;
  std::string prikey;  // encrypted
};

// The guards run in reverse order after the account has been built: the table is closed first,
// then the caller's selection comes back. The closing guard stands before the table is opened, so
// it also runs when reading fails.
Account firstRow(Context& ctx, const std::string& table, const std::string& alias) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const runtime::OnExit close(ctx, [&] { ctx.session.close(alias); });
  xb::WorkArea& area = ctx.session.use(table, {.alias = alias, .mode = xb::OpenMode::Shared});
  area.goTop();
  return {area.trimmed("username"), area.trimmed("prikey")};
}

// An _env table elsewhere on the search path is not the installation's.
Account systemAccount(Context& ctx) {
  if (ctx.fileExists("data\\_env.dbf")) return firstRow(ctx, ctx.path("data\\_env.dbf").string(), "_env");
  return firstRow(ctx, "vsftpkey", "vsftpkey");
}

// False from the work and an error caught by guarded end alike, as one log line and false. The
// error's own message is logged when there is one, otherwise the last error of the connection.
bool attempt(Context& ctx, const platform::SftpClient& connection, const std::function<bool()>& work) {
  bool succeeded = false;
  const auto error = runtime::guarded(ctx, [&] { succeeded = work(); });
  if (!succeeded) links::vWriteLog1(ctx, error ? platform::printable(error->message) : connection.lastError());
  return succeeded;
}

// updateSftpRow is given no location and writes to the current row, so the location's row is
// opened first. A state that cannot be stored is logged and does not stop the caller.
void setLinkState(Context& ctx, const std::string& location, const char* state) {
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(ctx, {{"status", state}})) links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
}

void forget(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

}  // namespace

bool SetupSystemConnection(Context& ctx, platform::SftpClient& connection) {
  return attempt(ctx, connection, [&] {
    const platform::SftpSettings& server = ctx.installation().transferServer;
    if (server.host.empty() || server.hostKey.empty()) {
      throw std::runtime_error("The transfer server is not known: set QUORLEX_SFTP_HOST and QUORLEX_SFTP_HOST_KEY");
    }
    const Account account = systemAccount(ctx);
    std::string key = runtime::TessorDecryptString(ctx, account.prikey);
    // Login is tried only after connect has succeeded. The result is kept in a variable so that
    // the decrypted key is overwritten before the return, whether or not the login was accepted.
    const bool ready = connection.connect(server) && connection.login(account.username, key);
    forget(key);
    return ready;
  });
}

// The location's row has to be current on entry, since the folder is read from it. The default
// empty name gives false before a connection is made.
bool UploadApplicationFile(Context& ctx, const std::string& fileName) {
  if (fileName.empty() || !platform::isPlainFileName(fileName)) return false;
  const std::string folder = ctx.session.area(links::kSftpTable).trimmed("localout");
  const std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
  if (!SetupSystemConnection(ctx, *connection)) return false;
  return attempt(ctx, *connection, [&] {
    const std::filesystem::path localFile = ctx.path(links::localFolderIn(ctx, folder) + fileName);
    const auto kind = connection->stat(kApplicationFolder);
    // No kind at all means that the server could not be asked; a missing folder is made.
    if (!kind || (*kind == RemoteKind::Missing && !connection->makeFolder(kApplicationFolder))) return false;
    return connection->upload(localFile, kApplicationFolder + fileName);
  });
}

bool GenerateKeys(Context& ctx, const std::string& location, int bits) {
  links::OpenSFTPTable(ctx, location);
  runtime::GetHexKey(ctx);  // a key pair that cannot be stored is not worth the time it takes
  platform::RsaKeyPair keys;
  try {
    keys = platform::generateRsaKeyPair(bits);
  } catch (const std::exception& error) {
    links::vWriteLog1(ctx, error.what());
    return false;
  }
  if (keys.privateKeyPem.empty() || keys.publicKeyOpenSsh.empty()) {
    links::vWriteLog1(ctx, "The key pair could not be made");
    return false;
  }
  const std::string sealed = runtime::TessorEncryptString(ctx, keys.privateKeyPem);
  forget(keys.privateKeyPem);
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(ctx, {{"prikey", sealed}, {"pubkey", keys.publicKeyOpenSsh}})) {
    links::vWriteLog1(ctx, "Cannot update vsftpcfg table");
    return false;
  }
  return true;
}

bool SendLabApplication(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::filesystem::path folder = platform::makeFolders(ctx.folder(), "syncwell\\");
  const bool opened = runtime::vdefaultopen(ctx, location);
  const runtime::OnExit closeDefaults(ctx, [&] { runtime::vdefaultclose(ctx, opened); });
  xb::WorkArea& de = ctx.session.area("de");
  const std::string code(platform::trim(location));
  const std::string siteId = runtime::siteIdentifier(ctx, location);
  // With site 70 and location 02 the account is 70-02; a blank location gives 70 alone.
  const std::string account = siteId + (code.empty() ? "" : "-" + code);

  const std::string fileName = "application." + account + "." + fileNameTime(ctx.clock.now()) + ".json";
  const std::filesystem::path file = folder / fileName;
  // The empty file is a trial: site and location go into the name, and a bad name or a folder that
  // cannot be written ends the call here, before GenerateKeys replaces the stored keys.
  try {
    if (!platform::isPlainFileName(fileName)) throw std::runtime_error("not a file name");
    platform::writeFile(file, "");
  } catch (const std::exception&) {
    links::vWriteLog2(ctx, "Failed to create '" + file.string() + "'");
    return false;
  }
  // Set up only once the file exists; from here it is deleted on each way out, sent or not.
  const runtime::OnExit removeFile(ctx, [&] { std::filesystem::remove(file); });

  const auto trimmed = [&](const char* field) { return std::string(platform::trim(de.text(field))); };
  Json request = Json::object();
  request.append("datetime", GetUTCDateString(ctx, ctx.clock.now()));
  request.append("store_name", trimmed("lic"));
  request.append("site_id", siteId);
  request.append("location_code", code);
  request.append("store_address_country", trimmed("country"));
  request.append("store_address_line_0", trimmed("addr0"));
  request.append("store_address_line_1", trimmed("addr1"));
  request.append("store_address_line_2", trimmed("addr2"));
  request.append("proposed_username", account);
  const int codePage = platform::codePageOfMark(de.codePageMark());
  const std::string phone = trimmed("phone");

  if (!GenerateKeys(ctx, location)) return false;
  setLinkState(ctx, location, "NEW");
  // setLinkState has left the table on the location's row, so this is the key GenerateKeys has
  // just stored.
  request.append("public_key", ctx.session.area(links::kSftpTable).trimmed("pubkey"));
  request.append("store_phone", phone);
  request.append("quorlex_version", runtime::kVersion);
  request.append("action", "APPLICATION_REQUEST");
  platform::replaceFile(file, platform::toUtf8(request.indented(), codePage));

  links::OpenSFTPTable(ctx, location);
  const bool sent = UploadApplicationFile(ctx, fileName);
  // A failed upload leaves the link at NEW with the new keys stored.
  if (sent) setLinkState(ctx, location, "APPLIED");
  return sent;
}

}  // namespace connector
