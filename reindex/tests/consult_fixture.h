// A practice with the four tables of the consult references, and a reindex run over it with its Index.Log.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"
#include "reindex/state.h"
#include "reindex/tests/log_lines.h"
#include "testkit/practice_fixture.h"

namespace reindex {

struct Row {
  std::string table;
  xb::FieldValues values;
};

// A row of one of the four tables as "LOC/reference/type/patient", trimmed, for the rows that are not deleted.
inline std::vector<std::string> summary(const testkit::Practice& practice, const std::string& table) {
  const char* field = table == "vc6Con" ? "c6conref" : table == "vc6Order" ? "o6jobnum" : "conrefnum";
  std::vector<std::string> rows;
  for (const testkit::Record& row : practice.rows(table)) {
    std::string line = row["location"].text() + "/" + std::string(platform::trim(row[field].text()));
    if (table == "vConsult") line += "/" + row["type"].text();
    line += "/" + std::string(platform::trim(row["refnum"].text()));
    rows.push_back(line);
  }
  return rows;
}

class ConsultReferences : public testkit::PracticeFixture {
 protected:
  explicit ConsultReferences(std::vector<std::string> locations = {""})
      : PracticeFixture({.tables = {"vConsult", "vConSpec", "vc6Con", "vc6Order"}, .locations = std::move(locations)}) {
    ctx.session.settings().hideDeleted = true;
    ctx.slocation_ = "   ";
    ctx.flocation_ = practice.rows("vDefault").size() > 1;
    run.log.create(practice.path("Index.Log"));
  }

  void add(const std::vector<Row>& rows) {
    for (const Row& row : rows) practice.add(row.table, row.values);
  }
  std::vector<std::string> logged() {
    qkLogClose(run.log);
    return logLines(practice);
  }
  double counter(std::string_view location = "") const {
    return practice.row("vDefault", {{"location", std::string(location)}})["conref1"].number();
  }

  reindex::Run run{ctx, CommandWords{}};
};

class MultiLocation : public ConsultReferences {
 protected:
  MultiLocation() : ConsultReferences({"NTH", "STH"}) {}
};

}  // namespace reindex
