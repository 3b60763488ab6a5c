// The libFuzzer entry points; QX_FUZZ_TARGET names one function of targets.h, QX_FUZZ_NAME its folders of inputs.
#include <cstdint>

#include "platform/files.h"
#include "runtime/fuzz/targets.h"

// Puts the seeds and the regressions into the folder named first on the command line.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc < 2 || !std::filesystem::is_directory((*argv)[1])) return 0;
  for (const char* kind : {"seeds", "regressions"}) {
    const auto inputs = runtime::fuzz::inputsFrom(std::filesystem::path(QX_FUZZ_INPUTS) / kind / QX_FUZZ_NAME);
    for (const auto& [name, input] : inputs) platform::writeFile(std::filesystem::path((*argv)[1]) / name, input);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runtime::fuzz::QX_FUZZ_TARGET({reinterpret_cast<const char*>(data), size});
  return 0;
}
