/*
 * Runs server commands against a fake cloud and checks three things together: which records are
 * marked for sending, what counts go back in the reply, and what is logged. Numbered states give
 * the tables rows in the same situations, so an expectation can be written as a set of numbers. A
 * test fills the tables, queues a command, calls ProcessCommands and compares all rows, deleted
 * ones too. A second session, `other`, holds locks where a failure is wanted and has to let go
 * before rows or locks are checked again.
 */
#include "connector/commands.h"

#include <map>
#include <set>

#include "link/run_settings.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

const std::vector<std::string> kTables = {"VPatient", "vSpec",    "vSpec1", "vc6Order", "vConsult",
                                          "vAccount", "vPayment", "vCSale", "vBBPay",   "wDocument"};

// The states in which the fixture has a record of every kind, by its number.
struct RowState {
  bool cloud;  // created in the cloud: its cloud identifier is filled
  bool lupload;
  int sendcount;
  std::optional<bool> acked;  // blank when not set
  bool deleted = false;
  int patient = 1;
};
// The key serves as the record's own number and, because the map is walked in ascending order into
// empty tables, also as its position in the table. Tests that go to record 2 or 3 rely on this, so
// new states belong at the end.
const std::map<int, RowState> kStates = {
    {1, {true, false, 0, true}},             // created in the cloud
    {2, {false, false, 0, true}},            // sent and stored
    {3, {false, true, 2, true}},             // waiting after more than one attempt
    {4, {false, true, 1, true, false, 99}},  // waiting for its first attempt; of a patient that is not there
    {5, {false, false, 0, std::nullopt}},    // sent, its acknowledgement blank
    {6, {false, false, 0, false, true}},     // deleted
    {7, {true, false, 0, false}},            // created in the cloud, not acknowledged
};

// Documents have no acknowledgement; some types are never sent.
struct DocumentState {
  const char* type;
  bool lupload;
  int sendcount;
  bool deleted = false;
};
// Documents 1 and 2 differ from 3 only in type and are not picked by either document command. For
// the errors command, 3 qualifies with two attempts, while 5 has had one, 4 is not waiting and 6
// is deleted.
const std::map<int, DocumentState> kDocuments = {{1, {"SMS", true, 2}},    {2, {"Letter5", true, 2}},
                                                 {3, {"Letter", true, 2}}, {4, {"Letter", false, 5}},
                                                 {5, {"Photo", true, 1}},  {6, {"Letter", true, 2, true}}};

// An empty `cloudId` means that the table gets no cloud identifier, so its rows 1 and 7 do not
// look as if they were created in the cloud. `refnum` tells whether a row also names a patient.
struct Kind {
  std::string table, number, cloudId;
  bool acked = true, refnum = true;
};
const Kind kKinds[] = {{"VPatient", "refnum", "tulopatid"},    {"vc6Order", "o6jobnum", "ocontuloid"},
                       {"vConsult", "conrefnum", "contuloid"}, {"vAccount", "accnum", "tulobillid"},
                       {"vPayment", "payref", "tulopayid"},    {"vCSale", "reciptno", "tulobillid", true, false},
                       {"vBBPay", "billno", "", true, false}};

// The URL is set in general but the token and the patient sync switch for NTH, the location whose
// commands the tests process.
class Commands : public testkit::PracticeFixture {
 protected:
  Commands() : PracticeFixture({.tables = kTables, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "north", "NTH");
    practice.setSwitch("AppSyncPat", "NTH");
  }

  // Gives each table one row per state or document, except that job 7 gets no vSpec1 row. Call it
  // once per test, before the command is processed.
  void addRows() {
    for (const Kind& kind : kKinds) {
      for (const auto& [n, state] : kStates) {
        // Odd numbers belong to NTH and even ones to STH, while the commands run for NTH. A marked
        // set such as {2, 3, 4, 5} therefore shows that records of both locations are taken.
        xb::FieldValues values = {{"location", n % 2 ? "NTH" : "STH"},
                                  {kind.number, n},
                                  {"lupload", state.lupload},
                                  {"sendcount", state.sendcount}};
        // The field is left out rather than written as false, so that state 5 has a truly blank
        // acknowledgement.
        if (state.acked) values.push_back({"acked", *state.acked});
        if (state.cloud && !kind.cloudId.empty()) values.push_back({kind.cloudId, "cloud-" + std::to_string(n)});
        // In VPatient `refnum` is already the record's own number and must not be given a second
        // value.
        if (kind.refnum && kind.table != "VPatient") values.push_back({"refnum", state.patient});
        practice.add(kind.table, values);
        if (state.deleted) practice.markDeleted(kind.table, {{kind.number, n}});
      }
    }
    for (const auto& [n, state] : kStates) {
      // A job is split over two tables: the upload fields are here, the acknowledgement and the
      // cloud identifier in vSpec1. All jobs are of NTH.
      practice.add("vSpec", {{"location", "NTH"},
                             {"jobnum", n},
                             {"refnum", state.patient},
                             {"lupload", state.lupload},
                             {"sendcount", state.sendcount}});
      if (state.deleted) practice.markDeleted("vSpec", {{"jobnum", n}});
      // Job 7 comes last, so leaving it out does not shift the others: record 2 of vSpec1 is still
      // job 2.
      if (n == 7) continue;  // a job without its extension row
      xb::FieldValues extension = {{"location", "NTH"}, {"jobnum", n}};
      if (state.acked) extension.push_back({"acked", *state.acked});
      if (state.cloud) extension.push_back({"tulojobid", "cloud-" + std::to_string(n)});
      practice.add("vSpec1", extension);
    }
    for (const auto& [n, state] : kDocuments) {
      practice.add("wDocument", {{"descptn", n},
                                 {"type", state.type},
                                 {"lupload", state.lupload},
                                 {"sendcount", state.sendcount},
                                 {"refnum", 1}});
      if (state.deleted) practice.markDeleted("wDocument", {{"descptn", n}});
    }
  }

  // The command is handed out for one fetch only, so a second ProcessCommands finds nothing unless
  // the test queues again.
  void queue(const std::string& code, const std::string& id = "cmd-17") {
    Json command = Json::object();
    command.append("message_type", "QUORLEX_COMMAND");
    command.append("id", id);
    command.append("code", code);
    command.append("site_id", "A1-B2");
    cloud.answerOnce("/retrieve_next/", {.body = command.compact()});
  }

  std::vector<testkit::CloudRequest> replies() const { return cloud.requests("/quorlex/command/"); }

  // The one reply, its counts as texts.
  std::vector<std::string> replyValues() const {
    const auto posted = replies();
    // Any number of replies other than one becomes a text of its own, so the comparison fails with
    // a readable count instead of an access to a reply that is not there.
    if (posted.size() != 1) return {"posted " + std::to_string(posted.size())};
    const Json reply = Json::parse(posted[0].body);
    std::vector<std::string> values;
    for (size_t at = 0; at < reply.size(); ++at) values.push_back(reply.nameAt(at) + "=" + reply.at(at).text());
    return values;
  }

  std::vector<std::string> log() const { return testkit::logEntries(practice); }

  // Every row of a table, deleted ones too, by number: the marked ones carry the marks, the others their state.
  void expectRows(const std::string& table, const std::string& number, const std::set<int>& marked,
                  const xb::FieldValues& marks, const std::function<xb::FieldValues(int)>& before) {
    // Deleted rows are included so that a command that marks one of them is noticed. For a marked
    // row only the fields in `marks` are compared.
    for (const testkit::Record& row : practice.rowsWithDeleted(table)) {
      const int n = (std::stoi(row[number].text()));
      const xb::FieldValues expected = marked.contains(n) ? marks : before(n);
      EXPECT_EQ(row.differences(expected), "") << table << " row " << n;
    }
  }

  testkit::FakeCloud cloud;
};

// Sending starts over: waiting, with the count back at 1 and the acknowledgement cleared. Row 3,
// for example, goes from a count of 2 to 1.
const xb::FieldValues kFullMarks = {{"lupload", true}, {"sendcount", 1}, {"acked", false}};
// For vSpec and wDocument, which have no acknowledgement field of their own in these tests.
const xb::FieldValues kUploadMarks = {{"lupload", true}, {"sendcount", 1}};

// `acked` says whether the table has that field. A blank acknowledgement is expected to read as
// false, as in state 5.
xb::FieldValues stateOf(int n, bool acked) {
  const RowState& state = kStates.at(n);
  xb::FieldValues values = {{"lupload", state.lupload}, {"sendcount", state.sendcount}};
  if (acked) values.push_back({"acked", state.acked.value_or(false)});
  return values;
}

// One command with its expected effect. `total` is what the reply must say and is written out on
// its own: SYNC_SPECTACLE_JOB_ERRORS marks jobs 3, 5 and 7 and replies 3. `resend` groups the
// commands that take only records in trouble.
struct Case {
  std::string code;
  std::map<std::string, std::set<int>> marked;  // by table; vSpec1 names the jobs whose acknowledgement is cleared
  int total;
  bool resend;
};

// The errors commands show the rule by what they leave out. For vPayment, 3 has had more than one
// attempt and 5 was sent without an acknowledgement, so both are taken; 2 is stored and 4 still
// waits for its first attempt. In vBBPay 7 joins them, since it has no cloud identifier there. The
// empty vSpec1 set means that job 3 keeps its acknowledgement.
const std::vector<Case> kSingleCases = {
    {"SYNC_PATIENT_ALL", {{"VPatient", {1, 2, 3, 4, 5, 7}}}, 6, false},
    {"SYNC_PATIENT_ERRORS", {{"VPatient", {2, 3, 4, 5, 7}}}, 5, true},
    {"SYNC_SPECTACLE_JOB_ALL", {{"vSpec", {2, 3, 4, 5, 7}}, {"vSpec1", {2, 3, 4, 5}}}, 5, false},
    {"SYNC_SPECTACLE_JOB_ERRORS", {{"vSpec", {3, 5, 7}}, {"vSpec1", {}}}, 3, true},
    {"SYNC_CONTACT_LENS_JOB_ALL", {{"vc6Order", {2, 3, 4, 5}}}, 5, false},
    {"SYNC_CONTACT_LENS_JOB_ERRORS", {{"vc6Order", {3, 5}}}, 2, true},
    {"SYNC_CONSULT_ALL", {{"vConsult", {2, 3, 4, 5}}}, 5, false},
    {"SYNC_CONSULT_ERRORS", {{"vConsult", {3, 5}}}, 2, true},
    {"SYNC_BILLING_ALL", {{"vAccount", {2, 3, 4, 5}}}, 4, false},
    {"SYNC_BILLING_ERRORS", {{"vAccount", {3, 5}}}, 2, true},
    {"SYNC_PAYMENT_ALL",
     {{"vPayment", {2, 3, 4, 5}}, {"vCSale", {2, 3, 4, 5}}, {"vBBPay", {1, 2, 3, 4, 5, 7}}},
     14,
     false},
    {"SYNC_PAYMENT_ERRORS", {{"vPayment", {3, 5}}, {"vCSale", {3, 5}}, {"vBBPay", {3, 5, 7}}}, 7, true},
    {"SYNC_DOCUMENT_ALL", {{"wDocument", {3, 4, 5}}}, 3, false},
    {"SYNC_DOCUMENT_ERRORS", {{"wDocument", {3}}}, 1, true},
};

// The sixteen: the fourteen, and the two that run the seven of a rule.
std::vector<Case> allCases() {
  std::vector<Case> cases = kSingleCases;
  for (const bool resend : {false, true}) {
    // Starts empty and gathers the seven single cases of the same rule.
    Case combined{resend ? "SYNC_ERRORS" : "SYNC_ALL", {}, 0, resend};
    for (const Case& single : kSingleCases) {
      if (single.resend != resend) continue;
      // A map insert skips keys it already holds. Nothing is lost here because no two single
      // commands of one rule name the same table; a new case that shares a table would need its
      // sets merged.
      combined.marked.insert(single.marked.begin(), single.marked.end());
      // For SYNC_ERRORS this gives 5 + 3 + 2 + 2 + 2 + 7 + 1 = 22, the number that the test with
      // the locked account expects.
      combined.total += single.total;
    }
    cases.push_back(combined);
  }
  return cases;
}

class EachCommand : public Commands, public testing::WithParamInterface<Case> {};

// Fourteen single codes and two combined ones; a code added to the commands needs a case here as
// well.
TEST_F(Commands, ThereAreSixteenCodes) { EXPECT_EQ(serverCommands().size(), 16u); }

TEST_P(EachCommand, MarksItsRecordsAndRepliesWithTheCounts) {
  const Case& c = GetParam();
  addRows();
  queue(c.code);

  ProcessCommands(ctx, "NTH");

  // A table that the case does not name yields an empty set, so the checks below also prove that
  // the command left that table alone.
  const auto marked = [&](const std::string& table) {
    return c.marked.contains(table) ? c.marked.at(table) : std::set<int>{};
  };
  for (const Kind& kind : kKinds) {
    expectRows(kind.table, kind.number, marked(kind.table), kFullMarks, [](int n) { return stateOf(n, true); });
  }
  expectRows("vSpec", "jobnum", marked("vSpec"), kUploadMarks, [](int n) { return stateOf(n, false); });
  // A resend picks documents that are already waiting, so only the count is compared: document 3
  // goes from 2 to 1.
  const xb::FieldValues documentMarks = c.resend ? xb::FieldValues{{"sendcount", 1}} : kUploadMarks;
  expectRows("wDocument", "descptn", marked("wDocument"), documentMarks, [](int n) {
    return xb::FieldValues{{"lupload", kDocuments.at(n).lupload}, {"sendcount", kDocuments.at(n).sendcount}};
  });
  // Either spectacle-job resync gives the job without one its extension row.
  const size_t extensions = c.marked.contains("vSpec1") ? 7 : 6;
  // Six rows come from the fixture, for jobs 1 to 6; the seventh can only be the one appended for
  // job 7. Job 6 counts because only its vSpec row is deleted.
  ASSERT_EQ(practice.rows("vSpec1").size(), extensions);
  for (const testkit::Record& row : practice.rows("vSpec1")) {
    const int n = std::stoi(row["jobnum"].text());
    // The appended row starts unacknowledged, although job 7 is not in the set of cleared ones.
    // Every other job must still have its state's value, with blank read as false.
    const xb::FieldValues expected = n == 7 || marked("vSpec1").contains(n)
                                         ? xb::FieldValues{{"acked", false}}
                                         : xb::FieldValues{{"acked", kStates.at(n).acked.value_or(false)}};
    EXPECT_EQ(row.differences(expected), "") << "vSpec1 job " << n;
  }

  const std::string total = std::to_string(c.total);
  // No record is locked here, so all are successes and the total appears twice.
  EXPECT_THAT(replyValues(), ElementsAre("id=cmd-17", "success=True", "success_count=" + total, "failure_count=0",
                                         "total_count=" + total));
  EXPECT_THAT(log(), IsEmpty());
}

// The code becomes part of the test name, which works because codes are unique and consist of
// letters and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, EachCommand, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.code; });

TEST_F(Commands, TheReplyIsIndentedWithEveryValueAString) {
  addRows();
  // The blanks around the identifier test trimming and the quote inside it tests escaping: the
  // reply carries 4\"2.
  queue("SYNC_BILLING_ERRORS", " 4\"2 ");

  ProcessCommands(ctx, "NTH");

  const auto posted = replies();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].method, "POST");
  EXPECT_EQ(posted[0].path, "/api/quorlex/command/");
  // Compared as raw text, because parsing would hide the indentation, the order of the fields and
  // the quotes around the numbers.
  EXPECT_EQ(posted[0].body,
            "{\n  \"id\": \"4\\\"2\",\n  \"success\": \"True\",\n  \"success_count\": \"2\",\n"
            "  \"failure_count\": \"0\",\n  \"total_count\": \"2\"\n}");
  const auto fetched = cloud.requests("/retrieve_next/");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].method, "GET");
  EXPECT_EQ(fetched[0].path, "/api/quorlex/command/retrieve_next/");
  EXPECT_EQ(fetched[0].query, "site_id=A1-B2");
  EXPECT_EQ(fetched[0].header("Accept"), "application/json");
  EXPECT_EQ(fetched[0].header("Authorization"), "Token north");
}

TEST_F(Commands, LockedRecordsAreCountedLoggedAndLeftAsTheyWere) {
  addRows();
  xb::WorkArea& second = other.use("data\\VPatient", {.alias = "second"});
  second.goTo(2);
  ASSERT_TRUE(second.lockRecord());
  // The same table is opened a second time so that records 2 and 3 can be locked together, each
  // through its own area.
  xb::WorkArea& third = other.use("data\\VPatient", {.alias = "third", .again = true});
  third.goTo(3);
  ASSERT_TRUE(third.lockRecord());
  queue("SYNC_PATIENT_ERRORS");

  ProcessCommands(ctx, "NTH");

  // The command picks 2, 3, 4, 5 and 7. Two of these five are locked, which leaves three
  // successes, and a single failure already turns `success` to False.
  EXPECT_THAT(replyValues(),
              ElementsAre("id=cmd-17", "success=False", "success_count=3", "failure_count=2", "total_count=5"));
  EXPECT_THAT(log(), ElementsAre("patient record2 is used by another user, cannot update the send count",
                                 "patient record3 is used by another user, cannot update the send count"));
  // Releases both locks; otherwise the lock check below would be testing these instead of what the
  // command left behind.
  other.closeAll();
  // 2 and 3 are missing from the marked set, so they must still have the state they were given.
  expectRows("VPatient", "refnum", {4, 5, 7}, kFullMarks, [](int n) { return stateOf(n, true); });
  // Covers all seven records, so a lock kept on a marked, a failed or a skipped one would show.
  for (uint32_t recno = 1; recno <= 7; ++recno) EXPECT_TRUE(otherCanLock("VPatient", recno)) << recno;
}

TEST_F(Commands, ALockedExtensionRowIsAFailureAndTheJobIsStillMarked) {
  addRows();
  xb::WorkArea& extension = other.use("data\\vSpec1");
  // Two different locks: the extension row of job 2 here, and the vSpec row of job 3 below.
  extension.goTo(2);
  ASSERT_TRUE(extension.lockRecord());
  xb::WorkArea& job = other.use("data\\vSpec");
  job.goTo(3);
  ASSERT_TRUE(job.lockRecord());
  queue("SYNC_SPECTACLE_JOB_ALL");

  ProcessCommands(ctx, "NTH");

  // Jobs 4 and 5 succeed. Jobs 2 and 7 fail on the extension side and job 3 on its own row, and
  // each job is counted once.
  EXPECT_THAT(replyValues(),
              ElementsAre("id=cmd-17", "success=False", "success_count=2", "failure_count=3", "total_count=5"));
  // The extension row is locked: job 7 waits for its row until the table is free.
  EXPECT_THAT(log(), ElementsAre("Spec job recordNTH 2 is used by another user, cannot update the acked flag",
                                 "Spec job recordNTH 3 is used by another user, cannot update the upload flag",
                                 "Spec job recordNTH 7 is used by another user, cannot update the acked flag"));
  other.closeAll();
  // Counted as failures, yet jobs 2 and 7 carry the upload marks: a problem with the extension row
  // does not take back what was written to vSpec.
  EXPECT_EQ(practice.row("vSpec", {{"jobnum", 2}}).differences(kUploadMarks), "");
  EXPECT_EQ(practice.row("vSpec", {{"jobnum", 7}}).differences(kUploadMarks), "");
  // The locked row keeps its old acknowledgement, and no row is appended for job 7 while the lock
  // is held.
  EXPECT_EQ(practice.row("vSpec1", {{"jobnum", 2}})["acked"], xb::Value(true));
  EXPECT_THAT(practice.rows("vSpec1", {{"jobnum", 7}}), IsEmpty());
}

TEST_F(Commands, OneFailedLockMakesTheCombinedReplyFail) {
  addRows();
  xb::WorkArea& bill = other.use("data\\vAccount");
  bill.goTo(3);
  ASSERT_TRUE(bill.lockRecord());
  queue("SYNC_ERRORS");

  ProcessCommands(ctx, "NTH");

  // 22 records are picked over all tables; the one locked account leaves 21 and decides `success`
  // for the whole reply.
  EXPECT_THAT(replyValues(),
              ElementsAre("id=cmd-17", "success=False", "success_count=21", "failure_count=1", "total_count=22"));
  EXPECT_THAT(log(), ElementsAre("account record3 is used by another user, cannot update the send count"));
}

TEST_F(Commands, AnExtensionRowIsAppendedOnce) {
  addRows();
  for (int run = 0; run < 2; ++run) {
    // The errors command appends the row for job 7, and the second command, which picks job 7 too,
    // has to find it instead of adding another.
    queue(run == 0 ? "SYNC_SPECTACLE_JOB_ERRORS" : "SYNC_SPECTACLE_JOB_ALL");
    ProcessCommands(ctx, "NTH");
  }
  EXPECT_EQ(practice.rows("vSpec1", {{"location", "NTH"}, {"jobnum", 7}}).size(), 1u);
}

TEST_F(Commands, NoCommandChangesNothingAndIsNotAnswered) {
  addRows();
  // Each answer fails in its own way: empty text, an empty object, a null identifier, another
  // message type, no message type, an array, and text that is not an object. The code is valid
  // wherever one is given, so it cannot be the reason for doing nothing.
  const std::vector<std::string> answers = {
      "",
      " {} \r\n",
      R"({"message_type": "QUORLEX_COMMAND", "id": null, "code": "SYNC_ALL"})",
      R"({"message_type": "QUORLEX_STATUS", "id": "7", "code": "SYNC_ALL"})",
      R"({"id": "7", "code": "SYNC_ALL"})",
      R"(["QUORLEX_COMMAND"])",
      "SYNC_ALL",
  };
  const auto before = practice.rowsWithDeleted("VPatient");
  for (const std::string& body : answers) {
    cloud.answerOnce("/retrieve_next/", {.body = body});
    ProcessCommands(ctx, "NTH");
  }
  // One fetch per answer shows that the calls did reach the cloud, so the missing replies are not
  // due to an early return.
  EXPECT_EQ(cloud.requests("/retrieve_next/").size(), answers.size());
  EXPECT_THAT(replies(), IsEmpty());
  EXPECT_THAT(log(), IsEmpty());
  const auto after = practice.rowsWithDeleted("VPatient");
  ASSERT_EQ(after.size(), before.size());
  // The rows are compared in printed form, which covers whatever fields the printout shows and not
  // just the upload ones.
  for (size_t at = 0; at < after.size(); ++at)
    EXPECT_EQ(testing::PrintToString(after[at]), testing::PrintToString(before[at]));
}

TEST_F(Commands, AnUnknownCodeIsNeitherAnsweredNorLogged) {
  addRows();
  // Codes must match exactly: a lower-case spelling and a valid code with one more character are
  // both unknown.
  for (const char* code : {"SYNC_EVERYTHING", "sync_all", "", "SYNC_ALL_"}) {
    queue(code);
    ProcessCommands(ctx, "NTH");
    EXPECT_THAT(replies(), IsEmpty()) << code;
    EXPECT_THAT(log(), IsEmpty()) << code;
  }
  // With an empty marked set every patient row must still have its starting state.
  expectRows("VPatient", "refnum", {}, {}, [](int n) { return stateOf(n, true); });
}

TEST_F(Commands, WithoutPatientSyncNothingIsAsked) {
  practice.setSwitch("AppSyncPat", "NTH", false);
  queue("SYNC_ALL");
  ProcessCommands(ctx, "NTH");
  // Not even the fetch is made, so the queued command stays where it is.
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Commands, FailedCallsAreLogged) {
  cloud.answerOnce("/retrieve_next/", {.status = 500, .body = " busy "});
  ProcessCommands(ctx, "NTH");
  // The blanks around the body are gone in the log text.
  EXPECT_THAT(log(), ElementsAre("Failed to get command Json file busy"));

  practice.setOption("AppToken", "", "NTH");
  ProcessCommands(ctx, "NTH");
  // Only the last entry is looked at, because the log still holds the one from the first call.
  EXPECT_THAT(log().back(), "Failed to find the API URL or Token setting");
}

TEST_F(Commands, ARefusedReplyIsLoggedAndNotPostedAgain) {
  addRows();
  queue("SYNC_DOCUMENT_ERRORS");
  // Set with `answer` and not `answerOnce`, so a second post would be refused as well and would
  // show up in the count of replies.
  cloud.answer("/quorlex/command/", {.status = 500, .body = "down"});

  ProcessCommands(ctx, "NTH");
  ProcessCommands(ctx, "NTH");  // no command the second time

  EXPECT_EQ(replies().size(), 1u);
  const auto entries = log();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_THAT(entries[0], testing::HasSubstr("Failed to post command ack Json file down"));
  EXPECT_THAT(entries[1], StartsWith("Http header = "));
  EXPECT_THAT(entries[2], StartsWith("Json file content = "));
  // The marks are written before the reply is posted and are not taken back when it is refused:
  // document 3 stays at 1, down from 2.
  EXPECT_EQ(practice.row("wDocument", {{"descptn", 3}})["sendcount"], xb::Value(1));
}

}  // namespace
}  // namespace connector
