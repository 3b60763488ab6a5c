/*
 * Feeds small supplier files to the loaders and compares the live rows that the merge leaves in
 * each catalogue table. `Merges` calls a loader from start to end, while `Availability` performs
 * the staging and the merge as separate steps. Both seed the tables through `practice`, run the
 * merge in `session`, and close that session before reading. Expected rows are the chosen fields
 * joined with "|", so an empty field shows as nothing between or after the bars.
 */
#include "catalogue/merges.h"

#include "catalogue/availability.h"
#include "catalogue/loaders.h"
#include "catalogue/staging.h"
#include "catalogue/tests/catalogue_fixture.h"
#include "xbase/text.h"

namespace catalogue {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using testing::UnorderedElementsAre;

class Merges : public CatalogueFixture {
 protected:
  // Loads the file with its loader and gives the catalogue's live rows.
  std::vector<std::string> afterLoad(Loader loader, const char* fileName, std::string_view text, const char* table,
                                     std::initializer_list<const char*> fields, const std::string& location = "NTH") {
    // The location goes both to the loader and into the path of the file. A failed load does not
    // stop the test here, and the rows returned are those of all locations, so changes to a
    // neighbour's rows show too.
    EXPECT_TRUE(loader(ctx, location, masterFile(fileName, text, location)));
    session.closeAll();
    return rows(table, fields);
  }
};

// In each part, seeded rows whose key is in the file are updated, the others are deleted or kept
// by the rule of that table, and new keys are added at the end.
TEST_F(Merges, EachCatalogueKeepsTheRowsOfItsKeysAndOnlyThose) {
  // Upper-cased keys: a key in another letter case is the same entry, and the row takes the file's spelling.
  practice.addAll("vLenDatatr", {{{"optidirpk", "k1"}, {"supplier", "ess"}, {"supdesc", "old"}},
                                 {{"optidirpk", "_OWN"}, {"supplier", "ESS"}},
                                 {{"optidirpk", "_TAKEN"}, {"supplier", "ESS"}, {"supdesc", "old"}},
                                 {{"optidirpk", "GONE"}, {"supplier", "ESS"}}});
  // "k1" with "ess" matches K1 with ESS and takes that spelling. _OWN is not in the file but is
  // kept for its "_", while _TAKEN is in the file and so is updated like any other row. GONE is
  // deleted.
  EXPECT_THAT(afterLoad(SetupMasterLensData, "master_data.csv",
                        "connect_pk,supplier_code,full_description\nK1,ESS,new\n_TAKEN,ESS,new\nK2,HOY,added\n",
                        "vLenDatatr", {"optidirpk", "supplier", "supdesc"}),
              ElementsAre("K1|ESS|new", "_OWN|ESS|", "_TAKEN|ESS|new", "K2|HOY|added"));

  // Keys as stored: another letter case is another entry.
  practice.add("VCOMPATIBILITYT", {{"connectpk1", "a"}, {"connectpk2", "b"}});
  EXPECT_THAT(afterLoad(SetupCompatibilityData, "validation_product_compatibility.csv",
                        "connect_pk_1,connect_pk_2\nA,B\na,c\n", "VCOMPATIBILITYT", {"connectpk1", "connectpk2"}),
              ElementsAre("A|B", "a|c"));
  // The seeded a|b matches no line, since A|B is a different key. It stays in the table as a
  // deleted row beside the two added ones, which makes three.
  EXPECT_EQ(practice.rowsWithDeleted("VCOMPATIBILITYT").size(), 3u);

  // Accessories keep no "_" rows; each location's rows are its own.
  practice.addAll("vmsundryt", {{{"sckey", "_OWN"}, {"location", "NTH"}},
                                {{"sckey", "A1"}, {"location", "NTH"}},
                                {{"sckey", "A9"}, {"location", "STH"}}});
  // _OWN and A1 both go, as neither is in the file. A9 stays because it belongs to STH.
  EXPECT_THAT(afterLoad(SetupAccessoryData, "master_data_accessory.csv", "connect_pk\nA2\n", "vmsundryt",
                        {"sckey", "location"}),
              ElementsAre("A9|STH", "A2|NTH"));

  // Frames keep their "_" rows; location B is not touched by location A's file.
  practice.addAll("vmframet", {{{"sckey", "_OWN"}, {"location", "NTH"}},
                               {{"sckey", "F1"}, {"location", "NTH"}},
                               {{"sckey", "F1"}, {"location", "STH"}}});
  // F1 exists in both locations and is missing from the file, but only the NTH row goes.
  EXPECT_THAT(
      afterLoad(SetupMasterFrameData, "master_data_frame.csv", "connect_pk\nf2\n", "vmframet", {"sckey", "location"}),
      ElementsAre("_OWN|NTH", "F1|STH", "f2|NTH"));

  // Without a tag: the supplier alone is compared without regard to letter case.
  practice.addAll("vvacompaTr", {{{"prod_cd", "P1"}, {"supplier", "ESS"}, {"vatype", "old"}},
                                 {{"prod_cd", "p1"}, {"supplier", "ESS"}}});
  // The line for P1 with "ess" meets the seeded row with "ESS", which takes the new spelling and
  // type. The p1 row matches no line and goes.
  EXPECT_THAT(
      afterLoad(SetupEssVAData, "essilor_validation_va_compatiblity.csv",
                "PROD_CD,LENSSUPPLIERCODE,VA TYPE\nP1,ess,new\n", "vvacompaTr", {"prod_cd", "supplier", "vatype"}),
      ElementsAre("P1|ess|new"));
  practice.add("vPersonpTr", {{"process_co", "PC"}, {"fieldname", "HEIGHT"}, {"supplier", "ESS"}});
  // HEIGHT is matched although the file writes "Ess", so it leaves one row and not two; WIDTH is
  // new.
  EXPECT_THAT(afterLoad(SetupEssPEData, "essilor_validation_personalized.csv",
                        "PROCESS_CODE,FIELDNAME,LENSSUPPLIERCODE,MIN\nPC,HEIGHT,Ess,12\nPC,WIDTH,ESS,40\n",
                        "vPersonpTr", {"fieldname", "supplier", "min"}),
              ElementsAre("HEIGHT|Ess|12", "WIDTH|ESS|40"));
}

// W2 comes on three lines and ends with the values of the last. Its row follows that of W1, as its
// last line does. The count with deleted rows shows that the earlier W2 lines left nothing behind.
TEST_F(Merges, OneKeyOnSeveralLinesLeavesOneRowWithTheLastValues) {
  EXPECT_THAT(afterLoad(SetupWholeSaleData, "wholesale_grouping.csv",
                        "code,description\nW2,first\nW1,one\nW2,second\nW2,last\n", "vWholeSalet", {"code", "desc"}),
              ElementsAre("W1|one", "W2|last"));
  EXPECT_EQ(practice.rowsWithDeleted("vWholeSalet").size(), 2u);
}

// A search text is the chosen columns in upper case, joined with single spaces. The blanks around
// " ab1 " are gone, but an empty column keeps its place: the missing lens diameter leaves two
// spaces between L1 and 1.5.
TEST_F(Merges, TheProductCataloguesGetTheirSearchTexts) {
  EXPECT_THAT(afterLoad(SetupMasterLensData, "master_data.csv",
                        "connect_pk,full_description,supplier_product_codes,supplier_code,retail_product_code,"
                        "lens_diameter,index\nK1,Single vision, ab1 ,ess,L1,,1.5\n",
                        "vLenDatatr", {"searchfld"}),
              ElementsAre("SINGLE VISION AB1 ESS L1  1.5"));
  // Lens width and bridge width are joined with a hyphen, so 52 and 18 become "52-18".
  EXPECT_THAT(afterLoad(SetupMasterFrameData, "master_data_frame.csv",
                        "connect_pk,supplier_product_code,supplier_code,suggested_retail_code,brand,model,barcode,"
                        "colour_code,frame_lens_width_nominal,frame_bridge_width_nominal\n"
                        "F1,S1,ess,FN1,Ray,Aero,93,blk,52,18\n",
                        "vmframet", {"searchfld"}),
              ElementsAre("S1 ESS FN1 RAY AERO 93 BLK 52-18"));
  // Upper-casing follows the table's code page and not just ASCII: byte E9 becomes C9.
  EXPECT_THAT(afterLoad(SetupContactLensData, "master_data_contactlens.csv",
                        "connect_pk,supplier_product_code,retail_description,supplier_code,retail_product_code,"
                        "range_description,water_content,brand\nC1,SC,Daily caf\xE9,ess,C1,-1 to -6,38,Acu\n",
                        "vmclt", {"searchfld"}),
              ElementsAre("SC DAILY CAF\xC9 ESS C1 -1 TO -6 38 ACU"));
  EXPECT_THAT(afterLoad(SetupAccessoryData, "master_data_accessory.csv",
                        "connect_pk,supplier_product_codes,full_description,supplier_code,retail_product_code,"
                        "accessory_group\nA1,SP,Cloth,ess,P1,CARE\n",
                        "vmsundryt", {"searchfld"}),
              ElementsAre("SP CLOTH ESS P1 CARE"));
}

// Shows through row locks which rows a merge writes, as a write to a row held by the other session
// fails.
TEST_F(Merges, ARowThatHoldsItsEntryAlreadyIsNotWritten) {
  const char* file = "code,description\nW1,same\nW2,changed\n";
  afterLoad(SetupWholeSaleData, "wholesale_grouping.csv", file, "vWholeSalet", {"code"});
  // Changing W2 behind the loader's back gives the second load of the same file exactly one row to
  // correct.
  practice.update("vWholeSalet", {{"code", "W2"}}, {{"desc", "before"}});
  holdFirstRow("vWholeSalet");  // W1, which the file does not change: no write, so no lock is needed
  EXPECT_THAT(afterLoad(SetupWholeSaleData, "wholesale_grouping.csv", file, "vWholeSalet", {"code", "desc"}),
              ElementsAre("W1|same", "W2|changed"));
  EXPECT_THAT(log(), IsEmpty());

  // A row that must change but is held elsewhere fails the load, which leaves the time unrecorded for another try.
  other.closeAll();
  holdFirstRow("vWholeSalet");
  // W2 is not in this file, so a complete merge would delete it. That it survives shows that a
  // failed update stops the merge before its deletions.
  EXPECT_FALSE(SetupWholeSaleData(ctx, "NTH", masterFile("wholesale_grouping.csv", "code,description\nW1,new\n")));
  EXPECT_THAT(log(), ElementsAre(StartsWith("Failed to open Lens file")));
  other.closeAll();
  EXPECT_THAT(rows("vWholeSalet", {"code", "desc"}), ElementsAre("W1|same", "W2|changed"));  // nothing deleted
}

// The file brings a lens index that the seeded row lacks, so the row must be written and its lock
// is met. The log line begins with "error", unlike the wholesale loader's message.
TEST_F(Merges, AFailedStockRangeMergeIsLoggedAsItsOwnError) {
  practice.add("vStkRangTr", {{"prod_cd", "P1"}, {"supplier", "ESS"}});
  holdFirstRow("vStkRangTr");
  EXPECT_FALSE(SetupEssStockData(
      ctx, "NTH",
      masterFile("essilor_validation_stk_range.csv", "PROD_CD,LENSSUPPLIERCODE,LENS_INDEX_CD\nP1,ESS,1.6\n")));
  EXPECT_THAT(log(), ElementsAre(StartsWith("error")));
}

class Availability : public CatalogueFixture {
 protected:
  // One NTH row for each case: a code in lower case, a code the files leave out, and a code with
  // "_". The STH row repeats the code OLD, to show that the merge stays within its location.
  Availability() {
    practice.addAll(kLiveAvailability, {{{"location", "NTH"}, {"code", "abc"}, {"avail", "was"}},
                                        {{"location", "NTH"}, {"code", "OLD"}, {"avail", "gone"}},
                                        {{"location", "NTH"}, {"code", "_KEEP"}, {"avail", "kept"}},
                                        {{"location", "STH"}, {"code", "OLD"}, {"avail", "theirs"}}});
  }

  // Goes through the stages by hand: hold the staging table, fill it from the file, mark the rows
  // without a code as deleted, then merge. The inner block ends the hold before the session is
  // closed and the live rows are read.
  std::vector<std::string> merge(std::string_view text) {
    const std::string path = masterFile("supplier_stock_availability.csv", text);
    {
      const StagingHold staging(ctx, kStagingAvailability);
      InsetIntoSAData(ctx, "NTH", WorkTable(availabilityWorkTable(), ctx.path(path)));
      xb::WorkArea& staged = session.area(staging.alias());
      for (staged.goTop(); !staged.eof(); staged.skip()) {
        if (xb::isBlank(staged.text("code"))) staged.markDeleted();  // as the availability step does
      }
      UpdateSAData(ctx, "NTH");
    }
    session.closeAll();
    return rows(kLiveAvailability, {"location", "code", "avail"});
  }
};

// ABC updates the row of abc, and OLD goes for NTH because the file lacks it. _KEEP stays, since
// this file has no "_" codes.
TEST_F(Availability, ACodeWhoseLetterCaseChangedKeepsItsRow) {
  EXPECT_THAT(merge("connect_pk,availability\nABC,now\n"),
              UnorderedElementsAre("NTH|ABC|now", "NTH|_KEEP|kept", "STH|OLD|theirs"));
}

// Codes with a leading "_" form one class and the rest the other. The first file holds only _NEW,
// so _KEEP goes while abc and OLD stay. The second starts from that result and holds only abc, so
// OLD goes while _NEW stays. Its header is in capitals and is recognised all the same.
TEST_F(Availability, AFileReplacesOnlyTheCodesOfItsClass) {
  EXPECT_THAT(merge("connect_pk,availability\n_NEW,yes\n"),
              UnorderedElementsAre("NTH|abc|was", "NTH|OLD|gone", "NTH|_NEW|yes", "STH|OLD|theirs"));
  EXPECT_THAT(merge("CONNECT_PK,availability\nabc,again\n"),
              UnorderedElementsAre("NTH|abc|again", "NTH|_NEW|yes", "STH|OLD|theirs"));
}

// A file with only a header changes nothing and logs nothing. A line with a blank code is staged
// and then marked deleted, so the merge finds no entries and says so in the log, without emptying
// the catalogue.
TEST_F(Availability, AFileWithoutCodesChangesNothing) {
  const std::vector<std::string> before = rows(kLiveAvailability, {"location", "code", "avail"});
  EXPECT_EQ(merge("connect_pk,availability\n"), before);
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_EQ(merge("connect_pk,availability\n,blank\n"), before);
  EXPECT_THAT(log(), ElementsAre(StartsWith("No entries to merge into vStockAvailt")));
}

}  // namespace
}  // namespace catalogue
