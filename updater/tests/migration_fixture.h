// A practice for the updater's migrations, with the step log open and the run's state at hand.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "testkit/practice_fixture.h"
#include "updater/run_state.h"

namespace updater {

// The rows of a table that repairs kept in data\save before deleting them, over all its dated copies, oldest first.
inline std::vector<testkit::Record> keptRows(const testkit::Practice& practice, const std::string& table) {
  std::vector<platform::FileInfo> copies = platform::listFiles(practice.path("data\\save"), table + "_*.dbf");
  std::ranges::sort(copies, {}, [](const platform::FileInfo& file) { return file.path; });
  std::vector<testkit::Record> rows;
  for (const platform::FileInfo& copy : copies) {
    for (testkit::Record& row : practice.rows("data\\save\\" + copy.path.stem().string())) rows.push_back(row);
  }
  return rows;
}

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

  std::vector<testkit::Record> kept(const std::string& table) const { return keptRows(practice, table); }

  RunState run;
  std::vector<std::string> screen;
};

}  // namespace updater
