/*
 * Runs consultitemjson against a practice of two locations and a fake cloud, then checks the
 * posted list, its local copy and the outcome row in vIX. The fixture holds one CONSULT item at
 * each location and a FRAME item that must stay out. Both consult items go out whichever location
 * is given: the location decides the token and the site_id, not the choice of items. An item
 * without a uuid gets one in its own row, which later lists must repeat.
 */
#include "export/consult_items.h"

#include "link/run_settings.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/installation.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace exporter {
namespace {

using platform::Json;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::SizeIs;
using testkit::Holds;

constexpr char kLog[] = "log\\ConsultItemLog.txt";
// The location is blank, so runs for STH and for NTH record their outcome in the same row.
const xb::FieldValues kOutcomeRow = {{"name", "syncconsultitems"}, {"location", ""}};

// Consult items and others, at two locations, with the cloud settings of STH apart.
class ConsultItemList : public testkit::PracticeFixture {
 protected:
  ConsultItemList() : PracticeFixture({.tables = {"vItem"}, .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    // STH has a token of its own beside the common one, so "Token south" in a header proves that
    // the location given reached the settings.
    practice.setOption("AppToken", "south", "STH");
    // The rows are not in the order of the list: 10918 comes before 10916. The types "mc" and "MC"
    // are equal in capitals, so the item number decides. Item 1 has no uuid and must get one,
    // while item 3 must keep its own.
    practice.addAll("vItem", {{{"location", "NTH"},
                               {"pkey", 1},
                               {"group", "CONSULT"},
                               {"type", "mc"},
                               {"itemno", "10918"},
                               {"descptn", "Initial"},
                               {"amount", 88.5},
                               {"taxpc", 0},
                               {"itemqty", 1},
                               {"modkey", 4},
                               {"select", "Y"},
                               {"logstr", "x"}},
                              {{"location", "NTH"}, {"pkey", 2}, {"group", "FRAME"}, {"itemno", "F1"}},
                              {{"location", "STH"},
                               {"pkey", 3},
                               {"group", "CONSULT"},
                               {"type", "MC"},
                               {"itemno", "10916"},
                               {"uuid", "kept-uuid"}}});
  }

  Json posted(size_t i = 0) const { return Json::parse(cloud.requests().at(i).body); }

  testkit::FakeCloud cloud;
};

TEST_F(ConsultItemList, SendsTheConsultItemsUnderTheLocationGiven) {
  ASSERT_TRUE(consultitemjson(ctx, "STH"));

  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(cloud.requests()[0].path, "/api/quorlex/billing_item/");
  EXPECT_EQ(cloud.requests()[0].header("Authorization"), "Token south");
  // Read back after the run, because the export itself creates this value and the expected list
  // below needs it.
  const std::string uuid = practice.row("vItem", {{"pkey", 1}})["uuid"].text();
  EXPECT_THAT(uuid, MatchesRegex("[0-9a-f-]{36}"));
  // In the order of type and item number, in capitals.
  EXPECT_EQ(posted().compact(), Json::parse(R"({"items": [
              {"report_grouping": "CONSULT", "paid_by": "MC", "item_number": "10916", "item_description": "",
               "inc_tax_price": "0.0000", "tax_percentage": "0.00", "supplier_category_code": "", "quantity": "0",
               "external_id": "kept-uuid"},
              {"report_grouping": "CONSULT", "paid_by": "mc", "item_number": "10918", "item_description": "Initial",
               "inc_tax_price": "88.5000", "tax_percentage": "0.00", "supplier_category_code": "", "quantity": "1",
               "external_id": ")" + uuid + R"("}],
              "record_type": "consult_items", "site_id": "A1-B3", "quorlex_version": "26.1.17"})")
                                    .compact());
  const auto copies = platform::listFiles(practice.path("syncwell\\consultItem"));
  ASSERT_THAT(copies, SizeIs(1));
  EXPECT_THAT(copies[0].path.filename().string(), MatchesRegex(R"(consultItem\.20261221-161605[0-9a-z]{7}\.json)"));
  // Success puts "N" in key and the time in xfer. After a failure key is blank and the time stands
  // in logstr.
  EXPECT_THAT(practice.row("vIX", kOutcomeRow), Holds({{"key", "N"}, {"xfer", "2026-12-21 16:16:05"}, {"logstr", ""}}));

  // The second list carries the same identifiers.
  ASSERT_TRUE(consultitemjson(ctx, "NTH"));
  // Index 1 is item 10918 again; a new uuid on the second run would break this equality.
  EXPECT_EQ(posted(1).text("items[1].external_id"), uuid);
  EXPECT_EQ(posted(1).text("site_id"), "A1-B2");
}

TEST_F(ConsultItemList, AFailedPostIsRecordedWithItsTime) {
  cloud.answer("", {.status = 500, .body = "down"});
  EXPECT_FALSE(consultitemjson(ctx, "NTH"));
  EXPECT_THAT(practice.row("vIX", kOutcomeRow), Holds({{"key", ""}, {"logstr", "21/12/26 04:16:05 PM"}}));
  EXPECT_THAT(testkit::logEntries(practice, kLog), Contains(HasSubstr("Failed to post Json file down")));
}

TEST_F(ConsultItemList, AnItemWhoseLockDoesNotComeIsLeftOut) {
  // Record 1 is item 10918, the one that still needs a uuid written. The lock stays held while the
  // export runs, which must go on without the item and name it in the log.
  xb::WorkArea& held = other.use("data\\vItem");
  held.goTo(1);
  ASSERT_TRUE(held.lockRecord());
  ASSERT_TRUE(consultitemjson(ctx, "NTH"));
  EXPECT_EQ(posted().count("items"), 1u);
  EXPECT_EQ(posted().text("items[0].item_number"), "10916");
  EXPECT_THAT(testkit::logEntries(practice, kLog), Contains(HasSubstr("10918")));
}

TEST_F(ConsultItemList, WithoutConsultItemsTheListHasNoItems) {
  practice.update("vItem", {}, {{"group", "OTHER"}});
  ASSERT_TRUE(consultitemjson(ctx, "NTH"));
  // Without items the member "items" is absent, not an empty array.
  EXPECT_EQ(posted().compact(), R"({"record_type":"consult_items","site_id":"A1-B2","quorlex_version":"26.1.17"})");
}

TEST_F(ConsultItemList, TheItemTableKeepsItsOrderAndRow) {
  runtime::vopendb(ctx, "IT");
  xb::WorkArea& items = ctx.session.current();
  // No order and record 2, the FRAME row, differ from where listing by type and item number would
  // leave the table, so a missing restore shows.
  items.setOrder("");
  items.goTo(2);
  ASSERT_TRUE(consultitemjson(ctx, "NTH"));
  EXPECT_EQ(items.order(), "");
  EXPECT_EQ(items.recno(), 2u);
}

}  // namespace
}  // namespace exporter
