/*
 * Checks that updatepat marks the patient row its caller stands on for upload and then starts
 * patrelay with three words taken from that row. The fixture puts a shell script in patrelay's
 * place, and the tests learn of a start from the file that script appends to. Because the script
 * runs as its own process, starts() polls that file, while row contents, locks and shown messages
 * can be checked as soon as the call returns. The last test covers the word rules without a
 * practice.
 */
#include "practice/patient_upload.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/process.h"
#include "testkit/practice_fixture.h"

namespace practice {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testkit::Holds;

// A program in patrelay's place that adds a line to the file "starts" for each start: its arguments, whether it got
// QUORLEX_KEY, its QUORLEX_FOLDER and its folder.
constexpr char kFakePatrelay[] =
    "#!/bin/sh\n"
    "line=\"$(printf '[%s]' \"$@\")|key=${QUORLEX_KEY-none}|folder=$QUORLEX_FOLDER|in=$(pwd)\"\n"
    "echo \"$line\" >> starts\n";

class PatientUpload : public testkit::PracticeFixture {
 protected:
  // The current location is NTH and its switch is on, so a test that wants no start has to turn
  // the switch off. The key is put in this process's environment so that started() can prove the
  // child does not inherit it.
  PatientUpload() : PracticeFixture({.tables = {"VPatient"}, .locations = {"NTH", "STH"}}) {
    ctx.flocation_ = true;
    ctx.slocation_ = "NTH";
    practice.setSwitch("AppSyncPat", "NTH");
    practice.writeFile("patrelay.exe", kFakePatrelay);
    ::chmod(practice.path("patrelay.exe").c_str(), 0755);
    ::setenv("QUORLEX_KEY", std::string(64, '7').c_str(), 1);
  }
  // The environment belongs to the whole test process, so the key would otherwise reach later
  // tests.
  ~PatientUpload() override { ::unsetenv("QUORLEX_KEY"); }

  // Opens the patients and stands on the row.
  void standOn(uint32_t recno) {
    // A second call finds both areas open and just moves the row, so one test can stand on several
    // patients in turn.
    if (!session.used("vp")) session.use("VPatient", {.alias = "vp"});
    session.area("vp").goTo(recno);
    if (!session.used("caller")) session.use("vDefault", {.alias = "caller"});
    session.select("caller");  // which updatepat does not keep
  }

  // The lines of the fake program once it has written `count` of them; it runs apart from us, and is given a while.
  std::vector<std::string> starts(size_t count) const {
    // Gives up after 3000 waits of 10 ms, about 30 seconds.
    for (int wait = 0; wait < 3000; ++wait) {
      const std::string text = practice.readFile("starts");
      std::vector<std::string> lines;
      // A line counts once its newline is there, so a half-written one is not compared.
      for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end - begin));
      }
      // Returns all lines found, even beyond `count`, so a surplus start already written fails the
      // ElementsAre of the caller.
      if (lines.size() >= count) return lines;
      platform::sleepFor(std::chrono::milliseconds(10));
    }
    return {};
  }

  // The `words` are the bracketed arguments, as in "[STH][77][F]". The rest states that the key is
  // withheld and that the practice folder is both QUORLEX_FOLDER and the working folder.
  std::string started(const std::string& words) const {
    return words + "|key=none|folder=" + practice.folder().string() + "|in=" + practice.folder().string();
  }
};

TEST_F(PatientUpload, MarksThePatientAndStartsPatrelayForIt) {
  // The first patient has no location, which reaches patrelay as the word Empty. The second has
  // STH, which is passed although the current location is NTH.
  practice.addAll("VPatient", {{{"refnum", 1234}, {"modiid", 6}, {"sendcount", 2}, {"acked", true}},
                               {{"location", "STH"}, {"refnum", 77}}});
  standOn(1);
  EXPECT_TRUE(updatepat(ctx, true));
  EXPECT_EQ(session.selectedAlias(), "vp");
  EXPECT_THAT(
      practice.row("VPatient", {{"refnum", 1234}}),
      Holds(
          {{"lupload", true}, {"sendcount", 0}, {"acked", false}, {"modiid", 7}, {"modified", "2026-12-21 16:16:05"}}));
  EXPECT_THAT(starts(1), ElementsAre(started("[Empty][1234][T]")));

  standOn(2);
  EXPECT_TRUE(updatepat(ctx));
  EXPECT_THAT(starts(2), ElementsAre(started("[Empty][1234][T]"), started("[STH][77][F]")));
  EXPECT_THAT(program.shown, testing::IsEmpty());
  // The lock taken for marking is released again, unlike one the caller already held.
  EXPECT_TRUE(otherCanLock("VPatient", 2));
}

// The last call is the one that does start patrelay. Waiting for its line gives the test something
// to wait for, and the earlier calls must have added none.
TEST_F(PatientUpload, StartsNothingWhenSwitchedOffNotAskedOrRefused) {
  practice.addAll("VPatient", {{{"location", "NTH"}, {"refnum", 1}},
                               {{"location", "N;T"}, {"refnum", 2}},
                               {{"location", "NTH"}, {"refnum", "12 4"}},
                               {{"location", "NTH"}, {"refnum", "A1"}},
                               {{"location", "NTH"}, {"refnum", 3}}});
  practice.setSwitch("AppSyncPat", "NTH", false);
  practice.setSwitch("AppSyncPat", "STH");  // not the current location
  practice.setSwitch("AppSyncPat", "");
  standOn(1);
  EXPECT_TRUE(updatepat(ctx));

  practice.setSwitch("AppSyncPat", "NTH");
  standOn(1);
  // With the third argument false the row is marked but no start is attempted, and no message is
  // shown.
  EXPECT_TRUE(updatepat(ctx, false, false));
  for (uint32_t refused : {2, 3, 4}) {
    standOn(refused);
    EXPECT_TRUE(updatepat(ctx)) << refused;
  }
  standOn(5);
  EXPECT_TRUE(updatepat(ctx));

  EXPECT_THAT(starts(1), ElementsAre(started("[NTH][3][F]")));
  EXPECT_THAT(practice.column("VPatient", "lupload"), testing::Each(true)) << "all marked";
  // Refusals are told, one message per patient; a start that is switched off or not asked for
  // stays silent.
  EXPECT_THAT(program.shown,
              ElementsAre("updatePat() : patrelay would refuse the location 'N;T' and the patient '2', so it was "
                          "not started",
                          "updatePat() : patrelay would refuse the location 'NTH' and the patient '12 4', so it was "
                          "not started",
                          "updatePat() : patrelay would refuse the location 'NTH' and the patient 'A1', so it was not "
                          "started"));
}

TEST_F(PatientUpload, APatientThatCannotBeLockedIsNotMarked) {
  practice.add("VPatient", {{"refnum", 1234}});
  holdFirstRow("VPatient");
  standOn(1);
  EXPECT_FALSE(updatepat(ctx));
  EXPECT_EQ(program.clock.slept, std::chrono::seconds(3));
  // Frees the row, so the second failure comes from standing past the last patient and not from
  // the lock.
  other.closeAll();
  session.area("vp").goEnd();
  EXPECT_FALSE(updatepat(ctx));
  EXPECT_THAT(practice.row("VPatient"), Holds({{"lupload", false}, {"modiid", 0}}));
  EXPECT_THAT(program.shown, ElementsAre("updatePat() : patient 1234 stayed locked, so it is not marked for upload",
                                         "updatePat() : VPatient stands on no patient, so none was marked for upload"));
  EXPECT_FALSE(practice.exists("starts"));
}

TEST_F(PatientUpload, ACallerThatHoldsThePatientsLockKeepsIt) {
  practice.add("VPatient", {{"refnum", 1234}});
  // No start is wanted here; the test is about the lock alone.
  practice.setSwitch("AppSyncPat", "NTH", false);
  standOn(1);
  ASSERT_TRUE(session.area("vp").lockRecord());
  EXPECT_TRUE(updatepat(ctx));
  EXPECT_TRUE(session.area("vp").holdsLock());
  EXPECT_FALSE(otherCanLock("VPatient", 1));
  EXPECT_THAT(practice.row("VPatient"), Holds({{"lupload", true}, {"modiid", 1}}));
}

TEST_F(PatientUpload, WithoutTheProgramThePatientStaysMarkedForTheConnector) {
  practice.add("VPatient", {{"refnum", 1234}});
  // Neither a file without the extension nor a runnable copy in the data folder may stand in for
  // the missing program.
  std::filesystem::remove(practice.path("patrelay.exe"));
  practice.writeFile("patrelay", "not a program: it may not be run");
  practice.writeFile("data\\patrelay.exe", kFakePatrelay);
  ::chmod(practice.path("data\\patrelay.exe").c_str(), 0755);
  standOn(1);
  EXPECT_TRUE(updatepat(ctx));
  EXPECT_THAT(practice.row("VPatient"), Holds({{"lupload", true}}));
  EXPECT_THAT(program.shown, ElementsAre("updatePat() : patrelay is not in the program folder"));
}

TEST(PatrelayWords, AreThoseThatPatrelayTakes) {
  struct Case {
    const char* location;
    const char* reference;
    bool deletion;
    std::vector<std::string> words;  // empty: refused
  };
  // Outer blanks are trimmed and a blank location becomes Empty. "N T" passes with its inner
  // space, while four characters, ";" or ".." are refused. The reference must be one to seven
  // digits, so "12345678", "-1" and "1 2" fail.
  const Case cases[] = {
      {"", "   1234", false, {"Empty", "1234", "F"}},
      {" NTH ", "1234567", true, {"NTH", "1234567", "T"}},
      {"N T", "1", false, {"N T", "1", "F"}},
      {"NTHX", "1", false, {}},
      {"N;T", "1", false, {}},
      {"..", "1", false, {}},
      {"NTH", "", false, {}},
      {"NTH", "12345678", false, {}},
      {"NTH", "-1", false, {}},
      {"NTH", "1 2", false, {}},
  };
  for (const Case& c : cases) {
    const auto words = patrelayWords(c.location, c.reference, c.deletion);
    EXPECT_EQ(words.value_or(std::vector<std::string>()), c.words) << c.location << "/" << c.reference;
    if (words) {
      EXPECT_TRUE(isPatrelayCommandLine(*words));
    }
  }
  // The third word has to be one patrelayWords produces; Y is refused where T and F pass.
  const std::vector<std::string> deletion = {"Empty", "1", "Y"};
  EXPECT_FALSE(isPatrelayCommandLine(deletion));
  // The literal is split because \x01 would otherwise take the following b as another hex digit.
  // Unprintable bytes show as "?" and the text is cut to 12 characters inside the quotes.
  EXPECT_EQ(shownWord("a\x01"
                      "b\xe9 and much more"),
            "'a?b? and muc'");
}

}  // namespace
}  // namespace practice
