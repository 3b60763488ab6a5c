/*
 * Tests what a location sends to the server: queued spectacle and contact lens orders, and
 * receipts for jobs that have arrived in the store. An order starts as a marked record plus a file
 * in the queue folder; once uploaded, the file moves to the sent folder, the mark is cleared, a
 * counter in the link row goes up and the outcome joins the status history. Receipts are built
 * from the job, its lab and the practice, and are kept in the sent folder as well. The failure
 * tests block the server folder or a record and then run again.
 */
#include "connector/orders_out.h"

#include "connector/status_files.h"
#include "connector/tests/lab_exchange.h"
#include "platform/json.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testkit::Holds;

constexpr char kQueue[] = "syncwell\\QueueJobs\\NTH\\";
constexpr char kSent[] = "syncwell\\NTH\\";

class OrdersOut : public LabExchange {
 protected:
  // The jobs need vSpec rows because the outcome of an order is also written to ordstatus there.
  OrdersOut() : LabExchange({"vSpec", "vSpec1", "vc6Order", kSpecStatusTable, kCLStatusTable}) {
    practice.add("vSpec", {{"location", "NTH"}, {"jobnum", 1234}, {"ordstatus", ""}});
    practice.add("vSpec", {{"location", "NTH"}, {"jobnum", 1235}});
    practice.add("vSpec", {{"location", "NTH"}, {"jobnum", 1236}});
  }

  // Adds the marked record and, unless withFile is false, its file. The file goes to NTH's queue
  // folder whatever location is passed.
  void queue(int jobnum, const std::string& fileName, bool withFile = true, const char* location = "NTH") {
    practice.add("vSpec1", {{"location", location}, {"jobnum", jobnum}, {"isqueue", true}, {"filename", fileName}});
    if (withFile) practice.writeFile(kQueue + fileName, "order " + fileName);
  }
  std::vector<std::string> onServer(const char* folder = "order") const {
    std::vector<std::string> names;
    // Before the first upload the folder may not exist, and a directory_iterator on a missing path
    // would throw. An existing path must be a folder, so tests that put a plain file there remove
    // it before calling this.
    if (!fs::exists(server.home() / folder)) return names;
    for (const auto& entry : fs::directory_iterator(server.home() / folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::vector<xb::Value> marks() const { return practice.column("vSpec1", "isqueue"); }
};

// Four records take four paths: order1.json is sent, missing.json has no file, the third names a
// path instead of a file, and the last belongs to STH. The contact lens order goes through its own
// folders and tables but ends in the same server folder.
TEST_F(OrdersOut, QueuedOrdersGoToTheServerAndTheirOutcomesToTheHistory) {
  queue(1234, "order1.json");
  queue(1235, "missing.json", false);
  queue(1236, "../Quorlex.ini", false);
  queue(1234, "sth.json", false, "STH");
  practice.add("vc6Order", {{"location", "NTH"}, {"o6jobnum", 77}, {"isqueue", true}, {"filename", "cl.json"}});
  practice.writeFile("syncwell\\CLJob\\QueueJobs\\NTH\\cl.json", "cl order");

  EXPECT_TRUE(UploadQueueFile(ctx, "NTH"));
  EXPECT_TRUE(UploadCLQueueFile(ctx, "NTH"));
  session.closeAll();

  EXPECT_THAT(onServer(), UnorderedElementsAre("order1.json", "cl.json"));
  EXPECT_EQ(platform::readFile(server.home() / "order" / "order1.json"), "order order1.json");
  EXPECT_EQ(practice.readFile(kSent + std::string("order1.json")), "order order1.json");
  EXPECT_FALSE(practice.exists(kQueue + std::string("order1.json")));
  EXPECT_TRUE(practice.exists("syncwell\\CLJob\\NTH\\cl.json"));
  EXPECT_FALSE(practice.exists("syncwell\\CLJob\\QueueJobs\\NTH\\cl.json"));
  // The missing file clears its mark, since trying again could not help. The refused name and the
  // STH order stay marked.
  EXPECT_THAT(marks(), ElementsAre(false, false, true, true));
  EXPECT_EQ(practice.row("vc6Order")["isqueue"], false);
  // Counts what was really sent: the missing file does not raise torder to 2.
  EXPECT_THAT(link(), Holds({{"torder", 1}, {"tclorder", 1}}));

  const xb::DateTime now = program.clock.now();
  // Job 1236 has no history row and keeps an empty ordstatus; its refusal appears in the log
  // alone.
  EXPECT_THAT(practice.rows(kSpecStatusTable),
              ElementsAre(Holds({{"jobnum", 1234},
                                 {"status", "JOB_ORDERED"},
                                 {"desc", "Job has been successfully transferred to Syncwell"},
                                 {"loglevel", "INFO"},
                                 {"createdate", now},
                                 {"lurktime", now}}),
                          Holds({{"jobnum", 1235},
                                 {"status", "TRANSMIT_ERROR"},
                                 {"desc", "Error attempting to transfer to Syncwell"},
                                 {"loglevel", "ERROR"}})));
  EXPECT_THAT(practice.rows(kCLStatusTable), ElementsAre(Holds({{"jobnum", 77}, {"status", "JOB_ORDERED"}})));
  EXPECT_THAT(practice.column("vSpec", "ordstatus"), ElementsAre("JOB_ORDERED", "TRANSMIT_ERROR", ""));
  EXPECT_THAT(log(), ElementsAre("The queued order of job 1236 names the file '../Quorlex.ini', which is no plain "
                                 "file name: not sent"));
}

// A failed transfer is a passing state, unlike a missing file: mark and file stay for the next
// run, the counter does not move, and each attempt adds a JOB_QUEUED warning. UploadQueueFile
// still returns true.
TEST_F(OrdersOut, AFailedUploadKeepsTheOrderQueued) {
  queue(1234, "order1.json");
  // A plain file with the folder's name keeps the order folder from being created, so the upload
  // fails although the login works.
  platform::writeFile(server.home() / "order", "a file where the folder belongs");
  EXPECT_TRUE(UploadQueueFile(ctx, "NTH"));
  program.clock.sleep(std::chrono::seconds(1));
  EXPECT_TRUE(UploadQueueFile(ctx, "NTH"));
  session.closeAll();
  EXPECT_THAT(marks(), ElementsAre(true));
  EXPECT_TRUE(practice.exists(kQueue + std::string("order1.json")));
  EXPECT_EQ(link()["torder"], 0);
  EXPECT_THAT(practice.column(kSpecStatusTable, "status"), ElementsAre("JOB_QUEUED", "JOB_QUEUED"));
  EXPECT_THAT(practice.column(kSpecStatusTable, "loglevel"), ElementsAre("WARNING", "WARNING"));
}

// Covers a run that uploads and moves the file but cannot clear the mark. The next run finds a
// marked record without a queued file, as with missing.json above, yet must not report
// TRANSMIT_ERROR, because this order's copy lies in the sent folder.
TEST_F(OrdersOut, AnOrderSentWhileItsMarkWasLockedIsNeitherSentAgainNorReportedAsFailed) {
  queue(1234, "order1.json");
  holdFirstRow("vSpec1");
  EXPECT_TRUE(UploadQueueFile(ctx, "NTH"));
  other.closeAll();
  session.closeAll();
  EXPECT_THAT(marks(), ElementsAre(true));
  EXPECT_TRUE(practice.exists(kSent + std::string("order1.json")));
  EXPECT_FALSE(practice.exists(kQueue + std::string("order1.json")));
  EXPECT_THAT(log(), ElementsAre("Cannot update vspec1 table"));

  // Removed so that a second upload would show: if the next run sent the order again, the file
  // would be back.
  fs::remove(server.home() / "order" / "order1.json");
  EXPECT_TRUE(UploadQueueFile(ctx, "NTH"));
  session.closeAll();
  EXPECT_THAT(marks(), ElementsAre(false));
  EXPECT_THAT(onServer(), IsEmpty());
  // One history row after both runs, and one order counted, although the record was handled twice.
  EXPECT_THAT(practice.column(kSpecStatusTable, "status"), ElementsAre("JOB_ORDERED"));
  EXPECT_EQ(link()["torder"], 1);
}

class StoreReceipts : public OrdersOut {
 protected:
  // The values are chosen for their awkward parts. "N/L 1" has to become NL1 in a file name and "
  // ACC9 " has to lose its blanks. STH has a lab with the same description, so a lookup that
  // ignored the location could pick STHLAB.
  StoreReceipts() {
    practice.add("vlabconfig", {{"location", "NTH"}, {"labdesc", "North Lab"}, {"labcode", "N/L 1"},
                                {"acccode", " ACC9 "}});
    practice.add("vlabconfig", {{"location", "NTH"}, {"labdesc", "East Lab"}, {"labcode", "EL"}, {"acccode", "E1"}});
    practice.add("vlabconfig", {{"location", "NTH"}, {"labdesc", "Own Lab"}, {"labcode", "OWN"}});
    practice.add("vlabconfig", {{"location", "STH"}, {"labdesc", "North Lab"}, {"labcode", "STHLAB"}});
    practice.update("vDefault", {{"location", "NTH"}}, {{"tradename", "North Optical"}});
  }

  // Suppliers belong to the job in vSpec, lab names to a new vSpec1 record. A second call for the
  // same job therefore replaces the suppliers for all its records and adds one more record.
  void ready(int jobnum, const char* left, const char* right, const char* lsup, const char* rsup) {
    practice.update("vSpec", {{"jobnum", jobnum}}, {{"lsupplier", lsup}, {"rsupplier", rsup}});
    practice.add("vSpec1",
                 {{"location", "NTH"}, {"jobnum", jobnum}, {"isready", true}, {"llabdesc", left}, {"rlabdesc", right}});
  }
  std::vector<xb::Value> sent() const { return practice.column("vSpec1", "issend"); }
};

TEST_F(StoreReceipts, EachSideWithASupplierSendsAReceiptToItsLab) {
  ready(1234, "North Lab", "North Lab", "ESS", "ESS");
  ready(1235, "North Lab", "East Lab", "ESS", "ZEI");
  ready(1236, "Own Lab", "Own Lab", "OWN", "ZEI");
  ready(1236, "", "", "", "");

  SendReadyJobs(ctx, "NTH");
  session.closeAll();

  // Records for which no receipt leaves are marked as well, so they do not come up again in later
  // runs.
  EXPECT_THAT(sent(), ElementsAre(true, true, true, true));
  // The name holds the account, the lab code and the local time to the second. Two receipts for
  // one lab in the same second would collide, so a 1 is added: 161605 becomes 1616051.
  EXPECT_THAT(onServer(), UnorderedElementsAre("ready.A1-B2-NTH.NL1.20261221-161605.json",
                                               "ready.A1-B2-NTH.NL1.20261221-1616051.json",
                                               "ready.A1-B2-NTH.EL.20261221-161605.json"));
  const Json packet = Json::parse(practice.readFile(kSent + std::string("ready.A1-B2-NTH.NL1.20261221-161605.json")));
  Json expected = Json::object();
  expected.append("packet_type", "STATUS");
  expected.append("code", "STORE_RECEIPT");
  expected.append("detail", "Job received in store");
  expected.append("store_code", "A1-B2-NTH");
  expected.append("supplier_lab", "North Lab");
  // The packet carries UTC while its file name carries local time: 16:16:05 less ten hours is
  // 06:16:05.
  expected.append("event_timestamp", "2026-12-21 06:16:05");
  expected.append("event_source_company_code", "ACC9");
  expected.append("event_source_company_detail", "North Optical");
  expected.append("tracking_item_type_1", "REFERENCE");
  expected.append("tracking_item_value_1", "NTH-1234");
  expected.append("quorlex_version", "26.1.17");
  // Comparing the indented text also fixes the order of the fields, which comparing single values
  // would not.
  EXPECT_EQ(packet.indented(), expected.indented());
  EXPECT_EQ(practice.readFile(kSent + std::string("ready.A1-B2-NTH.NL1.20261221-161605.json")), expected.indented());
}

// The job is marked as sent after its receipts succeed, so a failure leaves it for the next run.
TEST_F(StoreReceipts, AJobWhoseReceiptFailsIsSentAgainNextTime) {
  ready(1235, "North Lab", "East Lab", "ESS", "ZEI");
  platform::writeFile(server.home() / "order", "a file where the folder belongs");
  SendReadyJobs(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(sent(), ElementsAre(false));

  fs::remove(server.home() / "order");
  // Moves the time from 161605 to 161606, which gives the second attempt file names of its own.
  program.clock.sleep(std::chrono::seconds(1));
  SendReadyJobs(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(sent(), ElementsAre(true));
  EXPECT_THAT(onServer(), UnorderedElementsAre("ready.A1-B2-NTH.NL1.20261221-161606.json",
                                               "ready.A1-B2-NTH.EL.20261221-161606.json"));
  // Two labs times two attempts: the packets are written locally even when their upload fails.
  EXPECT_EQ(platform::listFiles(practice.path(kSent), "ready.*").size(), 4u) << "the old packets stay";
}

// With no location there is neither a prefix nor a folder for one: the reference is 55 and not in
// the form NTH-1234, and the packet lies directly in syncwell.
TEST_F(StoreReceipts, TheReferenceOfABlankLocationIsTheBareJobNumber) {
  practice.add("vlabconfig", {{"location", ""}, {"labdesc", "North Lab"}, {"labcode", "NL"}, {"acccode", "A"}});
  practice.add("vSpec", {{"location", ""}, {"jobnum", 55}, {"lsupplier", "ESS"}});
  practice.add("vSpec1", {{"location", ""}, {"jobnum", 55}, {"isready", true}, {"llabdesc", "North Lab"}});
  openBlankLocation();
  SendReadyJobs(ctx, "   ");
  session.closeAll();
  const std::string file = "syncwell\\ready.A1-B2.NL.20261221-161605.json";
  ASSERT_TRUE(practice.exists(file));
  EXPECT_EQ(Json::parse(practice.readFile(file)).text("tracking_item_value_1"), "55");
  EXPECT_EQ(practice.row("vSpec1", {{"jobnum", 55}})["issend"], true);
}

}  // namespace
}  // namespace connector
