// The SFTP link to the transfer server. No failure of a transfer is an error: it goes to log\SFTPDebugInfo.txt and
// gives false or an empty text.
//
// A connection comes from Context::makeSftpClient and lives only inside the routine that made it. Folders end with a
// separator; local ones are relative to the program folder. A file name that would lead out of its folder is a failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/sftp.h"
#include "xbase/value.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace links {

// Logs in with the account of the row that OpenSFTPTable stands on, and keeps the row's link state: "ACTIVE" after
// any success, "LOGIN_FAIL" when an active link fails.
bool SetupConnection(runtime::Context& ctx, platform::SftpClient& connection);

// Whether the location can log in.
bool TryOpenConnection(runtime::Context& ctx, std::string_view location);

// A local folder that the settings table gave, as it stands, when it lies inside the program folder once its links
// are followed; otherwise a runtime::Failure that names it.
std::string localFolderIn(const runtime::Context& ctx, const std::string& folder);

// Makes the local folder when it is missing, and replaces a file of that name once the whole file has come. A file
// of more than `mostBytes` bytes is a failure, and leaves nothing behind.
bool DownloadFile(runtime::Context& ctx, platform::SftpClient& connection, const std::string& remoteFolder,
                  const std::string& localFolder, const std::string& fileName,
                  std::uint64_t mostBytes = platform::kAnySize);
// The same under a local name of the caller's.
bool DownloadFileAs(runtime::Context& ctx, platform::SftpClient& connection, const std::string& remoteFolder,
                    const std::string& remoteName, const std::string& localFolder, const std::string& localName,
                    std::uint64_t mostBytes = platform::kAnySize);

// On a connection of its own, from the location's own folder below `localout` unless a local folder is given.
// The type ("HEARTBEAT", "AGREEMENT", "PATIENT", "USAGE") names the remote folder; any other means `remotein`.
bool UploadFile(runtime::Context& ctx, std::string_view location, const std::string& fileName,
                const std::string& localFolder = {}, std::string_view fileType = {});

// True also when there is no such file; a folder of that name is left alone.
bool DeleteFile(runtime::Context& ctx, platform::SftpClient& connection, const std::string& remoteFolder,
                const std::string& fileName);

// The local time of the last change, as "21/12/26 04:16:05 PM"; empty when the folder has no such name in any case.
// Callers store it as a date-time (remoteTimeValue) and compare it for equality only.
std::string GetRemoteFileModifyTime(runtime::Context& ctx, platform::SftpClient& connection,
                                    const std::string& remoteFolder, std::string_view fileName);

// A remote time as a date-time, and the text of one; the empty value and the empty text stand for each other.
xb::DateTime remoteTimeValue(std::string_view text);
std::string remoteTimeText(xb::DateTime time);

// The same for the location's `remotecfg` folder, on a connection of its own.
std::string GetConfigFileModifyTime(runtime::Context& ctx, std::string_view location, std::string_view fileName);

}  // namespace links
