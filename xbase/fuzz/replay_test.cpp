// Replays the fuzzers' seeds, whole and damaged, and the inputs that they once stopped on. A crash, a hang or any
// exception but an engine error fails; the sanitizer build watches for the rest.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <random>

#include "testkit/temp_dir.h"
#include "xbase/fuzz/targets.h"

namespace xb::fuzz {
namespace {

void replay(void (*exercise)(std::string_view, const std::filesystem::path&)) {
  const testkit::TempDir folder;
  const std::map<std::string, std::string> seeds = seedsFrom(QX_CORPUS_DIR);
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(1);
  for (const auto& [name, seed] : seeds) {
    SCOPED_TRACE(name);
    exercise(seed, folder.path());
    for (int round = 0; round < 20; ++round) {
      std::string damaged = seed;
      for (int changed = 0; changed < 4;) {
        char& byte = damaged[random() % damaged.size()];
        if (byte == 0 || byte == ' ') continue;  // mostly padding
        byte = static_cast<char>(random());
        ++changed;
      }
      exercise(damaged, folder.path());
    }
  }
}

TEST(FuzzSeeds, TableAndMemoReaders) { replay(exerciseTable); }
TEST(FuzzSeeds, IndexReader) { replay(exerciseIndex); }

// A length read from a file must not take memory before it is checked against what the file holds: these inputs
// state lengths of gigabytes in files of a few kilobytes.
TEST(FuzzRegressions, TakeNoMemoryForWhatTheirFilesDoNotHold) {
  const testkit::TempDir folder;
  const std::map<std::string, std::string> inputs = regressionsFrom(QX_REGRESSIONS_DIR);
  ASSERT_FALSE(inputs.empty());
  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(name);
    exerciseTable(input, folder.path());
    exerciseIndex(input, folder.path());
  }
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 1 << 20) << "KiB at the most";  // the sanitizers' own take a few hundred MiB
}

}  // namespace
}  // namespace xb::fuzz
