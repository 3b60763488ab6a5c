#include "platform/sftp.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/crypto.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/owned.h"
#include "platform/socket_watchdog.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Key = Owned<ssh_key_struct, ssh_key_free>;
using Attributes = Owned<sftp_attributes_struct, sftp_attributes_free>;

// The most that every server takes in one request.
constexpr std::size_t kChunkSize = 32768;

Key loadHostKey(const std::string& line) {
  std::string type;
  std::string blob;
  std::istringstream(line) >> type >> blob;
  ssh_key key = nullptr;
  if (blob.empty() ||
      ssh_pki_import_pubkey_base64(blob.c_str(), ssh_key_type_from_name(type.c_str()), &key) != SSH_OK) {
    throw std::runtime_error("the configured host key is not a public key in the OpenSSH form");
  }
  return Key(key);
}

Key loadPrivateKey(const std::string& pem) {
  ssh_key key = nullptr;
  // The empty pass phrase keeps the library from prompting for one.
  if (ssh_pki_import_privkey_base64(pem.c_str(), "", nullptr, nullptr, &key) != SSH_OK) {
    throw std::runtime_error("the private key cannot be loaded");
  }
  return Key(key);
}

// A server with several host keys must be asked for the kind that we know.
const char* algorithmsFor(const Key& hostKey) {
  const ssh_keytypes_e type = ssh_key_type(hostKey.get());
  return type == SSH_KEYTYPE_RSA ? "rsa-sha2-512,rsa-sha2-256" : ssh_key_type_to_char(type);
}

RemoteKind kindOf(const Attributes& attributes) {
  if (attributes->type == SSH_FILEXFER_TYPE_REGULAR) return RemoteKind::File;
  if (attributes->type == SSH_FILEXFER_TYPE_SYMLINK) return RemoteKind::Link;
  return attributes->type == SSH_FILEXFER_TYPE_DIRECTORY ? RemoteKind::Folder : RemoteKind::Other;
}

std::runtime_error tooLarge(std::uint64_t limit) {
  return std::runtime_error("the file is larger than " + std::to_string(limit) + " bytes");
}

void writeAll(int descriptor, std::string_view bytes, const fs::path& file) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Whether a transfer keeps to the slowest rate: over each stretch of the window, at least the rate's bytes a second.
class Pace {
 public:
  Pace(std::chrono::milliseconds window, std::uint64_t rate)
      : window_(window), leastInWindow_(rate * static_cast<std::uint64_t>(window.count()) / 1000) {}

  bool tooSlow(std::uint64_t received) {
    const auto now = Clock::now();
    if (now - windowStart_ < window_) return false;
    if (received - atWindowStart_ < leastInWindow_) return true;
    windowStart_ = now;
    atWindowStart_ = received;
    return false;
  }

  long seconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count());
  }

 private:
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds window_;
  const std::uint64_t leastInWindow_;
  const Clock::time_point started_ = Clock::now();
  Clock::time_point windowStart_ = started_;
  std::uint64_t atWindowStart_ = 0;
};

// A connection to a server whose host key has been checked. Failures are thrown.
class Connection {
 public:
  explicit Connection(const SftpSettings& settings)
      : largestFile_(settings.largestFile),
        stallWindow_(settings.stallWindow),
        slowestRate_(settings.slowestRate),
        session_(ssh_new()) {
    if (!session_) throw std::runtime_error("the SSH library did not start");
    const Key expected = loadHostKey(settings.hostKey);
    configure(settings, algorithmsFor(expected));
    require(ssh_connect(session_.get()) == SSH_OK);
    checkHostKey(expected);
    // libssh's own time-out does not end the wait for an SFTP reply, so the watchdog takes over from here.
    setTimeout(2 * settings.idleTimeout);
    watchdog_.emplace(ssh_get_fd(session_.get()), settings.idleTimeout);
  }

  ~Connection() {
    sftp_.reset();
    ssh_disconnect(session_.get());
  }

  void login(const std::string& user, const std::string& privateKeyPem) {
    const Key key = loadPrivateKey(privateKeyPem);
    require(call(ssh_userauth_publickey, session_.get(), user.c_str(), key.get()) == SSH_AUTH_SUCCESS);
    Owned<sftp_session_struct, sftp_free> started(call(sftp_new, session_.get()));
    require(started && call(sftp_init, started.get()) == SSH_OK);
    sftp_ = std::move(started);
  }

  std::vector<RemoteEntry> list(const std::string& path) {
    const auto folder = closedBy(sftp_closedir, call(sftp_opendir, sftp(), path.c_str()));
    std::vector<RemoteEntry> entries;
    while (const Attributes entry{call(sftp_readdir, sftp(), folder.get())}) {
      const std::string name = entry->name;
      if (name == "." || name == "..") continue;
      entries.push_back({name, kindOf(entry), entry->size, std::chrono::system_clock::from_time_t(entry->mtime)});
    }
    require(sftp_dir_eof(folder.get()) != 0);
    return entries;
  }

  RemoteKind stat(const std::string& path) {
    sftp()->errnum = SSH_FX_OK;  // a broken connection leaves the previous status standing
    const Attributes attributes(call(sftp_stat, sftp(), path.c_str()));
    if (attributes) return kindOf(attributes);
    require(sftp_get_error(sftp()) == SSH_FX_NO_SUCH_FILE || sftp_get_error(sftp()) == SSH_FX_NO_SUCH_PATH);
    return RemoteKind::Missing;
  }

  void makeFolder(const std::string& path) { require(call(sftp_mkdir, sftp(), path.c_str(), 0777U) == SSH_OK); }

  void remove(const std::string& path) { require(call(sftp_unlink, sftp(), path.c_str()) == SSH_OK); }

  void rename(const std::string& from, const std::string& to) {
    require(call(sftp_rename, sftp(), from.c_str(), to.c_str()) == SSH_OK);
  }

  void write(const std::string& path, std::string_view contents) {
    auto file = closedBy(sftp_close, call(sftp_open, sftp(), path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666U));
    while (!contents.empty()) {
      const ssize_t written = call(sftp_write, file.get(), contents.data(), std::min(contents.size(), kChunkSize));
      require(written > 0);
      contents.remove_prefix(static_cast<std::size_t>(written));
    }
    require(call(sftp_close, file.release()) == SSH_OK);  // some servers store the file only now
  }

  // Streams the file into `to`, a new file of ours that nobody else writes.
  void readInto(const std::string& path, const fs::path& to, std::uint64_t mostBytes) {
    const auto file = closedBy(sftp_close, call(sftp_open, sftp(), path.c_str(), O_RDONLY, 0U));
    // A caller's own bound for the kind of file overrides the connection's.
    const std::uint64_t limit = mostBytes == kAnySize ? largestFile_ : mostBytes;
    const Attributes opened(call(sftp_fstat, file.get()));
    require(opened != nullptr);
    if (opened->size > limit) throw tooLarge(limit);
    const Descriptor local(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!local) throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));

    std::uint64_t received = 0;
    Pace pace(stallWindow_, slowestRate_);
    char chunk[kChunkSize];
    while (const ssize_t count = call(sftp_read, file.get(), chunk, sizeof chunk)) {
      require(count > 0);
      if (static_cast<std::uint64_t>(count) > limit - received) throw tooLarge(limit);
      writeAll(local.get(), {chunk, static_cast<std::size_t>(count)}, to);
      received += static_cast<std::uint64_t>(count);
      if (pace.tooSlow(received)) {
        throw std::runtime_error("the transfer stalled: " + std::to_string(received) + " bytes came in " +
                                 std::to_string(pace.seconds()) + " seconds");
      }
    }
    if (received != opened->size) {
      // A file that was rewritten while it was read is whole when it now has the length that came.
      const Attributes now(call(sftp_stat, sftp(), path.c_str()));
      if (!now || now->size != received) {
        throw std::runtime_error("the file came with " + std::to_string(received) + " bytes, not the " +
                                 std::to_string(opened->size) + " that the server gave for it");
      }
    }
    if (::fsync(local.get()) != 0) throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
  }

  std::uint64_t largestFile() const { return largestFile_; }

 private:
  // Calls a library function that waits for the server.
  template <class Result, class... Parameters>
  Result call(Result (*function)(Parameters...), std::type_identity_t<Parameters>... arguments) {
    return watchdog_->guard([&] { return function(arguments...); });
  }

  template <class Handle>
  struct Closer {
    Connection* connection;
    int (*close)(Handle*);

    void operator()(Handle* handle) const { connection->call(close, handle); }
  };

  // Takes ownership of a remote file or folder; throws when it could not be opened.
  template <class Handle>
  std::unique_ptr<Handle, Closer<Handle>> closedBy(int (*close)(Handle*), Handle* opened) {
    require(opened != nullptr);
    return {opened, {this, close}};
  }

  void require(bool succeeded) const {
    if (succeeded) return;
    const bool silent = watchdog_ && watchdog_->expired();
    throw std::runtime_error(silent ? "Timeout waiting for the server" : ssh_get_error(session_.get()));
  }

  sftp_session sftp() const {
    if (!sftp_) throw std::runtime_error("not logged in");
    return sftp_.get();
  }

  void setOption(ssh_options_e option, const void* value) {
    require(ssh_options_set(session_.get(), option, value) == SSH_OK);
  }

  void setTimeout(std::chrono::milliseconds timeout) {
    const long seconds = timeout.count() / 1000;
    const long microseconds = timeout.count() % 1000 * 1000;
    setOption(SSH_OPTIONS_TIMEOUT, &seconds);
    setOption(SSH_OPTIONS_TIMEOUT_USEC, &microseconds);
  }

  void configure(const SftpSettings& settings, const char* hostKeyAlgorithms) {
    const bool readConfiguration = false;
    const int noDelay = 1;
    setOption(SSH_OPTIONS_PROCESS_CONFIG, &readConfiguration);
    setOption(SSH_OPTIONS_NODELAY, &noDelay);
    setOption(SSH_OPTIONS_HOST, settings.host.c_str());
    setOption(SSH_OPTIONS_PORT, &settings.port);
    setOption(SSH_OPTIONS_HOSTKEYS, hostKeyAlgorithms);
    setTimeout(settings.connectTimeout);
  }

  void checkHostKey(const Key& expected) {
    ssh_key offered = nullptr;
    require(ssh_get_server_publickey(session_.get(), &offered) == SSH_OK);
    if (ssh_key_cmp(Key(offered).get(), expected.get(), SSH_KEY_CMP_PUBLIC) != 0) {
      throw std::runtime_error("the server's host key does not match the configured one");
    }
  }

  std::uint64_t largestFile_;
  std::chrono::milliseconds stallWindow_;
  std::uint64_t slowestRate_;
  Owned<ssh_session_struct, ssh_free> session_;
  std::optional<SocketWatchdog> watchdog_;
  Owned<sftp_session_struct, sftp_free> sftp_;
};

// Turns the connection's exceptions into results and the last error text.
class LibsshClient final : public SftpClient {
 public:
  bool connect(const SftpSettings& settings) override {
    return attempt("connect to " + settings.host, [&] { connection_.emplace(settings); });
  }

  bool login(const std::string& user, const std::string& privateKeyPem) override {
    return attempt("log in as " + user, [&] { connection().login(user, privateKeyPem); });
  }

  std::optional<std::vector<RemoteEntry>> list(const std::string& folder) override {
    std::optional<std::vector<RemoteEntry>> entries;
    attempt("list " + folder, [&] { entries = connection().list(folder); });
    return entries;
  }

  std::optional<RemoteKind> stat(const std::string& path) override {
    std::optional<RemoteKind> kind;
    attempt("examine " + path, [&] { kind = connection().stat(path); });
    return kind;
  }

  bool makeFolder(const std::string& path) override {
    return attempt("create " + path, [&] { connection().makeFolder(path); });
  }

  bool upload(const fs::path& localFile, const std::string& remoteFile) override {
    // Our own file below the practice folder, which others may write: no link, pipe or device is sent instead.
    return attempt("upload " + remoteFile,
                   [&] { connection().write(remoteFile, readPlainFile(localFile, connection().largestFile())); });
  }

  bool download(const std::string& remoteFile, const fs::path& localFile, std::uint64_t mostBytes) override {
    // The file comes under a short name of its own beside its place, and takes its place only when it is whole:
    // no reader sees half of it, and a name near the longest a file may have still gets one.
    const fs::path partial = localFile.parent_path() / (".sftp-" + randomUuid() + ".part");
    const bool whole = attempt("download " + remoteFile, [&] {
      connection().readInto(remoteFile, partial, mostBytes);
      fs::rename(partial, localFile);
    });
    if (!whole) {
      std::error_code ignored;
      fs::remove(partial, ignored);
    }
    return whole;
  }

  bool remove(const std::string& file) override {
    return attempt("remove " + file, [&] { connection().remove(file); });
  }

  bool rename(const std::string& from, const std::string& to) override {
    return attempt("rename " + from + " to " + to, [&] { connection().rename(from, to); });
  }

  std::string lastError() const override { return lastError_; }

 private:
  Connection& connection() {
    if (!connection_) throw std::runtime_error("not connected");
    return *connection_;
  }

  bool attempt(const std::string& action, auto operation) {
    try {
      operation();
      return true;
    } catch (const std::runtime_error& error) {
      // The action names remote files and the library quotes the server: a log takes the text as it is.
      lastError_ = printable("Cannot " + action + ": " + error.what());
      return false;
    }
  }

  std::optional<Connection> connection_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<SftpClient> makeSftpClient() { return std::make_unique<LibsshClient>(); }

}  // namespace platform
