// The SFTP client. It reads no SSH configuration, known-hosts file or key file, and asks no agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/limits.h"

namespace platform {

struct SftpSettings {
  std::string host;
  int port = 22;
  std::string hostKey;  // the server's public key in the one-line OpenSSH form; without one nothing connects
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(5);
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(15);  // the longest wait for any one reply
  std::uint64_t largestFile = kLargestDownload;  // a larger download fails, and nothing of it is written
  // A download that moves less than `slowestRate` bytes a second over any stretch of `stallWindow` is ended, so a
  // server that sends a little now and then cannot hold a pass.
  std::chrono::milliseconds stallWindow = kLongestStall;
  std::uint64_t slowestRate = kSlowestTransfer;
};

enum class RemoteKind { Missing, File, Folder, Link, Other };  // Other: a pipe, a socket, a device

inline constexpr std::uint64_t kAnySize = UINT64_MAX;

struct RemoteEntry {
  std::string name;  // chosen by the server: check it with isPlainFileName before it becomes part of a local path
  RemoteKind kind = RemoteKind::Missing;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// One connection, dropped on destruction. A failure gives false or nothing and leaves its reason in lastError();
// the connection stays usable after an operation that the server turned down, but not after a time-out.
// Relative remote paths start at the account's home folder.
class SftpClient {
 public:
  virtual ~SftpClient() = default;

  // Connects and checks the host key, dropping any earlier connection.
  virtual bool connect(const SftpSettings& settings) = 0;
  // Logs in with a private key in PEM text and starts the SFTP subsystem.
  virtual bool login(const std::string& user, const std::string& privateKeyPem) = 0;

  // In the server's order, without "." and "..".
  virtual std::optional<std::vector<RemoteEntry>> list(const std::string& folder) = 0;
  // A path that does not exist is RemoteKind::Missing, not a failure.
  virtual std::optional<RemoteKind> stat(const std::string& path) = 0;
  virtual bool makeFolder(const std::string& path) = 0;
  // Both replace an existing file, and leave it as it is when the source cannot be read to its end. A download of
  // a file of more than `mostBytes` bytes fails; without a bound of its own, the connection's `largestFile` holds.
  // A download goes straight to the local file, and is whole only when it has the length that the server gave for
  // the file, when it was opened or when it was looked at again after the read (a file that changed meanwhile):
  // otherwise it fails, and the local file is left in whatever state, for the caller to remove.
  virtual bool upload(const std::filesystem::path& localFile, const std::string& remoteFile) = 0;
  virtual bool download(const std::string& remoteFile, const std::filesystem::path& localFile,
                        std::uint64_t mostBytes = kAnySize) = 0;
  virtual bool remove(const std::string& file) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;

  virtual std::string lastError() const = 0;
};

// The real client, not yet connected.
std::unique_ptr<SftpClient> makeSftpClient();

}  // namespace platform
