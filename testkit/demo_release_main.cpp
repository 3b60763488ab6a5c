// The release of the demo: a structure standard that differs from the demo practice's tables, and what the
// updater made of them.
//   demo_release FOLDER          writes FOLDER/vwStru.dbf: VPATIENT.SURNAME widened, VPATIENT.PRONOUNS and the
//                                table VRECALLNOTE new; and fills the release's tables of data\: the standard codes
//                                (the practice's group headers, the header LE and two new codes) and the four lab
//                                lens-code tables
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

// The release's own tables, which the demo practice has empty.
void fillReleaseTables(const std::filesystem::path& folder) {
  xb::Session session(folder);
  session.settings().hideDeleted = true;
  xb::WorkArea& standard = session.use("data\\vcode1", {.alias = "c1", .mode = xb::OpenMode::Exclusive});
  xb::WorkArea& codes = session.use("data\\vcode", {.alias = "co", .mode = xb::OpenMode::Shared});
  for (codes.goTop(); !codes.eof(); codes.skip()) {
    if (codes.text("group") != "**") continue;
    standard.append({{"group", "**"}, {"code", codes.text("code")}, {"descptn", codes.text("descptn")},
                     {"codelen", codes.number("codelen")}, {"desclen", codes.number("desclen")}});
  }
  standard.append({{"group", "**"}, {"code", "LE"}, {"descptn", "Lens Extra (Tint/Coating/Hardening)"},
                   {"codelen", 9}});
  standard.append({{"group", "PY"}, {"code", "GIFT"}, {"descptn", "Gift voucher"}});
  standard.append({{"group", "JS"}, {"code", "Remake"}, {"descptn", "Remake at the lab"}});
  session.closeAll();
  struct LabLens {
    const char* table;
    const char* supplier;
  };
  for (const LabLens& lab : {LabLens{"OSAlensCode", "OSA"}, LabLens{"CITlensCode", "CIT"},
                             LabLens{"PRElensCode", "PRE"}, LabLens{"WALlensCode", "WAL"}}) {
    xb::WorkArea& lenses = session.use(std::string("data\\") + lab.table, {.mode = xb::OpenMode::Exclusive});
    lenses.append({{"supplier", lab.supplier}, {"lcsup", "SV150"}, {"supdesc", "Single vision 1.50 hard coat"},
                   {"type", "SV"}, {"lcuser1", "Single Vision"}});
    lenses.append({{"supplier", lab.supplier}, {"lcsup", "PR160"}, {"supdesc", "Progressive 1.60 AR"},
                   {"type", "PROG"}, {"lcuser1", "Progressive"}});
    session.closeAll();
  }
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
    fillReleaseTables(argv[1]);
  } else {
    std::cerr << "usage: demo_release FOLDER [--show]\n";
    return 2;
  }
} catch (const std::exception& error) {
  std::cerr << "demo_release: " << error.what() << '\n';
  return 1;
}
