// Replays the text fuzzers' seeds, whole and damaged, and the inputs that they once stopped on. A crash, a hang or
// an exception the reader does not report fails; the sanitizer build watches for undefined behaviour.
#include <gtest/gtest.h>

#include <random>

#include "runtime/fuzz/targets.h"

namespace runtime::fuzz {
namespace {

const struct {
  const char* name;
  void (*exercise)(std::string_view);
} kTargets[] = {
    {"expression", exerciseExpression}, {"json", exerciseJson},         {"ini", exerciseIni},
    {"csv", exerciseCsv},               {"settings", exerciseSettings}, {"dates", exerciseDates},
};

std::map<std::string, std::string> inputs(const char* kind, const char* target) {
  return inputsFrom(std::filesystem::path(QX_FUZZ_INPUTS) / kind / target);
}

TEST(TextFuzzSeeds, WholeAndDamaged) {
  std::mt19937 random(1);
  for (const auto& target : kTargets) {
    const auto seeds = inputs("seeds", target.name);
    ASSERT_FALSE(seeds.empty()) << target.name;
    for (const auto& [name, seed] : seeds) {
      SCOPED_TRACE(std::string(target.name) + "/" + name);
      target.exercise(seed);
      for (int round = 0; round < 50 && !seed.empty(); ++round) {
        std::string damaged = seed;
        for (int changed = 0; changed < 3; ++changed) damaged[random() % damaged.size()] = static_cast<char>(random());
        target.exercise(damaged);
        target.exercise(damaged.substr(0, random() % damaged.size()));
      }
    }
  }
}

// Each input here once met undefined behaviour or read memory that no one wrote: a signed time part, a number beyond
// any integer in a setting, a time zone or a JSON number.
TEST(TextFuzzRegressions, ReadWithoutFault) {
  size_t count = 0;
  for (const auto& target : kTargets) {
    for (const auto& [name, input] : inputs("regressions", target.name)) {
      SCOPED_TRACE(std::string(target.name) + "/" + name);
      target.exercise(input);
      ++count;
    }
  }
  EXPECT_GE(count, 4u);
}

}  // namespace
}  // namespace runtime::fuzz
