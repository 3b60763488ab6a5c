// The libFuzzer entry points; QX_FUZZ_TARGET names one function of targets.h.
#include <cstdint>

#include "platform/files.h"
#include "testkit/temp_dir.h"
#include "xbase/fuzz/targets.h"

// Puts the seeds and the regressions into the folder named first on the command line.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc < 2 || !std::filesystem::is_directory((*argv)[1])) return 0;
  for (const auto& seeds : {xb::fuzz::seedsFrom(QX_CORPUS_DIR), xb::fuzz::regressionsFrom(QX_REGRESSIONS_DIR)}) {
    for (const auto& [name, seed] : seeds) platform::writeFile(std::filesystem::path((*argv)[1]) / name, seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testkit::TempDir folder;
  xb::fuzz::QX_FUZZ_TARGET({reinterpret_cast<const char*>(data), size}, folder.path());
  return 0;
}
