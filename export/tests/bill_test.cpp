/*
 * Tests the bill export from the table row to the posted request, with a fake cloud, a fixed clock
 * and a practice folder made for each test. The fixture starts with one waiting bill of a patient
 * whom the cloud knows, and each test changes what it needs before calling send. The results are
 * read from four places: the outcome, the cloud's requests, the row of the bill, and the copies
 * and log in the folder. The later tests act as a second workstation, or make the export fail
 * midway, to show what stays behind.
 */
#include "export/bill.h"

#include "link/run_settings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "runtime/tables.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace exporter {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::Each;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;
using testing::StartsWith;
using testkit::Holds;

constexpr char kBill[] = "A0000001";
constexpr char kLog[] = "log\\BillLog.txt";
// Location and number together pick the bill, because some tests add the same number at another
// location.
const xb::FieldValues kTheBill = {{"location", "STH"}, {"accnum", kBill}};

// One waiting bill at STH, the first row of its table, and the switch on at the other location only.
class BillExport : public testkit::PracticeFixture {
 protected:
  // Sets up contrasts that the tests rely on: a common token and one for STH, patient 11 without a
  // cloud identifier and patient 12 with one. The identifier of patient 12 starts with a blank.
  // The two rows of vsftpcfg show whether a flag reaches both locations.
  BillExport() : PracticeFixture({.tables = {"vAccItem", "vCode", "vDoctor"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setSwitch("AppSyncBill", "NTH");
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.setOption("AppToken", "south", "STH");
    practice.addAll("vsftpcfg", {{{"location", "NTH"}}, {{"location", "STH"}}});
    practice.addAll("VPatient", {{{"refnum", 11}}, {{"refnum", 12}, {"tulopatid", " cloud-12"}}});
    addBill("STH", kBill);
  }

  void addBill(const char* location, const char* number) {
    practice.add("vAccount", {{"location", location}, {"accnum", number}, {"refnum", 12}, {"lupload", true}});
  }

  void change(const xb::FieldValues& values) { practice.update("vAccount", kTheBill, values); }
  testkit::Record bill() const { return practice.row("vAccount", kTheBill); }
  Outcome send() { return exportBill(ctx, kBill, "STH"); }
  // With no request so far the index wraps round and at() throws, so a missing post ends the test
  // with an error.
  Json lastPosted() const { return Json::parse(cloud.requests().at(cloud.requests().size() - 1).body); }
  std::vector<xb::Value> errorFlags() const { return practice.column("vsftpcfg", "lbierror"); }

  std::vector<platform::FileInfo> copies(std::string_view folder = "syncwell\\billing\\STH") const {
    return platform::listFiles(practice.path(folder));
  }

  // What another workstation does while the exporter waits for the cloud's answer.
  void duringThePost(std::function<void()> action) {
    // The action runs while the exporter is still waiting for its answer. The default answer that
    // follows counts as acceptance, so what the tests see afterwards comes from the action alone.
    cloud.answerWith("", [action](const auto&) {
      action();
      return testkit::CloudAnswer();
    });
  }

  testkit::FakeCloud cloud;
};

TEST_F(BillExport, PostsTheBillWithItsItemsAndKeepsACopy) {
  change({{"accdate", "2026-03-07"},
          {"pamount", 110.5},
          {"refund", -3},
          {"taxamt", 10.0455},
          {"optom", "JD"},
          {"saleby", "AB"},
          {"salegroup", "pair"},
          {"servicetxt", "Zo\xEB's \"new\" pair"},
          {"created", "2026-03-07 14:05:09"},
          {"modiid", 5},
          {"xfer", "2026-03-08 09:00:00"},
          {"mcareidm", "private"}});
  practice.addAll("vDoctor", {{{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}},
                              {{"code", "AB"}, {"gname", " Al"}, {"sname", "Brown"}}});
  // The codes differ from the bill's "pair" in their capitals, and the row of the wrong group
  // comes first. A lookup that ignored the group would give "Another group".
  practice.addAll("vCode", {{{"group", "FT"}, {"code", "PAIR"}, {"descptn", "Another group"}},
                            {{"group", "JS"}, {"code", "Pair"}, {"descptn", "Spectacles"}}});
  // Of the five items two belong to the bill: one has another location, one another bill number,
  // and position 3 is marked deleted below. Position 10 is added before position 2, so the order
  // of the rows is not that of the positions.
  practice.addAll(
      "vAccItem",
      {{{"location", "STH"},
        {"accnum", kBill},
        {"ipos", 10},
        {"itemcode", "FRAME"},
        {"qty", 2},
        {"itemamt", 40},
        {"xfer", "2026-03-08 09:00:00"},
        {"logstr", "moved"}},
       {{"location", "NTH"}, {"accnum", kBill}, {"ipos", 1}},
       {{"location", "STH"}, {"accnum", "A0000002"}, {"ipos", 1}},
       {{"location", "STH"}, {"accnum", kBill}, {"ipos", 3}},
       {{"location", "STH"}, {"accnum", kBill}, {"ipos", 2}, {"itemcode", "10910"}, {"qty", 1}, {"itemamt", 70.5}}});
  practice.markDeleted("vAccItem", {{"ipos", 3}});
  // The same number at the other location. It must still be waiting, with no attempt counted,
  // after the send.
  addBill("NTH", kBill);

  EXPECT_EQ(send(), Outcome::Sent);

  ASSERT_THAT(cloud.requests(), SizeIs(1));
  const testkit::CloudRequest request = cloud.requests()[0];
  EXPECT_EQ(request.path, "/api/quorlex/bill_record/");
  EXPECT_EQ(request.header("Authorization"), "Token south");
  // The expected file ends with a line break that the posted body does not have, hence the added
  // one.
  EXPECT_EQ(request.body + "\n", platform::readFile(QX_SOURCE_DIR "/export/tests/bill.json"));

  ASSERT_THAT(copies(), SizeIs(1));
  // The name holds the bill number, the clock's date and time, and seven more characters that keep
  // copies of the same second apart.
  EXPECT_THAT(copies()[0].path.filename(), MatchesRegex(R"(billing\.A0000001\.20261221-161605[0-9a-z]{7}\.json)"));
  // The copy is in the code page and the request in UTF-8. The "\xEB" in the service text makes
  // the two differ: one byte in the copy, two in the request.
  EXPECT_EQ(platform::readFile(copies()[0].path), platform::fromUtf8(request.body));
  EXPECT_THAT(bill(), Holds({{"lupload", false}, {"sendcount", 1}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(practice.row("vAccount", {{"location", "NTH"}}), Holds({{"lupload", true}, {"sendcount", 0}}));
  EXPECT_FALSE(practice.exists(kLog));
}

TEST_F(BillExport, LeavesOutItemsAndDescriptionsThatDoNotExist) {
  // "J" is the beginning of the existing code "JD" and must not match it. "ZZ" has no row at all,
  // and the bill's blank sale group must not find the code row that has no code.
  change({{"saleby", "J"}, {"optom", "ZZ"}});
  practice.addAll("vDoctor", {{{"code", "JD"}, {"sname", "Doe"}}});
  practice.add("vCode", {{"group", "JS"}, {"descptn", "A row without a code"}});
  EXPECT_EQ(send(), Outcome::Sent);
  const Json record = lastPosted();
  EXPECT_EQ(record.text("sale_by"), "J");
  for (const char* member : {"sale_by_name", "optom_name", "sale_group_description", "bill_details"}) {
    EXPECT_EQ(record.find(member), nullptr) << member;
  }
}

TEST_F(BillExport, ABlankLocationUsesTheFolderItselfAndCopiesOfOneSecondDiffer) {
  addBill("", kBill);
  for (int time = 0; time < 2; ++time) {
    // The first send clears the waiting mark, so it is set again before each round; otherwise the
    // second call would post nothing and leave no second copy.
    practice.update("vAccount", {{"location", ""}}, {{"lupload", true}});
    EXPECT_TRUE(billingjson(ctx, kBill));
  }
  EXPECT_THAT(copies("syncwell\\billing"), SizeIs(2));
  // No token is set for a blank location, so the common one is used and not that of STH.
  EXPECT_EQ(cloud.requests().at(0).header("Authorization"), "Token common");
  EXPECT_EQ(lastPosted().text("site_id"), "A1-B2");
}

TEST_F(BillExport, ChecksComeInTheirOrderAndLeaveNoTraceButTheCount) {
  struct Case {
    const char* name;
    xb::FieldValues before;
    bool locked;
    Outcome outcome;
    int attempts;
    bool waiting;
  };
  // The combined cases fix the order of the checks. A bill from the cloud with 4 attempts ends as
  // NothingToSend, so its origin is checked before the limit; the same bill under a lock is
  // skipped and goes on waiting. An unknown patient with 3 attempts ends at 4, so the count comes
  // before the patient is looked up.
  const Case cases[] = {
      {"from the cloud", {{"tulobillid", "b-1"}, {"sendcount", 4}}, false, Outcome::NothingToSend, 4, false},
      {"from the cloud, locked", {{"tulobillid", "b-1"}}, true, Outcome::Skipped, 0, true},
      {"locked", {}, true, Outcome::Skipped, 0, true},
      {"attempts used up", {{"sendcount", 4}}, false, Outcome::Skipped, 4, true},
      {"patient unknown to the cloud", {{"refnum", 11}, {"sendcount", 3}}, false, Outcome::Failed, 4, true},
      {"no such patient", {{"refnum", 13}}, false, Outcome::Failed, 1, true},
      {"not waiting", {{"lupload", false}}, false, Outcome::Failed, 1, false},
      {"no such bill", {{"accnum", "A0000002"}}, false, Outcome::Failed, 0, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Puts the row back to its start whatever its number is now, since the last case gives it
    // another one. For the same reason the row is read below without naming the bill.
    practice.update("vAccount", {},
                    {{"accnum", kBill}, {"refnum", 12}, {"tulobillid", ""}, {"sendcount", 0}, {"lupload", true}});
    change(test.before);
    if (test.locked) holdFirstRow("vAccount");
    program.clock.slept = {};

    EXPECT_EQ(send(), test.outcome);
    // A locked row is retried for three seconds of the test clock before the export gives up; in
    // the other cases nothing may wait.
    EXPECT_EQ(program.clock.slept, test.locked ? 3s : 0s);
    EXPECT_THAT(practice.row("vAccount"),
                Holds({{"sendcount", test.attempts}, {"lupload", test.waiting}, {"modified", xb::DateTime()}}));
    // The other workstation lets go of its own lock first. If it can then lock the row again, the
    // exporter has left no lock behind.
    other.closeAll();
    EXPECT_TRUE(otherCanLock("vAccount", 1));
  }
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies(), IsEmpty());
  EXPECT_FALSE(practice.exists(kLog));
}

TEST_F(BillExport, BillingjsonIsFalseOnlyForAFailure) {
  // A missing bill is a failure, whereas one with its attempts used up is merely skipped and gives
  // true.
  EXPECT_FALSE(billingjson(ctx, "A0000009", "STH"));
  change({{"sendcount", 4}});
  EXPECT_TRUE(billingjson(ctx, kBill, "STH"));
}

TEST_F(BillExport, DoesNothingWhileTheSwitchIsOffEverywhere) {
  // The fixture has the switch on at NTH only, and bills of STH are sent all the same. This turns
  // off the last location, after which not even the copy folder may be created.
  practice.update("vIX", {{"name", "appsyncbill"}}, {{"key", "y"}});
  EXPECT_EQ(send(), Outcome::NothingToSend);
  EXPECT_THAT(bill(), Holds({{"lupload", true}, {"sendcount", 0}}));
  EXPECT_FALSE(practice.exists("syncwell"));
}

TEST_F(BillExport, ARejectionIsLoggedAndFlaggedUntilAPostIsAccepted) {
  // Only the first post is refused; the second send gets the usual answer and must clear the
  // flags.
  cloud.answerOnce("", {400, "bad bill"});
  EXPECT_EQ(send(), Outcome::Failed);
  EXPECT_THAT(testkit::logEntries(practice, kLog),
              ElementsAre(EndsWith("\rFailed to post Json file bad bill"), StartsWith("Http header = HTTP/1.1 400"),
                          StartsWith("Json file content = {\n  \"location\": \"STH\""), "Not sent: the bill A0000001"));
  EXPECT_THAT(practice.readFile(kLog), StartsWith("21/12/2026 04:16:05 PM ERROR:"));
  // The attempt stays counted after a refusal, but the time is not stamped: "modified" is set only
  // once a bill is accepted.
  EXPECT_THAT(bill(), Holds({{"lupload", true}, {"sendcount", 1}, {"modified", xb::DateTime()}}));
  EXPECT_THAT(errorFlags(), ElementsAre(true, true));
  // The copy is created before the post, so an empty folder here means that the refused bill's
  // copy was removed again.
  EXPECT_THAT(copies(), IsEmpty());

  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_THAT(errorFlags(), ElementsAre(false, false));
}

TEST_F(BillExport, WithoutALocalCopyTheBillIsNotTouched) {
  // A file under the folder's name makes it impossible to create the copy. The count of 0 below
  // shows that the copy comes before the attempt.
  practice.writeFile("syncwell\\billing\\STH", "a file in the folder's place");
  EXPECT_EQ(send(), Outcome::Failed);
  EXPECT_THAT(testkit::logEntries(practice, kLog),
              ElementsAre(MatchesRegex(R"(Failed to create 'syncwell\\billing\\STH\\billing\.A0000001\..*\.json')")));
  EXPECT_THAT(bill(), Holds({{"sendcount", 0}}));
  EXPECT_THAT(errorFlags(), Each(true));
}

TEST_F(BillExport, NeitherNumberNorLocationLeadsOutOfTheFolder) {
  // The copy's name begins with "billing.", so this makes the first part of "billing./../../x" a
  // real folder. Without it the path could fail merely because that folder is missing, and the
  // test would show nothing.
  practice.writeFile("syncwell\\billing\\STH\\billing.\\kept");
  for (const auto& [location, number] : {std::pair{"STH", "/../../x"}, {"..", kBill}}) {
    addBill(location, number);
    EXPECT_EQ(exportBill(ctx, number, location), Outcome::Failed);
  }
  EXPECT_THAT(testkit::logEntries(practice, kLog),
              ElementsAre(HasSubstr("Failed to create"), HasSubstr("Failed to create")));
}

TEST_F(BillExport, ABillThatIsChangedOrLockedDuringThePostGoesOnWaiting) {
  // The count has raised the attempts to 1 when this change sets them back to 0. Both 0 and the
  // waiting mark must survive the accepted answer, so that the new amount is sent next time.
  duringThePost([&] { change({{"pamount", 5}, {"lupload", true}, {"sendcount", 0}, {"modiid", 1}}); });
  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_THAT(bill(), Holds({{"lupload", true}, {"sendcount", 0}}));

  // Here the row cannot be written after the answer. The attempt was counted before the post and
  // stays at 1, and the bill goes on waiting although it was accepted.
  duringThePost([&] { holdFirstRow("vAccount"); });
  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_EQ(lastPosted().text("payment_amount"), "5.00");
  EXPECT_THAT(bill(), Holds({{"lupload", true}, {"sendcount", 1}}));
}

TEST_F(BillExport, TheBillLogRaisesTheFlagThatAnAcceptedBillClears) {
  WriteBillLog(ctx, "rejected");
  EXPECT_THAT(testkit::logEntries(practice, "log\\BillLog.txt"), ElementsAre("rejected"));
  EXPECT_THAT(errorFlags(), ElementsAre(true, true));
  UpdateBillFlag(ctx, false);
  EXPECT_THAT(errorFlags(), ElementsAre(false, false));
}

TEST_F(BillExport, PutsEverythingBackHoweverItEnds) {
  addBill("NTH", "A0000002");
  practice.add("vAccItem", kTheBill);
  for (const char* code : {"DE", "VA", "VP", "VI"}) runtime::vopendb(ctx, code);
  // Gives each table a place that the export has to disturb: an order chosen by hand, the second
  // row instead of the bill's, and the end of the items.
  session.area("va").setOrder("vaaccnum");
  session.area("va").goTo(2);
  session.area("vi").goEnd();
  // Sums up the selected table, the date format, and the order and row of each table in one
  // string, so that a single comparison covers them all.
  const auto state = [&] {
    std::string text = session.selectedAlias() + " " + xb::dtoc(ctx.clock.today(), session.settings().dates);
    for (const char* alias : {"de", "va", "vp", "vi"}) {
      text += ", " + session.area(alias).order() + " " + std::to_string(session.area(alias).recno());
    }
    return text;
  };
  const std::string before = state();

  EXPECT_EQ(send(), Outcome::Sent);
  EXPECT_EQ(state(), before);

  // The second ending stops at the attempt limit, after the table has already been moved to the
  // bill.
  change({{"sendcount", 4}, {"lupload", true}});
  EXPECT_EQ(send(), Outcome::Skipped);
  EXPECT_EQ(state(), before);

  change({{"sendcount", 0}});
  // An error in the middle of the send: the token's debug line fails.
  practice.setOption("AppToken", std::string(32, 'a'), "STH");
  // The handler throws the debug text itself, so the message caught below shows that the error
  // came from the intended place.
  ctx.notifier.debugLog = [](const std::string& text) { throw std::runtime_error(text); };
  EXPECT_THAT(runtime::guarded(ctx, [&] { send(); }).value().message, HasSubstr("does not decrypt"));
  EXPECT_EQ(state(), before);
  // The one copy is that of the first, accepted send; the send that broke off has left none.
  EXPECT_THAT(copies(), SizeIs(1));
}

}  // namespace
}  // namespace exporter
