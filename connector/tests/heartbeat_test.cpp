#include "connector/heartbeat.h"

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"

namespace connector {
namespace {

using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

const std::vector<std::string> kCountedTables = {
    "vinstrument", "vinterface", "vOrderCount", "vHIC",     "vemail",   "vlabconfig", "VPatient",       "vConsult",
    "vSpec",       "vSpec1",     "vc6Order",    "vAccount", "vPayment", "wDocument",  links::kSftpTable};

// NTH has a working link to the transfer server and a cloud; the clock stands ten hours ahead of UTC.
class Heartbeat : public testkit::PracticeFixture {
 protected:
  Heartbeat() : PracticeFixture({.tables = kCountedTables, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "north", "NTH");
    links::OpenSFTPTable(ctx, "NTH");
    practice.update(links::kSftpTable, {{"location", "NTH"}},
                    {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2-NTH"))},
                     {"status", "ACTIVE"},
                     {"tstatus", 4},
                     {"torder", 2},
                     {"mludate", "2026-12-20 09:30:00"}});
    std::filesystem::create_directories(server.home() / "live");
    session.closeAll();
  }

  Json written(std::string_view location = "NTH") const {
    return Json::parse(platform::toUtf8(practice.readFile("syncwell\\" + std::string(location) + "\\heartbeat.json")));
  }
  static std::vector<std::string> names(const Json& object) {
    std::vector<std::string> all;
    for (size_t at = 0; at < object.size(); ++at) all.push_back(object.nameAt(at));
    return all;
  }
  xb::Value lastRun() const { return practice.row(links::kSftpTable, {{"location", "NTH"}})["lastrun"]; }
  std::vector<std::string> log() const { return testkit::logEntries(practice); }

  testkit::FakeCloud cloud;
  testkit::SftpServer server;
};

TEST_F(Heartbeat, TheWholeMessageGoesToTheCloudAndTheTransferServerAndStampsTheLastRun) {
  practice.add("vHIC", {{"location", "NTH"}, {"hicver", " 3.2 "}});
  practice.add("vemail", {{"location", "NTH"}, {"smsservice", true}, {"smskey", " key "}});
  practice.setSwitch("AppSyncJob", "NTH");
  practice.setSwitch("EnableInStore");
  practice.setOption("counterdatetime", "2026/12/01 08:00:00", "NTH");
  practice.addAll("vOrderCount", {{{"action", "B"}}, {{"action", "A"}}, {{"action", "A"}}, {{"action", "A"}}});
  practice.add("vinterface", {{"medmont", 1}, {"zforum1", 2}});
  practice.writeFile("syncwell\\QueueJobs\\NTH\\order1.json");
  practice.writeFile("syncwell\\QueueJobs\\NTH\\order2.json");
  practice.writeFile("syncwell\\QueueJobs\\NTH\\note.txt");
  platform::setModificationTime(practice.path("syncwell\\QueueJobs\\NTH\\order2.json"),
                                std::chrono::sys_days{std::chrono::year{2026} / 12 / 20} + std::chrono::hours{3});
  practice.writeFile("syncwell\\Patient\\NTH\\Error\\TuloIdDuplicate.txt");
  practice.writeFile("syncwell\\Patient\\NTH\\Error\\7.txt");

  EXPECT_TRUE(SendHeartBeat(ctx, "NTH", "task failed"));

  const Json sent = written();
  const std::vector<std::string> members = names(sent);
  ASSERT_EQ(members.size(), 26u + 28u + 31u);
  EXPECT_THAT(
      std::vector(members.begin(), members.begin() + 20),
      ElementsAre("message_type", "timestamp", "store_code", "store_name", "location_code", "site_id",
                  "outbound_queue_count", "outbound_queue_oldest_date", "status_count_inbound", "order_count_outbound",
                  "cl_order_count_outbound", "masterdata_lens_update_date", "masterdata_validation_update_date",
                  "medicare_version", "sms_messaging_flag", "sms_messaging_key_hash", "patient_data_sync",
                  "job_data_sync", "activate_appointment_book", "enable_in_store"));
  EXPECT_EQ(members[20], "total_patient");
  EXPECT_EQ(members[47], "total_calculate_time");
  EXPECT_THAT(std::vector(members.begin() + 48, members.begin() + 54),
              ElementsAre("order_counter_since", "order_counters", "service_task_errors", "quorlex_location_count",
                          "patient_file_errors", "interface_import_images"));
  EXPECT_EQ(members[83], "interface_zeiss_open_this patient");
  EXPECT_EQ(members.back(), "quorlex_version");

  const std::pair<const char*, const char*> values[] = {
      {"message_type", "HEARTBEAT"},
      {"timestamp", "2026-12-21 06:16:05"},
      {"store_code", "A1-B2-NTH"},
      {"store_name", "Test Optical"},
      {"location_code", "NTH"},
      {"site_id", "A1-B2-NTH"},
      {"outbound_queue_count", "2"},
      {"outbound_queue_oldest_date", "2026-12-20 03:00:00"},
      {"status_count_inbound", "4"},
      {"order_count_outbound", "2"},
      {"cl_order_count_outbound", "0"},
      {"masterdata_lens_update_date", "2026-12-19 23:30:00"},
      {"masterdata_validation_update_date", ""},
      {"medicare_version", "3.2"},
      {"sms_messaging_flag", "true"},
      {"patient_data_sync", "false"},
      {"job_data_sync", "true"},
      {"activate_appointment_book", "false"},
      {"enable_in_store", "true"},
      {"total_patient", "0"},
      {"total_calculate_time", "2026-12-21 06:16:05"},
      {"order_counter_since", "2026-11-30 22:00:00"},
      {"order_counters[0].A", "3"},
      {"order_counters[1].B", "1"},
      {"service_task_errors", "task failed"},
      {"quorlex_location_count", "2"},
      {"patient_file_errors", "2"},
      {"interface_medmont_studio", "1"},
      {"interface_zeiss_open_this patient", "2"},
      {"quorlex_version", "26.1.17"},
  };
  for (const auto& [path, value] : values) EXPECT_EQ(sent.text(path), value) << path;
  EXPECT_EQ(sent.count("order_counters"), 2u);
  EXPECT_EQ(sent.text("sms_messaging_key_hash"), platform::upper(platform::sha256Hex("key")));
  EXPECT_EQ(sent.find("interface_import_images")->kind(), Json::Kind::String);

  const auto posted = cloud.requests("/api/quorlex/heartbeat/");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body, platform::toUtf8(practice.readFile("syncwell\\NTH\\heartbeat.json")));
  EXPECT_EQ(posted[0].header("Authorization"), "Token north");
  EXPECT_THAT(practice.readFile("syncwell\\NTH\\heartbeat.json"), StartsWith("{\n  \"message_type\""));
  EXPECT_EQ(platform::readFile(server.home() / "live" / "heartbeat.json"),
            practice.readFile("syncwell\\NTH\\heartbeat.json"));
  EXPECT_EQ(lastRun(), testkit::dateTime("2026-12-21 16:16:05"));
  EXPECT_EQ(session.settings().dates.order, xb::DateOrder::Dmy);
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Heartbeat, DefaultsAreSentForWhatTheLocationLacks) {
  practice.add("vHIC", {{"location", "STH"}, {"hicver", "3.2"}});
  practice.add("vemail", {{"location", "NTH"}, {"smsservice", false}, {"smskey", "key"}});
  practice.writeFile("noCalculate.txt");
  EXPECT_TRUE(SendHeartBeat(ctx, "NTH"));
  const Json sent = written();
  EXPECT_EQ(sent.text("medicare_version"), "N/A");
  EXPECT_THAT(practice.rows("vHIC"), testing::SizeIs(1));
  EXPECT_EQ(sent.text("sms_messaging_flag"), "false");
  EXPECT_EQ(sent.text("sms_messaging_key_hash"), "");
  EXPECT_EQ(sent.text("outbound_queue_count"), "0");
  EXPECT_EQ(sent.text("outbound_queue_oldest_date"), "");
  EXPECT_EQ(sent.text("order_counter_since"), "");
  EXPECT_EQ(sent.find("order_counters"), nullptr);
  EXPECT_EQ(sent.find("total_patient"), nullptr);
  EXPECT_EQ(sent.find("total_calculate_time"), nullptr);
  EXPECT_EQ(sent.text("patient_file_errors"), "0");
  EXPECT_TRUE(practice.exists("syncwell\\Patient\\NTH\\Error"));
  EXPECT_THAT(practice.rows("vinterface"), testing::SizeIs(1));
}

TEST_F(Heartbeat, AFailedPostOrUploadStillStampsTheLastRun) {
  cloud.answer("", {.status = 500, .body = " busy "});
  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"prikey", "not a key"}});
  EXPECT_FALSE(SendHeartBeat(ctx, "NTH"));
  EXPECT_EQ(lastRun(), testkit::dateTime("2026-12-21 16:16:05"));
  const std::vector<std::string> entries = log();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], std::string(43, '=') + "\rFailed to post heartbeat Json file busy");
}

TEST_F(Heartbeat, AFileThatCannotBeMadeStopsItBeforeAnythingIsSent) {
  std::filesystem::create_directories(practice.path("syncwell\\NTH\\heartbeat.json"));
  EXPECT_FALSE(SendHeartBeat(ctx, "NTH"));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(server.home() / "live" / "heartbeat.json"));
  EXPECT_EQ(lastRun(), xb::Value(xb::DateTime{}));
  EXPECT_THAT(log(), ElementsAre("Failed to create '" + practice.path("syncwell\\NTH\\heartbeat.json").string() + "'"));
}

TEST_F(Heartbeat, TheMinimalHeartbeatStaysLocal) {
  EXPECT_TRUE(CreateEmptyHeartBeatFile(ctx, "STH"));
  const Json sent = written("STH");
  EXPECT_THAT(names(sent), ElementsAre("message_type", "timestamp", "location_code", "quorlex_version"));
  EXPECT_EQ(sent.text("location_code"), "STH");
  EXPECT_THAT(cloud.requests(), IsEmpty());

  EXPECT_TRUE(CreateEmptyHeartBeatFile(ctx, "   "));
  EXPECT_EQ(written("").text("location_code"), "");
}

TEST_F(Heartbeat, ABlankLocationHasTheTopFolderAndATwoPartSiteId) {
  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"location", "   "}});
  EXPECT_TRUE(SendHeartBeat(ctx, "   "));
  const Json sent = written("");
  EXPECT_EQ(sent.text("site_id"), "A1-B2");
  EXPECT_EQ(sent.text("location_code"), "");
  EXPECT_TRUE(practice.exists("syncwell\\Patient\\Error"));
}

// Patients 1 to 3; every other table has a row of a patient that does not exist and a deleted row.
TEST_F(Heartbeat, TheCountsCoverRowsOfPatientsThatExist) {
  practice.addAll("VPatient", {{{"refnum", 1}, {"tulopatid", "c1"}, {"lupload", false}},
                               {{"refnum", 2}, {"lupload", true}, {"sendcount", 1}},
                               {{"refnum", 3}, {"lupload", true}}});
  for (const char* table : {"vConsult", "vc6Order", "vAccount", "vPayment"}) {
    practice.addAll(table, {{{"refnum", 1}, {"lupload", false}, {"acked", false}},
                            {{"refnum", 2}, {"lupload", true}, {"sendcount", 2}},  // acked blank
                            {{"refnum", 3}, {"lupload", true}, {"acked", true}},
                            {{"refnum", 9}, {"lupload", false}, {"acked", false}},
                            {{"refnum", 4}, {"lupload", false}, {"acked", false}}});
    practice.markDeleted(table, {{"refnum", 4}});
  }
  for (const char* table : {"vSpec", "wDocument"}) {
    practice.addAll(table, {{{"refnum", 1}, {"lupload", false}}, {{"refnum", 9}, {"lupload", false}}});
  }
  practice.addAll("vSpec1", {{{"acked", false}}, {{"acked", false}}, {{"acked", true}}, {}});

  EXPECT_TRUE(CalculateCounts(ctx));
  EXPECT_THAT(practice.row("vinstrument"), testkit::Holds({{"tolpat", 3},
                                                           {"toltulo", 1},
                                                           {"patcomp", 1},
                                                           {"patre", 1},
                                                           {"tolcon", 3},
                                                           {"concomp", 1},
                                                           {"conre", 1},
                                                           {"conack", 1},
                                                           {"tolspec", 1},
                                                           {"speccomp", 1},
                                                           {"specre", 0},
                                                           {"specack", 2},
                                                           {"tolcl", 3},
                                                           {"clack", 1},
                                                           {"billre", 1},
                                                           {"payack", 1},
                                                           {"toldoc", 1},
                                                           {"doccomp", 1},
                                                           {"lasttran", "2026-12-21 16:16:05"}}));

  // Paced by the time of the last count.
  practice.add("VPatient", {{"refnum", 5}});
  for (const auto& [age, patients] : {std::pair{14400, 3}, std::pair{14401, 4}}) {
    practice.update("vinstrument", {}, {{"lasttran", ctx.clock.now().plusSeconds(-age)}});
    CalculateCounts(ctx);
    EXPECT_EQ(practice.row("vinstrument")["tolpat"], patients) << age;
  }
}

TEST_F(Heartbeat, ALockedCounterRowIsLeftForTheNextHeartbeat) {
  practice.add("vinstrument", {});
  practice.add("VPatient", {{"refnum", 1}});
  holdFirstRow("vinstrument");
  EXPECT_TRUE(SendHeartBeat(ctx, "NTH"));
  EXPECT_EQ(practice.row("vinstrument")["lasttran"], xb::Value(xb::DateTime{}));
  EXPECT_EQ(written().text("total_patient"), "0");
  EXPECT_THAT(log(), ElementsAre("Cannot update vinstrument table"));
  other.closeAll();
  EXPECT_TRUE(SendHeartBeat(ctx, "NTH"));
  EXPECT_EQ(written().text("total_patient"), "1");
}

}  // namespace
}  // namespace connector
