// The weekly consult checks with their view of the consult tables: a fault among many sound rows is found and
// repaired, and a row that another workstation changes or adds after the view was read is checked as it is now.
#include "reindex/consult_view.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>

#include "reindex/consult_checks.h"
#include "reindex/consult_validations.h"
#include "reindex/tests/consult_fixture.h"
#include "testkit/test_program.h"

namespace reindex {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testkit::reference;

// The tests below use fixed references: 37 and 38 must be consults, 48 an order, and 60 unused.
// Keep that true when changing either number.
constexpr int kConsults = 40;
constexpr int kOrders = 10;

// Seven patients, 100 to 106, share the rows. The patients 9 and 5 that the tests put in are
// outside that range, so they can't match a sound row by chance.
std::string patient(int n) { return reference(100 + n % 7); }
// The day stays within 1 to 28 and so exists in each month. Reference 38 gives 11 March 2025 and
// reference 3 gives 4 April, so the date fault below really is a different date.
xb::Date dateOf(int n) { return xb::Date::fromYmd(2025, 1 + n % 12, 1 + n % 28); }
std::string trimmed(const xb::Value& value) { return std::string(platform::trim(value.text())); }

// Spectacle consults 1 to 40 and orders 41 to 50, each with its index row: nothing to repair.
struct SoundPractice {
  SoundPractice() {
    program.ctx.session.settings().hideDeleted = true;
    program.ctx.slocation_ = "   ";
    run.log.create(practice.path("Index.Log"));
    std::vector<xb::FieldValues> consults, orders, rows;
    for (int n = 1; n <= kConsults + kOrders; ++n) {
      // One run of numbers serves both tables, so no order shares a reference with a consult until
      // a case makes it so.
      const bool order = n > kConsults;
      if (order) {
        orders.push_back({{"o6jobnum", reference(n)}, {"refnum", patient(n)}, {"rxdate", dateOf(n)}});
      } else {
        consults.push_back({{"conrefnum", reference(n)},
                            {"refnum", patient(n)},
                            {"condate", dateOf(n)},
                            {"billno", "A" + std::to_string(n)}});
      }
      // The index row repeats the patient, date and bill number of its record exactly. Any
      // difference here would be a fault in each test, and the first test would no longer find an
      // empty log.
      rows.push_back({{"conrefnum", reference(n)},
                      {"refnum", patient(n)},
                      {"type", order ? "CL" : "Cnslt"},
                      {"date", dateOf(n)},
                      {"billno", order ? "" : "A" + std::to_string(n)}});
    }
    practice.addAll("vConSpec", consults);
    practice.addAll("vc6Order", orders);
    practice.addAll("vConsult", rows);
  }

  // The consult checks of a weekly run, sharing one view read before them.
  void weeklyChecks() {
    // The view is read once, after the test has planted its fault and before the first check. The
    // later checks therefore work with a view that is older than the repairs of the earlier ones.
    const std::shared_ptr<ConsultView> view = ConsultView::read(program.ctx);
    // A failed assertion leaves only this method; the test that called it goes on and reports its
    // own failures as well.
    ASSERT_TRUE(view);
    withView(view, [&] {
      vcCheck(run, true, &run.log);
      vConCheck(run);
      vvConRefCheck(run, true);
    });
  }
  // The run holds the view only while the checks are running. Afterwards it is dropped and the
  // tables of the session are closed, before a test looks at the rows.
  void withView(std::shared_ptr<ConsultView> view, const std::function<void()>& checks) {
    run.consults = std::move(view);
    checks();
    run.consults.reset();
    program.ctx.session.closeAll();
  }
  // Closes the log before reading it, so call it after the last check.
  std::vector<std::string> logged() {
    qkLogClose(run.log);
    return logLines(practice);
  }
  // Looks up by reference alone, which is clear only while a single index row has that reference.
  testkit::Record index(int n) const { return practice.row("vConsult", {{"conrefnum", reference(n)}}); }

  // The order of these three members matters: the program is built on the folder of the practice
  // and the run on the context of the program, and they are destroyed in reverse.
  testkit::Practice practice{{.tables = {"vConsult", "vConSpec", "vc6Con", "vc6Order"}}};
  testkit::TestProgram program{practice.folder()};
  Run run{program.ctx, CommandWords{}};
};

TEST(ConsultView, ASoundPracticeIsLeftAsItIs) {
  SoundPractice sound;
  sound.weeklyChecks();
  // Not even a total is written when there is nothing to report.
  EXPECT_THAT(sound.logged(), IsEmpty());
  EXPECT_EQ(sound.practice.rows("vConsult").size(), static_cast<size_t>(kConsults + kOrders));
  EXPECT_EQ(sound.index(7)["date"].date(), dateOf(7));
  EXPECT_EQ(sound.practice.rows("vConSpec").size(), static_cast<size_t>(kConsults));
}

// Each case plants one fault near the end of the consults or the orders, at 37, 38 or 48, so a
// check has to get past many sound rows to reach it.
TEST(ConsultView, AFaultAfterTheSoundRowsIsRepaired) {
  struct Case {
    const char* name;
    std::function<void(testkit::Practice&)> fault;
    std::function<void(const SoundPractice&)> repaired;
    const char* line;  // of Index.Log; empty for none
  };
  const Case cases[] = {
      {"an index row with another date than its consult",
       [](testkit::Practice& p) { p.update("vConsult", {{"conrefnum", reference(38)}}, {{"date", dateOf(3)}}); },
       [](const SoundPractice& t) { EXPECT_EQ(t.index(38)["date"].date(), dateOf(38)); }, ""},
      {"an index row of another patient than its consult",
       [](testkit::Practice& p) { p.update("vConsult", {{"conrefnum", reference(38)}}, {{"refnum", reference(9)}}); },
       [](const SoundPractice& t) { EXPECT_EQ(t.index(38)["refnum"].text(), patient(38)); },
       "zvcSPValidate () : vcSP VC::RefNum mismatch"},
      {"a consult without its index row",
       [](testkit::Practice& p) { p.markDeleted("vConsult", {{"conrefnum", reference(38)}}); },
       [](const SoundPractice& t) { EXPECT_EQ(t.index(38)["type"].text(), "Cnslt"); }, ""},
      {"an order without its index row",
       [](testkit::Practice& p) { p.markDeleted("vConsult", {{"conrefnum", reference(48)}}); },
       [](const SoundPractice& t) { EXPECT_EQ(t.index(48)["type"].text(), "CL"); }, ""},
      {"an order's index row without the order",
       [](testkit::Practice& p) { p.markDeleted("vc6Order", {{"o6jobnum", reference(48)}}); },
       [](const SoundPractice& t) { EXPECT_THAT(t.practice.rows("vConsult", {{"conrefnum", reference(48)}}), IsEmpty()); },
       "vcCheck() : vc6Order not found"},
      {"a consult without a bill number that its index row has",
       [](testkit::Practice& p) { p.update("vConSpec", {{"conrefnum", reference(38)}}, {{"billno", ""}}); },
       [](const SoundPractice& t) {
         // The bill number is restored from the index row to the consult, the opposite direction
         // to the date and the patient. Row 38 was set up with "A" and its number, hence A38.
         EXPECT_EQ(trimmed(t.practice.row("vConSpec", {{"conrefnum", reference(38)}})["billno"]), "A38");
       },
       ""},
      {"two consults with one reference",
       [](testkit::Practice& p) { p.update("vConSpec", {{"conrefnum", reference(38)}}, {{"conrefnum", reference(37)}}); },
       [](const SoundPractice& t) {
         // Both consults were on 37 after the fault. One must remain there and the other must have
         // moved; which one stays is left open.
         EXPECT_EQ(t.practice.rows("vConSpec", {{"conrefnum", reference(37)}}).size(), 1u);
       },
       "vConSpec.ConRefNum Duplicate"},
      {"an order holding a consult's reference",
       [](testkit::Practice& p) { p.update("vc6Order", {{"o6jobnum", reference(48)}}, {{"o6jobnum", reference(38)}}); },
       [](const SoundPractice& t) { EXPECT_THAT(t.practice.rows("vc6Order", {{"o6jobnum", reference(38)}}), IsEmpty()); },
       "O6Check3() : Update o6JobNum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new practice for each case, so that neither the repairs nor the log lines of one case
    // reach the next.
    SoundPractice fresh;
    c.fault(fresh.practice);
    fresh.weeklyChecks();
    c.repaired(fresh);
    const std::vector<std::string> lines = fresh.logged();
    // For an empty text the log is not examined at all. Without this condition the expectation
    // would still demand at least one line, and a repair that logs nothing would fail.
    if (*c.line) {
      EXPECT_THAT(lines, Contains(HasSubstr(c.line)));
    }
  }
}

// Three patients are in play for reference 38: the index row says 9, the view saw 103 in the
// consult, and the table says 5 by the time of the check.
TEST(ConsultView, ARowChangedAfterTheViewWasReadIsCheckedAsItIsNow) {
  SoundPractice sound;
  sound.practice.update("vConsult", {{"conrefnum", reference(38)}}, {{"refnum", reference(9)}});
  const std::shared_ptr<ConsultView> view = ConsultView::read(sound.program.ctx);
  ASSERT_TRUE(view);
  // Another workstation gives the consult to a third patient after the view saw the mismatch.
  sound.practice.update("vConSpec", {{"conrefnum", reference(38)}}, {{"refnum", reference(5)}});
  sound.withView(view, [&] { vvConRefCheck(sound.run, true); });
  // A repair taken from the view would write 103; 5 shows that the consult was read again before
  // the index row was corrected.
  EXPECT_EQ(trimmed(sound.index(38)["refnum"]), "5");
}

TEST(ConsultView, ARowAddedAfterTheViewWasReadIsChecked) {
  SoundPractice sound;
  const std::shared_ptr<ConsultView> view = ConsultView::read(sound.program.ctx);
  ASSERT_TRUE(view);
  // The view knows references 1 to 50 only, so 60 can be found only by a check that also notices
  // rows added later.
  sound.practice.add("vConSpec", {{"conrefnum", reference(60)}, {"refnum", patient(60)}, {"condate", dateOf(60)}});
  sound.withView(view, [&] { vConCheck(sound.run); });
  // The consult was added without an index row, so this row comes from vConCheck. Its patient is
  // 104, from 100 + 60 % 7.
  EXPECT_EQ(sound.index(60)["refnum"].text(), patient(60));
}

}  // namespace
}  // namespace reindex
