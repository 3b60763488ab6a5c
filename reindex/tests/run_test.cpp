// Whole runs of the reindex program over fixture practices.
#include "reindex/run.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "platform/files.h"
#include "platform/process.h"
#include "reindex/state.h"
#include "reindex/tests/log_lines.h"
#include "runtime/process_marker.h"
#include "testkit/folder_contents.h"
#include "testkit/practice.h"
#include "testkit/temp_dir.h"
#include "testkit/test_program.h"
#include "xbase/session.h"
#include "xbase/table_set.h"

namespace reindex {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Runs sorvekRun over practices built on disk and judges it by what it leaves behind: the exit
// code, Index.Log, the rows, the index files, the two marker files and the messages shown. Site
// ties a practice to a program context in its folder; a test prepares files and clock-relative
// times first, then calls run. Index files are checked through a session separate from the run's.
// A few tests call single functions instead, for the command words, the choice of blocks, the
// replacing of tags and the window colours.
const testkit::PracticeOptions& fullPractice() {
  static const testkit::PracticeOptions options{.tables = testkit::allTables()};
  return options;
}

struct Site {
  explicit Site(const testkit::PracticeOptions& options = fullPractice()) : practice(options) {}

  // The context outlives the call, so a second run on the same site meets the files, settings and
  // clock that the first one left.
  runtime::ExitCode run(std::vector<std::string> words = {}) { return sorvekRun(program.ctx, words); }

  testkit::Practice practice;
  // Must stay below practice: members are built in the order of declaration, and this one needs
  // the practice's folder.
  testkit::TestProgram program{practice.folder()};
};

// What every table that has an index file must show after a run.
void expectSoundIndexes(const testkit::Practice& practice) {
  // A session of its own, so the check sees what is on disk and not what the run still had in
  // memory.
  xb::Session session(practice.folder());
  for (const platform::FileInfo& file : platform::listFiles(practice.path("data"), "*.cdx")) {
    fs::path table = file.path;
    table.replace_extension(".dbf");
    // An index file may be there without its table, as there is then nothing to check it against.
    if (!fs::exists(table)) continue;
    xb::WorkArea& area = session.use(table.string(), {.mode = xb::OpenMode::Shared});
    EXPECT_THAT(session.verifyIndex(area), IsEmpty()) << table;
    session.closeAll();
  }
}

// The output goes by way of dump.txt in the folder, so a second call for the same folder writes to
// the same file.
std::string outputOf(const std::vector<std::string>& argv, const fs::path& folder) {
  const fs::path out = folder / "dump.txt";
  platform::runProgram(argv, {.outputFile = out});
  return platform::readFile(out);
}

// Words two to four must match in full: "packed" does not ask for packing, "nope" does not switch
// off the third setting and "yes " with its blank does not switch on the fourth. A missing word
// leaves the default, which for the third is true.
TEST(CommandWords, AreReadByPositionWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> words;
    CommandWords read;
  };
  const std::vector<Case> cases = {
      {{}, {"ALL", false, true, false}},
      {{"vp", "pack"}, {"VP", true, true, false}},
      {{"ALL", "NO", "YES", "YES"}, {"ALL", false, true, true}},
      {{"ALL", "NO", "no", "YES"}, {"ALL", false, false, true}},
      {{"va", "packed", "nope", "yes "}, {"VA", false, true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(readCommandWords(c.words), c.read) << testing::PrintToString(c.words);
}

// A block is selected when its code occurs anywhere in the first word. HICRC therefore takes HIC
// and RC as well, and VCBA takes VC and BA. A new code that is part of a longer one will be
// selected along with it. The empty code occurs in any word, which is how a block gets into every
// run.
TEST(CommandWords, ASelectionTakesEveryBlockWhoseCodeItHolds) {
  testkit::TestProgram program{fs::temp_directory_path()};
  const auto selects = [&](std::string sdb, std::string_view code) {
    return reindex::Run(program.ctx, {.sdb = std::move(sdb)}).selects(code);
  };
  EXPECT_TRUE(selects("HICRC", "HICRC"));
  EXPECT_TRUE(selects("HICRC", "HIC"));
  EXPECT_TRUE(selects("HICRC", "RC"));
  EXPECT_FALSE(selects("HICRC", "HICPAY"));
  EXPECT_TRUE(selects("VCBA", "VC"));
  EXPECT_TRUE(selects("VCBA", "BA"));
  EXPECT_FALSE(selects("VA", "ALL"));
  EXPECT_TRUE(selects("ALL", "ALL"));
  EXPECT_TRUE(selects("VA", ""));
}

TEST(Run, ACleanRunLogsItsStepsAndLeavesEveryTagSound) {
  Site site;
  // Of these three only B00012 is a proper batch number: one has the number zero and one does not
  // begin with B.
  site.practice.add("vBBill", {{"billno", "B00000"}});
  site.practice.add("vBBill", {{"billno", "X00012"}});
  site.practice.add("vBBill", {{"billno", "B00012"}});
  site.practice.add("vlockfile", {{"filename", "queued.json"}});
  site.practice.add("veoLens", {{"supplier", "ESS"}, {"lenscode", "A"}, {"sph1", -2.25}});
  site.practice.add("veoLens", {{"supplier", "ESS"}, {"lenscode", "A"}, {"sph1", 3.5}});
  for (int i = 0; i < 3; ++i) site.practice.add("VPatFlag", {{"refnum", 42}});
  // A second settings row without a licence name, which the run has to remove. The update below
  // must therefore name the row it means.
  site.practice.add("vDefault", {{"lic", ""}});
  site.practice.update("vDefault", {{"lic", "Test Optical"}}, {{"usecount", 3}});

  EXPECT_EQ(site.run(), runtime::kSucceeded);
  const std::vector<std::string> lines = logLines(site.practice);
  // An assertion that ends the test, because the range taken below reaches to begin() + 20 and
  // would run past the end of a shorter log.
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[0], "");
  EXPECT_THAT(lines[1], HasSubstr("Sorvek() : Test Optical, "));
  EXPECT_THAT(lines[1], HasSubstr(" Version  26.1.17"));
  const std::vector<std::string> steps(lines.begin() + 7, lines.begin() + 20);
  EXPECT_THAT(steps,
              ElementsAre("Checking Quorlex's database", "Checking vDefault.dbf database", "Checking Patient database",
                          "Checking Account Item Duplicate Record", "total delete account item record =0",
                          "Checking All Tables", "Finish Checking Quorlex database", "Erasing CDX files",
                          "Starting Indexing Tables", "SorvekX Completed", "Finish Indexing", "Checking Indexes 1",
                          "Checking Indexes 2"));
  EXPECT_THAT(lines.back(), "");
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Indexing completed "));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));

  EXPECT_EQ(site.practice.column("vBBill", "billno"), std::vector<xb::Value>{"B00012"});
  EXPECT_THAT(site.practice.rows("vlockfile"), IsEmpty());
  // The index text is 100 less the sphere, with two decimals in seven places: -2.25 gives 102.25
  // and 3.5 gives 96.50. This keeps negative spheres out of the text, so that it sorts as the
  // numbers do.
  EXPECT_EQ(site.practice.column("veoLens", "sphidx"), (std::vector<xb::Value>{" 102.25", "  96.50"}));
  EXPECT_EQ(site.practice.rows("VPatFlag").size(), 1u);
  // It is the first of the three equal rows that stays.
  EXPECT_EQ(site.practice.rows("VPatFlag").front().recno(), 1u);
  EXPECT_EQ(site.practice.rows("vDefault").size(), 1u);
  EXPECT_EQ(site.practice.row("vDefault")["usecount"], 0);
  EXPECT_EQ(site.practice.row("vDefault")["findex"], "N");
  // The weekly steps ran, found nothing to tell and are not due again for a week.
  EXPECT_EQ(site.practice.row("vvLog")["lastindex"].date(), site.program.clock.today());
  EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("did not all run"))));
  // Straight after the last step, so no weekly step has written a line in between. The time can be
  // given in full because the test's clock is fixed.
  EXPECT_EQ(lines[20], "Indexing completed 16:16:05");
  expectSoundIndexes(site.practice);

  // The bill items' tags as another reader sees them.
  const std::string dump =
      outputOf({"index_dump", "--type=char", "--tag=VIACCNUM", site.practice.path("data\\vaccitem.cdx").string()},
               site.practice.folder());
  // Without the first letter, so that both "Error" and "error" are caught.
  EXPECT_THAT(dump, testing::Not(HasSubstr("rror")));
}

TEST(Run, TheBillItemDuplicatesGoButRowsThatDifferStay) {
  Site site;
  const xb::FieldValues item = {{"location", ""}, {"accnum", "A0000001"}, {"ipos", 1},
                                {"code", "10"},   {"itemcode", "X"},      {"itemamt", 12.5}};
  for (int i = 0; i < 3; ++i) site.practice.add("vAccItem", item);
  xb::FieldValues other = item;
  // Replaced by position: itemcode is the fifth entry of item, and a field put in before it would
  // shift this. Everything else stays equal, so the row differs in this one field.
  other[4] = {"itemcode", "Y"};
  site.practice.add("vAccItem", other);
  EXPECT_EQ(site.run(), runtime::kSucceeded);
  // Three equal rows leave one, hence two deleted.
  EXPECT_THAT(logLines(site.practice), testing::Contains("total delete account item record =2"));
  EXPECT_EQ(site.practice.column("vAccItem", "itemcode"), (std::vector<xb::Value>{"X", "Y"}));
}

TEST(Run, OnlyTheSelectedBlocksAndThoseOfEveryRunAreRebuilt) {
  Site site({.tables = testkit::allTables(), .company = "KESTRIN"});
  const auto tagNames = [&](const char* table) {
    // The session ends with the call, so the test does not hold the table while the run needs it.
    xb::Session session(site.practice.folder());
    std::vector<std::string> names;
    for (const auto& tag : session.use(std::string("data\\") + table, {.mode = xb::OpenMode::Shared}).tags()) {
      names.push_back(xb::lower(tag.name));
    }
    return names;
  };
  // Taken before the first run. A run for "va" must leave these names in the same order, whereas
  // the run for "vp" puts the patient table's own new set in their place.
  const std::vector<std::string> patientTags = tagNames("VPatient");
  EXPECT_EQ(site.run({"va"}), runtime::kSucceeded);
  EXPECT_EQ(tagNames("VPatient"), patientTags);
  EXPECT_THAT(tagNames("vAccItem"), testing::Contains("locviaccno"));

  EXPECT_EQ(site.run({"vp"}), runtime::kSucceeded);
  EXPECT_THAT(tagNames("VPatient"), testing::Contains("flybuys"));
  EXPECT_THAT(tagNames("VPatient"), testing::Not(testing::Contains("vpsuburb")));
}

// A program of our own under the connector's name, which stands in for a pass that hangs: it runs until the test
// ends it. A process is started once it runs the program, so it can be found at once.
struct Connector {
  explicit Connector(const fs::path& folder) {
    // The copy gives the process the connector's program name, by which it can be told from
    // others.
    fs::copy_file("/bin/sleep", folder / "syncwell");
    process.emplace(std::vector<std::string>{(folder / "syncwell").string(), "infinity"});
  }
  // The id alone is not enough, since the system gives ids out again; with the start time it means
  // one process. The value is there as long as the process is.
  runtime::MarkedProcess marked() { return {process->id(), platform::processStartTime(process->id()).value()}; }
  // Optional because the program file has to be copied before the process can be started from it.
  std::optional<platform::Process> process;
};

TEST(Handshake, AStaleConnectorMarkerEndsThatConnectorAndTheRunGoesOn) {
  Site site;
  Connector connector(site.practice.folder());
  site.practice.writeFile(kConnectorMarker, runtime::processMarkerText(connector.marked()));
  // Set after the writing, which would itself renew the time. The age is measured by the test's
  // clock, and 271 seconds is just stale; the next test shows that 269 is not.
  platform::setModificationTime(site.practice.path(kConnectorMarker),
                                site.program.clock.instant() - std::chrono::seconds(271));
  EXPECT_EQ(site.run(), runtime::kSucceeded);
  EXPECT_FALSE(connector.process->running());
  EXPECT_FALSE(site.practice.exists(kConnectorMarker));
  // The log shows that the run got past the handshake; a run that is kept out leaves none.
  EXPECT_TRUE(site.practice.exists(kLogName));
}

TEST(Handshake, AYoungMarkerKeepsTheRunOutAndEndsNobody) {
  Site site(testkit::PracticeOptions{});
  Connector connector(site.practice.folder());
  site.practice.writeFile(kConnectorMarker, runtime::processMarkerText(connector.marked()));
  // Put there beforehand to show that a run which is kept out still clears the index marker.
  site.practice.writeFile(kIndexMarker);
  platform::setModificationTime(site.practice.path(kConnectorMarker),
                                site.program.clock.instant() - std::chrono::seconds(269));
  EXPECT_EQ(site.run(), runtime::kFailed);
  // The run waits half a minute for the connector and then gives up; the wait is on the test's
  // clock and costs no real time.
  EXPECT_EQ(site.program.clock.slept, std::chrono::seconds(30));
  EXPECT_TRUE(connector.process->running());
  EXPECT_TRUE(site.practice.exists(kConnectorMarker));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));
  EXPECT_FALSE(site.practice.exists(kLogName));
  EXPECT_THAT(site.program.shown, testing::Contains(HasSubstr("Can not start index process")));
}

TEST(Handshake, AStaleMarkerOfAnotherProcessEndsNoProcess) {
  Site site;
  Connector connector(site.practice.folder());
  runtime::MarkedProcess earlier = connector.marked();
  earlier.started -= 1;  // the same id, but not the same process
  site.practice.writeFile(kConnectorMarker, runtime::processMarkerText(earlier));
  // An hour old and thus stale, so it is only the start time that keeps the connector from being
  // ended.
  platform::setModificationTime(site.practice.path(kConnectorMarker),
                                site.program.clock.instant() - std::chrono::hours(1));
  EXPECT_EQ(site.run(), runtime::kSucceeded);
  EXPECT_TRUE(connector.process->running());
  EXPECT_FALSE(site.practice.exists(kConnectorMarker));
}

// Another may put anything under the connector's marker name. A stale one that is no file of the connector's names no
// process: the run neither waits on it nor reads through it, and goes on.
TEST(Handshake, AMarkerThatIsNoFileNamesNoProcess) {
  Site site;
  Connector connector(site.practice.folder());
  const testkit::TempDir outside;
  const fs::path marker = site.practice.path(kConnectorMarker);
  const fs::path named = outside.path() / "named.txt";
  platform::writeFile(named, runtime::processMarkerText(connector.marked()));
  // Functions, because both use the same path: the second can be made only after the run has
  // removed the first.
  const std::pair<const char*, std::function<void()>> markers[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); }},
      {"a link to a file that names the connector", [&] { fs::create_symlink(named, marker); }},
  };
  // The link leads to a marker that is old and names a live process. Followed, it would get the
  // connector ended.
  platform::setModificationTime(named, site.program.clock.instant() - std::chrono::hours(1));
  const auto before = testkit::folderContents(outside.path());
  for (const auto& [what, make] : markers) {
    SCOPED_TRACE(what);
    make();
    // Setting the time through the link would change the file it leads to, which was given its
    // time above.
    if (!fs::is_symlink(marker))
      platform::setModificationTime(marker, site.program.clock.instant() - std::chrono::hours(1));
    // Otherwise the message from the pipe would satisfy the check for the link.
    site.program.shown.clear();
    EXPECT_EQ(site.run(), runtime::kSucceeded);
    EXPECT_TRUE(connector.process->running());
    // Looks at the name itself and does not follow a link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
    EXPECT_THAT(site.program.shown, testing::Contains(HasSubstr("The connector's marker names no process")));
  }
  // Removing the marker must take away the link alone and leave its target as it was.
  EXPECT_EQ(testkit::folderContents(outside.path()), before);
}

// The record count in the header beyond the rows in the file.
void damage(const fs::path& table) {
  // Opened for reading as well as writing, because writing alone would empty the file.
  std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
  // A DBF header holds the number of records in bytes 4 to 7, lowest byte first; 0x40 claims 64
  // rows, more than these tests put in the table.
  file.seekp(4);
  const char count[4] = {char(0x40), 0, 0, 0};
  file.write(count, 4);
}

TEST(TableCheck, ADamagedTableThatTheToolRepairsIsRebuilt) {
  Site site;
  site.practice.add("vCode", {{"group", "LG"}, {"code", "A1"}});
  const fs::path table = site.practice.path("data\\vcode.dbf");
  // The copy must be made before the damage. Its name is the table's with ".good" added, so the
  // tool can find it from its one argument, the table's path.
  fs::copy_file(table, table.string() + ".good");
  damage(table);
  const fs::path tool = site.practice.folder() / "repair.sh";
  platform::writeFile(tool, "#!/bin/sh\ncp \"$1.good\" \"$1\"\n");
  // Without the right to execute, the script could not be started.
  fs::permissions(tool, fs::perms::owner_all);
  site.program.ctx.environment["QUORLEX_REPAIR_TOOL"] = tool.string();
  EXPECT_EQ(site.run(), runtime::kSucceeded);
  // The row has come through the damage, the repair and the rebuild.
  EXPECT_EQ(site.practice.column("vCode", "code"), std::vector<xb::Value>{"A1"});
  EXPECT_THAT(logLines(site.practice), testing::Contains("Finish Checking Quorlex database"));
}

TEST(TableCheck, ADamagedTableWithoutARepairStopsTheRunBeforeTheRebuild) {
  Site site;
  const fs::path table = site.practice.path("data\\vcode.dbf");
  damage(table);
  // Of another, undamaged table: if its index file is the same byte for byte afterwards, the
  // rebuild had not begun there.
  const std::string oldIndex = platform::readFile(site.practice.path("data\\vstaff.cdx"));
  std::ostringstream alert;
  site.program.ctx.notifier.alert = &alert;
  EXPECT_EQ(site.run(), runtime::kFailed);
  const std::vector<std::string> lines = logLines(site.practice);
  EXPECT_THAT(lines, testing::Contains("xDBCheck : Error (2091) in vcode.dbf"));
  EXPECT_EQ(lines.back(), "Please fix problem in database before Indexing");
  EXPECT_THAT(alert.str(), HasSubstr("Please fix problem in database before Indexing (Index.Log tells which table)"));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));
  EXPECT_EQ(platform::readFile(site.practice.path("data\\vstaff.cdx")), oldIndex);
}

TEST(TableCheck, ATableThatStaysDamagedAfterTheToolEndsTheRun) {
  Site site;
  damage(site.practice.path("data\\vcode.dbf"));
  const fs::path tool = site.practice.folder() / "repair.sh";
  // The tool reports success but changes nothing, so the run must look at the table again and not
  // rely on the exit code. This ends as an error, whereas having no tool gives an ordinary
  // failure.
  platform::writeFile(tool, "#!/bin/sh\nexit 0\n");
  fs::permissions(tool, fs::perms::owner_all);
  site.program.ctx.environment["QUORLEX_REPAIR_TOOL"] = tool.string();
  EXPECT_EQ(site.run(), runtime::kEndedByError);
  EXPECT_THAT(site.program.shown, testing::Contains(HasSubstr("will need to be restore from Backup !")));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));
}

TEST(TableCheck, ATableInUseElsewhereEndsTheRunWithItsMessage) {
  Site site;
  // Has to live until the run is over, because the table is free again once this session is gone.
  xb::Session other(site.practice.folder());
  other.use("data\\vCode", {.mode = xb::OpenMode::Exclusive});
  EXPECT_EQ(site.run(), runtime::kEndedByError);
  EXPECT_THAT(site.program.shown, testing::Contains(HasSubstr("is In Use.")));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));
}

// Inside the updater the run must not change the date form of the updater's own log, which goes on after it.
TEST(TableCheck, WhatEndsTheRunIsInItsLogWithTheFileAndTheCallersDatesStay) {
  Site site;
  // A form set by the caller on the session that the run is going to use, so that a change left
  // behind would show below.
  const xb::DateFormat callers{.order = xb::DateOrder::Ymd, .century = true, .hours24 = true, .rollover = 30};
  site.program.ctx.session.settings().dates = callers;
  std::ostringstream alert;
  site.program.ctx.notifier.alert = &alert;
  xb::Session other(site.practice.folder());
  other.use("data\\vCode", {.mode = xb::OpenMode::Exclusive});
  EXPECT_EQ(site.run(), runtime::kEndedByError);
  const std::vector<std::string> lines = logLines(site.practice);
  EXPECT_THAT(lines,
              testing::IsSupersetOf({"  The Database vcode.dbf is In Use.",
                                     "  Please exit out of Quorlex in all computers before Indexing the Database"}));
  EXPECT_THAT(lines.back(), testing::EndsWith("vcode.dbf)")) << "the cause, with the file";
  EXPECT_THAT(alert.str(), HasSubstr("Quorlex Index:   The Database vcode.dbf is In Use.\n"));
  const xb::DateFormat& after = site.program.ctx.session.settings().dates;
  // Compared field by field, with all four parts of the date form.
  EXPECT_EQ(std::tie(after.order, after.century, after.hours24, after.rollover),
            std::tie(callers.order, callers.century, callers.hours24, callers.rollover));
}

TEST(Rebuild, AMissingRequiredTableEndsTheRunAndTheTablesBeforeItKeepTheirNewTags) {
  Site site;
  fs::remove(site.practice.path("data\\vstaff.dbf"));
  // The index file goes with its table, so the run finds no trace of vstaff at all.
  fs::remove(site.practice.path("data\\vstaff.cdx"));
  EXPECT_EQ(site.run(), runtime::kEndedByError);
  EXPECT_THAT(site.program.shown, testing::Contains(HasSubstr("qkError( Sorvek )")));
  EXPECT_FALSE(site.practice.exists(kIndexMarker));
  // The run ends in the middle of the rebuild, yet each index file left beside its table must be
  // sound, whether it is new or still the old one.
  expectSoundIndexes(site.practice);
}

TEST(Rebuild, ATableWhoseTagsCannotAllBeBuiltKeepsItsOldIndexFile) {
  testkit::Practice practice({.tables = {"vAccItem"}});
  practice.add("vAccItem", {{"accnum", "A0000001"}, {"ipos", 1}});
  const fs::path index = practice.path("data\\vaccitem.cdx");
  const std::string before = platform::readFile(index);
  xb::Session session(practice.folder());
  xb::WorkArea& items = session.use("data\\vaccitem", {.mode = xb::OpenMode::Exclusive});
  std::vector<xb::TagDefinition> tags = schema::tagsOf("vAccItem");
  // The broken tag comes after the good ones, so the failure arrives when the others may already
  // have been built.
  tags.push_back({.name = "broken", .key = "nosuchfield"});
  EXPECT_THROW(session.replaceTags(items, tags, false), xb::Error);
  EXPECT_THROW(session.replaceTags(items, tags, true), xb::Error);
  session.closeAll();
  // The old file is the same byte for byte, and below no temporary file remains from either
  // attempt.
  EXPECT_EQ(platform::readFile(index), before);
  EXPECT_THAT(platform::listFiles(practice.path("data"), "*swap*"), IsEmpty());
}

TEST(Cleanup, ExchangeFilesOlderThan42DaysGo) {
  Site site;
  const auto dated = [&](const std::string& name, int days) {
    site.practice.writeFile(name, "{}");
    // Age is counted from the test's clock and not from the machine's.
    platform::setModificationTime(site.practice.path(name),
                                  site.program.clock.instant() - std::chrono::hours(24 * days));
  };
  dated("syncwell\\order1.json", 43);
  // Exactly 42 days is not yet older than 42 days, so this one stays and order1, a day older,
  // goes.
  dated("syncwell\\order2.json", 42);
  dated("syncwell\\patient\\archive\\p.json", 50);
  dated("syncwell\\status\\Archive_Json\\s.json", 50);
  // Old enough but still kept: age alone does not decide, the name or folder must also be one that
  // the cleanup covers.
  dated("syncwell\\other.json", 50);
  EXPECT_EQ(site.run(), runtime::kSucceeded);
  EXPECT_FALSE(site.practice.exists("syncwell\\order1.json"));
  EXPECT_TRUE(site.practice.exists("syncwell\\order2.json"));
  EXPECT_FALSE(site.practice.exists("syncwell\\patient\\archive\\p.json"));
  EXPECT_FALSE(site.practice.exists("syncwell\\status\\Archive_Json\\s.json"));
  EXPECT_TRUE(site.practice.exists("syncwell\\other.json"));
}

TEST(WeeklyGate, IsDueOnTheEighthDayAndAgainAfterARunInWhichAStepFailed) {
  // Seven days after the last weekly run nothing is due; on the eighth day it is.
  for (const auto& [daysAgo, due] : std::vector<std::pair<int, bool>>{{7, false}, {8, true}}) {
    SCOPED_TRACE(daysAgo);
    Site site;
    const xb::Date today = site.program.clock.today();
    site.practice.add("vvLog", {{"lastindex", xb::Date{today.jd - daysAgo}}});
    // Without its brand list the frame repair fails; the frame block is not selected, so nothing else misses it.
    for (const char* file : {"data\\vfrbrand.dbf", "data\\vfrbrand.cdx"}) fs::remove(site.practice.path(file));
    // The empty second word holds the place, since the words are read by position.
    EXPECT_EQ(site.run({"VP", "", "NO"}), runtime::kSucceeded);
    const std::vector<std::string> lines = logLines(site.practice);
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("vFrameBrand() : "); }),
              due ? 1 : 0);
    EXPECT_EQ(std::ranges::count(lines, "The weekly checks did not all run: they are due again at the next run"),
              due ? 1 : 0);
    // Unchanged in both cases: at seven days nothing ran, and at eight the failed step keeps the
    // date back, so the next run tries again.
    EXPECT_EQ(site.practice.row("vvLog")["lastindex"].date().jd, today.jd - daysAgo);
    if (!due) continue;

    // With the brand list there again the frame repair can succeed, and only now is the date moved
    // to today.
    site.practice.create("vFrBrand");
    EXPECT_EQ(site.run({"VP", "", "NO"}), runtime::kSucceeded);
    EXPECT_EQ(site.practice.row("vvLog")["lastindex"].date(), today);
    // The first run wrote that line, so its absence also shows that each run begins a new log.
    EXPECT_THAT(logLines(site.practice), testing::Not(testing::Contains(HasSubstr("did not all run"))));
  }
}

// The header still says that the table has its index file, which is gone.
class LostIndexFile : public testing::TestWithParam<const char*> {};

TEST_P(LostIndexFile, IsMadeAgainAndTheRunGoesOn) {
  const char* table = GetParam();
  Site site;
  const fs::path dbf = site.practice.path(std::string("data\\") + table + ".dbf");
  std::fstream file(dbf, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(28);
  // Sets only the lowest bit and keeps the other flags as they are.
  const char flags = static_cast<char>(file.get() | 0x01);
  // Reading has moved the position on to 29, and a file stream needs a seek between reading and
  // writing.
  file.seekp(28);
  file.put(flags);
  // Closed here so that the byte is on disk before the run opens the table.
  file.close();
  fs::remove(xb::indexPathOf(dbf));

  EXPECT_EQ(site.run(), runtime::kSucceeded);
  EXPECT_THAT(logLines(site.practice), testing::Contains("Finish Indexing"));
  EXPECT_THAT(logLines(site.practice), testing::Contains(HasSubstr("Sorvek() : ")));
  xb::Session session(site.practice.folder());
  // Opening a table whose header promises an index file works only if that file is there again.
  EXPECT_NO_THROW(session.use(dbf.string(), {.mode = xb::OpenMode::Shared}));
  expectSoundIndexes(site.practice);
}

// The clean run's log has checks of their own for these three ahead of "Checking All Tables", so
// they are the first to meet a lost index file.
INSTANTIATE_TEST_SUITE_P(TableCheck, LostIndexFile, testing::Values("vdefault", "vpatient", "vaccitem"));

TEST(WindowColours, AreWindowsColourValuesOfUpToThreeComponents) {
  // Windows keeps red in the lowest byte, then green, then blue.
  const auto rgb = [](int red, int green, int blue) { return red + 256 * green + 65536 * blue; };
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"", rgb(1, 2, 3)},    {"10,20,30", rgb(10, 20, 30)}, {"300, 5", rgb(255, 5, 3)}, {" 7 ", rgb(7, 2, 3)},
      {",,9", rgb(1, 2, 9)}, {"4,5,6,7", rgb(4, 5, 6)},     {"-5,abc,3", rgb(0, 0, 3)},
  };
  // The three numbers are the defaults for parts that are missing or empty: "300, 5" gives 255, 5,
  // 3. Values are held between 0 and 255, a part that is no number counts as 0 and not as its
  // default, and a fourth part is ignored.
  for (const auto& c : cases) EXPECT_EQ(qkRGB(c.text, 1, 2, 3), c.expected) << c.text;

  testkit::TestProgram program{fs::temp_directory_path()};
  reindex::Run run(program.ctx, {});
  // Nothing has been set for this run, so these are the colours it falls back on.
  vFormColour(run);
  EXPECT_EQ(run.nformback_, rgb(210, 210, 255));
  EXPECT_EQ(run.nmodalback_, rgb(255, 255, 200));
  EXPECT_EQ(run.ncntlback_, rgb(220, 220, 220));
}

}  // namespace
}  // namespace reindex
