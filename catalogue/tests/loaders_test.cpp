/*
 * Runs the loaders on small files written into a test practice and reads back the staging table,
 * the catalogue and the log. A load takes the staging table exclusively, fills it by the file's
 * header line and merges it into the catalogue. The tests follow a value through those steps, then
 * check what a load leaves behind when the table is held, the file cannot be read or there is
 * nothing to merge. The drug list has its own test, as it reports an unreadable file differently.
 */
#include "catalogue/loaders.h"

#include "catalogue/tests/catalogue_fixture.h"
#include "platform/files.h"

namespace catalogue {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

class Loaders : public CatalogueFixture {};

// A header line of `count` blank headers with some filled in, by column number from 1.
std::string headers(int count, std::initializer_list<std::pair<int, const char*>> named) {
  std::vector<std::string> columns(static_cast<size_t>(count));
  // Columns count from 1, so column 24 goes to index 23. A number outside 1 to count would write
  // past the vector.
  for (const auto& [column, header] : named) columns[static_cast<size_t>(column - 1)] = header;
  std::string line;
  // The first column gets no comma, so 24 columns give 23 commas. The data lines below put 23
  // commas after K1 to reach the same column.
  for (size_t column = 0; column < columns.size(); ++column) line += (column ? "," : "") + columns[column];
  return line + "\n";
}

// The width of a value depends on its column as well as its field: the same 250 characters for
// smetadata are cut to 200 in column 24 and to 100 in column 31. When two columns name one field,
// the later one wins. The header line alone comes last, after a case that staged K1, so its empty
// result also shows that a load empties the staging table first.
TEST_F(Loaders, TheLinesOfALensFileGoToTheFieldsOfTheirHeaders) {
  const std::string wide(250, 'w');
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> staged;  // optidirpk|supdesc|smetadata of the live staging rows
  } cases[] = {
      {"quoted separators and quotes", "connect_pk,full_description\nK1,\"a, \"\"b\"\" c\"\n", {"K1|a, \"b\" c|"}},
      {"a short line", "connect_pk,supplier_code,full_description\nK1,ESS\n", {"K1||"}},
      {"surplus values", "connect_pk,full_description\nK1,d,more,and more\n", {"K1|d|"}},
      {"headers in another case, with blanks", " Connect_PK ,FULL_DESCRIPTION \n K1 , d \n", {"K1|d|"}},
      {"blank and unknown headers", "connect_pk,,colour\nK1,x,y\n", {"K1||"}},
      {"two columns of one field", "connect_pk,full_description,full_description\nK1,first,second\n", {"K1|second|"}},
      {"lines without a key", "connect_pk,full_description\n,nobody\n  ,blank\nK1,d\n", {"K1|d|"}},
      {"the 24th column is 200 wide",
       headers(24, {{1, "connect_pk"}, {24, "supplier_product_metadata"}}) + "K1" + std::string(23, ',') + wide + "\n",
       {"K1||" + std::string(200, 'w')}},
      {"the 31st is 100 wide",
       headers(31, {{1, "connect_pk"}, {31, "supplier_product_metadata"}}) + "K1" + std::string(30, ',') + wide + "\n",
       {"K1||" + std::string(100, 'w')}},
      {"a 38th column is not read",
       headers(38, {{1, "connect_pk"}, {38, "full_description"}}) + "K1" + std::string(37, ',') + "d\n",
       {"K1||"}},
      {"a header line alone", "connect_pk,full_description\n", {}},
  };
  for (const auto& one : cases) {
    EXPECT_TRUE(SetupMasterLensData(ctx, "NTH", masterFile("master_data.csv", one.text))) << one.what;
    session.closeAll();
    EXPECT_EQ(rows("vLenDatasr", {"optidirpk", "supdesc", "smetadata"}), one.staged) << one.what;
  }
}

// Under the header "sphere" or "cylinder" an unsigned number gets a plus sign after trimming: "
// 0.25  " becomes "+0.25", while "-0.50", "+1.00" and a blank stay as they are. Under "Sphere" the
// value 0.75 reaches the same field without a sign.
TEST_F(Loaders, TheSignRuleAndTheLocationRuleGoByTheHeaderAsWritten) {
  const std::string ranges = masterFile("master_data_contactlens_range.csv",
                                        "connect_pk,supplier_variant_code,sphere,cylinder\n"
                                        "1,V1,-0.50,0.50\n"
                                        "2,V2,+1.00,\n"
                                        "3,V3,  0.25  ,-1\n");
  EXPECT_TRUE(SetupCLRangeData(ctx, "NTH", ranges));
  session.closeAll();
  EXPECT_THAT(rows("vClRangetr", {"sckey", "sphere", "cylinder"}),
              ElementsAre("1|-0.50|+0.50", "2|+1.00|", "3|+0.25|-1"));
  // This writes over the file that the path in ranges names, so the next load reads the new text.
  masterFile("master_data_contactlens_range.csv", "connect_pk,supplier_variant_code,Sphere\n4,V4,0.75\n");
  EXPECT_TRUE(SetupCLRangeData(ctx, "NTH", ranges));
  session.closeAll();
  // Keys 1 to 3 are gone because the new file lacks them.
  EXPECT_THAT(rows("vClRangetr", {"sckey", "sphere"}), ElementsAre("4|0.75"));

  // A key column headed otherwise leaves the staging row without a location; the catalogue row gets it all the same.
  EXPECT_TRUE(SetupMasterFrameData(ctx, "NTH", masterFile("master_data_frame.csv", "connect_pk,model\nF1,Aero\n")));
  session.closeAll();
  EXPECT_THAT(rows("vmframes", {"sckey", "location"}), ElementsAre("F1|NTH"));
  // The file lies in the folder of NTH, yet the load is for STH: the location of the rows comes
  // from the argument, not from the path.
  EXPECT_TRUE(SetupMasterFrameData(ctx, "STH", masterFile("master_data_frame.csv", "CONNECT_PK,model\nF2,Bolt\n")));
  session.closeAll();
  EXPECT_THAT(rows("vmframes", {"sckey", "location"}), ElementsAre("F2|"));
  // F1 stays although the second file lacks it, since that merge covers the rows of STH alone.
  EXPECT_THAT(rows("vmframet", {"sckey", "location", "model"}), ElementsAre("F1|NTH|Aero", "F2|STH|Bolt"));
}

// The first text is not valid UTF-8 and keeps its bytes. In the second, C3 A9 becomes the single
// byte E9. The third starts with a byte order mark, which has to go before the header can match
// connect_pk; its literal is split because the "c" would otherwise be read as part of the hex
// escape. In the fourth, a character that the code page lacks becomes "?".
TEST_F(Loaders, UtfEightTextComesInTheTablesCodePageAndOtherBytesStayAsTheyAre) {
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"connect_pk,full_description\nK1,Caf\xE9 \x93One\x94\n", "Caf\xE9 \x93One\x94"},
      {"connect_pk,full_description\nK1,Caf\xC3\xA9 \xE2\x80\x9COne\xE2\x80\x9D\n", "Caf\xE9 \x93One\x94"},
      {"\xEF\xBB\xBF"
       "connect_pk,full_description\nK1,Plain\n",
       "Plain"},
      {"connect_pk,full_description\nK1,\xE4\xB8\xAD Caf\xC3\xA9\n", "? Caf\xE9"},
  };
  for (const auto& one : cases) {
    EXPECT_TRUE(SetupMasterLensData(ctx, "NTH", masterFile("master_data.csv", one.text))) << one.text;
    session.closeAll();
    EXPECT_THAT(rows("vLenDatatr", {"supdesc"}), ElementsAre(one.stored)) << one.text;
  }
}

TEST_F(Loaders, AStagingTableHeldElsewhereStopsTheLoadBeforeAnythingChanges) {
  // The file does not have this key, so a merge would delete the row. Its survival shows that the
  // load stopped before merging.
  practice.add("vLenDatatr", {{"optidirpk", "OLD"}, {"supplier", "ESS"}});
  const std::string path = masterFile("master_data.csv", "connect_pk\nNEW\n");
  other.use("data\\vLenDatasr");  // shared is enough to keep the load out
  EXPECT_FALSE(SetupMasterLensData(ctx, "NTH", path));
  ASSERT_THAT(
      log(),
      ElementsAre(StartsWith("Failed open master lens table exclusive,please close all the programs and try again. ")));
  session.closeAll();
  EXPECT_THAT(rows("vLenDatatr", {"optidirpk"}), ElementsAre("OLD"));
  EXPECT_THAT(practice.rows("vTesProduct"), IsEmpty());  // nor the dates that follow a load
}

// The result tells whether the file could be read, not whether anything changed: a missing file, a
// link or a folder gives false, while a file that brings no entry with a key gives true. Either
// way one line is logged and OLD stays, although no file here has that key.
TEST_F(Loaders, AFileThatCannotBeReadOrHoldsNoEntriesLeavesTheCatalogue) {
  practice.add("vmframet", {{"sckey", "OLD"}, {"location", "NTH"}});
  // The link needs its folder to exist, and no master file has been written yet at this point.
  fs::create_directories(practice.path("syncwell\\masterfiles\\NTH"));
  fs::create_symlink(practice.path("Quorlex.ini"), practice.path("syncwell\\masterfiles\\NTH\\linked.csv"));
  const struct {
    const char* what;
    std::string path;
    bool loaded;
    const char* logged;
  } cases[] = {
      {"missing", "syncwell\\masterfiles\\NTH\\missing.csv", false, "Failed to open Lens file"},
      {"a link", "syncwell\\masterfiles\\NTH\\linked.csv", false, "Failed to open Lens file"},
      {"a folder", "syncwell\\masterfiles\\NTH", false, "Failed to open Lens file"},
      {"empty", masterFile("master_data_frame.csv", ""), true, "No entries to merge into vmframet"},
      {"a header line alone", masterFile("master_data_frame.csv", "connect_pk\n"), true,
       "No entries to merge into vmframet"},
      {"only lines without a key", masterFile("master_data_frame.csv", "connect_pk,model\n,x\n"), true,
       "No entries to merge into vmframet"},
  };
  for (const auto& one : cases) {
    // Starts the log afresh, so that the check sees the entry of this case alone.
    practice.writeFile("log\\SyncwellLog.txt");
    EXPECT_EQ(SetupMasterFrameData(ctx, "NTH", one.path), one.loaded) << one.what;
    EXPECT_THAT(log(), ElementsAre(StartsWith(one.logged))) << one.what;
    session.closeAll();
    EXPECT_THAT(rows("vmframet", {"sckey"}), ElementsAre("OLD")) << one.what;
  }
}

// The first load leaves the staging table open in this session, and the second must still get it
// exclusively. The same key at two locations gives two catalogue rows, as a row is known by key
// and location together.
TEST_F(Loaders, TwoLocationsLoadOneAfterTheOtherAndTheStagingTableIsLeftShared) {
  for (const char* location : {"NTH", "STH"}) {
    EXPECT_TRUE(SetupAccessoryData(
        ctx, location, masterFile("master_data_accessory.csv", "connect_pk,full_description\nA1,Cloth\n", location)));
  }
  // Nothing has been closed since the loads, so another session can open the table and lock a
  // record just because it was left shared.
  EXPECT_TRUE(other.use("data\\vmsundrys").lockRecord());
  EXPECT_THAT(rows("vmsundryt", {"sckey", "location"}), ElementsAre("A1|NTH", "A1|STH"));
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Loaders, TheDrugListRebuildsItsSearchTable) {
  practice.add("vpbsdrugt", {{"item_code", "OLD"}, {"brand", "Gone"}});
  const std::string drugs =
      "item_code,brand_name,description,active_ingredient\n"
      "1001,Optic,\"Drops, 5 mL\",timolol\n"
      "1002,Lacri,Gel,carbomer\n";
  EXPECT_TRUE(SetupPbsDrugData(ctx, "NTH", masterFile("quorlex_pbs.csv", drugs)));
  // The search text is the brand, a blank and the description, with the quoted comma kept. The
  // active ingredient is not part of it.
  EXPECT_THAT(rows("vpbsdrugt", {"item_code", "searchfld"}), ElementsAre("1001|Optic Drops, 5 mL", "1002|Lacri Gel"));

  // A list without drugs leaves both tables; one that cannot be read is the caller's error.
  EXPECT_TRUE(SetupPbsDrugData(ctx, "NTH", masterFile("quorlex_pbs.csv", "item_code,brand_name\n")));
  // The staging rows of the load before are still there, so a list without drugs does not empty
  // this table, unlike a lens file without entries.
  EXPECT_THAT(rows("vpbsdrugs", {"item_code"}), ElementsAre("1001", "1002"));
  EXPECT_THAT(rows("vpbsdrugt", {"item_code"}), ElementsAre("1001", "1002"));
  EXPECT_THAT(log(), ElementsAre(StartsWith("No drugs in")));
  // The loaders above give false for a missing file; a caller of this one has to catch the error.
  EXPECT_THROW(SetupPbsDrugData(ctx, "NTH", "syncwell\\masterfiles\\NTH\\missing.csv"), std::system_error);

  other.use("data\\vpbsdrugs");
  EXPECT_FALSE(SetupPbsDrugData(ctx, "NTH", masterFile("quorlex_pbs.csv", drugs)));
  // The entry about the list without drugs is still in the log, so the last one is checked.
  EXPECT_THAT(log().back(), StartsWith("Failed open vpbsdrug table exclusive,please close all the programs"));
}

}  // namespace
}  // namespace catalogue
