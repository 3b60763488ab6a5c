/*
 * Checks the routines that find rows by location and number, and the status tests, lookups and
 * small actions around them. A locate call leaves its work area on the row found, and the tests
 * read that area through session; a bill, for instance, is found in va. Routines such as vabal and
 * vDPJobHaveLens take no number and work on the current row, so a locate or goTo has to come
 * before them. ctx.flocation_ and ctx.scountry_ change some results, so tests set them before the
 * calls they affect.
 */
#include "practice/finders.h"

#include <cstdio>
#include <cstdlib>

#include "practice/record_tests.h"
#include "practice/records.h"
#include "runtime/paths.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testkit::Holds;
using testkit::reference;

class Finders : public testkit::PracticeFixture {
 protected:
  explicit Finders(std::vector<std::string> locations = {""})
      : PracticeFixture({.tables = {"vAccount", "vAccItem", "vPayment", "vPayItem", "VPatient", "VPatFlag", "vConsult",
                                    "vConSpec", "vc6Con", "vc6Order", "vCode", "vSupplir", "ZRCode1", "vSpec"},
                         .locations = locations}) {
    ctx.session.settings().hideDeleted = true;
    // One empty location stands for a practice without locations; two or more turn flocation_ on.
    // The size is read here after the base is built, so locations must not be moved into the
    // options above.
    ctx.flocation_ = locations.size() > 1;
  }
};

// With two locations the same number can occur once at each, and a test can turn flocation_ off
// again to compare.
class MultiLocation : public Finders {
 protected:
  MultiLocation() : Finders({"NTH", "STH"}) {}
};

TEST_F(Finders, BillsFoundMissingAndDeleted) {
  practice.addAll("vAccount", {{{"accnum", "A0000001"}}, {{"accnum", "A0000002"}}, {{"accnum", "A0000003"}}});
  practice.markDeleted("vAccount", {{"accnum", "A0000002"}});
  EXPECT_TRUE(vvalocate(ctx, "", "A0000001"));
  EXPECT_EQ(session.selectedAlias(), "va");
  EXPECT_EQ(session.area("va").recno(), 1u);
  EXPECT_FALSE(vvalocate(ctx, "", "A0000002"));
  // A deleted bill and one that never existed look the same: the result is false and va is past
  // its end, so the row of an earlier hit cannot be taken for this one.
  EXPECT_TRUE(session.area("va").eof());
  EXPECT_FALSE(vvalocate(ctx, "", "A0000009"));
  EXPECT_TRUE(session.area("va").eof());
}

TEST_F(Finders, Payments) {
  practice.addAll(
      "vPayment",
      {{{"payref", "P0000001"}, {"status", "V"}, {"hcpid", "T1"}, {"paytype", "hicaps"}, {"paytype1", "VISA"}},
       {{"payref", "P0000002"}, {"hcpid", "T2"}, {"paytype", "HICAPS"}, {"paytype1", "EFT"}},
       {{"payref", "P0000003"}, {"paytype", "HICAPS"}, {"paytype1", "EFT"}}});
  EXPECT_TRUE(vpylocate(ctx, "", "P0000001"));
  // The last argument leaves out void payments: P0000001 has status V and is found only without
  // it.
  EXPECT_FALSE(vpylocate(ctx, "", "P0000001", true));
  EXPECT_TRUE(vPYDeleted(ctx, "", "P0000001"));
  EXPECT_FALSE(vPYDeleted(ctx, "", "P0000002"));
  // An unknown payment counts as not deleted, so false does not show that the payment exists.
  EXPECT_FALSE(vPYDeleted(ctx, "", "P0000009"));
  EXPECT_FALSE(vPYHICAPS(ctx, "", "P0000001"));  // void, with a terminal id
  // A payment passes when it has a terminal id and is not void; P0000003 differs from this one by
  // its missing id.
  EXPECT_TRUE(vPYHICAPS(ctx, "", "P0000002"));
  EXPECT_FALSE(vPYHICAPS(ctx, "", "P0000003"));
}

TEST_F(MultiLocation, AllocationsAndLocations) {
  practice.addAll(
      "vPayItem",
      {{{"location", "NTH"}, {"paynum", "P0000001"}, {"accnumloc", "NTH"}, {"accnum", "A0000001"}, {"ipos", 1}},
       {{"location", "STH"}, {"paynum", "P0000001"}, {"accnumloc", "STH"}, {"accnum", "A0000001"}, {"ipos", 2}}});
  // Both rows carry the same payment and bill numbers and differ in their locations, so ipos tells
  // which one was found.
  session.use("vPayItem", {.alias = "pyi", .mode = xb::OpenMode::Shared});
  EXPECT_TRUE(vpyilocate(ctx, "STH", "P0000001", "STH", "A0000001"));
  EXPECT_EQ(session.area("pyi").number("ipos"), 2);
  // Both locations must match the same row; STH for the payment with NTH for the bill is in
  // neither.
  EXPECT_FALSE(vpyilocate(ctx, "STH", "P0000001", "NTH", "A0000001"));
  EXPECT_FALSE(vlocationsame(ctx, "NTH", "STH"));
  EXPECT_TRUE(vlocationsame(ctx, "NTH", "NTH"));
  // Without locations the numbers alone decide: the search stops at the first row, with ipos 1,
  // and two different locations count as the same.
  ctx.flocation_ = false;
  EXPECT_TRUE(vpyilocate(ctx, "STH", "P0000001", "NTH", "A0000001"));
  EXPECT_EQ(session.area("pyi").number("ipos"), 1);
  EXPECT_TRUE(vlocationsame(ctx, "NTH", "STH"));
}

TEST(BillValues, GstRoundingAndStatuses) {
  EXPECT_EQ(vgstround(1.2345678), 1.2346);
  EXPECT_EQ(vgstround(-1.2345678), -1.2346);
  EXPECT_EQ(vgstround(0.00004999), 0);
  EXPECT_EQ(vgstround(2.00015), 2.0002);  // halves away from zero
  for (const char* status : {"", "E", "P", "A"}) EXPECT_TRUE(vvastatus(status)) << status;
  for (const char* status : {"D", "X", "V", "Z", "I"}) EXPECT_TRUE(vBPStatusDeleted(status)) << status;
  // A letter has no meaning common to all tables: vpystatus accepts Z, while vBPStatusDeleted
  // takes it as deleted.
  EXPECT_TRUE(vpystatus("Z"));
  EXPECT_FALSE(vpystatus("V"));
  EXPECT_TRUE(vcsstatus(" "));
  EXPECT_FALSE(vcsstatus("D"));
}

// Every amount whose decimal text has a 5 in the fifth place goes up at the fourth, however its double lies; below
// the half it goes down. Over small and large amounts, both signs.
TEST(BillValues, GstRoundsEveryDecimalHalfAwayFromZero) {
  int wrong = 0;
  for (const long long whole : {0LL, 1LL, 7LL, 12LL, 99LL, 123LL, 1000LL, 65536LL, 99999LL, 1234567LL, 99999999LL}) {
    for (int fraction = 0; fraction < 10000; ++fraction) {
      for (const char* sign : {"", "-"}) {
        // The amounts are built as text and read with strtod, so the expected value is the double
        // nearest to the decimal text and can be compared exactly. A minus sign before zero does
        // no harm, as -0.0 equals 0.
        char half[48], below[48], up[48], down[48];
        std::snprintf(half, sizeof half, "%s%lld.%04d5", sign, whole, fraction);
        std::snprintf(below, sizeof below, "%s%lld.%04d49", sign, whole, fraction);
        // Counting in ten-thousandths lets the carry reach the whole part: for 0.99995, units is
        // 9999, and units + 1 gives 1.0000.
        const long long units = whole * 10000 + fraction;
        std::snprintf(up, sizeof up, "%s%lld.%04lld", sign, (units + 1) / 10000, (units + 1) % 10000);
        std::snprintf(down, sizeof down, "%s%lld.%04d", sign, whole, fraction);
        // ++wrong is reached only on a mismatch. It goes on counting after the fifth, but only the
        // first five are printed.
        if (vgstround(std::strtod(half, nullptr)) != std::strtod(up, nullptr) && ++wrong <= 5) {
          ADD_FAILURE() << half << " gives " << vgstround(std::strtod(half, nullptr)) << ", not " << up;
        }
        if (vgstround(std::strtod(below, nullptr)) != std::strtod(down, nullptr) && ++wrong <= 5) {
          ADD_FAILURE() << below << " gives " << vgstround(std::strtod(below, nullptr)) << ", not " << down;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(vgstround(0.00785), 0.0079);
  // Cut at 6 decimals this is 0.000049, below the half. Rounding to 6 decimals first would make it
  // 0.00005, and the result 0.0001.
  EXPECT_EQ(vgstround(0.000049999), 0);
  EXPECT_EQ(vgstround(0.0000500001), 0.0001);
  EXPECT_EQ(vgstround(1.23456789), 1.2346);  // the cut at 6 decimals does not round: 1.234567
  EXPECT_EQ(vgstround(1.2345499), 1.2345);
}

TEST_F(Finders, BillLinesAndBalance) {
  session.use("vAccItem", {.alias = "vi", .mode = xb::OpenMode::Shared});
  // The number before the payer is the last position used, and the result is the position of the
  // new line. Passing each result to the next call numbers the lines: 0 gives 1, then 1 gives 2.
  EXPECT_EQ(vviitemadd(ctx, "", "A0000001", 0, "P", "FR1", "10918", "Consult", 1, 85.5, 10, 7.7727), 1);
  EXPECT_EQ(vviitemadd(ctx, "", "A0000001", 1, "RB", "", "", "Rebate", 1, 40, 0, 0, "000123"), 2);
  EXPECT_THAT(practice.rows("vAccItem")[1], Holds({{"ipos", 2}, {"paidby", "RB"}, {"billing", "000123"}}));
  EXPECT_THAT(practice.rows("vAccItem")[0],
              Holds({{"ipos", 1}, {"itemamt", 85.5}, {"taxamt", 7.7727}, {"modified", "2026-12-21 16:16:05"}}));
  practice.add("vAccount", {{"accnum", "A0000001"},
                            {"pamount", 100},
                            {"payalloc", -20},
                            {"hcppay", -10},
                            {"ppayment", -5},
                            {"bbpatpay", 40},
                            {"refund", 3}});
  // vabal takes no bill number and reads the row va stands on, so the bill has to be found first.
  ASSERT_TRUE(vvalocate(ctx, "", "A0000001"));
  // The amounts are added with the signs they are stored with: 100 - 20 - 10 - 5 + 40 + 3 = 108.
  // The lines in vi do not enter into it.
  EXPECT_EQ(vabal(ctx), 108);
  EXPECT_TRUE(vvapyclose(ctx));
  EXPECT_FALSE(session.used("va") || session.used("vi"));
}

TEST_F(Finders, PatientsAndFlagRows) {
  practice.addAll("VPatient", {{{"refnum", 12}}, {{"refnum", 13}}});
  practice.markDeleted("VPatient", {{"refnum", 13}});
  EXPECT_TRUE(vpatset(ctx, reference(12)));
  EXPECT_FALSE(vpatset(ctx, reference(13)));
  EXPECT_TRUE(session.area("vp").eof());

  EXPECT_TRUE(vvpfset(ctx, reference(12), "NTH"));
  // The first call added the missing flag row and this one finds it, so a single row remains.
  // Another session can lock that row afterwards, so no lock is left behind by either form of the
  // call.
  EXPECT_TRUE(vvpfset(ctx, reference(12), "NTH", true));
  EXPECT_THAT(practice.rows("VPatFlag"), testing::ElementsAre(Holds({{"refnum", 12}, {"location", "NTH"}})));
  EXPECT_TRUE(otherCanLock("VPatFlag", 1));
}

TEST_F(MultiLocation, ContactLensOrdersAndConsults) {
  practice.addAll(
      "vc6Order",
      {{{"location", "NTH"}, {"o6jobnum", 500}, {"refnum", 12}, {"rxdate", "2026-02-01"}, {"o6optom", "JB"}},
       {{"location", "STH"}, {"o6jobnum", 500}, {"refnum", 14}},
       {{"location", "STH"}, {"o6jobnum", 501}, {"refnum", 12}, {"rxdate", "2026-02-02"}}});
  practice.add("vc6Con", {{"location", "STH"}, {"c6conref", 700}, {"c6jobloc", "NTH"}, {"c6jobnum", 501}});
  // Order 500 exists at both locations, and the refnum shows which was found: 14 is the one at
  // STH.
  EXPECT_TRUE(vo6locate(ctx, "STH", reference(500)));
  EXPECT_EQ(session.area("o6").trimmed("refnum"), "14");
  EXPECT_TRUE(vo6locate(ctx, "STH", reference(500), reference(12)));  // the patient's, at any location
  EXPECT_EQ(session.area("o6").trimmed("location"), "NTH");
  EXPECT_FALSE(vo6locate(ctx, "WST", reference(500)));
  // The job's location, c6jobloc, is what counts here, not the location of the consult row itself.
  EXPECT_TRUE(vc6joblocate(ctx, "NTH", reference(501)));  // the consult is held elsewhere
  EXPECT_FALSE(vc6joblocate(ctx, "STH", reference(501)));
  EXPECT_FALSE(vc6locate(ctx, "STH", reference(700)));  // no index row
  // Passing false drops the need for a row in vConsult, which this consult does not have.
  EXPECT_TRUE(vc6locate(ctx, "STH", reference(700), false));
  EXPECT_FALSE(vc6locate(ctx, "STH", "700"));

  // The first run adds one vConsult row for each of the three orders, with date and optom taken
  // from rxdate and o6optom. The second run finds those rows and adds none.
  clsearch(ctx);
  clsearch(ctx);
  // Order 500 has no consult at either location; the consult of 501 belongs to a job at NTH, not at STH.
  EXPECT_THAT(practice.rows("vConsult"),
              testing::ElementsAre(Holds({{"location", "NTH"},
                                          {"conrefnum", 500},
                                          {"refnum", 12},
                                          {"type", "CL"},
                                          {"date", "2026-02-01"},
                                          {"optom", "JB"},
                                          {"logstr", "CLSearch()"},
                                          {"lupload", true},
                                          {"modiid", 1}}),
                                   Holds({{"location", "STH"}, {"conrefnum", 500}, {"refnum", 14}}),
                                   Holds({{"location", "STH"}, {"conrefnum", 501}, {"refnum", 12}})));
}

TEST_F(Finders, ConsultIndexAndSpectacleConsults) {
  practice.addAll("vConsult", {{{"conrefnum", 800}}, {{"conrefnum", 801}}});
  practice.addAll("vConSpec", {{{"conrefnum", 800}, {"refnum", 12}, {"condate", "2026-01-01"}, {"pupilnote", "old"}},
                               {{"conrefnum", 801}, {"refnum", 12}, {"condate", "2026-02-01"}, {"biom", "clear"}},
                               {{"conrefnum", 802}, {"refnum", 13}, {"condate", "2026-03-01"}, {"pupilnote", "x"}}});
  EXPECT_TRUE(vvclocate(ctx, "", reference(801)));
  EXPECT_EQ(session.area("vc").recno(), 2u);
  EXPECT_FALSE(vvclocate(ctx, "NTH", reference(801)));
  EXPECT_TRUE(vvcsplocate(ctx, "", reference(800)));
  // The number must be passed as a reference: the same digits as text do not find the row.
  EXPECT_FALSE(vvcsplocate(ctx, "", "800"));

  // Closing vcsp makes the next calls open it for themselves, and the check after them shows that
  // they close it again.
  session.close("vcsp");
  // The search goes from the newest consult back to the first one with a text: 801 of February has
  // no pupil note, so the note of 800 from January is given.
  EXPECT_EQ(vPupilPrev(ctx, reference(12), "pupil"), "old");  // the newest has no pupil note
  EXPECT_EQ(vPupilPrev(ctx, reference(12), "biomcr"), "clear");
  EXPECT_EQ(vPupilPrev(ctx, reference(13), "ophth"), "");
  // A kind of note that is not known gives an empty text, just like a patient without any such
  // note.
  EXPECT_EQ(vPupilPrev(ctx, reference(12), "other"), "");
  EXPECT_FALSE(session.used("vcsp"));
  // A caller's open table keeps its row.
  ASSERT_TRUE(vvcsplocate(ctx, "", reference(802)));
  EXPECT_EQ(vPupilPrev(ctx, reference(12), "pupil"), "old");
  EXPECT_EQ(session.area("vcsp").recno(), 3u);
}

TEST_F(Finders, LocationDescriptionLeavesTheTablesAsTheyWere) {
  practice.update("vDefault", {}, {{"suburb", "Carlton  "}});
  session.use("data\\vIX", {.alias = "mine"});
  // An empty location takes its description from the suburb in vDefault, without the trailing
  // blanks. The caller's selected area must come back, and de may not stay open.
  EXPECT_EQ(vLocationDesc(ctx, ""), "Carlton");
  EXPECT_EQ(session.selectedAlias(), "mine");
  EXPECT_FALSE(session.used("de"));
}

TEST_F(Finders, JobAndOrderStatuses) {
  struct Case {
    const char* status;
    bool specStatus, chkStatus, jobStatus;
  };
  ctx.scountry_ = "AUS";
  // The three tests differ in strictness: REPAIR and PENDING fail only vspecstatus, and WAITDEP
  // passes only vDpStatusJob. Padding and lower case in the status make no difference.
  for (const Case& c :
       {Case{"NEW", true, true, true}, Case{" quoted ", false, false, false}, Case{"repair", false, true, true},
        Case{"PENDING", false, true, true}, Case{"WAITDEP", false, false, true}, Case{"PSG-NC", true, true, true},
        Case{"DISMANT", false, false, false}}) {
    EXPECT_EQ(vspecstatus(ctx, c.status), c.specStatus) << c.status;
    EXPECT_EQ(vSpChkStatus(ctx, c.status), c.chkStatus) << c.status;
    EXPECT_EQ(vDpStatusJob(c.status), c.jobStatus) << c.status;
  }
  ctx.scountry_ = "";
  // vSpChkStatus accepts PSG-NC only with the country set to AUS; vspecstatus accepts it either
  // way.
  EXPECT_FALSE(vSpChkStatus(ctx, "PSG-NC"));
  EXPECT_TRUE(vspecstatus(ctx, "PSG-NC"));

  // The blank is part of the status: "PC " passes and "PC" does not, so a caller must not trim the
  // field first.
  EXPECT_TRUE(vO6Status("PC "));
  EXPECT_FALSE(vO6Status("PC"));
  EXPECT_FALSE(vO6Status("TRL"));
  // TRL passes only when the second argument asks for it.
  EXPECT_TRUE(vO6Status("TRL", true));
  EXPECT_TRUE(vSConsult("specshort"));
  EXPECT_FALSE(vSConsult("contact1"));
}

TEST_F(Finders, FrameAndLensOfTheJob) {
  // A frame number of "-" counts as no frame, so the first row has neither part and the second has
  // a lens only.
  practice.addAll("vSpec", {{{"framenum", "-"}}, {{"framenum", "-"}, {"rlentype", "SV"}}, {{"framenum", "FR1"}}});
  xb::WorkArea& dp = session.use("vSpec", {.alias = "dp", .mode = xb::OpenMode::Shared});
  struct Case {
    uint32_t row;
    bool lens, frameAndLens, frameOrLens;
  };
  for (const Case& c : {Case{1, false, false, false}, Case{2, true, false, true}, Case{3, false, false, true}}) {
    // The routines below get no job number and judge the row dp stands on.
    dp.goTo(c.row);
    EXPECT_EQ(vDPJobHaveLens(ctx), c.lens) << c.row;
    EXPECT_EQ(vDPJobHaveFrameAndLens(ctx), c.frameAndLens) << c.row;
    EXPECT_EQ(vDPJobHaveFrameOrLens(ctx), c.frameOrLens) << c.row;
    // With the last argument true, a NEW job must also have a frame or a lens; the status alone is
    // not enough.
    EXPECT_EQ(vspecstatus(ctx, "NEW", true), c.frameOrLens) << c.row;
  }
}

TEST_F(Finders, SupplierAndDrawingPaths) {
  practice.addAll("vSupplir", {{{"sup_code", "ABC"}, {"eospath", "D:\\orders"}}, {{"sup_code", "EMP"}}});
  // The stored path comes back with a backslash added, ready for a file name. A supplier without a
  // path and an unknown one both get the default folder.
  EXPECT_EQ(vEOSPath(ctx, "abc"), "D:\\orders\\");
  EXPECT_EQ(vEOSPath(ctx, "EMP"), "C:\\rxcon\\");
  EXPECT_EQ(vEOSPath(ctx, "ZZZ"), "C:\\rxcon\\");

  practice.writeFile("Documents\\Drawings\\eye.png", "x");
  practice.writeFile("images\\other.png", "x");
  practice.update("vDefault", {}, {{"imagepath", "images"}});
  // A file in the drawings folder gives a path from the current folder, one in the folder of
  // imagepath gives that path as stored. The name is trimmed, and a file in neither gives an empty
  // text.
  EXPECT_EQ(vImagePath(ctx, "eye.png"), runtime::qkcurrentpath(ctx) + "Documents\\Drawings\\eye.png");
  EXPECT_EQ(vImagePath(ctx, " other.png "), "images\\other.png");
  EXPECT_EQ(vImagePath(ctx, "missing.png"), "");
  // Only a bare file name is looked up: a name with a separator, a drive or just two dots gives no
  // path, even where it would lead to the drawing that exists.
  for (const char* unsafe : {"..\\data\\vDefault.dbf", "..", "Drawings\\eye.png", "C:eye.png", "a/b.png"}) {
    EXPECT_EQ(vImagePath(ctx, unsafe), "") << unsafe;
  }
}

TEST_F(Finders, CustomerGroupCodesAreMergedOnce) {
  practice.addAll(
      "vCode", {{{"group", "DD"}, {"code", "STAFF"}, {"pkey", 7}}, {{"group", "DD"}, {"code", "KEEP"}, {"amount", 5}}});
  practice.addAll("ZRCode1", {{{"group", "DD"}, {"code", "STAFF"}, {"amount", 10}, {"pkey", 1}},
                              {{"group", "DD"}, {"code", "KEEP"}, {"amount", 8}},
                              {{"group", "DD"}, {"code", "NEW"}, {"amount1", 3}, {"note", "memo"}, {"pkey", 1}}});
  AddZRPCode(ctx);
  EXPECT_EQ(practice.rows("vCode").size(), 2u);  // not a customer-group practice
  // The company in vDefault switches the merge on, and lower case will do. It runs twice to show
  // that a repeat adds no second NEW.
  practice.update("vDefault", {}, {{"company", "zrp"}});
  AddZRPCode(ctx);
  AddZRPCode(ctx);
  const auto rows = practice.rows("vCode");
  ASSERT_EQ(rows.size(), 3u);
  // STAFF had no amount, so it gets 10 but keeps its key 7. KEEP has an amount of 5 already and
  // does not take the 8. NEW is added together with its note.
  EXPECT_THAT(rows[0], Holds({{"code", "STAFF"}, {"amount", 10}, {"pkey", 7}}));
  EXPECT_THAT(rows[1], Holds({{"code", "KEEP"}, {"amount", 5}}));
  EXPECT_THAT(rows[2], Holds({{"code", "NEW"}, {"amount1", 3}, {"note", "memo"}, {"pkey", 1}}));
  EXPECT_FALSE(session.used("zrcode1"));
}

TEST_F(Finders, DiscountReasonIntoTheForm) {
  practice.add("vCode", {{"group", "DD"}, {"code", "STAFF"}, {"amount1", 20}, {"amount", 15}});
  DiscountForm form{.reason = "staff"};
  int validations = 0;
  // Both callbacks share one counter, so the 2 below is the total for frame and lens together.
  form.validateFrameDiscount = form.validateLensDiscount = [&] { ++validations; };
  EXPECT_TRUE(vDiscountValidate(ctx, form));
  // amount1 goes to the frame and amount to the lens; the reason is found in lower case too.
  EXPECT_EQ(form.frameDiscount, 20);
  EXPECT_EQ(form.lensDiscount, 15);
  EXPECT_EQ(validations, 2);
  EXPECT_TRUE(form.changed && form.enterQueued);
  // A reason without a code leaves the form marked as unchanged.
  DiscountForm unknown{.reason = "NONE"};
  vDiscountValidate(ctx, unknown);
  EXPECT_FALSE(unknown.changed);
}

TEST_F(Finders, BulkBillWorkTable) {
  ASSERT_TRUE(vBBCursor(ctx, true));
  session.area("vrbboth").append({{"order_no", "12345678901234567890"}, {"item_no2", std::string(180, 'x')}});
  // A second call while the table is open must give an empty one, so rows of an earlier run cannot
  // slip into the next.
  ASSERT_TRUE(vBBCursor(ctx, true));
  EXPECT_EQ(session.area("vrbboth").reccount(), 0u);
  EXPECT_EQ(session.area("vrbboth").column("order_no").length, 20);
  session.close("vrbboth");
}

}  // namespace
}  // namespace practice
