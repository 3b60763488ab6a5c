/*
 * Checks how catalogue rows are marked as new or known to the practice, and how supplier dates are
 * passed on. The tests fill the practice's own code tables and the catalogue, run one update and
 * compare the marks row by row in record order. "No" means that a matching code was found and
 * "Yes" that none was; a row outside the update keeps its "old". The last test runs a whole lens
 * load, which does the marking and the dates by itself.
 */
#include "catalogue/marks.h"

#include "catalogue/loaders.h"
#include "catalogue/tests/catalogue_fixture.h"
#include "runtime/tables.h"

namespace catalogue {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Marks : public CatalogueFixture {
 protected:
  // Gives "key|mark" for each live row, after closing what the update left open in this session.
  std::vector<std::string> marks(const char* table, const char* key, const char* mark) {
    session.closeAll();
    return rows(table, {key, mark});
  }
};

// HELD matches "held" whatever the letter case. K2 shares its description with L2 of the same
// supplier, while K3 has the code of L3 but another supplier and so stays new. K5 shows that blank
// values do not match here: L1 has the same supplier and no description either, yet K5 turns from
// "No" to "Yes".
TEST_F(Marks, LensesAreKnownByTheirKeyOrByAValueOfALensCodeOfTheirSupplier) {
  practice.addAll("vLenCode", {{{"lencode", "L1"}, {"optidirpk", "held"}, {"supplier", "ESS"}},
                               {{"lencode", "L2"}, {"supplier", "ESS"}, {"supdesc", "Same description"}},
                               {{"lencode", "L3"}, {"supplier", "HOY"}, {"lcsup", "hoya code"}}});
  // Rows of lens group SUPPL are looked up in these codes, by key in xfield4 or by norvaid in
  // xfield2, within group LE. SUP3 is new because S3 is in group HF. It has the norvaid N9 since a
  // blank one would match S1, as it does for SUP5.
  practice.addAll("vCode", {{{"group", "LE"}, {"code", "S1"}, {"xfield4", "SUP1"}},
                            {{"group", "LE"}, {"code", "S2"}, {"xfield2", "N2"}},
                            {{"group", "HF"}, {"code", "S3"}, {"xfield4", "SUP3"}}});
  practice.addAll("vLenDatatr",
                  {{{"optidirpk", "HELD"}, {"supplier", "ESS"}},
                   {{"optidirpk", "K2"}, {"supplier", "ESS"}, {"supdesc", "Same description"}},
                   {{"optidirpk", "K3"}, {"supplier", "ESS"}, {"lcsup", "hoya code"}},
                   {{"optidirpk", "K4"}, {"supplier", "HOY"}, {"lcsup", "hoya code"}},
                   {{"optidirpk", "K5"}, {"supplier", "ESS"}, {"isnewlens", "No"}},
                   {{"optidirpk", "SUP1"}, {"supplier", "ESS"}, {"lensgroup", "SUPPL"}},
                   {{"optidirpk", "SUP3"}, {"supplier", "ESS"}, {"lensgroup", "SUPPL"}, {"norvaid", "N9"}},
                   {{"optidirpk", "SUP5"}, {"supplier", "ESS"}, {"lensgroup", "SUPPL"}},  // "" is S1's xfield2
                   {{"optidirpk", "SUP4"}, {"supplier", "ESS"}, {"lensgroup", "SUPPL"}, {"norvaid", "N2"}},
                   {{"optidirpk", "_OWN"}, {"supplier", "ESS"}, {"isnewlens", "old"}}});
  UpdateVLensData(ctx);
  // _OWN keeps its mark: lenses whose key begins with "_" are passed over.
  EXPECT_THAT(marks("vLenDatatr", "optidirpk", "isnewlens"),
              ElementsAre("HELD|No", "K2|No", "K3|Yes", "K4|No", "K5|Yes", "SUP1|No", "SUP3|Yes", "SUP5|No", "SUP4|No",
                          "_OWN|old"));
}

// The flags of an extra decide in which code group it is sought. TINT has ftint and is found in
// CU, PLAIN has no flag and is found in CO. TINT2 has a code in CO too, but its fenhance flag
// leads the search away from that group, so it is new. OTHER is neither a lens nor an extra and is
// not touched.
TEST_F(Marks, ContactLensesAreKnownByTheirKeyTheirNorvaidOrTheirExtraCodes) {
  practice.addAll("vClCode", {{{"clcode", "C1"}, {"sckey", "HELD"}},
                              {{"clcode", "C2"}, {"location", "NTH"}, {"norvaid", "N-NTH"}},
                              {{"clcode", "C3"}, {"location", "STH"}, {"norvaid", "N-STH"}}});
  practice.addAll("vCode", {{{"group", "CU"}, {"code", "T1"}, {"xfield4", "TINT"}},
                            {{"group", "CO"}, {"code", "P1"}, {"xfield4", "PLAIN"}},
                            {{"group", "CO"}, {"code", "P2"}, {"xfield4", "TINT2"}}});
  practice.addAll("vmclt",
                  {{{"sckey", "held"}, {"protype", "CONTACT_LENS"}},
                   {{"sckey", "K2"}, {"protype", "CONTACT_LENS"}, {"location", "NTH"}, {"norvaid", "N-STH"}},
                   {{"sckey", "K3"}, {"protype", "CONTACT_LENS"}, {"location", "STH"}, {"norvaid", "N-NTH"}},
                   {{"sckey", "K4"}, {"protype", "CONTACT_LENS"}, {"norvaid", "N-NTH"}},
                   {{"sckey", "TINT"}, {"protype", "CONTACT_LENS_EXTRA"}, {"ftint", "Y"}},
                   {{"sckey", "TINT2"}, {"protype", "CONTACT_LENS_EXTRA"}, {"fenhance", "Y"}, {"norvaid", "N9"}},
                   {{"sckey", "PLAIN"}, {"protype", "CONTACT_LENS_EXTRA"}},
                   {{"sckey", "OTHER"}, {"protype", "SOLUTION"}, {"isnewcl", "old"}}});
  UpdateVCLData(ctx);
  // K2 walks from the first code of NTH on, past STH's; K3 starts at STH's; K4's location has no codes to walk.
  EXPECT_THAT(marks("vmclt", "sckey", "isnewcl"),
              ElementsAre("held|No", "K2|No", "K3|Yes", "K4|Yes", "TINT|No", "TINT2|Yes", "PLAIN|No", "OTHER|old"));
  // The code table is left as the exports need it: every group can be found.
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& codes = session.area("co");
  codes.setOrder("cocode");
  // The key of this order is the group followed by the code, so "COP1" is code P1 of group CO.
  EXPECT_TRUE(codes.seek(xb::Value("COP1")));
}

// The location given does not limit which rows are marked: the calls are for NTH, and the rows of
// STH get their marks too, each compared with the codes of its own location. A frame with a blank
// key counts as new.
TEST_F(Marks, FramesAndAccessoriesAreKnownByTheirKeyAtTheirOwnLocation) {
  practice.addAll("vFrame", {{{"framenum", "1"}, {"sckey", "F1"}, {"location", "STH"}}});
  practice.addAll("vmframet", {{{"sckey", "F1"}, {"location", "STH"}},
                               {{"sckey", "F1"}, {"location", "NTH"}},
                               {{"sckey", ""}, {"location", "NTH"}},
                               {{"sckey", "_F"}, {"location", "NTH"}, {"isnewfr", "old"}}});
  UpdateVFrameData(ctx, "NTH");
  EXPECT_THAT(marks("vmframet", "sckey", "isnewfr"), ElementsAre("F1|No", "F1|Yes", "|Yes", "_F|old"));

  practice.addAll("vProduct", {{{"prodcode", "P1"}, {"sckey", "_A"}, {"location", "NTH"}}});
  practice.addAll("vmsundryt", {{{"sckey", "_A"}, {"location", "NTH"}}, {{"sckey", "_A"}, {"location", "STH"}}});
  UpdateVACCData(ctx, "NTH");
  // Unlike lenses and frames, accessories whose key begins with "_" are marked as well.
  EXPECT_THAT(marks("vmsundryt", "sckey", "isnewacc"), ElementsAre("_A|No", "_A|Yes"));
}

// The newest date of ESS is "2026-11-30 10:00", stored without its time for laboratories A and B.
// C belongs to STH and stays blank. HOY has a lens without a date, so the date its laboratory had
// is cleared rather than kept. ZEI has no laboratory, and no row is added for it.
TEST_F(Marks, TheNewestLensDateOfASupplierGoesToEachOfItsLaboratoriesAtTheLocation) {
  practice.addAll("vLenDatatr", {{{"optidirpk", "1"}, {"supplier", "ESS"}, {"suputdate", "2026-03-05"}},
                                 {{"optidirpk", "2"}, {"supplier", "ESS"}, {"suputdate", "2026-11-30 10:00"}},
                                 {{"optidirpk", "3"}, {"supplier", "HOY"}},
                                 {{"optidirpk", "4"}, {"supplier", "ZEI"}, {"suputdate", "2026-01-01"}}});
  practice.addAll("vlabconfig", {{{"location", "NTH"}, {"supcode", "ESS"}, {"labcode", "A"}},
                                 {{"location", "NTH"}, {"supcode", "ESS"}, {"labcode", "B"}},
                                 {{"location", "STH"}, {"supcode", "ESS"}, {"labcode", "C"}},
                                 {{"location", "NTH"}, {"supcode", "HOY"}, {"lensmxdate", "2025-01-01"}}});
  UpdateSupplierLensDate(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(practice.column("vlabconfig", "lensmxdate"),
              ElementsAre(testkit::date("2026-11-30"), testkit::date("2026-11-30"), xb::Value(xb::Date{}),
                          xb::Value(xb::Date{})));

  // With a row held elsewhere the update logs one line and returns without an error, so a load is
  // not broken off by it. The dates are already right by now, and the lock is still needed.
  holdFirstRow("vlabconfig");
  UpdateSupplierLensDate(ctx, "NTH");
  EXPECT_THAT(log(), ElementsAre("Cannot update vlabconfig table"));
}

// The load is the only call here, so the marks and dates checked below are its own work after the
// merge. K1 is known through L1, K2 is new, and the later of the two dates, 2026-10-02, goes to
// both the laboratory and the product row.
TEST_F(Marks, ALensLoadMarksItsCatalogueAndRenewsTheDates) {
  practice.add("vLenCode", {{"lencode", "L1"}, {"optidirpk", "K1"}});
  practice.add("vlabconfig", {{"location", "NTH"}, {"supcode", "ESS"}});
  practice.add("vTesComputer", {{"computer", "FRONT"}, {"reminder", "2026-12-01"}});
  EXPECT_TRUE(SetupMasterLensData(ctx, "NTH",
                                  masterFile("master_data.csv",
                                             "connect_pk,supplier_code,supplier_update_date\n"
                                             "K1,ESS,2026-10-02\nK2,ESS,2026-10-01\n")));
  EXPECT_THAT(marks("vLenDatatr", "optidirpk", "isnewlens"), ElementsAre("K1|No", "K2|Yes"));
  EXPECT_THAT(practice.column("vlabconfig", "lensmxdate"), ElementsAre(testkit::date("2026-10-02")));
  EXPECT_THAT(practice.row("vTesProduct"),
              testkit::Holds({{"supcode", "ESS"}, {"ptype", "Lens"}, {"maxupdate", "2026-10-02"}}));
  // The reminder set for December is blanked by the load.
  EXPECT_THAT(practice.column("vTesComputer", "reminder"), ElementsAre(xb::Value(xb::Date{})));
  EXPECT_THAT(log(), IsEmpty());
}

}  // namespace
}  // namespace catalogue
