/*
 * Checks how the configuration object gets its values and how it writes its log. quorlexconfig
 * makes the object, and vConfigInit then fills it from Quorlex.ini, the practice's tables, other
 * files and the environment; readQuorlexIni is also run on its own with short texts. Many results
 * are compared through listProperties, which prints one property a line. The log tests need only
 * the object and follow a log from LogCreate through LogMsg to LogClose.
 */
#include "runtime/configuration.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/files.h"
#include "platform/json.h"
#include "runtime/errors.h"
#include "testkit/practice_fixture.h"
#include "testkit/temp_dir.h"

namespace runtime {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Configuration : public testkit::PracticeFixture {
 protected:
  explicit Configuration(const testkit::PracticeOptions& options = {}) : PracticeFixture(options) {}

  clsQuorlex& made() {
    quorlexconfig(ctx);
    return *ctx.oquorlex_;
  }

  // Loading again keeps nothing from the load before, which the tests that call this in a loop
  // rely on.
  clsQuorlex& loaded() {
    quorlexconfig(ctx);
    vConfigInit(ctx);
    return *ctx.oquorlex_;
  }
};

// One property's line of the listing.
std::string property(const clsQuorlex& configuration, std::string_view name) {
  const std::string listing = listProperties(configuration);
  // The line break in front makes the name match only at the start of a line, and the one added to
  // the listing lets the first line match too.
  const std::string start = "\n" + std::string(name) + " = ";
  const size_t at = ("\n" + listing).find(start);
  if (at == std::string::npos) return "(none)";
  // A match at position p of the lengthened text is at p - 1 of the listing. For the name a and
  // the listing a = 1, the start text has 5 characters, the match is at 0, and the value is read
  // from 4.
  const size_t from = at + start.size() - 1;
  return listing.substr(from, listing.find('\n', from) - from);
}

TEST(ConfigurationTables, EveryPropertyOnceAndEveryKeyOnAPropertyOfItsKind) {
  EXPECT_EQ(quorlexProperties().size(), 195u);
  std::set<std::string_view> names;
  for (const Property& entry : quorlexProperties()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;

  std::set<std::string_view> keyed;
  for (const IniKey& key : quorlexIniKeys()) {
    // These keys set program switches outside the object, so the property table is not expected to
    // name them.
    if (key.property.ends_with('_') || key.property == "f1DoesNothing") continue;
    EXPECT_TRUE(names.contains(key.property)) << key.key;
    keyed.insert(key.property);
  }
  EXPECT_EQ(keyed.size(), 113u);

  // Reading every key with every kind of value: a key on a property of another type would throw.
  const testkit::Practice practice;
  testkit::TestProgram program(practice.folder());
  for (const char* value : {"YES", "NO", "12", "text", ""}) {
    clsQuorlex configuration(program.ctx);
    std::string ini;
    for (const IniKey& key : quorlexIniKeys()) ini += std::string(key.key) + "=" + value + "\n";
    EXPECT_NO_THROW(readQuorlexIni(ini, {}, configuration, *program.ctx.switches)) << value;
  }
}

TEST(ConfigurationTables, QuorlexIni) {
  // Lines are taken in pieces of 254 characters. APPSLOTLINE= uses 12, which leaves 242 of the
  // 300. In another case 254 blanks fill the first piece, and the key behind them is read as a
  // line of its own.
  const std::string longValue(300, 'x');
  // Each case reads one text in one scope and looks at one property. An absent key leaves the
  // default, so graphpoint stays 50, while GRAPH_POINT=many or 0 gives 10 and 25px gives 25.
  // FLUSH_FORCE ignores words other than yes and no, so maybe leaves it true. Many texts are put
  // into capitals, but the e-mail address keeps its letters.
  const struct {
    std::string ini;
    // With several locations, lines before the first section hold for all of them, and a section
    // only for the location it names. AAA therefore takes the 2 from the first line, skips the 3
    // under [BBB], and takes the 4 only under [AAA]. A section [ aaa ] does not match it, but
    // [AAAA] does, by its first three characters.
    IniScope scope;
    std::string name, expected;
  } cases[] = {
      // Values and their kinds
      {"", {}, "fflushforce", ".T."},
      {"FLUSH_FORCE=no", {}, "fflushforce", ".F."},
      {"FLUSH_FORCE=maybe", {}, "fflushforce", ".T."},
      {"GRAPH_POINT=0", {}, "graphpoint", "10"},
      {"GRAPH_POINT=many", {}, "graphpoint", "10"},
      {"GRAPH_POINT=25px", {}, "graphpoint", "25"},
      {"", {}, "graphpoint", "50"},
      {"KESTRIN=NO", {}, "fkestrin", ".T."},
      {"EMAILDEBUG=on", {}, "emaildebug", ".T."},
      {"DEBUG_LEVEL=3", {}, "debuglevel", "3"},
      {"DEBUG_LEVEL=lots", {}, "debuglevel", "0"},
      {"DEBUG_LEVEL=2E22", {}, "debuglevel", std::string(12, '*')},  // wider than the listing's number
      {"DEBUG_LEVEL=2.5", {}, "debuglevel", "2.50"},
      {"GRID_DBL_CLICK=Edit", {}, "dblclick", "\"edit\""},
      {"EMAIL_ADDRESS = Front@Desk.example ", {}, "emailaddr", "\"Front@Desk.example\""},
      {"BRAXLO=abc", {}, "braxlo", "\"ABC\""},
      {"EXPORTFOLDER=[$ts]\\c\\out", {}, "exportfolder", "\"\\\\tsclient\\C\\OUT\\\""},
      {"EXPORTFOLDER=", {}, "exportfolder", "\"Export\\\""},
      {"SUPPLIER_INVOICE_PAYMENT=ab", {}, "supinvpay", "\"AB \""},
      {"SUPPLIER_INVOICE_PAYMENT=abcdef", {}, "supinvpay", "\"ABC\""},
      {"F1HELP=no", {}, "f1help", ".F."},
      {"F1HELP=yes", {}, "f1help", ".T."},
      {"HICAPS=maybe", {}, "fhicaps", ".T."},
      {"HICAPSRECEIPT=yes", {}, "fhicapsrcpt", ".T."},
      {"HCPMEDICARE=YES", {}, "fhcpmedicare", ".T."},
      {"ESSILINK=YES", {}, "fglazenet", ".T."},
      {"ENTER_KEY=NO", {}, "enterconfirm", ".F."},
      {"unknown=1\nDEBUG_LEVEL", {}, "debuglevel", "1"},
      // Lines
      {"  debug_level = 4  \r\n", {}, "debuglevel", "4"},
      {"#DEBUG_LEVEL=4", {}, "debuglevel", "1"},
      {"DEBUG_LEVEL=4\nDEBUG_LEVEL=2", {}, "debuglevel", "2"},
      {"COLLATE=a=b", {}, "collate", "\"A=B\""},
      {"APPSLOTLINE=" + longValue, {}, "appslotline", "\"" + std::string(242, 'X') + "\""},
      {std::string(254, ' ') + "DEBUG_LEVEL=6", {}, "debuglevel", "6"},
      // Sections in a single-location practice: all apply, the last wins
      {"[AAA]\nDEBUG_LEVEL=2\n[BBB]\nDEBUG_LEVEL=3", {}, "debuglevel", "3"},
      // ... and in a multi-location one
      {"DEBUG_LEVEL=2\n[BBB]\nDEBUG_LEVEL=3", {"AAA", true}, "debuglevel", "2"},
      {"DEBUG_LEVEL=2\n[BBB]\nDEBUG_LEVEL=3\n[ aaa ]\nDEBUG_LEVEL=4", {"AAA", true}, "debuglevel", "2"},
      {"DEBUG_LEVEL=2\n[BBB]\nDEBUG_LEVEL=3\n[AAA]\nDEBUG_LEVEL=4", {"AAA", true}, "debuglevel", "4"},
      {"[AAA]\nDEBUG_LEVEL=4\n[BBB]\nDEBUG_LEVEL=3", {"AAA", true}, "debuglevel", "4"},
      {"[AAA]\nDEBUG_LEVEL=4\n[]\nDEBUG_LEVEL=3", {"   ", true}, "debuglevel", "3"},
      {"[AAA]\nDEBUG_LEVEL=4", {"   ", true}, "debuglevel", "1"},
      {"[AA]\nDEBUG_LEVEL=4", {"AA ", true}, "debuglevel", "4"},
      {"[AAAA]\nDEBUG_LEVEL=4", {"AAA", true}, "debuglevel", "4"},
      // A section without its bracket names a location but does not open the sectioned part
      {"[BBB\nDEBUG_LEVEL=4", {"AAA", true}, "debuglevel", "4"},
      {"[AAA]\n[BBB\nDEBUG_LEVEL=4", {"BBB", true}, "debuglevel", "4"},
      {"[AAA]\n[BBB\nDEBUG_LEVEL=4", {"AAA", true}, "debuglevel", "1"},
      // Keys that also take a longer one where texts compare by prefix
      {"FRAMEGALLERY2=abc", {}, "framegallery", "\"\""},
      {"FRAMEGALLERY2=abc", {.prefixKeys = true}, "framegallery", "\"ABC\""},
      {"DEBUG_LEVEL2=5", {.prefixKeys = true}, "debuglevel", "1"},
      {"FRAME_LOCALLY=YES", {}, "fframelocal", ".F."},
      {"FRAME_LOCALLY=YES", {.prefixKeys = true}, "fframelocal", ".T."},
      {"FRAME_LOCATION_EDIT=YES", {.prefixKeys = true}, "fframe_location_edit", ".T."},
  };
  const testkit::Practice practice;
  testkit::TestProgram program(practice.folder());
  for (const auto& test : cases) {
    clsQuorlex configuration(program.ctx);
    IniScope scope = test.scope;
    // Location codes are three characters wide, so a blank location is three blanks; the section
    // [] matches it.
    if (scope.location.empty()) scope.location = "   ";
    readQuorlexIni(test.ini, scope, configuration, *program.ctx.switches);
    EXPECT_EQ(property(configuration, test.name), test.expected) << test.ini;
  }
}

TEST(ConfigurationTables, SwitchesOutsideTheObject) {
  const testkit::Practice practice;
  testkit::TestProgram program(practice.folder());
  clsQuorlex configuration(program.ctx);
  ProgramSwitches switches;
  readQuorlexIni("DBLCLICK=no\nSCALE=no\nHICAPSDIAL=NO\nENTER_KEY=yes", {}, configuration, switches);
  EXPECT_EQ(switches.fdblclick_, false);
  EXPECT_EQ(switches.fformscale_, true);
  EXPECT_EQ(switches.fhicapdial_, false);
  // A switch whose key does not occur stays without a value, which differs from false.
  EXPECT_EQ(switches.fhicaps_, std::nullopt);
  EXPECT_TRUE(switches.confirmMode);
  EXPECT_TRUE(configuration.enterconfirm);
  EXPECT_FALSE(switches.f1DoesNothing);

  for (const char* line : {"F1=off", "F1HELP=NO"}) {
    ProgramSwitches f1;
    readQuorlexIni(line, {}, configuration, f1);
    EXPECT_TRUE(f1.f1DoesNothing) << line;
  }
  readQuorlexIni("HICAPS=no", {}, configuration, switches);
  EXPECT_EQ(switches.fhicaps_, false);
  EXPECT_FALSE(configuration.fhicaps);
}

TEST_F(Configuration, TheLoaderNeedsTheObject) {
  // quorlexconfig was not called, so both functions refuse, show the message once each, and do not
  // make the object themselves.
  EXPECT_FALSE(vConfigInit(ctx));
  EXPECT_FALSE(oquorlex_check(ctx));
  EXPECT_THAT(program.shown, ElementsAre("Please exit out of Quorlex and restart the program !",
                                         "Please exit out of Quorlex and restart the program !"));
  EXPECT_FALSE(ctx.oquorlex_);
}

class WholeConfiguration : public Configuration {
 protected:
  WholeConfiguration()
      : Configuration({.tables = {"vSetup", "vConfig"},
                       .locations = {"NTH", "STH"},
                       .company = "quorum",
                       .ini = "# the practice's settings\r\n"
                              "DEBUG_LEVEL=2\r\n"
                              "COMPANY=Hq Optics\r\n"
                              "EMAIL_ADDRESS=Front@Desk.example\r\n"
                              "[NTH]\r\n"
                              "DEBUG_LEVEL=4\r\n"
                              "[STH]\r\n"
                              "SENDEMAIL=NO\r\n"}) {}
};

TEST_F(WholeConfiguration, MatchesItsListing) {
  ctx.flocation_ = true;
  ctx.slocation_ = "STH";
  practice.update("vDefault", {{"location", "STH"}}, {{"setup1", " solvanta"}});
  // The rows of NTH are there to be passed over: the run's location is STH, and a value taken from
  // the wrong row would change the listing.
  practice.update("vDefault", {{"location", "NTH"}}, {{"setup1", "other"}});
  practice.add("vSetup", {{"location", "STH"}, {"key", "GST_DESCRIPTION_2"}, {"keyvalue", "Taxable: *"}});
  practice.add("vSetup", {{"location", "STH"}, {"key", "LABELFONT"}, {"keyvalue", "Arial"}});
  practice.add("vSetup", {{"location", "STH"}, {"key", "LABELFONTSIZE"}, {"keyvalue", "9"}});
  practice.add("vSetup", {{"location", "STH"}, {"key", "PATIENT_FORM_OFFSET"}, {"keyvalue", "N"}});
  practice.add("vSetup", {{"location", "NTH"}, {"key", "FIELDFONT"}, {"keyvalue", "Courier"}});
  practice.add("vConfig", {{"multidoc", true}});
  practice.writeFile("CLens2.CFG");
  practice.writeFile("XERO.INI");
  // Nineteen characters come first, so that the Y is the 20th, the one the company rules below
  // look at.
  ctx.srights_ = std::string(19, 'S') + "Y";

  ASSERT_TRUE(quorlexconfig(ctx));
  ASSERT_TRUE(vConfigInit(ctx));
  const std::filesystem::path golden = std::filesystem::path(__FILE__).parent_path() / "configuration_listing.txt";
  // With QX_WRITE_GOLDEN set, the stored listing is replaced before it is compared, so that run
  // passes whatever the values are. Look through the changed file before keeping it.
  if (getenv("QX_WRITE_GOLDEN")) platform::writeFile(golden, listProperties(*ctx.oquorlex_));
  EXPECT_EQ(listProperties(*ctx.oquorlex_), platform::readFile(golden));
  EXPECT_FALSE(session.used("cfg"));
  EXPECT_FALSE(session.used("stp"));
  EXPECT_FALSE(session.used("de"));
}

TEST_F(Configuration, HicapsVersionFromTheFileAndTheEnvironment) {
  // The sources are ranked: the environment, then the presence of HICAPS_CONNECT.INI, then
  // Quorlex.ini, then the default. With the first three set, hicaps-v2 from the environment wins,
  // trimmed and in capitals; a blank variable counts as none.
  const struct {
    bool file;
    std::string ini, environment, expected;
    bool connect;
  } cases[] = {
      {false, "", "", "\"HICAPS-CONNECT\"", true},
      {false, "HICAPSVERSION=classic", "", "\"CLASSIC\"", false},
      {true, "HICAPSVERSION=classic", "", "\"HICAPS-CONNECT\"", true},
      {true, "HICAPSVERSION=classic", " hicaps-v2 ", "\"HICAPS-V2\"", false},
      {false, "", "  ", "\"HICAPS-CONNECT\"", true},
  };
  for (const auto& test : cases) {
    practice.writeFile("Quorlex.ini", test.ini);
    // The case before may have left the file, and its presence alone changes the result.
    std::filesystem::remove(practice.path("HICAPS_CONNECT.INI"));
    if (test.file) practice.writeFile("HICAPS_CONNECT.INI");
    ctx.environment["HICAPSVERSION"] = test.environment;
    loaded();
    EXPECT_EQ(property(*ctx.oquorlex_, "hicapsversion"), test.expected) << test.ini << test.environment;
    EXPECT_EQ(ctx.oquorlex_->isHCPConnect(), test.connect);
  }
}

TEST_F(Configuration, CompanyRules) {
  // Either a listed company or a Y as the 20th right makes vcompanyspecial2 answer yes, but the
  // property can differ. S turns off the RRP_NOEDIT=YES of the file but not the rule for Solvanta,
  // and for 7319 an N clears frrpnoedit while vcompanyspecial2 still answers Y.
  const struct {
    std::string company, setup1, ini;
    std::string rights;  // the 20th character
    bool frrpnoedit, loginid;
    std::string rrpnoedit;
  } cases[] = {
      {"", "", "RRP_NOEDIT=YES", "S", false, false, "N"},
      {"", "", "", "Y", true, true, "Y"},
      {"", "", "", "", false, false, "N"},
      {"talvora", "", "", "", true, true, "Y"},
      {"", "7319", "", "N", false, true, "Y"},
      {"", "Solvanta", "", "S", true, true, "Y"},
      {"", "", "COMPANY=7319", "", true, true, "Y"},
  };
  for (const auto& test : cases) {
    practice.update("vDefault", {}, {{"company", test.company}, {"setup1", test.setup1}});
    practice.writeFile("Quorlex.ini", test.ini);
    // Four characters are too few to have a 20th, so YYYY grants nothing here.
    ctx.srights_ = test.rights.empty() ? "YYYY" : std::string(19, 'Y') + test.rights;
    loaded();
    EXPECT_EQ(ctx.oquorlex_->frrpnoedit, test.frrpnoedit) << test.company << test.setup1 << test.ini << test.rights;
    // The type of the answer depends on the name asked for: a logical for LoginId, the text Y or N
    // for RRPNOEDIT.
    EXPECT_EQ(vcompanyspecial2(ctx, "LoginId"), xb::Value(test.loginid));
    EXPECT_EQ(vcompanyspecial2(ctx, "RRPNOEDIT"), xb::Value(test.rrpnoedit));
  }
  EXPECT_EQ(vcompanyspecial2(ctx, "OTHER"), xb::Value(false));
}

TEST_F(Configuration, WithoutAnySourceEveryDefaultHolds) {
  std::filesystem::remove(practice.path("Quorlex.ini"));
  // Constructed but never loaded, so it holds the bare defaults to compare with.
  clsQuorlex fresh(ctx);
  clsQuorlex& configuration = loaded();
  EXPECT_EQ(configuration.gstdesc1, "Total includes GST of $ ");
  EXPECT_EQ(configuration.gstdesc2, "* indicates taxable supply.");
  // Seconds since midnight at the fixture's 16:16:05: 57600 + 960 + 5 = 58565.
  EXPECT_EQ(configuration.filenametime, 16 * 3600 + 16 * 60 + 5);
  // The loader sets these values itself even without a source, so they are evened out before the
  // listings are compared.
  configuration.gstdesc1 = fresh.gstdesc1;
  configuration.gstdesc2 = fresh.gstdesc2;
  configuration.filenametime = configuration.filecorrupttime = 0;
  EXPECT_EQ(listProperties(configuration), listProperties(fresh));

  ctx.scountry_ = "CAN";
  loaded();
  EXPECT_EQ(ctx.oquorlex_->gstdesc1, "Total includes HST of $ ");
}

// A workstation may put a link or a pipe in its place: neither is read, and neither is waited on.
TEST_F(Configuration, AQuorlexIniThatIsNoFileLeavesEveryDefault) {
  // The linked file is a valid one outside the practice folder; if it were read, the version would
  // be CLASSIC.
  const testkit::TempDir outside;
  platform::writeFile(outside.path() / "Quorlex.ini", "HICAPSVERSION=classic\r\n");
  const std::pair<const char*, std::function<void()>> files[] = {
      {"a link",
       [&] { std::filesystem::create_symlink(outside.path() / "Quorlex.ini", practice.path("Quorlex.ini")); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(practice.path("Quorlex.ini").c_str(), 0600), 0); }},
  };
  for (const auto& [what, make] : files) {
    SCOPED_TRACE(what);
    std::filesystem::remove(practice.path("Quorlex.ini"));
    make();
    loaded();
    EXPECT_EQ(property(*ctx.oquorlex_, "hicapsversion"), "\"HICAPS-CONNECT\"");
  }
}

// --- The log ---

class ConfigurationLog : public Configuration {
 protected:
  std::string log(const std::string& name = "schemup.txt") { return practice.readFile(name); }
};

TEST_F(ConfigurationLog, LinesArePaddedStampedAndLevelled) {
  clsQuorlex& configuration = made();
  configuration.LogMsg("not open");
  configuration.LogCreate("schemup.txt");
  EXPECT_EQ(configuration.logfile, ctx.nquorlexlog_);
  EXPECT_GE(configuration.logfile, 0);
  const std::string stamp = " [12/21/26-16:16:05]";
  // A message under 60 characters is padded to 80 before the stamp: 59 letters get 21 blanks. One
  // of 60 gets the stamp at once, and an empty one gives a line without a stamp.
  configuration.LogMsg(std::string(59, 'a'));
  configuration.LogMsg(std::string(60, 'b'));
  configuration.LogMsg("");
  // The level exceeds the default debuglevel of 1, so nothing is written; the same call writes its
  // line once debuglevel is 3.
  configuration.LogMsg("level 3", 3);
  configuration.debuglevel = 3;
  configuration.LogMsg("level 3", 3);
  EXPECT_EQ(log(), std::string(59, 'a') + std::string(21, ' ') + stamp + "\r\n" + std::string(60, 'b') + stamp +
                       "\r\n\r\nlevel 3" + std::string(73, ' ') + stamp + "\r\n");

  EXPECT_TRUE(configuration.LogClose());
  // The handle is held in the object and in ctx.nquorlexlog_, and both must go back to -1, which
  // marks a closed log.
  EXPECT_EQ(configuration.logfile, -1);
  EXPECT_EQ(ctx.nquorlexlog_, -1);
  EXPECT_FALSE(configuration.LogClose());
  configuration.LogMsg("closed");
  EXPECT_THAT(log(), testing::Not(HasSubstr("closed")));

  // The updater continues its log after the reindex program has run.
  configuration.LogOpen();
  configuration.LogMsg("again");
  EXPECT_THAT(log(), testing::EndsWith("\r\nagain" + std::string(75, ' ') + stamp + "\r\n"));
  EXPECT_TRUE(configuration.LogClose());
  EXPECT_TRUE(practice.exists("schemup.txt"));
}

TEST_F(ConfigurationLog, ScreenMessagesAndDebugLines) {
  clsQuorlex& configuration = made();
  configuration.LogCreate("schemup.txt");
  configuration.LogScreenMsg("shown");
  configuration.LogScreenMsg("hidden", 2);
  EXPECT_THAT(program.shown, ElementsAre("shown"));

  // The name passed in is trimmed and matched against this list whatever its letter case. An
  // unlisted name writes nothing but still returns true; a level above debuglevel returns false.
  configuration.debugproc = "VBANKTOT,CALCVAX2";
  // A count of 4 stops before the fifth value. The logical third one leaves no P3, and a JSON
  // object shows only as OBJECT.
  const DebugParam values[] = {" a text ", 12.5, true, platform::Json::object(), "not counted"};
  EXPECT_TRUE(configuration.LogDebug(1, " calcvax2 ", "totals", 4, values));
  EXPECT_TRUE(configuration.LogDebug(1, "other", "totals", 1, values));
  EXPECT_FALSE(configuration.LogDebug(2, "calcvax2", "totals", 1, values));
  const std::string line = "totals : [4] P1='a text' P2=12.50 P4=OBJECT ";
  EXPECT_EQ(log(), line + std::string(80 - line.size(), ' ') + " [12/21/26-16:16:05]\r\n");
  EXPECT_EQ(vDebugMsgCreate("none", 0, values), "none : [0] ");
}

TEST_F(ConfigurationLog, AnUnnamedLogIsCopiedToItsFinalName) {
  ctx.userid_ = " Sorvek ";
  practice.writeFile("User\\old.txt");
  clsQuorlex& configuration = made();
  configuration.LogCreate();
  // The blank location leaves two underscores in a row. The run writes under the name with the
  // time, 16:16:05 as 161605; LogClose then copies that file to the plain name, replacing an older
  // log, and removes it.
  EXPECT_EQ(configuration.logfilename0, "User\\Quorlex_log__Sorvek.txt");
  EXPECT_EQ(configuration.logfilename, "User\\Quorlex_log__Sorvek_161605.txt");
  configuration.LogMsg("kept");
  practice.writeFile("User\\Quorlex_log__Sorvek.txt", "an older run");
  EXPECT_TRUE(configuration.LogClose());
  EXPECT_THAT(log("User\\Quorlex_log__Sorvek.txt"), testing::StartsWith("kept "));
  EXPECT_FALSE(practice.exists("User\\Quorlex_log__Sorvek_161605.txt"));

  ctx.slocation_ = " NT";
  configuration.debuglevel = 5;
  configuration.LogCreate();
  EXPECT_EQ(configuration.logfilename0, "User\\Quorlex_log_NT_Sorvek.txt");
  EXPECT_TRUE(configuration.LogClose());
  EXPECT_TRUE(practice.exists("User\\Quorlex_log_NT_Sorvek_161605.txt")) << "kept from debug level 5";
  EXPECT_TRUE(practice.exists("User\\Quorlex_log_NT_Sorvek.txt"));
}

TEST_F(ConfigurationLog, ACopyThatFailsLosesNeitherFile) {
  ctx.userid_ = "Sorvek";
  practice.writeFile("User\\Quorlex_log__Sorvek.txt\\in the way");  // the final name is a folder
  clsQuorlex& configuration = made();
  configuration.LogCreate();
  configuration.LogMsg("this run");
  // A failed copy must keep the timed file, which holds the messages of this run. LogClose still
  // gives up the handle although it returns false.
  EXPECT_FALSE(configuration.LogClose());
  EXPECT_EQ(configuration.logfile, -1);
  EXPECT_THAT(log("User\\Quorlex_log__Sorvek_161605.txt"), testing::StartsWith("this run "));
  EXPECT_TRUE(practice.exists("User\\Quorlex_log__Sorvek.txt\\in the way"));
  EXPECT_THAT(program.shown.back(), HasSubstr("Failed to copy the log"));
}

TEST_F(ConfigurationLog, ALogThatCannotBeCreatedWritesNothing) {
  clsQuorlex& configuration = made();
  // The folder is not made for the caller: the handle stays -1, and later messages are dropped
  // without an error.
  configuration.LogCreate("missing\\schemup.txt");
  EXPECT_THAT(program.shown, ElementsAre("Failed to open Log File='missing\\schemup.txt' LogFile=-1"));
  EXPECT_EQ(configuration.logfile, -1);
  configuration.LogMsg("lost");
  EXPECT_FALSE(configuration.LogClose());
  EXPECT_FALSE(practice.exists("missing"));
}

TEST_F(ConfigurationLog, TheShownLogAfterClosing) {
  clsQuorlex& configuration = made();
  // With debugshow on, LogClose shows the full path of the log it has just closed.
  configuration.debugshow = true;
  configuration.LogCreate("schemup.txt");
  EXPECT_TRUE(configuration.LogClose());
  EXPECT_THAT(program.shown, ElementsAre(practice.path("schemup.txt").string()));
}

}  // namespace
}  // namespace runtime
