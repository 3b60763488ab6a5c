// What the practice's file server knows of the files its clients have open. Locks reach us from the workstations
// through the file system, but a workstation that merely has a file open, and what it lets others do meanwhile, is
// known to the server alone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One client's open of a file.
struct ClientOpen {
  int serverProcess = 0;  // the server's process that serves the client
  // What the client lets others do while it has the file open.
  bool othersMayRead = false;
  bool othersMayWrite = false;
  bool othersMayDelete = false;
};

class FileServer {
 public:
  virtual ~FileServer() = default;
  // Every client's open of the file. Throws std::runtime_error when the server cannot tell.
  virtual std::vector<ClientOpen> opensOf(const std::filesystem::path& file) const = 0;
};

// For folders that no file server shares: nobody has anything open.
std::unique_ptr<FileServer> noFileServer();

// Samba, asked through its status tool, which reads the open-file records of the server that has this
// configuration. The tool must be allowed to read the server's lock directory.
std::unique_ptr<FileServer> sambaFileServer(const std::filesystem::path& configuration = "/etc/samba/smb.conf",
                                            const std::filesystem::path& statusTool = "/usr/bin/smbstatus");

// The Samba form where this machine has that configuration and Samba's status tool, the other one elsewhere.
std::unique_ptr<FileServer> localFileServer(const std::filesystem::path& configuration = "/etc/samba/smb.conf");

}  // namespace platform
