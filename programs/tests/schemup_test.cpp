/*
 * Runs the schemup program on a test practice, once with a structure table that differs from the
 * practice by one field and once with a word it does not take. The results are read from its
 * output, its step log and the practice's tables.
 */
#include <gmock/gmock.h>

#include "schema/structure_table.h"
#include "testkit/capture.h"
#include "testkit/practice.h"

namespace {

using testing::HasSubstr;
using testkit::capture;

std::string folderSetting(const std::filesystem::path& folder) { return "QUORLEX_FOLDER=" + folder.string(); }

TEST(Schemup, UpdatesThePracticeItIsPointedAt) {
  testkit::Practice practice({.tables = testkit::allTables()});  // the reindex runs need every table
  practice.add("vPatient", {{"refnum", 12}, {"surname", "Nguyen"}});
  std::vector<schema::TableDefinition> standard;
  for (const char* name : {"vDefault", "vIX", "vPatient", "vCode", "vConsult", "vSpec"}) {
    standard.push_back(schema::table(name));
  }
  // Index 2 is vPatient, by its place in the list of names above. This field is the one difference
  // from the practice's own tables, hence "1 table has been changed" below.
  standard[2].structure.fields.push_back({.name = "PRONOUNS", .type = 'C', .length = 20});
  schema::writeStructureTable(practice.folder(), standard);
  practice.writeFile("sorvek.exe");

  const testkit::Captured run = capture({"env", folderSetting(practice.folder()), QX_SCHEMUP});
  // Every step came through, so the end lists none.
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("1 table has been changed"));
  EXPECT_THAT(run.out, HasSubstr("Completed upDBF"));
  EXPECT_THAT(run.out, testing::Not(HasSubstr("These steps did not run:")));
  EXPECT_THAT(run.out, HasSubstr("Update has been completed"));
  EXPECT_TRUE(practice.exists("vwStru.old"));
  // The row added before the run keeps its value, and the new column is blank in it.
  EXPECT_EQ(practice.row("vPatient")["surname"].text(), "Nguyen");
  EXPECT_EQ(practice.row("vPatient")["pronouns"].text(), "");
  EXPECT_THAT(practice.readFile("schemup.txt"), HasSubstr("Schemup Cobalt : started on"));
}

TEST(Schemup, AnyWordGetsTheUsage) {
  const testkit::Practice practice;
  const testkit::Captured run = capture({"env", folderSetting(practice.folder()), QX_SCHEMUP, "ALL"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, testing::StartsWith("usage: schemup\n"));
  // The usage error comes before the step log is opened.
  EXPECT_FALSE(practice.exists("schemup.txt"));
}

}  // namespace
