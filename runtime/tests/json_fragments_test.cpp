#include "runtime/json_fragments.h"

#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using platform::Json;

class JsonFragments : public testkit::PracticeFixture {};

TEST_F(JsonFragments, BuildAMessage) {
  Json message = Json::object();
  vaddItem(ctx, message, {{"a", 0}, {"b", true}, {"c", "x"}, {"", "y"}, {"d", false}});
  vaddItem(ctx, message,
           {{"amount", 12.5}, {"count", 3}, {"blank", "  "}, {"date", testkit::date("2026-03-07")}, {" ", "z"}});
  vaddItemNumber(message, "fee", 38.75);
  Json& claims = vaddArrayItem(message, "claims");
  Json& claim = vaddObj(claims);
  vaddDetail(claim, "01", "2026-03-07", "09:30:00+10:00");
  vaddObjName(claim, "patient");
  EXPECT_EQ(message.compact(),
            R"({"b":"Y","c":"x","amount":"12.5","count":"3","date":"03/07/26","fee":38.75,"claims":[)"
            R"({"id":"01","medicalEventDate":"2026-03-07","medicalEventTime":"09:30:00+10:00","patient":{}}]})");
}

TEST_F(JsonFragments, TextsOfNumbers) {
  const std::pair<xb::Value, std::string> zones[] = {
      {330, "+05:30"}, {-600, "-10:00"}, {0, "+00:00"}, {"570", "+09:30"}, {"-45 minutes", "-00:45"},
      {"none", "+00:00"}, {true, "+00:00"}, {xb::Value(), "+00:00"},
  };
  for (const auto& [minutes, text] : zones) EXPECT_EQ(GetTimeZone2(minutes), text);

  const std::pair<xb::Value, std::string> sides[] = {
      {3, "+03"}, {-12, "-12"}, {0, "+00"}, {1.5, "+1."}, {250, "+25"}, {"-4", "-04"}, {true, "00"},
  };
  for (const auto& [number, text] : sides) EXPECT_EQ(vNumberSideSymbol(number), text);
}

TEST_F(JsonFragments, VFindItem) {
  EXPECT_FALSE(vFindItem());
  EXPECT_FALSE(vFindItem({"", "   ", 0, false, xb::Date()}));
  EXPECT_TRUE(vFindItem({0, "x"}));
}

TEST_F(JsonFragments, AnEmptyClaimingVersionIsStoredAsW1) {
  practice.add("vHIC", {{"location", ""}, {"hicver", ""}});
  session.use("vIX");
  EXPECT_EQ(vMedicareVer(ctx), "W1");
  EXPECT_EQ(practice.row("vHIC")["hicver"], "W1");
  EXPECT_FALSE(session.used("hic"));
  EXPECT_EQ(session.selectedAlias(), "vix");

  practice.update("vHIC", {}, {{"hicver", " W2 "}});
  EXPECT_EQ(vMedicareVer(ctx), "W2");
}

TEST_F(JsonFragments, TheVersionOfARowLockedElsewhereIsNotStored) {
  practice.add("vHIC", {{"location", ""}});
  holdFirstRow("vHIC");
  EXPECT_EQ(vMedicareVer(ctx), "W1");
  EXPECT_GE(program.clock.slept, std::chrono::seconds(3));
  other.closeAll();
  EXPECT_EQ(practice.row("vHIC")["hicver"], "");
}

}  // namespace
}  // namespace runtime
