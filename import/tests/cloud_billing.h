// A practice of two locations whose cloud serves bills, counter sales and payments, for the tests of their imports.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "import/frame.h"
#include "import/kinds.h"
#include "link/run_settings.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace importer::test {

using Texts = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> billingTables() {
  return {"vAccount", "vAccItem", "vCSale",  "vCSItem", "vPayment", "vPayItem", "VPatient",  "VPatFlag",
          "vCode",    "vItem",    "vClCode", "vFrame",  "vProduct", "vBBPay",   "vlockfile", "vsftpcfg"};
}

// A JSON object of texts; a key with "[0]." in it makes an element of an array.
inline platform::Json record(const Pairs& members) {
  platform::Json json = platform::Json::object();
  for (const auto& [key, value] : members) json.set(key, platform::Json(value));
  return json;
}

class CloudBilling : public testkit::PracticeFixture {
 protected:
  explicit CloudBilling(std::vector<std::string> locations = {"NTH", "STH"})
      : PracticeFixture({.tables = billingTables(), .locations = std::move(locations)}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = runtime::vmultibranch(ctx);  // as the entry point does
    ctx.slocation_ = served();
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "south");
    practice.setSwitch("NewSpecJob", served());
  }

  std::string served() const { return practice.rows("vDefault").size() > 1 ? "STH" : ""; }
  std::string folder(const Kind& kind, std::string_view part) const {
    return "syncwell\\" + std::string(kind.name) + "\\" + (served().empty() ? "" : served() + "\\") +
           std::string(part) + "\\";
  }

  // Serves the records, and the acknowledgement pages, and runs the kind's import for the served location.
  bool run(const Kind& kind, const std::vector<platform::Json>& records,
           const std::vector<std::string>& ackPages = {}) {
    std::vector<std::string> texts;
    for (const platform::Json& one : records) texts.push_back(one.compact());
    cloud.servePages(std::string(kind.recordEndpoint) + "/", texts);
    cloud.servePages(std::string(kind.ackEndpoint) + "/", ackPages);
    return ProcessFile(ctx, kind, served(), {});
  }

  size_t queued(const Kind& kind) const { return platform::listFiles(practice.path(folder(kind, "temp"))).size(); }
  size_t archived(const Kind& kind) const { return platform::listFiles(practice.path(folder(kind, "archive"))).size(); }

  std::vector<std::string> posted(const Kind& kind) const {
    std::vector<std::string> bodies;
    for (const auto& request : cloud.requests(std::string(kind.ackEndpoint) + "/")) {
      if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
  }

  Texts logged(const Kind& kind) const { return testkit::logEntries(practice, kind.log); }

  // Another workstation holds the served location's row of vDefault, and with it every counter.
  void holdDefaults() {
    xb::WorkArea& defaults = other.use("data\\vDefault");
    ASSERT_TRUE(defaults.locate([&] { return defaults.text("location") == runtime::xpad(served(), 3); }));
    ASSERT_TRUE(defaults.lockRecord());
  }

  // Marks every row of the tables deleted.
  void empty(std::initializer_list<std::string_view> tables) {
    for (std::string_view table : tables) {
      if (!practice.rows(table).empty()) practice.markDeleted(table, {});
    }
  }

  // Every claim goes stale, as after five minutes, so that the next pass takes every queued file again.
  void claimsExpire() { program.clock.sleep(std::chrono::seconds(301)); }

  testkit::FakeCloud cloud;
};

}  // namespace importer::test
