/*
 * Carries files between the program folder and the transfer server, and reads the times of remote
 * files. A routine that takes a location first puts the settings table on that location's row,
 * then logs in with the account found there; the others work on a connection the caller has
 * already set up. Work on a connection runs inside one guard that turns both a refusal and a
 * thrown error into a log entry and false. Folder and file names are checked inside that guard
 * before they reach the client, so a bad name ends like any other failed transfer.
 */
#include "link/sftp_link.h"

#include <stdexcept>

#include "link/log.h"
#include "link/sftp_settings.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/encryption.h"
#include "runtime/errors.h"
#include "runtime/failure.h"
#include "runtime/installation.h"
#include "runtime/paths.h"
#include "xbase/text.h"

namespace links {
namespace {

using platform::RemoteKind;
using platform::SftpClient;
using runtime::Context;

// Runs work on a connection. When it gives false the client's last error is logged, and when it throws, that error.
bool attempt(Context& ctx, const SftpClient& connection, const std::function<bool()>& work) {
  // Stays false when the work throws, so one test below covers both kinds of failure.
  bool succeeded = false;
  const auto error = runtime::guarded(ctx, [&] { succeeded = work(); });
  if (!succeeded) vWriteLog1(ctx, error ? platform::printable(error->message) : connection.lastError());
  return succeeded;
}

// Names come from the server's listings and from files that others wrote.
std::string fileIn(const std::string& folder, const std::string& name) {
  // The name is joined to the folder as plain text, so a separator in it would change the folder;
  // the check has to come first.
  if (!platform::isPlainFileName(name)) throw runtime::Failure("'" + name + "' is not a file name");
  return folder + name;
}

// Folders come from the settings table. A remote one stays inside the account's own folder on the server.
bool staysInAccount(std::string_view folder) {
  if (folder.starts_with('/') || folder.starts_with('\\') || folder.starts_with('~')) return false;
  // Looks at one name at a time, with either slash as separator. "./a/../../" gives ".", "a" and
  // then "..", which refuses it, even though that first ".." would still be inside. A name such as
  // "..a" passes.
  while (!folder.empty()) {
    const std::string_view name = folder.substr(0, folder.find_first_of("/\\"));
    if (name == "..") return false;
    // The last name may have no separator after it: for "a" the step is min(2, 1) = 1, where 2
    // would run past the end.
    folder.remove_prefix(std::min(name.size() + 1, folder.size()));
  }
  return true;
}

std::string remoteFolderIn(const std::string& folder) {
  if (!staysInAccount(folder)) throw runtime::Failure("The folder '" + folder + "' lies outside the account's folder");
  return folder;
}

}  // namespace

std::string localFolderIn(const Context& ctx, const std::string& folder) {
  if (!runtime::insideProgramFolder(ctx, folder)) {
    throw runtime::Failure("The folder '" + folder + "' lies outside the program folder");
  }
  return folder;
}

namespace {

const platform::SftpSettings& transferServer(Context& ctx) {
  const platform::SftpSettings& server = ctx.installation().transferServer;
  // A missing host key refuses the connection just as a missing host does, so no login is tried on
  // a server whose key cannot be compared.
  if (server.host.empty() || server.hostKey.empty()) {
    throw runtime::Failure("The transfer server is not known: set QUORLEX_SFTP_HOST and QUORLEX_SFTP_HOST_KEY");
  }
  return server;
}

void setLinkState(Context& ctx, const char* state) {
  // A row that cannot be locked costs only the state, not the login: the caller's result stays as
  // it was.
  if (!updateSftpRow(ctx, {{"status", state}})) vWriteLog1(ctx, "Cannot update vsftpcfg table");
}

// Null when the login fails. The settings table stands on the location's row afterwards.
std::unique_ptr<SftpClient> openConnection(Context& ctx, std::string_view location) {
  OpenSFTPTable(ctx, location);
  std::unique_ptr<SftpClient> connection = ctx.makeSftpClient();
  return SetupConnection(ctx, *connection) ? std::move(connection) : nullptr;
}

// The type is compared in exact upper case. An empty or other type takes the folder from the
// current settings row, so that row must be the location's.
std::string uploadFolder(const xb::WorkArea& settings, std::string_view fileType) {
  if (fileType == "AGREEMENT") return "./agreement/";
  if (fileType == "HEARTBEAT") return "./live/";
  if (fileType == "PATIENT") return "./patient/";
  if (fileType == "USAGE") return "./usage/";
  return settings.trimmed("remotein");
}

// No answer from the server is a failure, but anything already there under the name is accepted.
// The folder is made only when the server says that it is missing.
bool makeSureOfFolder(SftpClient& connection, const std::string& folder) {
  const auto kind = connection.stat(folder);
  return kind && (*kind != RemoteKind::Missing || connection.makeFolder(folder));
}

}  // namespace

bool SetupConnection(Context& ctx, SftpClient& connection) {
  const xb::WorkArea& settings = ctx.session.area(kSftpTable);
  const bool ready = attempt(ctx, connection, [&] {
    const std::string storedKey = settings.trimmed("prikey");
    if (runtime::looksEncrypted(storedKey)) runtime::GetHexKey(ctx);  // says which setting is missing
    // The steps run in this order and stop at the first that gives false, so the stored key is
    // decrypted only once the server has accepted the connection.
    return connection.connect(transferServer(ctx)) &&
           connection.login(settings.trimmed("username"), runtime::TessorDecryptString(ctx, storedKey));
  });
  if (ready) {
    setLinkState(ctx, "ACTIVE");
  } else if (settings.trimmed("status") == "ACTIVE") {
    // Only a working link can turn into a failed one. A row that says "NEW" or "APPLIED" keeps its
    // word after a failed login.
    setLinkState(ctx, "LOGIN_FAIL");
  }
  return ready;
}

// The connection is dropped as soon as the login has been tried; only the result and the row's
// link state remain.
bool TryOpenConnection(Context& ctx, std::string_view location) { return openConnection(ctx, location) != nullptr; }

bool DownloadFile(Context& ctx, SftpClient& connection, const std::string& remoteFolder, const std::string& localFolder,
                  const std::string& fileName, std::uint64_t mostBytes) {
  return DownloadFileAs(ctx, connection, remoteFolder, fileName, localFolder, fileName, mostBytes);
}

bool DownloadFileAs(Context& ctx, SftpClient& connection, const std::string& remoteFolder,
                    const std::string& remoteName, const std::string& localFolder, const std::string& localName,
                    std::uint64_t mostBytes) {
  return attempt(ctx, connection, [&] {
    // Both paths are checked before the local folder is made, so a refused download leaves no
    // folder behind.
    const std::string localFile = fileIn(localFolderIn(ctx, localFolder), localName);
    const std::string remoteFile = fileIn(remoteFolderIn(remoteFolder), remoteName);
    runtime::xMD(ctx, localFile);
    // The client replaces the file only once the whole of it has come, so no reader ever sees half of it.
    return connection.download(remoteFile, ctx.path(localFile), mostBytes);
  });
}

bool UploadFile(Context& ctx, std::string_view location, const std::string& fileName, const std::string& localFolder,
                std::string_view fileType) {
  const auto connection = openConnection(ctx, location);
  if (!connection) return false;
  // Taken after the connection is opened, because opening it puts the table on this location's
  // row, from which the folders below are read.
  const xb::WorkArea& settings = ctx.session.area(kSftpTable);
  return attempt(ctx, *connection, [&] {
    // A folder given by the caller is used as it is, without the location's own folder added to
    // it.
    const std::string from =
        localFolder.empty() ? runtime::folderOfLocation(settings.trimmed("localout"), location) : localFolder;
    const std::string to = remoteFolderIn(uploadFolder(settings, fileType));
    // This also checks the name that is added to the remote folder in the next line.
    const std::filesystem::path localFile = ctx.path(fileIn(localFolderIn(ctx, from), fileName));
    return makeSureOfFolder(*connection, to) && connection->upload(localFile, to + fileName);
  });
}

bool DeleteFile(Context& ctx, SftpClient& connection, const std::string& remoteFolder, const std::string& fileName) {
  return attempt(ctx, connection, [&] {
    const std::string file = fileIn(remoteFolderIn(remoteFolder), fileName);
    const auto kind = connection.stat(file);
    // Only a file is removed; a missing name or a folder counts as done. A stat without an answer
    // gives false.
    return kind && (*kind != RemoteKind::File || connection.remove(file));
  });
}

std::string GetRemoteFileModifyTime(Context& ctx, SftpClient& connection, const std::string& remoteFolder,
                                    std::string_view fileName) {
  // Not run through attempt, since a name that is simply absent must give an empty text without a
  // log entry.
  const auto inAccount = runtime::guarded(ctx, [&] { remoteFolderIn(remoteFolder); });
  if (inAccount) {
    vWriteLog1(ctx, inAccount->message);
    return {};
  }
  const auto entries = connection.list(remoteFolder);
  if (!entries) {
    vWriteLog1(ctx, connection.lastError());
    return {};
  }
  for (const platform::RemoteEntry& entry : *entries) {
    // The whole name has to match once outer blanks and letter case are set aside; the first match
    // in the listing wins.
    if (!platform::equalsNoCase(platform::trim(entry.name), platform::trim(fileName))) continue;
    return remoteTimeText(ctx.clock.localTime(entry.modified));
  }
  return {};
}

xb::DateTime remoteTimeValue(std::string_view text) {
  // Day, month, year is fixed here and in remoteTimeText, whatever the session's date settings
  // are, so that a stored text reads back as the same time.
  return text.empty() ? xb::DateTime{} : xb::ctot(text, {.order = xb::DateOrder::Dmy});
}

std::string remoteTimeText(xb::DateTime time) {
  return time.empty() ? std::string() : xb::ttoc(time, {.order = xb::DateOrder::Dmy});
}

std::string GetConfigFileModifyTime(Context& ctx, std::string_view location, std::string_view fileName) {
  const auto connection = openConnection(ctx, location);
  if (!connection) return {};
  // Opening the connection has left the table on the location's row, so `remotecfg` is this
  // location's folder.
  return GetRemoteFileModifyTime(ctx, *connection, ctx.session.area(kSftpTable).trimmed("remotecfg"), fileName);
}

}  // namespace links
