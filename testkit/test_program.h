// A program context for a test: its clock only pretends to wait, and what it shows is collected.
// Header only; link the test with `runtime`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/context_core.h"

namespace testkit {

// Stands still but for sleep() and set(). Starts at 21 December 2026, 16:16:05 local time, ten hours ahead of UTC.
class FakeClock : public runtime::Clock {
 public:
  FakeClock() { set(xb::DateTime::of(xb::Date::fromYmd(2026, 12, 21), 16, 16, 5)); }

  void set(xb::DateTime local) { instant_ += std::chrono::seconds(local.secondsSince(now())); }

  Instant instant() const override { return instant_; }
  int bias(Instant) const override { return biasMinutes; }
  void sleep(std::chrono::milliseconds duration) override {
    instant_ += duration;
    slept += duration;
    if (afterSleep) afterSleep();
  }

  int biasMinutes = -600;
  std::chrono::milliseconds slept{0};
  std::function<void()> afterSleep;  // what others do while the program waits

 private:
  Instant instant_;
};

// The tables of the folder's `data` are on the search path.
struct TestProgram {
  explicit TestProgram(const std::filesystem::path& programFolder) : ctx(programFolder, clock) {
    ctx.session.settings().searchPath = {"Data"};
    ctx.notifier.log = [this](const std::string& text) { shown.push_back(text); };
  }

  FakeClock clock;
  std::vector<std::string> shown;
  runtime::Context ctx;
};

}  // namespace testkit
