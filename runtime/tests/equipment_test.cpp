/*
 * Checks the equipment service's settings, the translation of Windows time zone names, the making
 * of UUIDs and the download of pictures. The settings are options in vIX, read through a context
 * that carries the encryption key. Downloads run against a local fake cloud with canned answers,
 * and the tests compare the returned path with what is really in the Graphics folder.
 */
#include "runtime/equipment.h"

#include <regex>
#include <set>

#include "runtime/encryption.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice_fixture.h"

namespace runtime {
namespace {

using testkit::Holds;

constexpr char kKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

class Equipment : public testkit::PracticeFixture {
 protected:
  Equipment() { ctx.environment["QUORLEX_KEY"] = kKey; }
};

TEST_F(Equipment, TheApiSettings) {
  // Asking for a setting that does not exist gives an empty string and also creates its row. The
  // later values go into those same rows, hence the total of two at the end.
  EXPECT_EQ(GetEquipmentAPIURL(ctx), "");
  EXPECT_EQ(GetEquipmentAPIToken(ctx), "");
  EXPECT_THAT(practice.row("vIX", {{"name", "equiurl"}}), Holds({{"location", ""}, {"option1", ""}}));
  EXPECT_EQ(practice.rows("vIX", {{"name", "equitoken"}}).size(), 1u);

  practice.setOption("equiurl", " https://equipment.example/v2 ");
  practice.setOption("equitoken", TessorEncryptString(ctx, "instrument-token") + "  ");
  EXPECT_EQ(GetEquipmentAPIURL(ctx), "https://equipment.example/v2");
  EXPECT_EQ(GetEquipmentAPIToken(ctx), "instrument-token");
  EXPECT_EQ(practice.rows("vIX").size(), 2u);
}

TEST(TimeZones, WindowsNames) {
  // The New Zealand name has a leading space and two trailing NULs, which must be stripped. Its
  // length of 28 is given because a plain C string would end at the first NUL. Names without a
  // mapping, and the empty one, become UTC.
  const std::pair<std::string, std::string> cases[] = {
      {"AUS Eastern Standard Time", "Australia/Sydney"},
      {"E. Australia Standard Time", "Australia/Brisbane"},
      {"Tasmania Standard Time", "Australia/Hobart"},
      {"Cen. Australia Standard Time", "Australia/Adelaide"},
      {"AUS Central Standard Time", "Australia/Darwin"},
      {"W. Australia Standard Time", "Australia/Perth"},
      {std::string(" New Zealand Standard Time\0\0", 28), "Pacific/Auckland"},
      {"GMT Standard Time", "UTC"},
      {"", "UTC"},
  };
  for (const auto& [name, zone] : cases) EXPECT_EQ(GetLocalTimeZone(name), zone) << name;
  // The machine's own zone is not known here, so only an empty result is a failure.
  EXPECT_FALSE(GetLocalTimeZone().empty());
}

TEST(Uuids, AreNewEachTime) {
  std::set<std::string> made;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = GetUuidCode();
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << uuid;
    made.insert(uuid);
  }
  EXPECT_EQ(made.size(), 100u);
}

class UrlImage : public Equipment {
 protected:
  UrlImage() {
    ctx.environment["QUORLEX_CA_FILE"] = cloud.caFile();
    // The old content lets a test tell a replaced picture from one left alone.
    practice.writeFile("Graphics\\logo.png", "old");
    cloud.answer("/logo.png", {.body = "PNG bytes"});
    cloud.answer("/photo.jpeg", {.body = "JPEG bytes"});
    cloud.answer("/missing.png", {.status = 404, .body = "not here"});
  }

  testkit::FakeCloud cloud;
};

TEST_F(UrlImage, IsSavedUnderTheNameAndTheUrlsEnding) {
  EXPECT_EQ(GetURLImage(ctx, cloud.url("/logo.png"), "logo"), "graphics\\logo.png");
  EXPECT_EQ(practice.readFile("Graphics\\logo.png"), "PNG bytes");
  // The last four characters of the URL are appended to the name: .png gives logo.png, while jpeg
  // has no dot and gives shopjpeg. The folders in the name are dropped, so the file stays in
  // Graphics.
  EXPECT_EQ(GetURLImage(ctx, cloud.url("/photo.jpeg"), "..\\..\\shop"), "graphics\\shopjpeg");
  EXPECT_EQ(practice.readFile("Graphics\\shopjpeg"), "JPEG bytes");
  EXPECT_EQ(cloud.requests().size(), 2u);
}

TEST_F(UrlImage, NothingIsSavedOrReplacedOnAFailure) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(cloud.port()) + "/logo.png";
  const std::pair<std::string, std::string> refused[] = {
      {"", "logo"},
      {cloud.url("/missing.png"), "logo"},
      {cloud.url("/script.exe"), "logo"},
      {cloud.url("/logo.png"), ".."},
      {cloud.url("/logo.png"), ""},
      {plain, "logo"},
  };
  for (const auto& [url, name] : refused) EXPECT_EQ(GetURLImage(ctx, url, name), "") << url << " " << name;
  EXPECT_EQ(practice.readFile("Graphics\\logo.png"), "old");
  // A leftover .part file would be a trace of an unfinished download.
  EXPECT_FALSE(practice.exists("Graphics\\logo.png.part"));

  // With the folder gone, even a good URL and name give an empty result.
  std::filesystem::remove_all(practice.path("Graphics"));
  EXPECT_EQ(GetURLImage(ctx, cloud.url("/logo.png"), "logo"), "");
}

}  // namespace
}  // namespace runtime
