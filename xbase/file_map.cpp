#include "xbase/file_map.h"

#include <linux/magic.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "xbase/file.h"

namespace xb {
namespace {

// The view spans all that the main program can address, whatever the size of the file now: a file that grows
// needs no new view, since a page of it can be touched once the file reaches it.
constexpr uint64_t kViewLength = uint64_t{File::kMaxSize} + 1;

// File systems whose files share one page cache with every process of the host. Anything else (a network
// share's client above all: NFS, SMB, a FUSE file system) is read through system calls.
bool isLocal(int descriptor) {
  struct statfs system {};
  if (::fstatfs(descriptor, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

uint64_t sizeOf(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// A touch of a page that the file no longer reaches (another process shortened it) is a SIGBUS. Inside a copy,
// the handler takes the thread back out of it; any other SIGBUS goes where it went before.
thread_local sigjmp_buf* copying __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction before {};

void onBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* const copy = copying) {
    copying = nullptr;
    siglongjmp(*copy, 1);
  }
  if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(signal, info, context);
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) return before.sa_handler(signal);
  ::sigaction(SIGBUS, &before, nullptr);  // the fault comes again, and takes its usual course
}

void guardCopies() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // Not deferred: the jump out of the handler then leaves the signal unblocked without saving the mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &before);
  });
}

// Runs `touch` over the view; false when it met a page that the file no longer reaches.
template <typename Touch>
bool guarded(const Touch& touch) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  copying = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  touch();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copying = nullptr;
  return true;
}

// The views of files whose handles were closed, kept for the next handle on the same file: their pages stand
// mapped, where a new view takes a fault at the first touch of each, and a view let go costs the unmapping of
// every page it touched. Such a view belongs to an open of its own, never to the handle's: a view holds its open
// for as long as it stands, and the locks of an open go only with it. A kept view holds its file, a deleted one
// too, until it is pushed out.
class KeptViews {
 public:
  static constexpr size_t kMost = 16;

  const char* take(uint64_t device, uint64_t inode) {
    const std::lock_guard guard(mutex_);
    for (size_t i = kept_.size(); i-- > 0;) {
      if (kept_[i].device != device || kept_[i].inode != inode) continue;
      const char* const base = kept_[i].base;
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      return base;
    }
    return nullptr;
  }

  void keep(uint64_t device, uint64_t inode, const char* base) {
    const char* pushedOut = nullptr;
    {
      const std::lock_guard guard(mutex_);
      if (kept_.size() == kMost) {
        pushedOut = kept_.front().base;
        kept_.erase(kept_.begin());
      }
      kept_.push_back({device, inode, base});
    }
    if (pushedOut) ::munmap(const_cast<char*>(pushedOut), kViewLength);
  }

 private:
  struct Kept {
    uint64_t device, inode;
    const char* base;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;  // the last let go last
};

KeptViews& keptViews() {
  static KeptViews* const views = new KeptViews;  // never destroyed: handles may close during the exit
  return *views;
}

// A view through an open of the file's own, so that the view can outlive the handle without its locks; through
// the handle's open when the file cannot be opened again (then the view goes with the handle).
const char* mapped(int descriptor, bool& ownOpen) {
  const int own = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
  ownOpen = own >= 0;
  void* const base = ::mmap(nullptr, kViewLength, PROT_READ, MAP_SHARED, ownOpen ? own : descriptor, 0);
  if (ownOpen) ::close(own);
  return base == MAP_FAILED ? nullptr : static_cast<const char*>(base);
}

}  // namespace

std::unique_ptr<FileMap> FileMap::of(int descriptor) {
  if (!isLocal(descriptor)) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  const uint64_t device = status.st_dev, inode = status.st_ino;
  bool keepable = true;
  const char* base = keptViews().take(device, inode);
  if (!base) base = mapped(descriptor, keepable);
  if (!base) return nullptr;
  guardCopies();
  return std::unique_ptr<FileMap>(new FileMap(descriptor, base, keepable ? device : 0, keepable ? inode : 0,
                                              static_cast<uint64_t>(status.st_size)));
}

FileMap::FileMap(int descriptor, const char* base, uint64_t device, uint64_t inode, uint64_t size)
    : descriptor_(descriptor), base_(base), device_(device), inode_(inode), size_(size) {}

FileMap::~FileMap() {
  // A file deleted already is opened by nobody again: its view goes, and the file's room with it.
  struct stat status {};
  const bool linked = ::fstat(descriptor_, &status) == 0 && status.st_nlink > 0;
  if ((device_ == 0 && inode_ == 0) || !linked) {
    ::munmap(const_cast<char*>(base_), kViewLength);
  } else {
    keptViews().keep(device_, inode_, base_);
  }
}

bool FileMap::reaches(uint64_t offset, size_t size) const {
  const uint64_t end = offset + size;
  if (end > kViewLength || end < offset) return false;
  if (end > size_.load(std::memory_order_relaxed)) {
    const uint64_t now = sizeOf(descriptor_);
    size_.store(now, std::memory_order_relaxed);
    if (end > now) return false;
  }
  return true;
}

bool FileMap::copy(uint64_t offset, char* to, size_t size) const {
  if (!reaches(offset, size)) return false;
  if (guarded([&] { std::memcpy(to, base_ + offset, size); })) return true;
  size_.store(sizeOf(descriptor_), std::memory_order_relaxed);
  return false;
}

std::optional<size_t> FileMap::copyToEnd(uint64_t offset, char* to, size_t size) const {
  if (offset + size > kViewLength || offset + size < offset) return std::nullopt;
  if (offset + size > size_.load(std::memory_order_relaxed)) {
    const uint64_t now = sizeOf(descriptor_);
    size_.store(now, std::memory_order_relaxed);
    size = static_cast<size_t>(std::min<uint64_t>(size, now > offset ? now - offset : 0));
  }
  if (size == 0 || guarded([&] { std::memcpy(to, base_ + offset, size); })) return size;
  size_.store(sizeOf(descriptor_), std::memory_order_relaxed);
  return std::nullopt;
}

const char* FileMap::hint(uint64_t offset) const { return offset < kViewLength ? base_ + offset : nullptr; }

bool FileMap::holds(uint64_t offset, const char* with, size_t size) const {
  if (!reaches(offset, size)) return false;
  bool same = false;
  if (guarded([&] { same = std::memcmp(base_ + offset, with, size) == 0; })) return same;
  size_.store(sizeOf(descriptor_), std::memory_order_relaxed);
  return false;
}

}  // namespace xb
