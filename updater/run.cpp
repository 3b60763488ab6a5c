#include "updater/run.h"
#include "runtime/configuration.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/handlers.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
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

// The reindex program, when it is in the program folder. A run that ended on an error of its own ends the update.
void runSorvek(Context& ctx, const Steps& steps, const std::vector<std::string>& words) {
  if (!ctx.fileExists("sorvek.exe") || !steps.sorvek) return;
  if (steps.sorvek(ctx, words) == runtime::kEndedByError) {
    DeleteLogFile(ctx, "error");
    runtime::qkuspend();
  }
}

void reopenLog(Context& ctx) {
  if (!ctx.oquorlex_) runtime::quorlexconfig(ctx);
  ctx.oquorlex_->logfilename = ctx.oquorlex_->logfilename0 = kLog;
  ctx.oquorlex_->LogOpen();
}

void runMigrations(Context& ctx, RunState& run, const Steps& steps) {
  for (const Migration& migration : steps.migrations) {
    if (migration.guard && !migration.guard(ctx)) continue;
    migration.step(ctx, run);
  }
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
  step(ctx, run);
  vDEFlagSet(ctx, position, value);
}

bool runUpdate(Context& ctx, RunState& run, const Steps& steps) {
  setUp(ctx);
  const HandlerInForce runWide(ctx, startUpHandler(run));
  run.show("Quorlex Update " + timeOfDay(ctx));

  if (!haveDatabaseAlone(ctx, run)) return false;
  // Only now that nobody else has the database: the index of the workstations' consult view goes.
  removeIfThere(ctx, "data\\vwci.dbf");

  ctx.errorHandler = startUpHandler(run);
  ctx.scountry_ = xb::upper(std::string(platform::trim(firstDefaultsRow(ctx).text("country"))));
  ctx.session.close("de");
  runtime::vpathset(ctx);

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

  runtime::quorlexconfig(ctx);
  runtime::vConfigInit(ctx);
  ctx.oquorlex_->LogCreate(kLog);
  logStep(ctx, "Schemup Cobalt : started on " + ctx.folder().string());

  openContainer(ctx, run);
  if (run.ferror) {
    DeleteLogFile(ctx, "error");
    return false;
  }

  ctx.errorHandler = startUpHandler(run);
  if (!ctx.fileExists(kStandardName)) {
    run.show("Database structure TABLE 'vwStru.dbf' is absent");
  } else {
    run.show(std::string("Using ") + kStandardName);
    if (!vUpdateX(ctx, run, kStandardName)) {
      DeleteLogFile(ctx, "error");
      return false;
    }
  }

  for (const char* extension : {".dbf", ".fpt"}) {
    const std::string shortName = std::string("data\\wdocum~1") + extension;
    const std::string longName = std::string("data\\wdocument") + extension;
    if (ctx.fileExists(shortName) && !ctx.fileExists(longName)) {
      fs::rename(ctx.path(shortName), ctx.path(shortName).parent_path() / (std::string("wdocument") + extension));
    }
  }
  removeIfThere(ctx, "SyncwellProcessLock.txt");

  ctx.oquorlex_->LogClose();
  // The structure pass leaves every table without its index, which only the reindex program builds again: the
  // migrations must not run without it.
  if (!ctx.fileExists("sorvek.exe")) {
    reopenLog(ctx);
    const std::string text =
        "sorvek.exe is not in the program folder, so the tables cannot be indexed. The update "
        "stops before the data migrations: put sorvek.exe into the program folder and run the "
        "update again.";
    logStep(ctx, text);
    ctx.oquorlex_->LogClose();
    ctx.notifier.show(text, "Quorlex Update");
    run.show(text);
    DeleteLogFile(ctx, "error");
    return false;
  }
  runSorvek(ctx, steps, kFirstReindex);
  reopenLog(ctx);
  ctx.srights_ = "SCHEMUP";
  // The migrations run under the general handler, as every call of the table opener puts it in force.
  ctx.errorHandler = runtime::qkErrorX;

  runMigrations(ctx, run, steps);

  logStep(ctx, "Schemup Cobalt : Sorvek 2 start at " + timeOfDay(ctx));
  logStep(ctx, "Schemup Cobalt : exit on " + xb::dtoc(ctx.clock.today(), ctx.session.settings().dates) + " " +
                   timeOfDay(ctx));
  ctx.oquorlex_->LogClose();
  runSorvek(ctx, steps, kSecondReindex);
  ctx.srights_ = "SCHEMUP";

  ctx.session.closeAll();
  runtime::vopendb(ctx, "DE");
  runOnce(ctx, run, 99, 'Y', steps.VerifyBPRefund);
  runOnce(ctx, run, 51, 'Y', steps.vUserConsultYes);
  ctx.session.closeAll();
  steps.vCodeCheck(ctx, run);
  ctx.session.closeAll();

  stampVersion(ctx, run);
  vFileUpdate(ctx, run, steps);
  if (ctx.scountry_ == "CAN") steps.BillCostCheck(ctx, run);
  if (ctx.oquorlex_ && ctx.oquorlex_->debugshow) run.show("Display Update Log");

  const HandlerInForce none(ctx, nullptr);
  run.show("");
  if (!run.failures.empty()) {
    run.show("These tables could not be brought to the new structure (see schemup.txt):");
    for (const std::string& failure : run.failures) run.show("  " + failure);
  }
  run.show("Update has been completed " + timeOfDay(ctx));
  run.show("Press any key to continue ........ ");
  DeleteLogFile(ctx);
  return run.failures.empty();
}

bool schemupMain(Context& ctx, runtime::Words words) {
  if (!words.empty()) runtime::endWithUsage("schemup");
  RunState run;
  run.screen = [](const std::string& line) { std::cout << line << std::endl; };
  if (!ctx.notifier.log) ctx.notifier.log = [](const std::string& text) { std::cout << text << std::endl; };
  if (!ctx.notifier.debugLog) ctx.notifier.debugLog = [](const std::string& text) { std::cout << text << std::endl; };
  return runUpdate(ctx, run);
}

}  // namespace updater
