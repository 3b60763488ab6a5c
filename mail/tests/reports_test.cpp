/*
 * Checks how a report definition is found, copied between folders and cleared of printer settings.
 * qkchkrep2 looks for a report and, where it is missing, fetches a copy, going back as far as
 * Reports_Original; vreportcopy and vreportprintclear are also called directly. The tests write
 * small definitions with makeReport, run the calls and compare the rows on disk with kWhole or
 * kStripped.
 */
#include "mail/reports.h"

#include "platform/files.h"
#include "runtime/paths.h"
#include "testkit/practice_fixture.h"

namespace mail {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// The text columns are memo fields, whose contents lie in a second file, .frt, beside the .frx.
// The two belong together and must be copied as a pair.
const xb::Structure kDefinition{.fields = {{"platform", 'C', 8},
                                           {"uniqueid", 'C', 10},
                                           {"objtype", 'N', 2},
                                           {"objcode", 'N', 3},
                                           {"name", 'M'},
                                           {"expr", 'M'},
                                           {"tag", 'M'},
                                           {"tag2", 'M'}}};

// Mixes lines tied to one printer with lines that suit any. Clearing keeps ORIENTATION, PAPERSIZE
// and COPIES; COPIES2 is there to show that a key is compared whole and not by its beginning.
const std::string kPrinter =
    "DRIVER=winspool\nDEVICE=HP LaserJet\nOUTPUT=IP_10.0.0.9\nORIENTATION=0\nPAPERSIZE=9\nCOPIES=1\nCOPIES2=3\n"
    "DEFAULTSOURCE=7\nDUPLEX=1";

class Reports : public testkit::PracticeFixture {
 protected:
  // A definition as the report designer leaves it: rows of two platforms, the header first.
  void makeReport(const std::string& folder, const std::string& name = "Recall") {
    fs::create_directories(practice.path(folder));
    // A session of its own ends with this method, so the new definition is not in use when the
    // code under test wants to change it.
    xb::Session maker(practice.folder());
    maker.createFree(folder + "\\" + name + ".frx", kDefinition);
    xb::WorkArea& rows = maker.current();
    rows.append({{"platform", "WINDOWS"}, {"objtype", 1}, {"expr", kPrinter}, {"tag", "devmode"}, {"tag2", "driver"}});
    rows.append({{"platform", "DOS"}, {"objtype", 1}, {"expr", kPrinter}});
    rows.append({{"platform", "WINDOWS"}, {"objtype", 8}, {"expr", "patient.name"}});
    rows.append({{"platform", "UNIX"}, {"objtype", 8}, {"expr", "patient.name"}});
  }

  // Each row of a definition: platform, type, expression and the two tags.
  std::vector<std::string> rowsOf(const std::string& frx) {
    xb::Session reader(practice.folder());
    xb::WorkArea& area = reader.use(frx);
    std::vector<std::string> found;
    for (area.goTop(); !area.eof(); area.skip()) {
      // The type is cut to a whole number, so a row reads like WINDOWS|8|patient.name||, with
      // nothing after a bar whose tag is empty.
      found.push_back(area.trimmed("platform") + "|" + std::to_string(static_cast<int>(area.number("objtype"))) + "|" +
                      area.text("expr") + "|" + area.text("tag") + "|" + area.text("tag2"));
    }
    return found;
  }

  std::string inProgramFolder(const std::string& path) const { return runtime::qkcurrentpath(ctx) + path; }

  const std::vector<std::string> kWhole = {"WINDOWS|1|" + kPrinter + "|devmode|driver", "DOS|1|" + kPrinter + "||",
                                           "WINDOWS|8|patient.name||", "UNIX|8|patient.name||"};
  // Of the four rows the DOS and UNIX ones are gone, both tags of the header are empty, and of its
  // nine printer lines three are left, each with its line break.
  const std::vector<std::string> kStripped = {"WINDOWS|1|ORIENTATION=0\nPAPERSIZE=9\nCOPIES=1\n||",
                                              "WINDOWS|8|patient.name||"};
  // Receives the path that a search or copy settled on.
  std::string found;
};

TEST_F(Reports, APracticeFolderGetsAStrippedCopyOnce) {
  makeReport("Reports");
  fs::create_directory(practice.path("Own"));
  ctx.sreppath_ = "Own";
  EXPECT_TRUE(qkchkrep2(ctx, "Recall", true, found));
  EXPECT_EQ(found, "Own\\Recall.frx");
  EXPECT_THAT(rowsOf("Own\\Recall.frx"), testing::ElementsAreArray(kStripped));
  // Only the copy is stripped; the definition it came from keeps its four rows.
  EXPECT_THAT(rowsOf("Reports\\Recall.frx"), testing::ElementsAreArray(kWhole));

  for (const char* extension : {".frx", ".frt"}) {
    // Puts the whole definition over the stripped one, memo file included. If the next call copied
    // again, the count would fall back to two rows.
    fs::copy_file(practice.path(std::string("Reports\\Recall") + extension),
                  practice.path(std::string("Own\\Recall") + extension), fs::copy_options::overwrite_existing);
  }
  EXPECT_TRUE(qkchkrep2(ctx, "Recall", true, found));
  EXPECT_EQ(rowsOf("Own\\Recall.frx").size(), 4u);  // found as it is, not copied again
}

TEST_F(Reports, MissingDefinitionsComeFromTheOriginals) {
  makeReport("Reports_Original");
  // No folder of the practice's own is set yet, so the original is copied into Reports, and that
  // copy stays whole.
  fs::create_directory(practice.path("Reports"));
  EXPECT_TRUE(qkchkrep2(ctx, "Recall", true, found));
  EXPECT_EQ(found, inProgramFolder("Reports\\Recall.frx"));
  EXPECT_THAT(rowsOf("Reports\\Recall.frx"), testing::ElementsAreArray(kWhole));  // not stripped

  fs::create_directory(practice.path("Own"));
  // The closing backslash is accepted, and the path found still has just one between folder and
  // name.
  ctx.sreppath_ = "Own\\";
  // With the copy in Reports gone, the definition has to come from Reports_Original again, and
  // this time it is stripped on its way to Own.
  fs::remove(practice.path("Reports\\Recall.frx"));
  EXPECT_TRUE(qkchkrep2(ctx, "Recall", true, found));
  EXPECT_EQ(found, "Own\\Recall.frx");
  EXPECT_THAT(rowsOf("Own\\Recall.frx"), testing::ElementsAreArray(kStripped));

  EXPECT_FALSE(qkchkrep2(ctx, "Statement", true, found));
  EXPECT_THAT(program.shown, ElementsAre("    Report  'Statement'  not found.          "));
  // An empty name and names with a folder in them are refused, although both paths point into
  // report folders that exist.
  for (const char* name : {"", "..\\Reports_Original\\Recall", "Reports/Recall"}) {
    EXPECT_FALSE(qkchkrep2(ctx, name, true, found)) << name;
  }
}

TEST_F(Reports, AFolderIsNeverCopiedOntoItself) {
  makeReport("Reports");
  // The same folder is spelled once as a full path and once in capitals; both have to be
  // recognised, and the definition must come through unchanged.
  EXPECT_FALSE(vreportcopy(ctx, "Recall", "Reports\\", inProgramFolder("Reports"), found));
  EXPECT_FALSE(vreportcopy(ctx, "Recall", "Reports\\", "REPORTS\\", found));
  EXPECT_THAT(rowsOf("Reports\\Recall.frx"), testing::ElementsAreArray(kWhole));

  // A folder that does not exist is reported to the user, and the search goes on in Reports
  // instead of failing.
  ctx.sreppath_ = "Missing";
  EXPECT_TRUE(qkchkrep2(ctx, "Recall", true, found));
  EXPECT_EQ(found, inProgramFolder("Reports\\Recall.frx"));
  EXPECT_THAT(program.shown, ElementsAre("'Missing' is not a valid folder for Reports ! "));
}

TEST_F(Reports, ADefinitionInUseElsewhereIsLeftAsItIs) {
  makeReport("Own");
  // A second session holds the table open, as another workstation would, and clearing is refused
  // while it does.
  other.use("Own\\Recall.frx");
  EXPECT_FALSE(vreportprintclear(ctx, "Own\\Recall.frx"));
  EXPECT_THAT(program.shown, ElementsAre("Report 'Own\\Recall.frx'\ris In Use by another Workstation.\r"
                                         "Please try again later !"));
  other.closeAll();
  // The refusal came before any change, so the four rows are still there; the same call succeeds
  // once the table is free.
  EXPECT_THAT(rowsOf("Own\\Recall.frx"), testing::ElementsAreArray(kWhole));
  EXPECT_TRUE(vreportprintclear(ctx, "Own\\Recall.frx"));
  EXPECT_THAT(rowsOf("Own\\Recall.frx"), testing::ElementsAreArray(kStripped));
}

}  // namespace
}  // namespace mail
