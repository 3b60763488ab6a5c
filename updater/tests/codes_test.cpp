// The code-table migrations: the standard list merged, the old lens-extra groups joined into LE, retired codes kept in
// data\save, paid-by kinds, shared keys and the frame shapes of Canadian practices.
#include "updater/codes.h"

#include <gmock/gmock.h>

#include "updater/tests/migration_fixture.h"

namespace updater {
namespace {

using testkit::Holds;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Base for the code-table tests. Each test fills vCode, and where needed the release's list
// vCode1, then runs one or more migrations and compares what is left. Several run the migration
// twice, since a second run must find nothing more to do. The country is a parameter because
// vCodeCheck also replaces frame shapes in a Canadian practice.
class CodesTest : public MigrationFixture {
 protected:
  explicit CodesTest(std::string country = "AUS")
      : MigrationFixture({.tables = {"vCode", "vCode1", "vSpec"}, .country = country}) {}

  // The extra fields are taken by value, since the three common ones are appended to them; the
  // caller's list stays as it was.
  void add(const char* table, const std::string& group, const std::string& code, const std::string& description,
           xb::FieldValues more) {
    more.push_back({"group", group});
    more.push_back({"code", code});
    more.push_back({"descptn", description});
    practice.add(table, more);
  }
  void code(const std::string& group, const std::string& code, const std::string& description = {},
            const xb::FieldValues& more = {}) {
    add("vCode", group, code, description, more);
  }
  // A code of the release's standard list.
  void standard(const std::string& group, const std::string& code, const std::string& description = {},
                const xb::FieldValues& more = {}) {
    add("vCode1", group, code, description, more);
  }
  // One string for each row that is not deleted, as group:code:description. An empty description
  // leaves a colon at the end, as in "SS:Waiting:".
  std::vector<std::string> codes() {
    std::vector<std::string> all;
    for (const testkit::Record& row : practice.rows("vCode")) {
      all.push_back(row["group"].text() + ":" + row["code"].text() + ":" + row["descptn"].text());
    }
    return all;
  }
};

TEST_F(CodesTest, TheStandardListIsMergedAndTheOldLensExtrasJoinLE) {
  // The practice's header has a codelen of 6 and no desclen. The standard row for the same code
  // below brings 10 and 40, and the merge must take both over.
  code("**", "PY", "Payment kinds", {{"codelen", 6}});
  code("**", "ZZ", "Our own group");
  code("**", "LH");
  code("PY", "CHEQUE", "By bank draft");
  code("FS", "DS", "Display");
  code("RF", "DDEP", "Direct deposit PAYMENT");
  code("SS", "Ready", "Ready to collect");
  code("SS", "Waiting");
  // HMC stands in both LH and LT, and the first description is the one that reaches LE. T20 is in
  // LE already, so the practice's "Tint twenty" wins over the one from LT.
  code("LH", "HMC", "Hard multi coat");
  code("LT", "HMC", "Tinted hard coat");
  code("LT", "T20", "Tint 20%");
  code("LE", "T20", "Tint twenty");
  standard("**", "PY", "Payment kinds", {{"codelen", 10}, {"desclen", 40}});
  standard("**", "LE", "Lens extras");
  standard("**", "JS", "Job statuses");
  standard("JS", "Ordered", "Ordered");

  AddCode(ctx, run);

  // Twelve codes less the eight removed leaves four, and four are added: the headers LE and JS,
  // the status Ordered, and HMC under LE. The LE header ends with the migration's own description,
  // not the "Lens extras" of the standard list.
  EXPECT_THAT(codes(), UnorderedElementsAre("**:PY:Payment kinds", "PY:CHEQUE:Payment by Cheque", "SS:Waiting:",
                                            "LE:T20:Tint twenty", "**:LE:Lens Extra (Tint/Coating/Hardening)",
                                            "**:JS:Job statuses", "JS:Ordered:Ordered", "LE:HMC:Hard multi coat"));
  EXPECT_THAT(practice.row("vCode", {{"group", "**"}, {"code", "PY"}}), Holds({{"codelen", 10}, {"desclen", 40}}));
  EXPECT_THAT(practice.rowsWithDeleted("vCode"), testing::SizeIs(8));  // packed
  EXPECT_THAT(practice.column("vCode1", "group"), ElementsAre("**", "**", "**", "JS"));
  EXPECT_EQ(kept("vCode").size(), 8u);  // ZZ, LH, FS DS, RF DDEP, SS Ready and the three lens extras

  // The joined groups and the new headers must not be added or renamed again by a second run.
  const std::vector<std::string> once = codes();
  AddCode(ctx, run);
  EXPECT_EQ(codes(), once);
}

TEST_F(CodesTest, AStandardListWithoutHeadersKeepsThePracticesHeaders) {
  code("**", "ZZ", "Our own group");
  code("LC", "UV", "UV coat");
  // With no list there are no standard headers to compare with. ZZ, which the previous test loses,
  // must then stay, or the practice would lose all its headers. The lens extras are still joined,
  // and LE gets its header.
  std::filesystem::remove(practice.path("data\\vcode1.dbf"));
  AddCode(ctx, run);
  EXPECT_THAT(codes(), UnorderedElementsAre("**:ZZ:Our own group", "**:LE:Lens Extra (Tint/Coating/Hardening)",
                                            "LE:UV:UV coat"));
  EXPECT_THAT(practice.rows("vcode1"), IsEmpty());
}

TEST(PaidByKind, FollowsTheCodeAndThePatientFlag) {
  struct Case {
    const char* code;
    const char* flag;
    const char* kind;
  };
  // Known codes come before the flag: P with Y is a charge, not a rebate, and AXA with Y has no
  // kind. The flag decides for 10 and PX. Blanks around a code or a flag do not count, as "PL "
  // and " Y " show.
  for (const Case& one : {Case{"AXA", "Y", ""}, Case{"DC1", "", ""}, Case{"P", "Y", "Patient charge"},
                          Case{"PF", "", "Patient charge"}, Case{"PL ", "", "Patient charge"},
                          Case{"PS", "", "Patient charge"}, Case{"PY", "Y", "Patient payment"},
                          Case{"RF", "", "Patient refund"}, Case{"10", " Y ", "Patient rebate"},
                          Case{"PX", "N", "Bulk Billing"}}) {
    EXPECT_EQ(vBBPatType(one.code, one.flag), one.kind) << one.code;
  }
}

TEST_F(CodesTest, PaidByCodesTakeTheKindOfTheirBulkBillingCodeOrTheirOwn) {
  code("BB", "10", "", {{"coflag", "Y"}});
  code("PB", "10", "", {{"xfield1", "Old kind"}});
  code("PB", "PY", "", {{"xfield1", "Kept"}});
  code("PB", "RF");
  upPaidBy(ctx, run);
  // In stored order: the BB row has no kind. PB 10 takes the kind of BB 10, even over its old
  // text. PY has no BB code and keeps its text, while the empty RF gets the kind of its own code.
  EXPECT_THAT(practice.column("vCode", "xfield1"), ElementsAre("", "Patient rebate", "Kept", "Patient refund"));
}

TEST_F(CodesTest, TheGovernmentSchemeStatusGoesAndItsJobsFollow) {
  code("JS", "Spectaplan");
  code("FU", "DS", "Display");
  practice.add("vSpec", {{"jobstatus", "Spectaplan"}});
  practice.add("vSpec", {{"jobstatus", "Ordered"}});
  // Both migrations run before anything is checked: the status code must be gone, and the job that
  // used it must carry the new status, while the other job keeps its own.
  ModifyCode(ctx, run);
  CheckSpectaplanCode(ctx, run);
  EXPECT_THAT(codes(), ElementsAre("FU:DS:Display Stock (will not deduct Stock)"));
  EXPECT_THAT(practice.column("vSpec", "jobstatus"), ElementsAre("Gov Scheme", "Ordered"));
}

TEST_F(CodesTest, CodesThatShareAKeyKeepItOnceAndTheOthersGetNewOnes) {
  // The key in vDefault is set to 2, far behind the 17 already used in the table. Numbering on
  // from it would soon reach keys that are taken, so the new ones must start at 18.
  practice.update("vDefault", {}, {{"pkey", 2}});
  for (int key : {17, 17, 5, 0, 17}) code("PY", "C" + std::to_string(key), "", {{"pkey", key}});
  vCodeCheck(ctx, run);
  // The first 17 and the 5 stay. The code without a key gets 18, before the repeats of 17 get 19
  // and 20 in stored order.
  EXPECT_THAT(practice.column("vCode", "pkey"), ElementsAre(17, 19, 5, 18, 20));
  vCodeCheck(ctx, run);
  EXPECT_THAT(practice.column("vCode", "pkey"), ElementsAre(17, 19, 5, 18, 20));
}

class CanadianCodesTest : public CodesTest {
 protected:
  CanadianCodesTest() : CodesTest("CAN") {}
};

TEST_F(CanadianCodesTest, StandardFrameShapesAreReplacedOnce) {
  code("F1", "S1", "Shape 1", {{"pkey", 1}});
  code("F1", "S17", "Shape 17", {{"pkey", 2}});
  code("F1", "QJ3", "Ours", {{"pkey", 3}});
  vCodeCheck(ctx, run);
  const std::vector<std::string> once = codes();
  // Two of the nine were there before, S17 and the practice's own QJ3; the other seven are new. S1
  // was the first record, so S17 at the front shows that S1 is gone.
  EXPECT_EQ(once.size(), 9u);
  EXPECT_EQ(once.front(), "F1:S17:Shape 17");
  // A shape that the practice already has under a standard code keeps its own description.
  EXPECT_THAT(once, testing::Contains("F1:QJ3:Ours"));
  EXPECT_THAT(once, testing::Contains("F1:QJ8:QJ Standard Shape 8"));
  vCodeCheck(ctx, run);
  EXPECT_EQ(codes(), once);
}

}  // namespace
}  // namespace updater
