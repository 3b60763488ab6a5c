#include "xbase/file_map.h"

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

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

}  // namespace

std::unique_ptr<FileMap> FileMap::of(int descriptor) {
  if (!isLocal(descriptor)) return nullptr;
  void* const base = ::mmap(nullptr, kViewLength, PROT_READ, MAP_SHARED, descriptor, 0);
  if (base == MAP_FAILED) return nullptr;
  guardCopies();
  return std::unique_ptr<FileMap>(new FileMap(descriptor, static_cast<const char*>(base), sizeOf(descriptor)));
}

FileMap::FileMap(int descriptor, const char* base, uint64_t size) : descriptor_(descriptor), base_(base), size_(size) {}

FileMap::~FileMap() { ::munmap(const_cast<char*>(base_), kViewLength); }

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

bool FileMap::holds(uint64_t offset, const char* with, size_t size) const {
  if (!reaches(offset, size)) return false;
  bool same = false;
  if (guarded([&] { same = std::memcmp(base_ + offset, with, size) == 0; })) return same;
  size_.store(sizeOf(descriptor_), std::memory_order_relaxed);
  return false;
}

}  // namespace xb
