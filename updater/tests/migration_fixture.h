// A practice for the updater's migrations, with the step log open and the run's state at hand.
#pragma once

#include <gmock/gmock.h>

#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "testkit/practice_fixture.h"
#include "updater/run_state.h"

namespace updater {

class MigrationFixture : public testkit::PracticeFixture {
 protected:
  explicit MigrationFixture(const testkit::PracticeOptions& options) : PracticeFixture(options) {
    run.screen = [this](const std::string& line) { screen.push_back(line); };
    runtime::quorlexconfig(ctx);
    ctx.oquorlex_->LogCreate("schemup.txt");
    ctx.scountry_ = options.country;
  }
  ~MigrationFixture() override { ctx.session.closeAll(); }

  std::string log() {
    ctx.oquorlex_->LogClose();
    const std::string text = practice.readFile("schemup.txt");
    ctx.oquorlex_->LogOpen();
    return text;
  }

  // The rows that a repair kept before deleting them.
  std::vector<testkit::Record> kept(const std::string& table) {
    return practice.rows("data\\save\\" + table + "_20261221");
  }

  RunState run;
  std::vector<std::string> screen;
};

}  // namespace updater
