/*
 * Checks how numbers are handed out from the counters in vDefault, one row per location, and how
 * that table is opened and closed. With the fixture's two locations, NTH is record 1 and STH
 * record 2; a typical test sets a counter, calls vnxtnum, then compares the number returned with
 * the value stored for the next caller. The session named other plays a second workstation holding
 * tables or rows, and hooks on the program's clock change things between attempts. The last two
 * tests use real processes and a practice without locations.
 */
#include "runtime/defaults.h"

#include <sys/wait.h>
#include <unistd.h>

#include <numeric>

#include "runtime/handlers.h"
#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testkit::Holds;

class Defaults : public testkit::PracticeFixture {
 protected:
  Defaults() : PracticeFixture({.tables = {"vAppoint", "vTPres"}, .locations = {"NTH", "STH"}}) {}

  // Writes to the STH row alone, so the untouched NTH row can show that no number was taken at the
  // wrong location.
  void setCounters(const xb::FieldValues& values) { practice.update("vDefault", {{"location", "STH"}}, values); }
  testkit::Record counters() { return practice.row("vDefault", {{"location", "STH"}}); }
};

TEST_F(Defaults, OpensOnTheLocationsRowOrTheFirst) {
  EXPECT_TRUE(vdefaultopen(ctx, "STH"));
  EXPECT_EQ(session.current().recno(), 2u);
  for (const char* location : {"   ", "ST"}) {
    // Starting from record 2 shows that a failed search moves to record 1 rather than staying put.
    // The blank location fails without a message; only ST brings one.
    session.current().goTo(2);
    EXPECT_FALSE(vdefaultopen(ctx, location));
    EXPECT_EQ(session.current().recno(), 1u);
  }
  EXPECT_THAT(program.shown, ElementsAre("      [ST ] is not a valid location !        "));

  vdefaultclose(ctx, false);
  EXPECT_TRUE(session.used("de"));
  vdefaultclose(ctx);
  ctx.fdebug_ = true;
  vdefaultclose(ctx);
  EXPECT_EQ(program.shown.back(), "vDefaultClose DE not open");
}

TEST_F(Defaults, WaitsForATableInUse) {
  holdExclusively("vDefault");
  // The table comes free during the first pause, so the second attempt succeeds.
  releaseAfter(100ms);
  EXPECT_TRUE(vdefaultopen(ctx));
  EXPECT_THAT(program.shown,
              ElementsAre("vDefaultOpen() : problem in opening vDefault.dbf", "     Opening vDefault.dbf   2"));
}

TEST_F(Defaults, EndsTheProgramAfterTenFailedOpens) {
  holdExclusively("vDefault");
  EXPECT_THROW(vdefaultopen(ctx), ProgramEnd);
  EXPECT_EQ(program.clock.slept, 1s);
  ASSERT_GE(program.shown.size(), 2u);
  EXPECT_EQ(program.shown.end()[-2], "     Failed to open vDefault.dbf !       ");
  EXPECT_THAT(program.shown.back(), testing::EndsWith("vdefault.dbf)")) << "the cause, with the file";
  EXPECT_TRUE(ctx.ferror_);
}

TEST_F(Defaults, CountersStartAndWrap) {
  // Where a counter starts and wraps depends on its code. PK at 9999998 still gives 9999998 and
  // leaves 9999999, from which the next call starts again at 1. MK starts and wraps at 2, PBS
  // starts at 1000000, LO and RS do hand out 0, and VA passes 9999999 without wrapping.
  const struct {
    const char *code, *field;
    int64_t stored, handedOut;
  } cases[] = {
      {"AP", "appoint", 0, 1},        {"AP", "appoint", 99999998, 99999998},
      {"AP", "appoint", 99999999, 1}, {"CHQ", "chqpay", -4, 1},
      {"DC", "document", 0, 1},       {"DW", "document", 7, 7},
      {"DP", "dpjobnum", 0, 1},       {"HCPTRN", "hicaps", 0, 1},
      {"LO", "lenorder", 0, 0},       {"MK", "modkey", 1, 2},
      {"MK", "modkey", -1, 2},        {"MK", "modkey", 9999999, 2},
      {"PBS", "pbsauth", 0, 1000000}, {"PBS", "pbsauth", 5, 5},
      {"PK", "pkey", 0, 1},           {"PK", "pkey", 9999998, 9999998},
      {"PK", "pkey", 9999999, 1},     {"PY", "paynum", -1, 1},
      {"PYD", "paynumdisp", -1, 1},   {"RS", "rsid", 0, 0},
      {"RS", "rsid", 9999999, 1},     {"SIV", "suinv", -1, 1},
      {"TP", "tpres", 0, 1},          {"VA", "accnum", 9999999, 9999999},
      {"VS", "accspec", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + (" at " + std::to_string(c.stored)));
    setCounters({{c.field, c.stored}});
    EXPECT_EQ(vnxtnum(ctx, c.code, nullptr, "STH"), c.handedOut);
    EXPECT_THAT(counters(), Holds({{c.field, c.handedOut + 1}}));
  }
  EXPECT_THAT(practice.row("vDefault", {{"location", "NTH"}}), Holds({{"pkey", 0}, {"modkey", 0}}));
}

TEST_F(Defaults, AppointmentKeysInUseAreSkipped) {
  practice.addAll("vAppoint", {{{"location", "NTH"}, {"pkey", 5}},
                               {{"location", "STH"}, {"pkey", 5}},
                               {{"location", "STH"}, {"pkey", 6}},
                               {{"location", "NTH"}, {"pkey", 7}}});
  // The empty filter sets both rows to 5. At STH 5 and 6 are taken, which gives 7 although NTH
  // uses it; without a location the first row has to pass 5, 6 and 7 to reach 8. Both rows then
  // hold their number plus one.
  practice.update("vDefault", {}, {{"appoint", 5}});
  xb::WorkArea& ap = session.use("vAppoint", {.alias = "ap", .order = "optom"});
  ap.goTo(3);

  EXPECT_EQ(vnxtnum(ctx, "AP", nullptr, "STH"), 7);
  EXPECT_EQ(vnxtnum(ctx, "AP"), 8) << "without a location, those of every location count";
  EXPECT_THAT(practice.column("vDefault", "appoint"), ElementsAre(9, 8));
  EXPECT_EQ(ap.order(), "OPTOM");
  EXPECT_EQ(ap.recno(), 3u);
}

TEST_F(Defaults, PrescriptionNumbersInUseAreSkipped) {
  practice.addAll("vTPres", {{{"location", "STH"}, {"tpresno", 3}}, {{"location", "NTH"}, {"tpresno", 4}}});
  setCounters({{"tpres", 3}});
  // The final 1 allows a single attempt. At STH only 3 is in use, since the 4 belongs to NTH, so 4
  // is given and 5 stored.
  EXPECT_EQ(vnxtnum(ctx, "TP", nullptr, "STH", 1), 4) << "a skipped number is no failed attempt";
  EXPECT_THAT(counters(), Holds({{"tpres", 5}}));
}

TEST_F(Defaults, AModificationKeyComesWithTheNumber) {
  // The cases run in order on the same counters, which is why the second PY gives 2. MK uses one
  // key for both results and moves the counter once, from 8 to 9. An unknown code gives 0 and
  // leaves both the caller's -1 and the counter alone.
  const struct {
    const char* code;
    int64_t stored, number, modkey;
  } cases[] = {{"PY", 0, 1, 2}, {"AP", 40, 1, 40}, {"PY", 9999999, 2, 2}, {"MK", 8, 8, 8}, {"??", 8, 0, -1}};
  for (const auto& c : cases) {
    setCounters({{"modkey", c.stored}});
    int64_t modkey = -1;
    EXPECT_EQ(vnxtnum(ctx, c.code, &modkey, "STH"), c.number) << c.code;
    EXPECT_EQ(modkey, c.modkey) << c.code;
    EXPECT_THAT(counters(), Holds({{"modkey", c.number == 0 ? c.stored : c.modkey + 1}})) << c.code;
  }
}

TEST_F(Defaults, TakingANumberLeavesTheCallersTablesAsTheyWere) {
  session.use("vIX", {.alias = "ix"});
  vnxtnum(ctx, "TP");
  EXPECT_EQ(session.selectedAlias(), "ix");
  EXPECT_FALSE(session.used("de"));

  // A table the caller already has open stays open, on the row that was counted, but without its
  // lock.
  vdefaultopen(ctx);
  vnxtnum(ctx, "PK", nullptr, "STH");
  EXPECT_EQ(session.current().text("location"), "STH");
  EXPECT_TRUE(otherCanLock("vDefault", 2));
}

TEST_F(Defaults, ACounterThatOutgrowsItsFieldIsAnErrorAndKeepsNoLock) {
  // 99999999 still fits the field, but the next value, 100000000, needs one digit more. The
  // failure comes while storing it, so the lock has to be released on the error's way out too.
  setCounters({{"accnum", 99999999}});
  vdefaultopen(ctx);
  const auto error = guarded(ctx, [&] { vnxtnum(ctx, "VA", nullptr, "STH"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, xb::err::NumericOverflow);
  EXPECT_TRUE(otherCanLock("vDefault", 2));
}

TEST_F(Defaults, ALockedRowGivesZeroAfterTenAttempts) {
  holdFirstRow("vDefault");
  int64_t modkey = 0;
  EXPECT_EQ(vnxtnum(ctx, "PK", &modkey), 0);
  ASSERT_EQ(program.shown.size(), 10u);
  EXPECT_EQ(program.shown.back(), " Waiting for vDefault to become available 10");
  // Ten attempts have nine pauses of 100 ms between them; none follows the last.
  EXPECT_EQ(program.clock.slept, 900ms);
  EXPECT_THAT(practice.rows("vDefault"), testing::Each(Holds({{"pkey", 0}, {"modkey", 0}})));
}

TEST_F(Defaults, ANumberLostToTheModificationKeysLockIsLogged) {
  ctx.errorHandler = qkErrorX;
  practice.update("vDefault", {{"location", "NTH"}}, {{"appoint", 7}});
  holdExclusively("vAppoint");  // the look-up for an appointment key in use waits, and meanwhile...
  // Only the pause that finds other using vappoint swaps its hold; later ones return early. The
  // swap relies on the counters' row being unlocked while the look-up waits.
  program.clock.afterSleep = [&] {
    if (!other.used("vappoint")) return;
    other.closeAll();
    holdFirstRow("vDefault");  // ...another workstation takes the counters' row
  };
  int64_t modkey = -1;
  EXPECT_EQ(vnxtnum(ctx, "AP", &modkey, "NTH"), 0);
  EXPECT_THAT(program.shown, testing::Contains("vnxtnum() : counter AP gave 7, but the modification key could not be "
                                               "locked; 0 is returned"));
}

TEST_F(Defaults, TheCounterIsReadOnlyOnceTheLockHasCome) {
  holdFirstRow("vDefault");
  // The holder writes 50 just before unlocking. A counter read before the lock was gained would
  // still be 0 and give 1.
  program.clock.afterSleep = [&] {
    other.current().replace("pkey", 50);
    other.current().unlock();
  };
  EXPECT_EQ(vnxtnum(ctx, "PK"), 50);
}

TEST_F(Defaults, ProcessesNeverGetTheSameNumber) {
  constexpr int kProcesses = 4, kEach = 50;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    // The parent goes on to the next fork, while a child does its work and leaves through _exit,
    // so it neither forks again nor runs the fixture's teardown on files the others still use.
    children.push_back(fork());
    if (children.back() != 0) continue;
    // The long lock wait and the huge number of attempts keep contention from ending in a 0, which
    // would be stored as a wrong key.
    session.settings().lockWait = 1min;
    const auto error = guarded(ctx, [&] {
      xb::WorkArea& taken = session.use("vAppoint");
      for (int n = 0; n < kEach; ++n) taken.append({{"pkey", vnxtnum(ctx, "PK", nullptr, "STH", 10'000'000)}});
    });
    _exit(error ? 1 : 0);
  }
  for (const pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
  }
  // Four processes taking 50 each must yield exactly 1 to 200 in some order; a duplicate or a gap
  // fails.
  std::vector<int> expected(kProcesses * kEach);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_THAT(practice.column("vAppoint", "pkey"), testing::UnorderedElementsAreArray(expected));
}

TEST(EmptyDefaults, GetARowForTheFirstNumber) {
  const testkit::Practice practice({.locations = {}});
  testkit::TestProgram program(practice.folder());
  EXPECT_EQ(vnxtnum(program.ctx, "PK", nullptr, "NTH"), 1);
  EXPECT_THAT(practice.row("vDefault"), Holds({{"location", "NTH"}, {"pkey", 2}}));
}

}  // namespace
}  // namespace runtime
