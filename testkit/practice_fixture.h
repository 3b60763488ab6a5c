#pragma once

#include <gmock/gmock.h>

#include "runtime/errors.h"
#include "testkit/practice_matchers.h"
#include "testkit/test_program.h"

namespace testkit {

// A program at work in a practice, and another workstation that can get in its way.
class PracticeFixture : public testing::Test {
 protected:
  explicit PracticeFixture(const PracticeOptions& options = {}) : practice(options) {}

  void holdExclusively(const std::string& table) { other.use("data\\" + table, {.mode = xb::OpenMode::Exclusive}); }

  void holdFirstRow(const std::string& table) { ASSERT_TRUE(other.use("data\\" + table).lockRecord()); }

  bool otherCanLock(const std::string& table, uint32_t recno) {
    xb::WorkArea& area = other.use("data\\" + table);
    area.goTo(recno);
    const bool locked = area.lockRecord();
    other.closeAll();
    return locked;
  }

  // The other workstation closes its tables once the program has waited that long.
  void releaseAfter(std::chrono::microseconds wait) {
    program.clock.afterSleep = [this, wait] {
      if (program.clock.slept >= wait) other.closeAll();
    };
  }

  Practice practice;
  TestProgram program{practice.folder()};
  runtime::Context& ctx = program.ctx;
  xb::Session& session = ctx.session;
  xb::Session other{practice.folder()};
};

}  // namespace testkit
