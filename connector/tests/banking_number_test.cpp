/*
 * Checks which banking number a location posts, which row is marked for recalculation, and what is
 * logged when posting fails. A fake cloud records the requests while the fixture's tables hold the
 * banking periods. The tests drive either the whole process or the upload alone, then compare the
 * request bodies, the log and the rows.
 */
#include "connector/banking_number.h"

#include "runtime/installation.h"
#include "testkit/fake_cloud.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"

namespace connector {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

constexpr char kEndpoint[] = "/api/quorlex/banking_number/";

// NTH and STH reach the cloud; NTH has banking periods of both streams, STH none.
class BankingNumber : public testkit::PracticeFixture {
 protected:
  // `cloud` is a member and so is ready before this body runs, which lets its address go into the
  // settings. The rows give NTH two numbers of type A and one of type D, each with a total of 9,
  // so a total of 0 afterwards shows which row was touched.
  BankingNumber() : PracticeFixture({.tables = {"vBanking", "vBBill"}, .locations = {"NTH", "STH"}}) {
    ctx.flocation_ = true;
    ctx.installation().http = cloud.clientSettings();
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "north");
    practice.addAll("vBanking", {{{"location", "NTH"}, {"banktype", "A"}, {"bankingno", "000007"}, {"totalamt", 9.0}},
                                 {{"location", "NTH"}, {"banktype", "A"}, {"bankingno", "000008"}, {"totalamt", 9.0}},
                                 {{"location", "NTH"}, {"banktype", "D"}, {"bankingno", "100009"}, {"totalamt", 9.0}}});
  }

  // Keeps the order in which the requests arrived, which the test with two locations relies on.
  std::vector<std::string> bodies() const {
    std::vector<std::string> all;
    for (const testkit::CloudRequest& request : cloud.requests(kEndpoint)) all.push_back(request.body);
    return all;
  }
  std::vector<std::string> log() const { return testkit::logEntries(practice, kBankingNumberLog); }

  testkit::FakeCloud cloud;
};

TEST_F(BankingNumber, TheOpenNumberOfTheConsultationStreamIsPostedAndMarkedForRecalculation) {
  BankingNumberProcess(ctx, "NTH");
  EXPECT_THAT(bodies(), ElementsAre(R"({"site_id":"A1-B2","quorlex_open_banking_number":"000008",)"
                                    R"("record_type":"BANKING_NUMBER"})"));
  EXPECT_EQ(cloud.requests(kEndpoint).at(0).method, "POST");
  EXPECT_THAT(log(), IsEmpty());
  // The tables are closed before the rows are read back through the fixture.
  ctx.session.closeAll();
  // Of the two A rows only the higher number, 000008, is marked and has its total cleared; 000007
  // and the D row keep their 9.
  EXPECT_THAT(practice.row("vBanking", {{"bankingno", "000008"}}), Holds({{"frecalc", "Y"}, {"totalamt", 0}}));
  EXPECT_THAT(practice.row("vBanking", {{"bankingno", "000007"}}), Holds({{"frecalc", ""}, {"totalamt", 9}}));
  EXPECT_THAT(practice.row("vBanking", {{"bankingno", "100009"}}), Holds({{"frecalc", ""}, {"totalamt", 9}}));
}

TEST_F(BankingNumber, ALocationWithoutAPeriodPostsAnEmptyNumberAndMarksNoNeighbour) {
  // Both rows name the same site: each location still sends its own number, in the order of the calls.
  practice.update("vDefault", {{"location", "STH"}}, {{"key2", "B2"}});
  BankingNumberProcess(ctx, "STH");
  BankingNumberProcess(ctx, "NTH");
  EXPECT_THAT(bodies(), ElementsAre(R"({"site_id":"A1-B2","quorlex_open_banking_number":"",)"
                                    R"("record_type":"BANKING_NUMBER"})",
                                    R"({"site_id":"A1-B2","quorlex_open_banking_number":"000008",)"
                                    R"("record_type":"BANKING_NUMBER"})"));
  ctx.session.closeAll();
  // A row marked on behalf of STH, such as 000007, would make this two.
  EXPECT_THAT(practice.rows("vBanking", {{"frecalc", "Y"}}), testing::SizeIs(1));
}

TEST_F(BankingNumber, WhatTheCloudRefusesIsLoggedAndNotSentAgain) {
  cloud.answer("", {.status = 500, .body = " busy "});
  EXPECT_FALSE(uploadbankingnumber(ctx, "NTH", "A1-B2", "000008"));
  // One body means that the refused post was not repeated within the call.
  EXPECT_THAT(bodies(), testing::SizeIs(1));
  const std::vector<std::string> entries = log();
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_THAT(entries[0], testing::HasSubstr("Failed to post Json file busy"));
}

TEST_F(BankingNumber, WithoutTheCloudSettingsNothingIsSent) {
  // An empty token is enough to stop the upload before any request is made.
  practice.setOption("AppToken", "");
  EXPECT_FALSE(uploadbankingnumber(ctx, "NTH", "A1-B2", "000008"));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(log(), ElementsAre("Failed to find the API URL or Token setting"));
}

}  // namespace
}  // namespace connector
