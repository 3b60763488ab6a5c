// The four programs as an operator meets them: their command lines, and each way a run fails or does nothing, told
// by the exit code, on the standard error and in the program's own log with its cause.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <optional>

#include "platform/crypto.h"
#include "platform/process.h"
#include "testkit/capture.h"
#include "testkit/fake_cloud.h"
#include "testkit/loopback_port.h"
#include "testkit/practice.h"
#include "testkit/temp_dir.h"
#include "xbase/session.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

// Every run in a Site gets this as QUORLEX_KEY. encryptUnderAnotherKey builds its cipher from 64
// letters 'a' instead, so what it stores cannot decrypt under this key.
const std::string kKey(64, '7');

// A practice whose one location syncs its patients with the fake cloud, patient 1234 waiting to be sent.
struct Site {
  // The body runs once all members are built, so the cloud's address is known here. A case's
  // prepare comes later still and may overwrite any of these options. The patient's refnum is
  // padded on the left to seven characters, while the command lines name him as plain "1234".
  Site() {
    practice.setOption("AppURL", cloud.url("/api"));
    practice.setOption("AppToken", "common");
    practice.setOption("BackupHour", "99");  // an hour that never comes
    practice.setSwitch("AppSyncPat");
    practice.add("VPatient", {{"refnum", "   1234"}, {"surname", "Smith"}, {"lupload", true}});
  }

  // Another workstation holds the table.
  void holdExclusively(const std::string& table) {
    // The session stays in `other`, so the hold outlasts this method and covers the whole run,
    // until the test resets it.
    other.emplace(practice.folder());
    other->use("data\\" + table, {.mode = xb::OpenMode::Exclusive});
  }

  // The index and memo files go with the table. Not every table need have all three: fs::remove
  // returns false for a missing file and does not throw.
  void removeTable(const std::string& table) {
    for (const char* extension : {".dbf", ".cdx", ".fpt"}) fs::remove(practice.path("data\\" + table + extension));
  }

  // The settings stored encrypted under another installation's key.
  void encryptUnderAnotherKey() {
    // The text encrypted is the setting's name followed by its value, so "common" goes in as
    // "AppTokencommon". Only the key differs from what the run is given.
    const platform::AesCipher cipher(std::string(64, 'a'));
    practice.setOption("AppURL", cipher.encrypt("AppURL" + cloud.url("/api")));
    practice.setOption("AppToken", cipher.encrypt("AppTokencommon"));
  }

  // The program starts in "/", so it cannot find the practice through its working directory, only
  // through QUORLEX_FOLDER in `environment`.
  testkit::Captured run(const std::string& program, const std::vector<std::string>& words) {
    // The -u options drop whatever the tester's own shell has set. A variable then reaches the
    // program only if `environment` holds it, and erasing an entry there really leaves it unset.
    // The env command wants this order: options, then assignments, then the program with its
    // words.
    std::vector<std::string> command = {"env", "-u", "QUORLEX_ECHO", "-u", "QUORLEX_KEY", "-u", "QUORLEX_CA_FILE"};
    for (const auto& [name, value] : environment) command.push_back(name + "=" + value);
    command.push_back(program);
    command.insert(command.end(), words.begin(), words.end());
    return testkit::capture(command, "/");
  }

  double attempts() const { return practice.row("VPatient")["sendcount"].number(); }

  // The order of these members matters. `environment` reads the folder from `practice` and the
  // certificate file from `cloud`, so it must stay below both. `other` comes last and is destroyed
  // first, which closes its session before the practice goes away.
  testkit::FakeCloud cloud;
  testkit::Practice practice{{.tables = testkit::allTables()}};
  std::map<std::string, std::string> environment = {{"QUORLEX_FOLDER", practice.folder().string()},
                                                    {"QUORLEX_KEY", kKey},
                                                    {"QUORLEX_CA_FILE", cloud.caFile().string()}};
  std::optional<xb::Session> other;
};

// One run of one program: the test builds a new Site, lets `prepare` change it, runs `program`
// with `words`, and compares the outcome with the remaining fields.
struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> words;
  std::function<void(Site&)> prepare;
  int exitCode;
  // The texts may stand anywhere in the output and in any order. An empty list is a check too: the
  // standard error must then be empty.
  std::vector<std::string> told;     // on the standard error, each
  std::string log;                   // the program's log, which must hold `logged`; empty: no log is written
  // A case with a `log` needs either this or a first entry in `told`, since the test calls
  // told.front() when this is empty.
  std::string logged = {};           // when empty, the first of `told`
  // Without a value the count is not checked. 0 is a value, and demands that no attempt was used.
  std::optional<int> attempts = {};  // of patient 1234 afterwards
};

// GoogleTest finds this by its name and argument type and prints a case with it, as in "syncwell,
// a wrong key", in place of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << fs::path(c.program).filename().string() << ", " << c.name; }

// Does nothing, but must be there: the test calls `prepare` without looking, and an empty
// std::function would throw std::bad_function_call.
const std::function<void(Site&)> kAsItIs = [](Site&) {};

// Only the data folder goes. The practice folder itself stays, so the program gets as far as
// opening its first table and can still write its log.
void emptyFolder(Site& site) { fs::remove_all(site.practice.path("data")); }

// Replaces the address the constructor stored, so the fake cloud is never called and the
// connection itself fails, before any certificate is looked at.
void unreachableCloud(Site& site) {
  const testkit::LoopbackPort closed;
  site.practice.setOption("AppURL", "https://127.0.0.1:" + std::to_string(closed.number()) + "/api");
}

// run still passes -u for this variable, so the program finds it unset and has no reason to accept
// the fake cloud's certificate.
void untrustedCertificate(Site& site) { site.environment.erase("QUORLEX_CA_FILE"); }

constexpr char kSyncwellLog[] = "log\\SyncwellLog.txt";
constexpr char kPatientLog[] = "log\\PatientUpdateLog.txt";

// Exit code 2 stands for a usage error or a failure that ends the run, 1 for patrelay's refused
// line and for schemup finding a table in use. Cloud failures, settings that do not decrypt and a
// pass that is kept out all leave 0, so there only the texts tell what happened. A name may recur
// under another program, but not under the same one.
const Case kCases[] = {
    {"help", QX_SYNCWELL, {"--help"}, kAsItIs, 0, {}, ""},
    {"short help", QX_SYNCWELL, {"-h"}, kAsItIs, 0, {}, ""},
    {"a word", QX_SYNCWELL, {"NTH"}, kAsItIs, 2, {"usage: syncwell\n"}, ""},
    {"an option", QX_SYNCWELL, {"--verbose"}, kAsItIs, 2, {"usage: syncwell\n"}, ""},
    {"an empty folder", QX_SYNCWELL, {}, emptyFolder, 2, {"failed to open 'DE'", "vDefault.dbf"}, kSyncwellLog},
    // Each step fails under its guard, and the pass goes on.
    {"a missing table",
     QX_SYNCWELL,
     {},
     [](Site& site) {
       // The switch brings the pass to the step that needs the table removed next. As `told` is
       // empty here, the error may appear in the log only, and `logged` has to name it.
       site.practice.setSwitch("AppSyncDoc");
       site.removeTable("vDocUploadTime");
     },
     0,
     {},
     kSyncwellLog,
     "File 'vDocUploadTime.dbf' does not exist. (vDocUploadTime.dbf)"},
    {"a table open elsewhere",
     QX_SYNCWELL,
     {},
     [](Site& site) { site.holdExclusively("vDefault"); },
     2,
     {"failed to open 'DE'", "in use", "vdefault.dbf"},
     kSyncwellLog},
    {"kept out",
     QX_SYNCWELL,
     {},
     [](Site& site) { site.practice.writeFile("QuorlexProcessLock.txt"); },
     0,
     {"since there is a 'QuorlexProcessLock.txt' file"},
     kSyncwellLog},
    {"a wrong key",
     QX_SYNCWELL,
     {},
     [](Site& site) { site.encryptUnderAnotherKey(); },
     0,
     {"do not decrypt under the installation key"},
     kSyncwellLog},
    {"an unreachable cloud",
     QX_SYNCWELL,
     {},
     unreachableCloud,
     0,
     {"Every call to the cloud in this run failed", "Failed to connect to 127.0.0.1 port"},
     kSyncwellLog},
    {"an untrusted certificate",
     QX_SYNCWELL,
     {},
     untrustedCertificate,
     0,
     {"Every call to the cloud in this run failed", "certificate"},
     kSyncwellLog},

    {"help", QX_PATRELAY, {"--help"}, kAsItIs, 0, {}, ""},
    {"an option", QX_PATRELAY, {"-v", "1234", "F"}, kAsItIs, 2, {"usage: patrelay LOCATION REFERENCE T|F\n"}, ""},
    {"a wrong line",
     QX_PATRELAY,
     {"NTHX", "1234", "F"},
     kAsItIs,
     1,
     {"not a location, a patient and T or F"},
     kPatientLog},
    {"an empty folder",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     emptyFolder,
     2,
     {"failed to open 'DE'", "vDefault.dbf"},
     kPatientLog},
    {"a table missing after the count",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     [](Site& site) { site.removeTable("vDefault"); },
     2,
     {"vDefault.dbf"},
     kPatientLog,
     {},
     0},
    {"a table open elsewhere",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     [](Site& site) { site.holdExclusively("VPatient"); },
     2,
     {"failed to open 'VP'", "in use", "vpatient.dbf"},
     kPatientLog,
     {},
     0},
    {"a bad setting",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     [](Site& site) { site.environment["QUORLEX_HTTP_TIMEOUT_MS"] = "2m"; },
     2,
     {"QUORLEX_HTTP_TIMEOUT_MS is not a positive whole number"},
     kPatientLog,
     {},
     0},
    {"a wrong key",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     [](Site& site) { site.encryptUnderAnotherKey(); },
     0,
     {"do not decrypt under the installation key"},
     kPatientLog,
     {},
     0},
    {"an unreachable cloud",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     unreachableCloud,
     0,
     {"Every call to the cloud in this run failed (1 call)", "/api/quorlex/patient_update/"},
     kPatientLog,
     {},
     1},
    {"an untrusted certificate",
     QX_PATRELAY,
     {"Empty", "1234", "F"},
     untrustedCertificate,
     0,
     {"Every call to the cloud in this run failed (1 call)", "certificate"},
     kPatientLog},

    // sorvek --help once ran a check and a reindex of the live database.
    {"help", QX_SORVEK, {"--help"}, kAsItIs, 0, {}, ""},
    {"an option", QX_SORVEK, {"-ALL"}, kAsItIs, 2, {"usage: sorvek [TABLES [PACK [NO [YES]]]]\n"}, ""},
    {"five words", QX_SORVEK, {"ALL", "PACK", "NO", "YES", "YES"}, kAsItIs, 2, {"usage: sorvek"}, ""},
    {"an empty folder", QX_SORVEK, {}, emptyFolder, 2, {"Failed to open vDefault.dbf", "vDefault.dbf"}, "Index.Log"},
    {"a missing table",
     QX_SORVEK,
     {},
     [](Site& site) { site.removeTable("vStaff"); },
     2,
     {"qkError( Sorvek )", "File 'vStaff.dbf' does not exist. (vStaff.dbf)"},
     "Index.Log"},
    {"a table open elsewhere",
     QX_SORVEK,
     {},
     [](Site& site) { site.holdExclusively("vPatient"); },
     2,
     {"The Database vPatient.dbf is In Use"},
     "Index.Log"},

    {"help", QX_SCHEMUP, {"-h"}, kAsItIs, 0, {}, ""},
    {"a word", QX_SCHEMUP, {"ALL"}, kAsItIs, 2, {"usage: schemup\n"}, ""},
    {"an empty folder", QX_SCHEMUP, {}, emptyFolder, 2, {"Please report the following message", "vDefault.dbf"}, ""},
    // Laid out line by line on the terminal, and in the step log, which is open by then.
    {"a damaged structure table",
     QX_SCHEMUP,
     {},
     [](Site& site) { site.practice.writeFile("vwStru.dbf", std::string(600, 'x')); },
     2,
     {"Notice: Please report the following message to TESSOR on (02) 5550 1234.\nDo not use Quorlex until the "
      "problem is fixed.\nVersion:  26.1000\nProgram:  Schemup - vwStru.dbf\n",
      "Message:  Not a table."},
     "schemup.txt",
     "Do not use Quorlex until the problem is fixed."},
    {"a table open elsewhere",
     QX_SCHEMUP,
     {},
     [](Site& site) { site.holdExclusively("vCode"); },
     1,
     {"Please close Quorlex in All Workstations first"},
     ""},
};

class Programs : public testing::TestWithParam<Case> {};

TEST_P(Programs, TellWhatEndedThemAndWhere) {
  const Case& c = GetParam();
  Site site;
  c.prepare(site);
  const testkit::Captured result = site.run(c.program, c.words);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  // Only the first word decides. "-v" and "-ALL" are not help, and their usage text is expected on
  // the standard error, whereas help goes to the standard output and leaves the standard error
  // empty.
  const bool help = !c.words.empty() && (c.words[0] == "--help" || c.words[0] == "-h");
  if (help) {
    EXPECT_THAT(result.out, StartsWith("usage: " + fs::path(c.program).filename().string()));
    EXPECT_THAT(result.out, HasSubstr("QUORLEX_FOLDER"));
    EXPECT_EQ(result.err, "");
  }
  for (const std::string& text : c.told) EXPECT_THAT(result.err, HasSubstr(text));
  if (c.told.empty()) {
    EXPECT_EQ(result.err, "");
  }
  if (c.log.empty()) {
    EXPECT_FALSE(site.practice.exists("log")) << "nothing is logged";
    EXPECT_FALSE(site.practice.exists("Index.Log"));
  } else {
    EXPECT_THAT(site.practice.readFile(c.log), HasSubstr(c.logged.empty() ? c.told.front() : c.logged));
  }
  // Holds for every case, fatal ends included. The QuorlexProcessLock.txt of "kept out" is not in
  // this list because the case writes it itself.
  for (const char* marker : {"SyncwellProcessLock.txt", "QuorlexIndexLock.txt"}) {
    EXPECT_FALSE(site.practice.exists(marker)) << marker;
  }
  // Must come before attempts(), which reads VPatient: that is the very table held exclusively in
  // patrelay's "a table open elsewhere".
  site.other.reset();
  if (c.attempts) {
    EXPECT_EQ(site.attempts(), *c.attempts) << "a failure before any send uses no attempt";
  }
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique.
// The program's name in front keeps the several "help" cases apart, and "a wrong key" of patrelay
// becomes patrelay_a_wrong_key.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name = fs::path(info.param.program).filename().string() + "_";
  // The cast is needed because std::isalnum is undefined for a negative char.
  for (const char c : std::string_view(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Programs, testing::ValuesIn(kCases), caseName);

// Started from where it was built, a program finds no practice beside it and says so, before it writes anything.
TEST(Programs, WithoutAFolderRefuseOneThatHoldsNoPractice) {
  // All four get the same three words, though only patrelay takes them. A usage error would also
  // exit with 2, so it is the text below that proves the folder is checked before the words.
  for (const char* program : {QX_SYNCWELL, QX_SORVEK, QX_SCHEMUP, QX_PATRELAY}) {
    const testkit::TempDir tree;
    const fs::path copy = tree.path() / fs::path(program).filename();
    fs::copy_file(program, copy);
    const testkit::Captured result =
        testkit::capture({"env", "-u", "QUORLEX_FOLDER", copy.string(), "Empty", "1", "F"});
    EXPECT_EQ(result.exitCode, 2) << program;
    EXPECT_THAT(result.err, HasSubstr("holds no data folder. Set QUORLEX_FOLDER")) << program;
    // A default-built directory_iterator is the end, so the distance is the number of entries. One
    // entry is the copy, and a log or marker would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()), 1)
        << "only the program itself";
  }
}

}  // namespace
