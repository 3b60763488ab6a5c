// The structure pass against fixture practices whose standard matches their tables or differs from them.
#include "updater/structure.h"

#include <gmock/gmock.h>

#include "runtime/configuration.h"
#include "schema/structure_table.h"
#include "testkit/practice_fixture.h"
#include "xbase/change_mark.h"
#include "xbase/container.h"
#include "xbase/file.h"

namespace updater {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Gives a copy, so a test can alter its standard without changing the schema that the other tests
// read.
schema::TableDefinition definition(const std::string& name) { return schema::table(name); }

// Points into the table's own field list, so the pointer is good only until fields are added or
// removed. Names are compared exactly and are written in capitals. The result is null for an
// unknown name, and the tests use it directly, so they must name a field that the table has.
xb::Field* fieldOf(schema::TableDefinition& table, std::string_view name) {
  for (xb::Field& field : table.structure.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// A test builds a standard with matching(), changes it, writes it with ship() and runs pass(). It
// then looks at the run state, the screen lines, the log and the files. The standard has to be
// shipped before the pass, which takes its work from it.
class StructurePassTest : public testkit::PracticeFixture {
 protected:
  StructurePassTest() : PracticeFixture({.tables = {"vBBPay", "vConsult", "vRecall"}, .locations = {"", "BRA"}}) {
    // Screen lines are collected for shown(). The log file made below is the one that log() reads
    // back.
    run.screen = [this](const std::string& line) { lines.push_back(line); };
    runtime::quorlexconfig(ctx);
    ctx.oquorlex_->LogCreate("schemup.txt");
    ctx.session.openContainer("data\\Quorlex");
  }

  // The standard as the practice's tables are now.
  std::vector<schema::TableDefinition> matching() {
    std::vector<schema::TableDefinition> tables;
    // The order matters: the tests reach tables by position, with 2 for vBBPay, 3 for vConsult and
    // 4 for vRecall. New names belong at the end.
    for (const char* name : {"vDefault", "vIX", "vBBPay", "vConsult", "vRecall"}) tables.push_back(definition(name));
    return tables;
  }

  void ship(const std::vector<schema::TableDefinition>& tables) {
    schema::writeStructureTable(practice.folder(), tables);
  }

  bool pass() {
    // The tables are closed whatever the result, because the tests read, rename and reopen the
    // files afterwards. True means that the pass went through to its end, not that every table
    // succeeded: single failures are in run.failures.
    const bool done = vUpdateX(ctx, run);
    ctx.session.closeAll();
    return done;
  }

  std::string log() { return practice.readFile("schemup.txt"); }
  // Finds a whole screen line, not a part of one.
  bool shown(const std::string& text) { return std::ranges::find(lines, text) != lines.end(); }

  xb::Structure structureOf(const std::string& table) {
    // A session of its own reads what is on disk and not what the session of the pass may still
    // hold. The index is left aside because the pass removes the index files.
    xb::Session reader(practice.folder());
    reader.openContainer("data\\Quorlex", xb::OpenMode::Shared);
    return reader.structureOf(reader.use("data\\" + table, {.withoutIndex = true}));
  }

  void addPayments() {
    practice.add("vBBPay", {{"location", "NTH"}, {"pkey", "P1"}, {"paytype", "CHEQUE"}, {"note", "first note"}});
    // The second payment has a long memo and is only marked as deleted. A rebuild has to carry
    // over the memo and the mark, and must not drop the row.
    practice.add("vBBPay", {{"location", "NTH"}, {"pkey", "P2"}, {"paytype", "CASH"}, {"note", std::string(600, 'x')}});
    practice.markDeleted("vBBPay", {{"pkey", "P2"}});
  }

  RunState run;
  std::vector<std::string> lines;
};

TEST_F(StructurePassTest, UpToDatePracticeKeepsItsTablesAndRetiresTheStandard) {
  addPayments();
  ship(matching());
  ASSERT_TRUE(pass());

  EXPECT_EQ(run.nchange, 0);
  EXPECT_THAT(run.failures, IsEmpty());
  EXPECT_TRUE(shown("0 table has been changed"));
  // A pass without failures renames the standard, so the next start finds nothing to do.
  EXPECT_FALSE(practice.exists("vwStru.dbf"));
  EXPECT_TRUE(practice.exists("vwStru.old"));
  EXPECT_THAT(log(), Not(HasSubstr("ModTable()")));
  // Nothing was rebuilt, but the tags are gone until the reindex run builds them again.
  EXPECT_EQ(practice.rowsWithDeleted("vBBPay").size(), 2u);
  EXPECT_FALSE(practice.exists("data\\vbbpay.cdx"));
  // Saved copies come from rebuilds, so an untouched table has none.
  EXPECT_FALSE(practice.exists("data\\save\\vbbpay.dbf"));
}

TEST_F(StructurePassTest, RebuildKeepsRowsMarksAndMemosAndANewTableJoinsTheContainer) {
  addPayments();
  std::vector<schema::TableDefinition> standard = matching();
  schema::TableDefinition& payments = standard[2];
  // The payments differ in two ways, a wider field and a new one. The appended vLabNote is in the
  // standard but not yet in the practice.
  fieldOf(payments, "PAYTYPE")->length = 12;
  payments.structure.fields.push_back({.name = "CHECKED", .type = 'L', .length = 1});
  standard.push_back({.name = "vLabNote",
                      .structure = {.fields = {{.name = "LOCATION", .type = 'C', .length = 3},
                                               {.name = "NOTE", .type = 'M', .length = 4}}}});
  ship(standard);
  ASSERT_TRUE(pass());

  EXPECT_THAT(run.failures, IsEmpty());
  // A rebuilt table and a new one count alike, one change each.
  EXPECT_EQ(run.nchange, 2);
  EXPECT_TRUE(shown("Need to modfy table VBBPAY"));
  EXPECT_TRUE(shown("New table VLABNOTE"));
  EXPECT_TRUE(shown("DATA\\VBBPAY contains extra fields"));
  EXPECT_THAT(log(), HasSubstr("ModTable() : FileName=VBBPAY sDir=Data"));

  const xb::Structure rebuilt = structureOf("vBBPay");
  EXPECT_EQ(rebuilt.fields, xb::normalised(payments.structure.fields));
  // The rows are read with the deleted ones included, as the second payment would otherwise be
  // missing from the check.
  const std::vector<testkit::Record> rows = practice.rowsWithDeleted("vBBPay");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].deleted());
  EXPECT_TRUE(rows[1].deleted());
  EXPECT_EQ(rows[0]["paytype"].text(), "CHEQUE");
  EXPECT_EQ(rows[0]["note"].text(), "first note");
  EXPECT_EQ(rows[1]["note"].text(), std::string(600, 'x'));
  // The copy from before the rebuild stays in the save folder.
  EXPECT_TRUE(practice.exists("data\\save\\vbbpay.dbf"));
  // Memo texts live in the fpt file, so a saved dbf without it would not be a usable copy.
  EXPECT_TRUE(practice.exists("data\\save\\vbbpay.fpt"));

  xb::Session reader(practice.folder());
  xb::Container& container = reader.openContainer("data\\Quorlex", xb::OpenMode::Shared);
  EXPECT_TRUE(container.member(practice.path("data\\vlabnote.dbf")));
  EXPECT_TRUE(container.member(practice.path("data\\vbbpay.dbf")));
  EXPECT_EQ(structureOf("vLabNote").fields, xb::normalised(standard.back().structure.fields));
  EXPECT_TRUE(practice.exists("vwStru.old"));
}

TEST_F(StructurePassTest, DroppedAndNarrowedValuesAreCountedInTheLog) {
  addPayments();
  std::vector<schema::TableDefinition> standard = matching();
  schema::TableDefinition& payments = standard[2];
  // Both payments have a note, so dropping the field loses 2 values: the row marked as deleted is
  // counted too. Narrowing the payment type from 7 to 4 cuts "CHEQUE" to "CHEQ", but "CASH" fits,
  // which makes 1 value cut.
  std::erase_if(payments.structure.fields, [](const xb::Field& field) { return field.name == "NOTE"; });
  fieldOf(payments, "PAYTYPE")->length = 4;
  ship(standard);
  ASSERT_TRUE(pass());

  EXPECT_THAT(log(), HasSubstr("ModTable() : field dropped VBBPAY.NOTE, 2 values lost"));
  EXPECT_THAT(log(), HasSubstr("ModTable() : field narrowed VBBPAY.PAYTYPE 7 to 4, 1 values cut"));
  EXPECT_EQ(practice.rowsWithDeleted("vBBPay")[0]["paytype"].text(), "CHEQ");
}

TEST_F(StructurePassTest, KeptFieldTablesKeepTheirOwnFieldsAndWidths) {
  practice.add("vConsult", {{"conrefnum", 7}, {"contype", std::string(60, 'c')}});
  std::vector<schema::TableDefinition> standard = matching();
  schema::TableDefinition& consults = standard[3];
  // The table's field is longer than this and holds 60 characters. The rebuild that NEWCOL brings
  // about must keep the longer width, or the text would be cut.
  fieldOf(consults, "CONTYPE")->length = 40;
  // Copied before pop_back, which ends the life of the element that back() refers to. The standard
  // no longer has this field, but the table does.
  const xb::Field extra = consults.structure.fields.back();
  consults.structure.fields.pop_back();
  consults.structure.fields.push_back({.name = "NEWCOL", .type = 'C', .length = 5});
  ship(standard);
  ASSERT_TRUE(pass());

  EXPECT_THAT(log(), HasSubstr("ModTable() : field added VCONSULT." + extra.name));
  EXPECT_THAT(log(), HasSubstr("ModTable() : DB field lengthen VCONSULT.CONTYPE 40.00 to 60.00"));
  const xb::Structure rebuilt = structureOf("vConsult");
  // The fields of the standard come first, with NEWCOL as their last, and the field that only the
  // table has follows behind them.
  EXPECT_EQ(rebuilt.fields.back().name, extra.name);
  EXPECT_EQ(rebuilt.fields[rebuilt.fields.size() - 2].name, "NEWCOL");
  EXPECT_EQ(practice.row("vConsult")["contype"].text(), std::string(60, 'c'));
}

TEST_F(StructurePassTest, ALongerFieldAloneIsNoDifference) {
  practice.add("vConsult", {{"conrefnum", 7}, {"contype", std::string(60, 'c')}});
  // With this file present a rebuild takes the standard's width, as the next test shows. Here
  // nothing sets off a rebuild, so the 60 characters are not at risk.
  practice.writeFile("ZOBECONVERSION.TXT");
  std::vector<schema::TableDefinition> standard = matching();
  fieldOf(standard[3], "CONTYPE")->length = 40;
  ship(standard);
  ASSERT_TRUE(pass());

  // Only a longer key field counts as a difference.
  EXPECT_THAT(log(), Not(HasSubstr("ModTable()")));
  EXPECT_EQ(run.nchange, 0);
}

TEST_F(StructurePassTest, ALongerKeyFieldIsADifferenceAndTakesTheStandardWidth) {
  practice.add("vConsult", {{"conrefnum", 7}, {"contype", std::string(60, 'c')}});
  practice.writeFile("ZOBECONVERSION.TXT");
  std::vector<schema::TableDefinition> standard = matching();
  fieldOf(standard[3], "CONTYPE")->length = 40;
  // LOCATION is the key field, and it is one character longer than this standard allows. That
  // alone starts the rebuild, which then also brings CONTYPE down to 40. The message gives the
  // standard's length first, 2, and then the table's, 3.
  fieldOf(standard[3], "LOCATION")->length = 2;
  ship(standard);
  ASSERT_TRUE(pass());

  EXPECT_TRUE(shown("VCONSULT LOCATION 2 3 field len different"));
  EXPECT_THAT(log(), HasSubstr("ModTable() : DB field larger than standard VCONSULT.CONTYPE 60.00 instead of 40.00"));
  // In contrast to the test without ZOBECONVERSION.TXT, the text really is cut here, from 60
  // characters to 40.
  EXPECT_EQ(practice.row("vConsult")["contype"].text(), std::string(40, 'c'));
}

TEST_F(StructurePassTest, AFlagThatDiffersShowsTheStandardsValueAndTheTables) {
  struct Case {
    bool nullable, binary;
    std::string shown;
  };
  // Each pass brings the table to the standard it compared, so the next case starts from there.
  const Case cases[] = {
      {true, false, "VBBPAY PAYTYPE .T. .F. Null allow is different"},
      {false, false, "VBBPAY PAYTYPE .F. .T. Null allow is different"},
      {false, true, "VBBPAY PAYTYPE .T. .F. field NOCP different"},
      {false, false, "VBBPAY PAYTYPE .F. .T. field NOCP different"},
  };
  for (const Case& c : cases) {
    std::vector<schema::TableDefinition> standard = matching();
    fieldOf(standard[2], "PAYTYPE")->nullable = c.nullable;
    fieldOf(standard[2], "PAYTYPE")->binary = c.binary;
    // Shipped anew for each case, since the pass before has retired its standard.
    ship(standard);
    // Lines of an earlier case must not satisfy the check of this one.
    lines.clear();
    ASSERT_TRUE(pass());
    EXPECT_TRUE(shown(c.shown)) << c.shown << "\n" << testing::PrintToString(lines);
  }
}

TEST_F(StructurePassTest, LocationCopiesAreRebuiltWhereTheyExist) {
  // Only vRecall gets a copy for BRA. The other tables have none there, and the count of 2 below
  // shows that none is made for them.
  practice.createAt("vRecall", "data\\BRA\\vRecall");
  practice.add("data\\BRA\\vRecall", {{"refnum", 5}, {"surname", "Smith"}});
  std::vector<schema::TableDefinition> standard = matching();
  fieldOf(standard[4], "SURNAME")->length = 40;
  ship(standard);
  ASSERT_TRUE(pass());

  EXPECT_THAT(run.failures, IsEmpty());
  EXPECT_EQ(run.nchange, 2);  // the data folder's table and the copy of BRA
  EXPECT_THAT(log(), HasSubstr("ModTable() : FileName=VRECALL sDir=Data\\BRA"));
  // The old copy is saved under the location's own folder, apart from the one of the data folder,
  // so the two cannot overwrite each other.
  EXPECT_TRUE(practice.exists("data\\BRA\\save\\vRecall.dbf"));
  EXPECT_EQ(practice.row("data\\BRA\\vRecall")["surname"].text(), "Smith");
}

TEST_F(StructurePassTest, AFailedTableKeepsTheStandardAndTheOthersGoOn) {
  addPayments();
  std::vector<schema::TableDefinition> standard = matching();
  fieldOf(standard[2], "PAYTYPE")->length = 12;
  fieldOf(standard[4], "SURNAME")->length = 40;
  ship(standard);
  // An open table cannot be taken for a rebuild. vBBPay therefore fails, while vRecall, which
  // comes later, is still brought to the standard.
  other.use("data\\vBBPay");  // another workstation still has it open
  ASSERT_TRUE(pass());
  other.closeAll();

  ASSERT_EQ(run.failures.size(), 1u);
  EXPECT_THAT(run.failures[0], HasSubstr("VBBPAY"));
  EXPECT_THAT(log(), HasSubstr("Structure not updated: data\\VBBPAY"));
  // The standard stays under its own name as long as a table has failed, so a later run can try
  // again.
  EXPECT_TRUE(practice.exists("vwStru.dbf"));
  EXPECT_FALSE(practice.exists("vwStru.old"));
  EXPECT_EQ(structureOf("vBBPay").fields, xb::normalised(definition("vBBPay").structure.fields));
  EXPECT_EQ(structureOf("vRecall").fields, xb::normalised(standard[4].structure.fields));
}

TEST_F(StructurePassTest, BadStandardRowsFailTheirTableAndAreNeverPaths) {
  ship(matching());
  {
    // The block ends the writing session, and with it its hold on the standard, before the pass
    // opens the file.
    xb::Session writer(practice.folder());
    xb::WorkArea& rows = writer.use("vwStru");
    for (const char* file : {"V..X", "VODD", "ZRCODE1"}) {
      // Only VODD has an O as its second letter, so it alone gets the impossible length 0. The
      // other two rows are there for their file names.
      rows.append({{"file", file}, {"field_name", "A"}, {"field_type", "C"}, {"field_len", file[1] == 'O' ? 0 : 1}});
    }
  }
  ASSERT_TRUE(pass());

  // Three odd rows give two failures, and neither VODD nor ZRCODE1 leaves a table in the data
  // folder.
  EXPECT_EQ(run.failures.size(), 2u);
  EXPECT_FALSE(practice.exists("data\\vodd.dbf"));
  EXPECT_FALSE(practice.exists("data\\zrcode1.dbf"));
  EXPECT_TRUE(practice.exists("vwStru.dbf"));
}

TEST_F(StructurePassTest, AMissingTableWithASavedCopyStopsTheRunUnchanged) {
  std::vector<schema::TableDefinition> standard = matching();
  // A difference in another table shows that the run stops before any work: vRecall would be
  // rebuilt if the pass went on.
  fieldOf(standard[4], "SURNAME")->length = 40;
  ship(standard);
  std::filesystem::create_directories(practice.path("data\\save"));
  // The table now exists only as a saved copy. Creating an empty vBBPay in its place would hide
  // the rows in the save folder, so the pass gives false and points the user there.
  std::filesystem::rename(practice.path("data\\vbbpay.dbf"), practice.folder() / "data" / "save" / "vbbpay.dbf");

  EXPECT_FALSE(pass());
  EXPECT_FALSE(practice.exists("data\\vbbpay.dbf"));
  EXPECT_TRUE(practice.exists("vwStru.dbf"));
  EXPECT_EQ(structureOf("vRecall").fields, xb::normalised(definition("vRecall").structure.fields));
  EXPECT_THAT(program.shown, testing::Contains(HasSubstr("data\\save")));
}

// A rebuild that fails at any of its file operations leaves the table whole: the old one, or the new one complete
// once the next open has finished the swap. The one exception is the one-byte write that says an index's change is
// whole: failing it leaves the change mark set, so that the next open checks that index's tags, and the pass goes on.
class StructurePassFaults : public testing::Test {
 protected:
  // Only renames, writes and syncs are numbered. The counting run and the failing runs use the
  // same set, so a number means the same step in both.
  static constexpr unsigned kKinds = xb::IoFaults::Rename | xb::IoFaults::Write | xb::IoFaults::Sync;

  // Runs the pass on a practice of one differing table, with the nth file operation failing (0: none); gives the
  // number of operations counted.
  uint64_t passCutOffAt(uint64_t nth) {
    // Each call replaces the practice with a fresh one. The numbers can be compared only if every
    // run starts from the same files, and the result stays in the member for the caller to
    // examine.
    practice.emplace(testkit::PracticeOptions{.tables = {"vBBPay"}});
    practice->add("vBBPay", {{"pkey", "P1"}, {"paytype", "CHEQUE"}, {"note", "kept"}});
    practice->add("vBBPay", {{"pkey", "P2"}, {"note", "gone"}});
    practice->markDeleted("vBBPay", {{"pkey", "P2"}});
    std::vector<schema::TableDefinition> standard = {definition("vBBPay")};
    fieldOf(standard[0], "PAYTYPE")->length = 12;
    schema::writeStructureTable(practice->folder(), standard);

    testkit::TestProgram program(practice->folder());
    run = RunState();
    // Opened before the fault is armed, so that the count holds only what vUpdateX does. The
    // closing further down also happens after the fault is lifted.
    program.ctx.session.openContainer("data\\Quorlex");
    uint64_t counted = 0;
    {
      const xb::ScopedIoFault fault(nth, EIO, kKinds);
      vUpdateX(program.ctx, run);
      // Both values are read while the fault object still lives, as they belong to its scope.
      counted = xb::IoFaults::counted();
      failedOn = xb::IoFaults::firedOn();
    }
    program.ctx.session.closeAll();
    program.ctx.session.closeContainer();
    return counted;
  }

  int payTypeLength() {
    // Opening the table finishes a swap that was cut off, so the length read here is that of the
    // table the next user would get. It is 0 if the field is missing.
    xb::Session reader(practice->folder());
    reader.openContainer("data\\Quorlex", xb::OpenMode::Shared);
    for (const xb::Field& field : reader.structureOf(reader.use("data\\vBBPay", {.withoutIndex = true})).fields) {
      if (field.name == "PAYTYPE") return field.length;
    }
    return 0;
  }

  std::optional<testkit::Practice> practice;
  RunState run;
  std::filesystem::path failedOn;
};

TEST_F(StructurePassFaults, ARebuildCutOffAtAnyStepLeavesAWholeTable) {
  const uint64_t operations = passCutOffAt(0);
  // Guards the loop: with hardly any operations counted it would pass without testing a rebuild.
  ASSERT_GT(operations, 10u);
  schema::TableDefinition original = definition("vBBPay");
  const auto before = fieldOf(original, "PAYTYPE")->length;
  unsigned markWrites = 0;
  // Every operation of the rebuild and its swap, which come last, and a sample of those before.
  for (uint64_t nth = operations; nth >= 1; nth -= nth + 40 > operations ? 1 : std::min<uint64_t>(nth, 25)) {
    SCOPED_TRACE("failed operation " + std::to_string(nth) + " of " + std::to_string(operations));
    passCutOffAt(nth);
    SCOPED_TRACE("on " + failedOn.string());
    // An empty path means that the fault never struck, and then the run would prove nothing.
    ASSERT_FALSE(failedOn.empty());
    // The write that says a change is whole is the one that leaves its mark set.
    if (failedOn.extension() == ".changing" && xb::ChangeMark::isSet(failedOn)) {
      ++markWrites;
      EXPECT_THAT(run.failures, IsEmpty());
      EXPECT_FALSE(practice->exists("vwStru.dbf"));
      EXPECT_EQ(payTypeLength(), 12);
    } else {
      EXPECT_THAT(run.failures, Not(IsEmpty()));
      EXPECT_TRUE(practice->exists("vwStru.dbf"));
      // The failure may come before or after the new table takes its place, so both lengths are
      // right, but no third one is.
      EXPECT_THAT(payTypeLength(), testing::AnyOf(before, 12));
    }
    const std::vector<testkit::Record> rows = practice->rowsWithDeleted("vBBPay");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["note"].text(), "kept");
    EXPECT_TRUE(rows[1].deleted());
  }
  // Makes sure that the special case was met at least once and its checks really ran.
  EXPECT_GT(markWrites, 0u);
}

}  // namespace
}  // namespace updater
