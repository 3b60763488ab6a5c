// The release of the demo: a structure standard that differs from the demo practice's tables, and what the
// updater made of them.
//   demo_release FOLDER          writes FOLDER/vwStru.dbf: VPATIENT.SURNAME widened, VPATIENT.PRONOUNS and the
//                                table VRECALLNOTE new
//   demo_release FOLDER --show   prints those fields, the row counts and whether the tables are in the container
#include <iostream>
#include <string_view>

#include "schema/structure_table.h"
#include "xbase/container.h"
#include "xbase/session.h"

namespace {

std::vector<schema::TableDefinition> release() {
  std::vector<schema::TableDefinition> tables = schema::tables();
  for (schema::TableDefinition& table : tables) {
    if (xb::upper(table.name) != "VPATIENT") continue;
    for (xb::Field& field : table.structure.fields) {
      if (field.name == "SURNAME") field.length = 40;
    }
    table.structure.fields.push_back({.name = "PRONOUNS", .type = 'C', .length = 20});
  }
  tables.push_back({.name = "vRecallNote",
                    .structure = {.fields = {{.name = "LOCATION", .type = 'C', .length = 3},
                                             {.name = "REFNUM", .type = 'C', .length = 7},
                                             {.name = "NOTE", .type = 'M', .length = 4}}}});
  return tables;
}

void show(const std::filesystem::path& folder) {
  xb::Session session(folder);
  xb::Container& container = session.openContainer("data\\Quorlex", xb::OpenMode::Shared);
  for (const char* name : {"vPatient", "vRecallNote"}) {
    if (!session.findTable(std::string("data\\") + name)) {
      std::cout << name << ": no table\n";
      continue;
    }
    const std::string table = std::string("data\\") + name;
    xb::WorkArea* opened = nullptr;
    try {
      opened = &session.use(table);
    } catch (const xb::Error&) {  // the updater leaves the index files to the reindex program
      opened = &session.use(table, {.withoutIndex = true});
    }
    xb::WorkArea& area = *opened;
    std::cout << name << ": " << area.reccount() << " rows, " << area.columns().size() << " fields, "
              << (container.member(area.path()) ? "in the container" : "free") << ", "
              << (area.tags().empty() ? "no index tags yet" : std::to_string(area.tags().size()) + " tags") << '\n';
    for (const xb::Column& column : area.columns()) {
      if (column.name == "SURNAME" || column.name == "PRONOUNS" || column.name == "NOTE") {
        std::cout << "  " << column.name << " " << column.type << " " << column.length << '\n';
      }
    }
    if (area.hasField("surname")) {
      area.goTop();
      std::cout << "  first patient: " << area.trimmed("surname") << '\n';
    }
    session.close(area.alias());
  }
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 3 && std::string_view(argv[2]) == "--show") {
    show(argv[1]);
  } else if (argc == 2) {
    schema::writeStructureTable(argv[1], release());
  } else {
    std::cerr << "usage: demo_release FOLDER [--show]\n";
    return 2;
  }
} catch (const std::exception& error) {
  std::cerr << "demo_release: " << error.what() << '\n';
  return 1;
}
