// The rows that the connector and the supplier import read, as the updater prepares them.
#include "updater/connector_setup.h"

#include <gmock/gmock.h>

#include "testkit/practice_fixture.h"
#include "testkit/supplier_files.h"
#include "xbase/text.h"

namespace updater {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Common base of the suites for the connector's tables. A test fills a practice, calls a step with
// ctx and run, then reads the tables back through practice. The same run object serves repeated
// calls within a test, so a second call shows whether the step knows from the stored data that its
// work is done. Lines meant for the user land in screen in the order the step sends them.
class ConnectorSetupTest : public testkit::PracticeFixture {
 protected:
  // The lambda holds this, so run.screen is usable only while the fixture lives.
  explicit ConnectorSetupTest(testkit::PracticeOptions options) : PracticeFixture(std::move(options)) {
    run.screen = [this](const std::string& line) { screen.push_back(line); };
  }

  // Settings are stored under their names in lower case.
  std::string key(const std::string& name, const std::string& location) {
    // Just the name is lowered; the location must match as given. A missing row yields "(none)"
    // while a row with a blank key yields "", so a test can tell a setting that was never stored
    // from one stored empty. With several matching rows the first one counts.
    const auto rows = practice.rows("vIX", {{"name", xb::lower(name)}, {"location", location}});
    return rows.empty() ? "(none)" : rows.front()["key"].text();
  }

  // The names come in table order, which lets a test check where a new folder was added.
  std::vector<std::string> folders() {
    std::vector<std::string> names;
    for (const auto& row : practice.rows("vDocUploadTime")) names.push_back(row["foldername"].text());
    return names;
  }

  RunState run;
  std::vector<std::string> screen;
};

class MasterFileListTest : public ConnectorSetupTest {
 protected:
  // Two locations and one drug row are the smallest data that show both sides of the step: rows
  // counted per location, and a drug search table that is built once for the whole practice.
  MasterFileListTest()
      : ConnectorSetupTest({.tables = {"vSupMaster", "vpbsdrugs", "vpbsdrugt"}, .locations = {"NTH", "STH"}}) {
    practice.add("vpbsdrugs", {{"brand", "Panadol"}, {"descptn", "Paracetamol 500 mg"}, {"item_code", "1234A"}});
  }
};

TEST_F(MasterFileListTest, EveryLocationGetsEachFileOnceAndTheDrugTableIsRebuiltWithTheDrugRow) {
  AddMasterFileCode(ctx, run);
  // 32 rows over two locations make sixteen per location; the loop below then compares the names
  // themselves, so a file listed twice in place of another fails too.
  ASSERT_EQ(practice.rows("vSupMaster").size(), 32u);
  for (const char* location : {"NTH", "STH"}) {
    std::vector<std::string> names;
    for (const auto& row : practice.rows("vSupMaster", {{"location", location}})) {
      names.push_back(row["filename"].text());
      // A new row carries no file date.
      EXPECT_TRUE(row["filedate"].dateTime().empty());
    }
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(testkit::supplierFileNames())) << location;
  }
  EXPECT_EQ(practice.rows("vpbsdrugt").size(), 1u);

  // A second run adds nothing and leaves the drug search table alone.
  practice.update("vpbsdrugs", {{"brand", "Panadol"}}, {{"brand", "Panamax"}});
  // The brand was changed to Panamax between the runs, so a rebuild would carry it into vpbsdrugt.
  // Finding Panadol there still proves that the second run did not rebuild the table.
  AddMasterFileCode(ctx, run);
  EXPECT_EQ(practice.rows("vSupMaster").size(), 32u);
  EXPECT_EQ(practice.row("vpbsdrugt")["brand"].text(), "Panadol");
}

TEST_F(MasterFileListTest, OnlyTheMissingRowIsAddedAndTheDrugRowRebuildsTheSearchTable) {
  AddMasterFileCode(ctx, run);
  // With this row marked as deleted, 31 of the 32 remain, and the next run has one to add. The
  // brand is changed as well, so that a rebuild of the search table leaves a trace.
  practice.markDeleted("vSupMaster", {{"location", "STH"}, {"filename", "quorlex_pbs.csv"}});
  practice.update("vpbsdrugs", {{"brand", "Panadol"}}, {{"brand", "Panamax"}});
  AddMasterFileCode(ctx, run);
  EXPECT_EQ(practice.rows("vSupMaster").size(), 32u);
  // The replaced row comes last among those of STH, so it was added at the end.
  EXPECT_EQ(practice.rows("vSupMaster", {{"location", "STH"}}).back()["filename"].text(), "quorlex_pbs.csv");
  // Adding the row for quorlex_pbs.csv is enough to rebuild the search table, although the other
  // 31 rows were in place.
  EXPECT_EQ(practice.row("vpbsdrugt")["brand"].text(), "Panamax");
}

class SettingsTest : public ConnectorSetupTest {
 protected:
  // The five locations match cases A to E of the consult menu test, one case to a location, so a
  // single run covers them together.
  SettingsTest() : ConnectorSetupTest({.locations = {"A", "B", "C", "D", "E"}}) {}
};

TEST_F(SettingsTest, TheOrderCounterTimeIsWrittenOnceInItsFormat) {
  // B has a time before the first run and must keep it, while A has none and gets the clock's
  // time, written with slashes.
  practice.setOption("counterdatetime", "2025/01/02 03:04:05", "B");
  UpdateOderCounterTime(ctx, run);
  // Moving the clock makes a second write visible: A would then read 2027/01/01 09:00:00 and not
  // the time of the first run.
  program.clock.set(testkit::dateTime("2027-01-01 09:00:00"));
  UpdateOderCounterTime(ctx, run);
  EXPECT_EQ(practice.row("vIX", {{"name", "counterdatetime"}, {"location", "A"}})["option1"].text(),
            "2026/12/21 16:16:05");
  EXPECT_EQ(practice.row("vIX", {{"name", "counterdatetime"}, {"location", "B"}})["option1"].text(),
            "2025/01/02 03:04:05");
}

TEST_F(SettingsTest, TheConsultMenuFollowsTheCloudConsultSwitchOncePerLocation) {
  struct Case {
    const char* location;
    const char* newConsult;
    const char* hidden;
    const char* done;
    const char* hiddenAfter;
    const char* doneAfter;
  };
  const Case cases[] = {
      {"A", "Y", "", "", "Y", "Y"},   // cloud consults on: the menu goes
      {"B", "", "Y", "", "N", "Y"},   // off: the menu comes back
      {"C", "", "", "", "", ""},      // they agree: nothing written, checked again next time
      {"D", "Y", "Y", "", "Y", ""},   // the same
      {"E", "Y", "", "Y", "", "Y"},   // aligned before: left alone
  };
  for (const Case& c : cases) {
    // The three rows are stored even where the value is blank, so an expected "" below means a row
    // with an empty key and not a missing one. In case A, for example, hideconmenu goes from "" to
    // "Y" and updconsult from "" to "Y"; in case E the "Y" in updconsult stops the step before it
    // compares the other two.
    for (const auto& [name, value] : {std::pair{"NewConsult", c.newConsult}, std::pair{"HideConMenu", c.hidden},
                                      std::pair{"UpdConsult", c.done}}) {
      practice.add("vIX", {{"location", c.location}, {"name", xb::lower(name)}, {"key", value}});
    }
  }
  vUpdateConsultFlag(ctx, run);
  for (const Case& c : cases) {
    EXPECT_EQ(key("HideConMenu", c.location), c.hiddenAfter) << c.location;
    EXPECT_EQ(key("UpdConsult", c.location), c.doneAfter) << c.location;
  }
}

TEST_F(SettingsTest, ARowThatStaysLockedIsLeftForTheNextUpdate) {
  practice.add("vIX", {{"location", "A"}, {"name", "newconsult"}, {"key", "Y"}});
  const uint32_t hidden = practice.add("vIX", {{"location", "A"}, {"name", "hideconmenu"}, {"key", ""}});
  // other is a second session on the same practice. It must stand on the hideconmenu record when
  // it locks, since that is the record the step has to change.
  xb::WorkArea& held = other.use("data\\vIX");
  held.goTo(hidden);
  ASSERT_TRUE(held.lockRecord());
  vUpdateConsultFlag(ctx, run);
  // The second session lets go of its lock before the rows are read back.
  other.closeAll();
  EXPECT_EQ(key("HideConMenu", "A"), "");
  // The done mark must stay blank when the menu row could not be written, or the next update would
  // take the location as aligned and skip it. The test adds no updconsult row, so "" and not
  // "(none)" also shows that a row with a blank key is there.
  EXPECT_EQ(key("UpdConsult", "A"), "");
}

class DocumentFoldersTest : public ConnectorSetupTest {
 protected:
  // The blank location and STH each have their own defaults row, and the picture folder test sets
  // a path on the second one only.
  DocumentFoldersTest() : ConnectorSetupTest({.tables = {"wDocument", "vDocUploadTime"}, .locations = {"", "STH"}}) {}
};

TEST_F(DocumentFoldersTest, TheFirstRowOfAStandardFolderKeepsItsTimeInTheStandardSpellingAndLaterOnesGo) {
  practice.add("vDocUploadTime",
               {{"foldername", "D:\\Quorlex\\Documents\\Drawings\\"}, {"uploadtime", "2026-05-01 08:00:00"}});
  practice.add("vDocUploadTime", {{"foldername", ".\\Documents\\Drawings\\"}, {"uploadtime", "2026-06-01 08:00:00"}});
  practice.add("vDocUploadTime", {{"foldername", ".\\documents\\drawings\\"}, {"uploadtime", "2026-07-01 08:00:00"}});
  // The first row is rewritten from its full path to .\Documents\Drawings\, the second then
  // repeats it and is dropped, the third differs in case and stays, and the WordDoc folder is
  // added: 3 - 1 + 1 = 3 rows.
  vUpdDocumentUploadTime(ctx, run);
  const auto rows = practice.rows("vDocUploadTime");
  ASSERT_EQ(rows.size(), 3u);
  // The row in other letters is no standard folder: it stays.
  EXPECT_EQ(rows[0]["foldername"].text(), ".\\Documents\\Drawings\\");
  // The time is that of the rewritten first row, not the 1 June of the row that already had the
  // standard spelling.
  EXPECT_EQ(rows[0]["uploadtime"].dateTime(), testkit::dateTime("2026-05-01 08:00:00"));
  EXPECT_EQ(rows[1]["foldername"].text(), ".\\documents\\drawings\\");
  EXPECT_EQ(rows[2]["foldername"].text(), ".\\Documents\\WordDoc\\");
  EXPECT_EQ(rows[2]["uploadtime"].dateTime(), program.clock.now());
  EXPECT_THAT(screen, ElementsAre("Update Document Upload Time"));
}

TEST_F(DocumentFoldersTest, PictureFoldersAreWatchedOnceAndASecondRunChangesNothing) {
  practice.add("vDocUploadTime", {{"foldername", ".\\Documents\\Drawings\\"}, {"uploadtime", "2026-06-01 08:00:00"}});
  // The blanks around the path and the lack of a closing backslash are deliberate: the folder is
  // expected as P:\Pictures\, and a second run must recognise it in that form rather than add it
  // again.
  practice.update("vDefault", {{"location", "STH"}}, {{"imagepath", "  P:\\Pictures  "}});
  vUpdDocumentUploadTime(ctx, run);
  // With the clock moved on, a row that was added or stamped again would show 2027.
  program.clock.set(testkit::dateTime("2027-01-01 09:00:00"));
  vUpdDocumentUploadTime(ctx, run);
  EXPECT_THAT(folders(), ElementsAre(".\\Documents\\Drawings\\", ".\\Documents\\WordDoc\\", "P:\\Pictures\\"));
  EXPECT_EQ(practice.row("vDocUploadTime", {{"foldername", ".\\Documents\\Drawings\\"}})["uploadtime"].dateTime(),
            testkit::dateTime("2026-06-01 08:00:00"));
  EXPECT_EQ(practice.row("vDocUploadTime", {{"foldername", "P:\\Pictures\\"}})["uploadtime"].dateTime(),
            testkit::dateTime("2026-12-21 16:16:05"));
}

class ContactLensImportTest : public ConnectorSetupTest {
 protected:
  ContactLensImportTest() : ConnectorSetupTest({.tables = testkit::allTables(), .locations = {"NTH", "STH"}}) {}

  static constexpr char kFile[] = "master_data_contactlens.csv";

  // The folder is joined to the file name as it is, so it must end in a backslash. Different
  // firstEntry values give the locations different keys, which tells a test whose file was
  // imported.
  void ship(const std::string& folder, int firstEntry) {
    practice.writeFile(folder + kFile, testkit::supplierFile(kFile, {.rows = 6, .firstEntry = firstEntry}));
  }
  std::vector<std::string> catalogueKeys() {
    std::vector<std::string> keys;
    for (const auto& row : practice.rows("vmclt")) keys.push_back(row["sckey"].text());
    return keys;
  }
};

TEST_F(ContactLensImportTest, TheFirstLocationWithTheFileIsImportedOnceAndItsTrialLensesMarked) {
  ship("syncwell\\masterfiles\\NTH\\", 1);
  ship("syncwell\\masterfiles\\STH\\", 101);
  const std::string trial = testkit::supplierKey(kFile, 3);    // every third entry is a trial lens
  const std::string regular = testkit::supplierKey(kFile, 4);
  // The same key is stored once under the blank location and once under NTH, so the two rows
  // differ in what decides the mark: the location.
  practice.add("vClCode", {{"location", ""}, {"clcode", "TRIAL"}, {"sckey", trial}});
  practice.add("vClCode", {{"location", "NTH"}, {"clcode", "TRIALN"}, {"sckey", trial}});
  practice.add("vClCode", {{"location", ""}, {"clcode", "REGULAR"}, {"sckey", regular}});

  vUpdateContractLensData(ctx, run);
  EXPECT_THAT(run.notRun, IsEmpty());
  EXPECT_TRUE(practice.exists("ContactLensMasterDataUpdate.txt"));
  // An empty catalogue would let the loop below pass without checking a key, so this comes first.
  ASSERT_FALSE(catalogueKeys().empty());
  for (const std::string& key : catalogueKeys()) EXPECT_NE(key, testkit::supplierKey(kFile, 101));
  EXPECT_EQ(practice.row("vClCode", {{"clcode", "TRIAL"}})["istrial"].text(), "Y");
  EXPECT_EQ(practice.row("vClCode", {{"clcode", "TRIALN"}})["istrial"].text(), "");  // a location's own code
  EXPECT_EQ(practice.row("vClCode", {{"clcode", "REGULAR"}})["istrial"].text(), "");
  EXPECT_THAT(screen, ElementsAre("Update Contact Lens Master data", "Update Contact Lens table"));
}

TEST_F(ContactLensImportTest, WithoutTheFileAnywhereTheMarkerStillEndsTheStep) {
  vUpdateContractLensData(ctx, run);
  EXPECT_TRUE(practice.exists("ContactLensMasterDataUpdate.txt"));
  EXPECT_THAT(practice.rows("vmclt"), IsEmpty());
  screen.clear();
  // The marker from the first run makes this one return before it sends a line to the screen.
  vUpdateContractLensData(ctx, run);
  EXPECT_THAT(screen, IsEmpty());
}

TEST_F(ContactLensImportTest, ALoadThatFailsLeavesNoMarkerAndSaysSo) {
  ship("syncwell\\masterfiles\\STH\\", 1);
  // The marker ends the step for later runs, so a failed load must not write it; otherwise the
  // import would not be tried again. The failure is reported in run.notRun under the step's name
  // instead.
  holdExclusively("vmcls");  // the staging table is held elsewhere: the load cannot take it
  vUpdateContractLensData(ctx, run);
  other.closeAll();
  EXPECT_FALSE(practice.exists("ContactLensMasterDataUpdate.txt"));
  ASSERT_EQ(run.notRun.size(), 1u);
  EXPECT_THAT(run.notRun.front(), testing::StartsWith("vUpdateContractLensData "));
}

}  // namespace
}  // namespace updater
