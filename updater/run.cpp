#include "updater/run.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/handlers.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "schema/indexes.h"
#include "schema/tables.h"
#include "updater/handlers.h"
#include "updater/release_files.h"
#include "updater/structure.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;
using runtime::HandlerInForce;

constexpr char kLog[] = "schemup.txt";
constexpr const char* kCentralTables[] = {"vDefault", "vPatient", "vCode", "vConsult", "vSpec"};

void removeIfThere(Context& ctx, const std::string& name) {
  std::error_code ignored;
  if (ctx.fileExists(name)) fs::remove(ctx.path(name), ignored);
}

void setUp(Context& ctx) {
  ctx.session.closeAll();
  xb::Settings& settings = ctx.session.settings();
  settings.hideDeleted = false;
  settings.exclusive = true;
  settings.dates.order = xb::DateOrder::Dmy;
  settings.dates.century = true;
  settings.searchPath = {"Data", "Documents", "Prgs", "Reports", "Forms", "Libs", "Menus", "Graphics"};
  ctx.sprog_ = ctx.sproc_ = "Schemup";
  ctx.srights_ = "SCHEMUP";
  ctx.userid_ = "upd";
  ctx.slocation_ = runtime::kAllLocations;
  ctx.flocation_ = runtime::vmultibranch(ctx);
  ctx.fdebug_ = false;
}

// Opens each central table exclusively and closes it again. False when one of them is not ours alone.
bool haveDatabaseAlone(Context& ctx, RunState& run) {
  const HandlerInForce testing(ctx, exclusiveTestHandler(run));
  for (const char* table : kCentralTables) {
    const std::string path = std::string("data\\") + table;
    const auto failure = runtime::guarded(ctx, [&] {
      try {
        ctx.session.use(path, {.alias = "excl", .mode = xb::OpenMode::Exclusive});
      } catch (const xb::Error& error) {
        if (error.number() != xb::err::StructuralCdxMissing) throw;
        ctx.session.use(path, {.alias = "excl", .mode = xb::OpenMode::Exclusive, .withoutIndex = true});
      }
      ctx.session.close("excl");
    });
    if (failure) DBExclError(ctx, run, *failure);
    if (run.ferror) {
      DeleteLogFile(ctx, "error");
      return false;
    }
  }
  return true;
}

xb::WorkArea& firstDefaultsRow(Context& ctx) {
  runtime::vopendb(ctx, "DE");
  xb::WorkArea& de = ctx.session.area("de");
  de.setOrder("");
  de.goTop();
  return de;
}

void openContainer(Context& ctx, RunState& run) {
  if (ctx.session.container()) return;
  const HandlerInForce opening(ctx, exclusiveTestHandler(run));
  if (const auto failure = runtime::guarded(ctx, [&] { ctx.session.openContainer("data\\Quorlex"); })) {
    DBExclError(ctx, run, *failure);
  }
}

const std::vector<std::string> kFirstReindex = {"ALL", "NO", "YES", "YES"};
const std::vector<std::string> kSecondReindex = {"ALL", "NO", "NO", "YES"};

// The reindex program, when it is in the program folder: kSucceeded when it is not. A run that ended on an error of
// its own ends the update.
runtime::ExitCode runSorvek(Context& ctx, const Steps& steps, const std::vector<std::string>& words) {
  if (!ctx.fileExists("sorvek.exe") || !steps.sorvek) return runtime::kSucceeded;
  const runtime::ExitCode status = steps.sorvek(ctx, words);
  if (status == runtime::kEndedByError) {
    DeleteLogFile(ctx, "error");
    runtime::qkuspend();
  }
  return status;
}

void reopenLog(Context& ctx) {
  if (!ctx.oquorlex_) runtime::quorlexconfig(ctx);
  ctx.oquorlex_->logfilename = ctx.oquorlex_->logfilename0 = kLog;
  ctx.oquorlex_->LogOpen();
}

// Ends the run before the migrations, whose seeks need the tags that the reindex run builds: says why in the step log
// (closed at this point), in a message and on the screen. Gives false.
bool stopBeforeMigrations(Context& ctx, RunState& run, const std::string& why) {
  const std::string text = why +
                           " The update stops before the data migrations and stamps no version: run it again "
                           "once that is mended.";
  reopenLog(ctx);
  logStep(ctx, text);
  ctx.oquorlex_->LogClose();
  ctx.notifier.alarm(text, "Quorlex Update");
  run.show(text);
  DeleteLogFile(ctx, "error");
  return false;
}

// The tables of the data folder that have index tags by their definition but no index file: the structure pass
// leaves every table it checked so, and only the reindex program builds the tags again.
std::vector<std::string> tablesWithoutTags(Context& ctx) {
  std::vector<std::string> names;
  for (const schema::TableDefinition& table : schema::tables()) {
    if (table.kind == schema::TableKind::Release) continue;  // a source of rows, never sought
    const std::string file = "data\\" + table.name;
    if (!ctx.fileExists(file + ".dbf") || ctx.fileExists(file + ".cdx")) continue;
    if (!schema::tagsOf(table.name).empty()) names.push_back(table.name);
  }
  return names;
}

// --- The steps of the run, in their order ---

// The exclusive-use test and the run-wide values it allows. False when another workstation has the database.
bool startRun(Context& ctx, RunState& run) {
  run.show("Quorlex Update " + timeOfDay(ctx));
  if (!haveDatabaseAlone(ctx, run)) return false;
  // Only now that nobody else has the database: the index of the workstations' consult view goes.
  removeIfThere(ctx, "data\\vwci.dbf");
  ctx.errorHandler = startUpHandler(run);
  ctx.scountry_ = xb::upper(std::string(platform::trim(firstDefaultsRow(ctx).text("country"))));
  ctx.session.close("de");
  runtime::vpathset(ctx);
  return true;
}

// The backup of the main program and the new reindex program, before anything of the database changes.
void backUpAndSwapPrograms(Context& ctx, RunState& run) {
  platform::makeFolders(ctx.folder(), "backup");
  if (ctx.fileExists("QX480.exe")) replaceWithCopy(ctx, "QX480.exe", QX480BackupName(ctx));
  if (ctx.fileExists("SorvekX.exe")) {
    replaceWithCopy(ctx, "SorvekX.exe", "sorvek.exe");
    removeIfThere(ctx, "SorvekX.exe");
  }
  platform::makeFolders(ctx.folder(), "data\\save");
  platform::makeFolders(ctx.folder(), "Documents\\LetterInsert");
  run.nchange = 0;
  run.ferror = false;
  removeIfThere(ctx, "Quorlex480.txt");
  removeIfThere(ctx, "mendal.exe");
}

void createStepLog(Context& ctx) {
  runtime::quorlexconfig(ctx);
  runtime::vConfigInit(ctx);
  ctx.oquorlex_->LogCreate(kLog);
  logStep(ctx, "Schemup Cobalt : started on " + ctx.folder().string());
}

// The container and the structure pass. False when the run must end: the container would not open, or a table is to
// be restored from its save folder.
bool bringStructuresToTheStandard(Context& ctx, RunState& run) {
  openContainer(ctx, run);
  if (run.ferror) {
    DeleteLogFile(ctx, "error");
    return false;
  }
  ctx.errorHandler = startUpHandler(run);
  if (!ctx.fileExists(kStandardName)) {
    run.show("Database structure TABLE 'vwStru.dbf' is absent");
    return true;
  }
  run.show(std::string("Using ") + kStandardName);
  if (vUpdateX(ctx, run, kStandardName)) return true;
  DeleteLogFile(ctx, "error");
  return false;
}

void restoreDocumentTableNames(Context& ctx) {
  for (const char* extension : {".dbf", ".fpt"}) {
    const std::string shortName = std::string("data\\wdocum~1") + extension;
    const std::string longName = std::string("data\\wdocument") + extension;
    if (ctx.fileExists(shortName) && !ctx.fileExists(longName)) {
      fs::rename(ctx.path(shortName), ctx.path(shortName).parent_path() / (std::string("wdocument") + extension));
    }
  }
}

// The first reindex run, which gives the tables their tags again. False when the run must end before the migrations:
// the tables are without tags and the reindex program is missing, or it did not index them.
bool indexForTheMigrations(Context& ctx, RunState& run, const Steps& steps) {
  removeIfThere(ctx, "SyncwellProcessLock.txt");
  ctx.oquorlex_->LogClose();
  if (!ctx.fileExists("sorvek.exe")) {
    const std::vector<std::string> untagged = tablesWithoutTags(ctx);
    if (!untagged.empty()) {
      const std::string tables = untagged.size() == 1
                                     ? untagged.front() + ", which has lost its index tags,"
                                     : "the " + std::to_string(untagged.size()) +
                                           " tables that lost their index tags (" + untagged.front() + " and others)";
      return stopBeforeMigrations(ctx, run,
                                  "sorvek.exe is not in the program folder, so " + tables + " cannot be indexed.");
    }
  } else if (runSorvek(ctx, steps, kFirstReindex) != runtime::kSucceeded) {
    return stopBeforeMigrations(ctx, run,
                                "The reindex run did not index the tables: its message, and Index.Log when it got that "
                                "far, say why.");
  }
  reopenLog(ctx);
  ctx.srights_ = "SCHEMUP";
  return true;
}

void runMigrations(Context& ctx, RunState& run, const Steps& steps) {
  // The migrations run under the general handler, as every call of the table opener puts it in force.
  ctx.errorHandler = runtime::qkErrorX;
  for (const Migration& migration : steps.migrations) {
    if (migration.guard && !migration.guard(ctx, run)) continue;
    migration.step(ctx, run);
  }
}

// The step log ends here; the second reindex run follows.
void reindexAfterTheMigrations(Context& ctx, RunState& run, const Steps& steps) {
  logStep(ctx, "Schemup Cobalt : Sorvek 2 start at " + timeOfDay(ctx));
  logStep(ctx, "Schemup Cobalt : exit on " + xb::dtoc(ctx.clock.today(), ctx.session.settings().dates) + " " +
                   timeOfDay(ctx));
  ctx.oquorlex_->LogClose();
  if (runSorvek(ctx, steps, kSecondReindex) != runtime::kSucceeded) {
    stepNotRun(ctx, run, "sorvek", "(the second reindex run) did not index the tables");
  }
  ctx.srights_ = "SCHEMUP";
}

void oneTimeRepairsAndCodeCheck(Context& ctx, RunState& run, const Steps& steps) {
  ctx.session.closeAll();
  runtime::vopendb(ctx, "DE");
  runOnce(ctx, run, 99, 'Y', steps.VerifyBPRefund);
  runOnce(ctx, run, 51, 'Y', steps.vUserConsultYes);
  ctx.session.closeAll();
  steps.vCodeCheck(ctx, run);
  ctx.session.closeAll();
}

void stampVersion(Context& ctx, RunState& run) {
  run.show("Updating version in vDefault");
  xb::WorkArea& de = firstDefaultsRow(ctx);
  if (!de.eof()) {
    xb::FieldValues values{{"qx480", run.nversion}};
    const double rollover = de.number("rollover");
    if (rollover != 0 && rollover < ctx.clock.today().ymd().year - 2000 + 1) values.push_back({"rollover", 0});
    de.replace(values);
  }
  ctx.session.close("de");
}

void showList(const RunState& run, const std::string& heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  run.show(heading);
  for (const std::string& line : lines) run.show("  " + line);
}

// True when every step came through.
bool endRun(Context& ctx, RunState& run) {
  const HandlerInForce none(ctx, nullptr);
  run.show("");
  showList(run, "These tables could not be brought to the new structure (see schemup.txt):", run.failures);
  showList(run, "These steps did not run:", run.notRun);
  run.show("Update has been completed " + timeOfDay(ctx));
  run.show("Press any key to continue ........ ");
  DeleteLogFile(ctx);
  return run.failures.empty() && run.notRun.empty();
}

}  // namespace

bool vDEFlagCheck(Context& ctx, int position, char value) {
  const std::string flag = firstDefaultsRow(ctx).text("flag");
  return position >= 1 && static_cast<size_t>(position) <= flag.size() && flag[position - 1] == value;
}

void vDEFlagSet(Context& ctx, int position, char value) {
  xb::WorkArea& de = firstDefaultsRow(ctx);
  std::string flag = de.text("flag");
  if (de.eof() || position < 1 || static_cast<size_t>(position) > flag.size()) return;
  flag[position - 1] = value;
  de.replace("flag", flag);
}

void runOnce(Context& ctx, RunState& run, int position, char value, const Step& step) {
  if (vDEFlagCheck(ctx, position, value)) return;
  const size_t notRunBefore = run.notRun.size();
  step(ctx, run);
  if (run.notRun.size() == notRunBefore) vDEFlagSet(ctx, position, value);
}

bool runUpdate(Context& ctx, RunState& run, const Steps& steps) {
  setUp(ctx);
  const HandlerInForce runWide(ctx, startUpHandler(run));
  if (!startRun(ctx, run)) return false;
  backUpAndSwapPrograms(ctx, run);
  createStepLog(ctx);
  if (!bringStructuresToTheStandard(ctx, run)) return false;
  restoreDocumentTableNames(ctx);
  if (!indexForTheMigrations(ctx, run, steps)) return false;
  runMigrations(ctx, run, steps);
  reindexAfterTheMigrations(ctx, run, steps);
  oneTimeRepairsAndCodeCheck(ctx, run, steps);
  stampVersion(ctx, run);
  vFileUpdate(ctx, run, steps);
  if (ctx.scountry_ == "CAN") steps.BillCostCheck(ctx, run);
  if (ctx.oquorlex_ && ctx.oquorlex_->debugshow) run.show("Display Update Log");
  return endRun(ctx, run);
}

bool schemupMain(Context& ctx, runtime::Words words) {
  if (!words.empty()) runtime::endWithUsage(kSchemupUsage);
  RunState run;
  run.screen = [](const std::string& line) { std::cout << line << std::endl; };
  // Messages are shown on the screen, a line of the terminal for each of their lines; what ends the run is also
  // logged in schemup.txt while that is open.
  if (!ctx.notifier.echo) ctx.notifier.echo = &std::cout;
  if (!ctx.notifier.debugLog) ctx.notifier.debugLog = [](const std::string& text) { std::cout << text << std::endl; };
  ctx.notifier.errorLog = [&ctx](const std::string& text) {
    if (!ctx.oquorlex_ || ctx.oquorlex_->logfile < 0) return;
    std::istringstream lines(runtime::withTerminalLineEnds(text));
    for (std::string line; std::getline(lines, line);) ctx.oquorlex_->LogMsg(line);
  };
  return runUpdate(ctx, run);
}

}  // namespace updater
