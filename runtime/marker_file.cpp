/*
 * Keeps a marker's path twice: in the object for the destructor, and in a fixed slot for the
 * signal handler, which cannot reach the object. The slot is taken before the file is written and
 * freed after the file is removed, so a signal in between still finds the path. The first slot
 * taken installs the handlers; the last one freed puts the previous ones back.
 */
#include "runtime/marker_file.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/files.h"

namespace runtime {
namespace {

// What the signal handler removes: a signal handler may only call unlink() on fixed buffers.
constexpr int kSlots = 4;
std::array<char[4096], kSlots> gMarkers{};
int gTaken = 0;
struct sigaction gPreviousTerm, gPreviousInt;

// The signal is blocked while its handler runs, so the raised one arrives on return and meets the
// restored disposition.
extern "C" void removeMarkersAndEnd(int signal) {
  for (const char* marker : gMarkers) {
    if (marker[0] != '\0') ::unlink(marker);
  }
  ::sigaction(signal, signal == SIGTERM ? &gPreviousTerm : &gPreviousInt, nullptr);
  ::raise(signal);
}

int takeSlot(const std::filesystem::path& file) {
  const std::string& name = file.native();
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gMarkers[slot][0] != '\0') continue;
    // Equal is already too long, because the terminating null needs a byte: 4095 bytes fit.
    if (name.size() >= sizeof gMarkers[slot]) throw std::length_error("the marker's path is too long: " + name);
    if (gTaken++ == 0) {
      struct sigaction action {};
      action.sa_handler = removeMarkersAndEnd;
      ::sigemptyset(&action.sa_mask);
      ::sigaction(SIGTERM, &action, &gPreviousTerm);
      ::sigaction(SIGINT, &action, &gPreviousInt);
    }
    std::memcpy(gMarkers[slot], name.c_str(), name.size() + 1);
    return slot;
  }
  throw std::length_error("too many marker files at once");
}

void releaseSlot(int slot) {
  gMarkers[slot][0] = '\0';
  if (--gTaken == 0) {
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
  }
}

}  // namespace

MarkerFile::MarkerFile(std::filesystem::path file, std::string_view contents)
    : file_(std::move(file)), slot_(takeSlot(file_)) {
  try {
    platform::replaceFile(file_, contents);
  } catch (const std::exception&) {
    // No destructor runs for an object whose constructor threw, so the slot is given back here.
    releaseSlot(slot_);
    throw;
  }
}

MarkerFile::~MarkerFile() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
  releaseSlot(slot_);
}

}  // namespace runtime
