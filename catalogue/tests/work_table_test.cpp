#include "catalogue/work_table.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "testkit/temp_dir.h"

namespace catalogue {
namespace {

using testing::ElementsAre;

// Whether the file is taken for UTF-8 also when a character lies across two of the blocks it is read in.
TEST(WorkTable, TellsUtfEightFromOtherBytesAcrossItsBlocks) {
  testkit::TempDir folder;
  const WorkTableLayout layout("T_source", {{2, 4}});
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"a,b\n", false},
      {"\xEF\xBB\xBF"
       "a,b\n",
       true},
      {"a,Caf\xC3\xA9\n", true},
      {"a,Caf\xE9\n", false},
      {"a,\xC3\n", false},
      {"a,\xED\xA0\x80\n", false},  // a surrogate
      {std::string((1 << 20) - 1, 'x') + "\xC3\xA9\n", true},
      {std::string((1 << 20) - 1, 'x') + "\xC3" + "e\n", false},
  };
  for (const auto& one : cases) {
    platform::writeFile(folder.path() / "file.csv", one.text);
    EXPECT_EQ(WorkTable(layout, folder.path() / "file.csv").utf8(), one.utf8) << one.text.substr(0, 12);
  }

  platform::writeFile(folder.path() / "file.csv", "a,Caf\xC3\xA9,x\nlong value\n");
  std::vector<platform::CsvRow> lines;
  WorkTable(layout, folder.path() / "file.csv").forEachLine(1252, [&](const platform::CsvRow& line) {
    lines.push_back(line);
  });
  EXPECT_THAT(lines, ElementsAre(platform::CsvRow{"a", "Caf\xE9"}, platform::CsvRow{"long", ""}));
}

}  // namespace
}  // namespace catalogue
