// A practice of two locations with the clinical records' switch on at the other location only, a patient 12 whom the
// cloud knows and a fake cloud that accepts every post.
#pragma once

#include <string>
#include <vector>

#include "link/run_settings.h"
#include "platform/files.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice_fixture.h"

namespace exporter {

class ClinicalExport : public testkit::PracticeFixture {
 protected:
  ClinicalExport(std::vector<std::string> tables, std::string copyFolder)
      : PracticeFixture({.tables = withCommonTables(std::move(tables)), .locations = {"NTH", "STH"}}),
        copyFolder_(std::move(copyFolder)) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setSwitch("AppSyncJob", "NTH");
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    practice.addAll("VPatient", {{{"refnum", "     11"}}, {{"refnum", "     12"}, {"tulopatid", " cloud-12"}}});
  }

  std::string lastPosted() const { return cloud.requests().at(cloud.requests().size() - 1).body; }
  // The local copies of STH.
  std::vector<platform::FileInfo> copies() const { return platform::listFiles(practice.path(copyFolder_ + "\\STH")); }

  testkit::FakeCloud cloud;

 private:
  static std::vector<std::string> withCommonTables(std::vector<std::string> tables) {
    tables.insert(tables.end(), {"vCode", "vDoctor", "VPatient", "vsftpcfg"});
    return tables;
  }

  std::string copyFolder_;
};

}  // namespace exporter
