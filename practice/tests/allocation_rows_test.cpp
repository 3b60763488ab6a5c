/*
 * Checks two rules on allocations and bill lines: vPYIUpdate2, which brings the allocation of a
 * payment to a bill to a given amount, and vCheckDuplicateVI, which tells whether a bill has two
 * lines at one position. The fixture switches the change log on, so a test can compare the stored
 * rows as well as their logged copies. A second session holds a row locked where a failure is
 * wanted.
 */
#include "practice/allocation_rows.h"

#include "runtime/configuration.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

class AllocationRows : public testkit::PracticeFixture {
 protected:
  AllocationRows() : PracticeFixture({.tables = {"vPayItem", "vAccItem"}}) {
    ctx.session.settings().hideDeleted = true;
    runtime::quorlexconfig(ctx);
    ctx.oquorlex_->ftranslog = true;
    ctx.oquorlex_->LogCreate("run.log");
  }

  void openAllocations() { session.use("vPayItem", {.alias = "pyi", .mode = xb::OpenMode::Shared}); }
};

TEST_F(AllocationRows, MissingOrThereWithAnAmountOrNone) {
  struct Case {
    bool there;
    double amount;
    std::vector<xb::FieldValues> rows;  // of the allocation table afterwards
    std::vector<xb::FieldValues> log;   // copies in the change log
  };
  // Each case has a payment of its own.
  const auto stored = [](const std::string& payment) -> xb::FieldValues {
    return {{"location", "NTH"},    {"paynum", payment}, {"pkey", "     900"}, {"accnumloc", "STH"},
            {"accnum", "A0000001"}, {"ipos", 2},         {"payamt", -20}};
  };
  // Amounts as small as 0.004 count as none: without a row nothing is added, and an existing row
  // is deleted. A changed row keeps its stored position 2 although 3 is passed; only a new row
  // takes the 3. The log copy of a change has the new amount, that of a deletion the old -20 with
  // delflag "Y".
  const Case cases[] = {
      {false, 0, {}, {}},
      {false, 0.004, {}, {}},
      {false,
       -50,
       {{{"location", "NTH"},
         {"pkey", "       1"},
         {"accnumloc", "STH"},
         {"accnum", "A0000001"},
         {"ipos", 3},
         {"payamt", -50}}},
       {{{"pkey", "       1"}, {"payamt", -50}, {"delflag", ""}}}},
      {true,
       -30,
       {{{"pkey", "     900"}, {"ipos", 2}, {"payamt", -30}}},
       {{{"pkey", "     900"}, {"payamt", -30}, {"delflag", ""}}}},
      {true, 0, {}, {{{"pkey", "     900"}, {"payamt", -20}, {"delflag", "Y"}}}},
      {true, -0.001, {}, {{{"pkey", "     900"}, {"delflag", "Y"}}}},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string payment = "P000000" + std::to_string(++number);
    if (c.there) practice.add("vPayItem", stored(payment));
    openAllocations();
    EXPECT_TRUE(vPYIUpdate2(ctx, "NTH", payment, "STH", "A0000001", c.amount, 3));
    session.closeAll();
    const std::string label = (c.there ? "there, " : "missing, ") + std::to_string(c.amount);
    std::vector<testing::Matcher<const testkit::Record&>> rows, log;
    for (const xb::FieldValues& row : c.rows) rows.push_back(Holds(row));
    for (const xb::FieldValues& row : c.log) log.push_back(Holds(row));
    EXPECT_THAT(practice.rows("vPayItem", {{"paynum", payment}}), testing::ElementsAreArray(rows)) << label;
    // The log table may not exist yet, since the first two cases write nothing; that reads as no
    // copies.
    const std::vector<testkit::Record> copies = practice.exists("xLog\\vPayItem.dbf")
                                                    ? practice.rows("xLog\\vPayItem", {{"paynum", payment}})
                                                    : std::vector<testkit::Record>();
    EXPECT_THAT(copies, testing::ElementsAreArray(log)) << label;
  }
  // Only the third case adds a row: it took key 1 and left the counter at 2. Changes and deletions
  // keep the stored key 900.
  EXPECT_EQ(practice.row("vDefault")["pkey"], 2) << "one key was drawn";
}

TEST_F(AllocationRows, ANewRowWithoutAKeyIsNotWritten) {
  openAllocations();
  // The key counter is in `vDefault`, so holding its first row keeps a new key from being drawn.
  holdFirstRow("vDefault");
  EXPECT_FALSE(vPYIUpdate2(ctx, "NTH", "P0000001", "STH", "A0000001", -50, 1));
  other.closeAll();
  EXPECT_THAT(practice.rows("vPayItem"), IsEmpty());
  EXPECT_THAT(program.shown, testing::Contains(testing::HasSubstr("so it was not written")));
}

TEST_F(AllocationRows, DuplicatePositionsOfABill) {
  const auto line = [&](const char* bill, int position) {
    practice.add("vAccItem", {{"location", "NTH"}, {"accnum", bill}, {"ipos", position}});
  };
  line("A0000001", 1);
  line("A0000001", 2);
  line("A0000001", 3);
  line("A0000002", 1);
  line("A0000002", 1);
  line("A0000003", 1);
  line("A0000003", 2);
  line("A0000003", 2);
  practice.markDeleted("vAccItem", {{"accnum", "A0000003"}, {"ipos", 2}});  // both; a visible pair is needed
  line("A0000003", 2);

  xb::WorkArea& vi = session.use("vAccItem", {.alias = "vi"});
  vi.setOrder("vicode");
  // An order, a row and a selected area that differ from what the check would need itself, so that
  // the last three expectations show it puts them back.
  vi.goTo(5);
  session.use("vPayItem", {.alias = "pyi"});
  EXPECT_FALSE(vCheckDuplicateVI(ctx, "NTH", "A0000001"));
  // The bill has a duplicate pair, but at NTH; the location is part of the match.
  EXPECT_FALSE(vCheckDuplicateVI(ctx, "STH", "A0000002"));
  EXPECT_FALSE(vCheckDuplicateVI(ctx, "NTH", "A0000003"));
  EXPECT_THAT(program.shown, IsEmpty());
  // Two visible lines of this bill share position 1, the only case here that shows the message.
  EXPECT_TRUE(vCheckDuplicateVI(ctx, "NTH", "A0000002"));
  EXPECT_THAT(program.shown,
              ElementsAre("There is a payment duplicate record for this patient, you can not modify this record !"));
  EXPECT_EQ(vi.order(), "VICODE");
  EXPECT_EQ(vi.recno(), 5u);
  EXPECT_EQ(session.selectedAlias(), "pyi");
}

}  // namespace
}  // namespace practice
