#include "runtime/settings.h"
#include "runtime/configuration.h"

#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using testing::ElementsAre;
using testkit::Holds;

class Settings : public testkit::PracticeFixture {};

TEST_F(Settings, Vixfind2CreatesAMissingRowOnce) {
  practice.setSwitch("AppSyncPat");
  for (const char* name : {"AppSyncPat", "APPSYNCPAT", "MedMont", "TopconPrefix", "ANameLongerThanTheFieldOne",
                           "ANameLongerThanTheFieldTwo"}) {
    ASSERT_TRUE(vixfind2(ctx, name, "N"));
    EXPECT_EQ(session.current().text("location"), "N  ");
  }
  EXPECT_THAT(practice.rows("vIX", {{"location", "N"}}),
              ElementsAre(Holds({{"name", "appsyncpat"}, {"key", ""}, {"option1", ""}}),
                          Holds({{"name", "medmont"}, {"option1", "C:\\Program Files\\Medmont\\Console\\"}}),
                          Holds({{"name", "topconprefix"}, {"option1", "Quorlex-"}}),
                          Holds({{"name", "anamelongerthanthefi"}})));
  EXPECT_TRUE(otherCanLock("vIX", 5));
}

TEST_F(Settings, Vixfind3FallsBack) {
  practice.setOption("AppURL", "for all");
  practice.setOption("AppURL", "", "NTH");
  vixfind3(ctx, "AppURL", "NTH");
  EXPECT_EQ(session.current().trimmed("option1"), "");
  vixfind3(ctx, "AppURL", "STH");
  EXPECT_EQ(session.current().trimmed("option1"), "for all");

  for (const char* location : {"NTH", "STH"}) vixfind3(ctx, "Medmont", location, "HQ");
  ASSERT_EQ(practice.rows("vIX").size(), 3u);
  EXPECT_THAT(practice.rows("vIX").back(), Holds({{"name", "medmont"}, {"location", "HQ"}, {"option1", ""}}));
}

TEST_F(Settings, ASwitchIsOnOnlyForY) {
  for (const auto& [location, key] : {std::pair{"A", "y"}, {"B", "YES"}, {"C", "N"}}) {
    practice.add("vIX", {{"name", "appsyncjob"}, {"location", location}, {"key", key}});
    EXPECT_FALSE(switchIsOn(ctx, "AppSyncJob", location)) << key;
  }
  practice.setSwitch("AppSyncBill", "A");
  EXPECT_FALSE(switchIsOnAnywhere(ctx, "AppSyncJob"));

  practice.add("vIX", {{"name", "appsyncjob"}, {"location", "D"}, {"key", " Y"}});
  EXPECT_TRUE(switchIsOn(ctx, "AppSyncJob", "D"));
  EXPECT_TRUE(switchIsOnAnywhere(ctx, "AppSyncJob"));
}

TEST_F(Settings, AnUnopenableTableGivesFalseSilently) {
  holdExclusively("vIX");
  EXPECT_FALSE(vixfind2(ctx, "AppSyncPat"));
  EXPECT_FALSE(vixfind3(ctx, "AppURL"));
  EXPECT_FALSE(switchIsOn(ctx, "AppSyncPat", "NTH"));
  EXPECT_THAT(program.shown, testing::IsEmpty());
}

TEST_F(Settings, Vsetupget) {
  EXPECT_EQ(vsetupget(ctx, "NTH", "labelfont", true), "") << "without the table";
  practice.add("vSetup", {{"location", "NTH"}, {"key", "LABELFONT"}, {"keyvalue", " Arial"}});
  EXPECT_EQ(vsetupget(ctx, "NTH", "labelfont"), "Arial");
  EXPECT_EQ(vsetupget(ctx, "STH", "labelfont"), "");
  EXPECT_EQ(vsetupget(ctx, "NTH", "label", true), "");
  EXPECT_THAT(practice.column("vSetup", "key"), ElementsAre("LABELFONT", "LABEL"));
}

TEST_F(Settings, Vmultibranch) {
  EXPECT_FALSE(vmultibranch(ctx));
  const struct {
    std::string text;
    bool multiLocation, allBranches;
  } cases[] = {
      {"[Main]\r\n  location = no \r\nframe selection=all branches", false, true},
      {"", true, false},
      {" #LOCATION=NO\r\nFRAME SELECTION=OWN\r\n", true, false},
      {"LOCATION=NO\nLOCATION=NONE\n", true, false},
      {"LOCATION=NO=1\nLOCATIONS=NO\n", true, false},
      {std::string(254, '#') + "LOCATION=NO\r\n", false, false},
  };
  for (const auto& c : cases) {
    practice.writeFile("VLOC.INI", c.text);
    EXPECT_EQ(vmultibranch(ctx), c.multiLocation) << c.text;
    EXPECT_EQ(ctx.ffrselectall_, c.allBranches) << c.text;
  }
}

TEST_F(Settings, AMultiDoctorPracticeDoesNotSeparateLocations) {
  ctx.flocation_ = true;
  EXPECT_TRUE(vfilterlocation(ctx));
  ctx.oquorlex_.emplace(ctx).fmultidoctor = true;
  EXPECT_FALSE(vfilterlocation(ctx));
}

}  // namespace
}  // namespace runtime
