/*
 * Marks two patients as changed, one before and one after the AppSyncPat switch is set, and checks
 * that just the second reaches a fake cloud. The fixture builds a practice folder with its own key
 * file, encrypted token and copy of patrelay.exe. That program runs as a separate process, so the
 * test waits for it before it looks at the posts and the patient rows.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "platform/crypto.h"
#include "platform/json.h"
#include "platform/process.h"
#include "practice/patient_upload.h"
#include "testkit/fake_cloud.h"
#include "testkit/practice.h"
#include "testkit/practice_matchers.h"
#include "testkit/test_program.h"

namespace {

using testing::SizeIs;
using testkit::Holds;

// The installation's key, in its key file; the program that calls updatepat has another one in QUORLEX_KEY, which
// patrelay must not get.
const std::string kKey(64, 'a');
const std::string kCallersKey(64, '7');

class Updatepat : public testing::Test {
 protected:
  Updatepat() {
    practice.writeFile("Quorlex.key", kKey);
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", platform::AesCipher(kKey).encrypt("AppTokencommon"));
    practice.addAll("VPatient", {{{"refnum", 1234}, {"surname", "Smith"}}, {{"refnum", 1235}, {"surname", "Jones"}}});
    // The copy inside the practice folder has a path of its own, by which the wait below tells it
    // from a patrelay running elsewhere.
    std::filesystem::copy_file(QX_PATRELAY, practice.path("patrelay.exe"));
    ::setenv("QUORLEX_KEY", kCallersKey.c_str(), 1);
    ::setenv("QUORLEX_CA_FILE", cloud.caFile().c_str(), 1);
    program.ctx.session.use("VPatient", {.alias = "vp"});
  }
  ~Updatepat() override {
    ::unsetenv("QUORLEX_KEY");
    ::unsetenv("QUORLEX_CA_FILE");
  }

  // Takes a record number, not a refnum: 1 is patient 1234 and 2 is patient 1235, in the order
  // they were added.
  void mark(uint32_t patient) {
    program.ctx.session.area("vp").goTo(patient);
    EXPECT_TRUE(practice::updatepat(program.ctx));
  }

  // patrelay runs apart from us: it is given a while to post and to end.
  std::vector<testkit::CloudRequest> postsOncePatrelayEnded() {
    // At most 3000 waits of 10 ms, about 30 seconds; when nothing is posted the loop just ends and
    // the caller's count check fails.
    for (int wait = 0; wait < 3000 && cloud.requests().empty(); ++wait)
      platform::sleepFor(std::chrono::milliseconds(10));
    const auto running = [&] {
      for (const platform::RunningProcess& process : platform::findProcesses("patrelay.exe")) {
        if (process.executable == practice.path("patrelay.exe")) return true;
      }
      return false;
    };
    for (int wait = 0; wait < 3000 && running(); ++wait) platform::sleepFor(std::chrono::milliseconds(10));
    // Read again after the process has gone, so that a second post following the first is counted
    // too.
    return cloud.requests();
  }

  testkit::FakeCloud cloud;
  // Must stand before program, whose initializer needs the folder: members are built in the order
  // of declaration.
  testkit::Practice practice{
      {.tables = {"VPatient", "VPatFlag", "vPatHist", "vPRelation", "vFrAppro", "vCode", "vDoctor"}}};
  testkit::TestProgram program{practice.folder()};
};

TEST_F(Updatepat, PatrelaySendsThePatientOnlyWhileTheSwitchIsOn) {
  mark(1);
  practice.setSwitch("AppSyncPat");
  mark(2);
  const std::vector<testkit::CloudRequest> posts = postsOncePatrelayEnded();
  ASSERT_THAT(posts, SizeIs(1));
  EXPECT_EQ(posts[0].path, "/api/quorlex/patient_update/");
  EXPECT_EQ(posts[0].header("Authorization"), "Token common") << "the token decrypts under the key file's key";
  EXPECT_EQ(platform::Json::parse(posts[0].body).text("quorlex_patient_id"), "1235");
  EXPECT_THAT(practice.row("VPatient", {{"refnum", 1235}}), Holds({{"lupload", false}, {"sendcount", 1}}));
  EXPECT_THAT(practice.row("VPatient", {{"refnum", 1234}}), Holds({{"lupload", true}, {"sendcount", 0}}));
  EXPECT_TRUE(program.shown.empty()) << testing::PrintToString(program.shown);
}

}  // namespace
