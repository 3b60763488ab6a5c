// A practice with the supplier catalogues, and the ways the catalogue tests look at them. Header only.
#pragma once

#include <string>
#include <vector>

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace catalogue {

inline std::vector<std::string> catalogueTables() {
  return {"vLenDatasr",    "vLenDatatr",    "vmframes",      "vmframet",      "vmcls",           "vmclt",
          "vmsundrys",     "vmsundryt",     "vClRangesr",    "vClRangetr",    "vStockAvails",    "vStockAvailt",
          "vWholeSales",   "vWholeSalet",   "vrxrangeSr",    "vrxrangeTr",    "vStkRangSr",      "vStkRangTr",
          "vvacompaSr",    "vvacompaTr",    "vPersonpSr",    "vPersonpTr",    "VCOMPATIBILITYS", "VCOMPATIBILITYT",
          "VREQUIREMENTS", "VREQUIREMENTT", "VGMEMBERSHIPS", "VGMEMBERSHIPT", "VPARAMETERS",     "VPARAMETERT",
          "vpbsdrugs",     "vpbsdrugt",     "vLenCode",      "vFrame",        "vClCode",         "vProduct",
          "vCode",         "vlabconfig",    "vTesProduct",   "vTesComputer",  links::kSftpTable, "vSupMaster"};
}

class CatalogueFixture : public testkit::PracticeFixture {
 protected:
  CatalogueFixture() : PracticeFixture({.tables = catalogueTables(), .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.session.settings().lockWait = std::chrono::milliseconds(0);
  }

  // Puts a file among the location's master files and gives its path.
  std::string masterFile(const std::string& name, std::string_view text, const std::string& location = "NTH") {
    const std::string path = "syncwell\\masterfiles\\" + location + "\\" + name;
    practice.writeFile(path, text);
    return path;
  }

  // The fields of the live rows, joined by "|", in record order.
  std::vector<std::string> rows(std::string_view table, std::initializer_list<const char*> fields) const {
    std::vector<std::string> texts;
    for (const testkit::Record& row : practice.rows(table)) {
      std::string text;
      bool first = true;
      for (const char* field : fields) {
        text += (first ? "" : "|") + row[field].text();
        first = false;
      }
      texts.push_back(text);
    }
    return texts;
  }

  std::vector<std::string> log() const { return testkit::logEntries(practice); }
};

}  // namespace catalogue
