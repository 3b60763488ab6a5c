#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testkit/loopback_port.h"
#include "testkit/temp_dir.h"

namespace testkit {

// A real Samba server on a free port of 127.0.0.1 that shares one folder as "practice" to guests, with the settings
// that a practice's file server needs (`settings()`). It listens once the constructor returns and ends with this
// object. Its state, logs and open-file records stay in a folder of its own.
class SambaServer {
 public:
  explicit SambaServer(const std::filesystem::path& shared);

  int port() const { return port_.number(); }
  // The configuration file, as Samba's own tools take it.
  std::filesystem::path configuration() const { return folder_.path() / "smb.conf"; }
  // What smbd has logged so far.
  std::string log() const;
  // The share's lines of configuration that matter to the main program's files and ours.
  static std::string settings();
  // Whether this process may ask Samba's status tool who has a file open, as an exclusive open does: the tool runs
  // only as root. A test that needs it is skipped otherwise, with this as its reason.
  static bool statusToolRuns();
  static constexpr char kStatusToolNeedsRoot[] = "Samba's status tool runs only as root";

 private:
  void waitUntilListening();

  std::filesystem::path shared_;
  TempDir folder_;
  LoopbackPort port_;
  std::optional<platform::Process> smbd_;
};

// A workstation of the practice: a client of the server that opens one file of the share as a Windows program does,
// asking for read or read and write access and naming what others may do meanwhile, and takes byte-range locks on
// it. The file stays open and the locks held until release() or destruction.
class SmbWorkstation {
 public:
  enum class Access { Read, ReadWrite };
  enum class Sharing { None, Read, Write, All };  // All: reading, writing and deleting
  struct Range {
    uint64_t start;
    uint64_t length = 1;
    bool shared = false;  // a read lock
  };

  // Throws unless the file is opened and every range locked.
  SmbWorkstation(const SambaServer& server, const std::string& file, Access access, Sharing sharing,
                 const std::vector<Range>& locks = {});
  ~SmbWorkstation();

  // Closes the file; once this returns, the server has let go of it and of its locks.
  void release();

  // Opens the file, tries to lock each range and closes it again. Gives the ranges that it could not lock; throws
  // when the open fails, with the server's status in the message.
  static std::vector<uint64_t> refusedLocks(const SambaServer& server, const std::string& file,
                                            const std::vector<Range>& locks, Sharing sharing = Sharing::All);
  // Whether the server lets a workstation open the file so.
  static bool canOpen(const SambaServer& server, const std::string& file, Access access, Sharing sharing);

 private:
  TempDir folder_;
  std::optional<platform::Process> client_;
};

}  // namespace testkit
