#include "reindex/weekly.h"

#include "platform/files.h"
#include "platform/text.h"
#include "reindex/check.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/text.h"

namespace reindex {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr int kDaysBetweenChecks = 7;
constexpr int kExchangeFileDays = 42;

xb::WorkArea& openLog(Context& ctx) {
  xb::WorkArea& vlog = ctx.session.use("vvLog", {.alias = "vlog"});
  if (vlog.reccount() == 0) vlog.append();
  vlog.setOrder("");
  vlog.goTop();
  return vlog;
}

// A step that is not built did not run: false, so that the weekly date stays and the next run takes it again.
bool notBuilt(Run& run, const std::string& step) {
  run.ctx.notifier.debug(step + " is not built yet");
  qkMsg(run.log, step + " is not built yet");
  return false;
}

// The consult-reference checks and the repairs of later work, each a step at its place that gives true once it has
// run to its end.
bool vcCheck(Run& run) { return notBuilt(run, "vcCheck"); }
bool vConCheck(Run& run) { return notBuilt(run, "vConCheck"); }
bool vvConRefCheck(Run& run) { return notBuilt(run, "vvConRefCheck"); }
bool vConRefCheck(Run& run) { return notBuilt(run, "vConRefCheck"); }
bool VerifyDB(Run& run) { return notBuilt(run, "VerifyDB"); }
bool vHICPayCheck(Run& run) { return notBuilt(run, "vHICPayCheck"); }
bool vFrameBrand(Run& run) { return notBuilt(run, "vFrameBrand"); }
bool vLensUse(Run& run) { return notBuilt(run, "vLensUse"); }

// "" for a single-location practice, else the code and a backslash.
std::string level(std::string_view location) {
  const std::string trimmed(platform::trim(location));
  return trimmed.empty() ? std::string() : trimmed + "\\";
}

void deleteOld(Run& run, const std::string& folder, const std::string& wildcard) {
  Context& ctx = run.ctx;
  const fs::path path = ctx.path(folder);
  const xb::Date today = ctx.clock.today();
  for (const platform::FileInfo& file : platform::listFiles(path, wildcard)) {
    if (file.isFolder) continue;
    const xb::Date modified = ctx.clock.localTime(file.modified).date();
    if (modified.jd < today.jd - kExchangeFileDays) fs::remove(file.path);
  }
}

}  // namespace

bool vLastIndexDateCheck(Run& run) {
  Context& ctx = run.ctx;
  xb::WorkArea& vlog = openLog(ctx);
  const xb::Date last = vlog.date("lastindex");
  const bool due = last.empty() || ctx.clock.today().jd > last.jd + kDaysBetweenChecks;
  if (!due) ctx.notifier.show("vLastIndexDateCheck() : Last check " + runtime::vdtoc(last));
  ctx.session.close("vlog");
  return due;
}

void vLastIndexDateUpdate(Run& run) {
  Context& ctx = run.ctx;
  xb::WorkArea& vlog = openLog(ctx);
  vlog.replace("lastindex", ctx.clock.today());
  ctx.session.close("vlog");
}

bool runWeeklySteps(Run& run) {
  bool done = true;
  if (run.words.fcheckvc) {
    // Each runs whether or not the one before it did.
    for (bool (*check)(Run&) : {vcCheck, vConCheck, vvConRefCheck, vConRefCheck, VerifyDB}) done = check(run) && done;
  }
  const runtime::HandlerInForce maintenance(
      run.ctx, [&run](Context&, const runtime::RunError& error) { return qkErrorXX1(run, error); });
  for (bool (*repair)(Run&) : {vHICPayCheck, vFrameBrand, vLensUse}) done = repair(run) && done;
  run.ctx.session.closeAll();
  return done;
}

bool DeleteOrderJsonFileJob(Run& run, std::string_view location, std::string_view kind) {
  const std::string under = kind == "order" || kind == "ready" || kind == "contactlens"
                                ? "syncwell\\"
                                : "syncwell\\" + std::string(kind) + "\\";
  deleteOld(run, under + level(location), std::string(kind) + "*.json");
  return true;
}

bool DeleteArchiveFiles(Run& run, std::string_view location, std::string_view kind) {
  if (kind == "status") {
    deleteOld(run, "syncwell\\status\\Archive_Json", "*.json");
  } else {
    deleteOld(run, "syncwell\\" + std::string(kind) + "\\" + level(location) + "archive", "*.json");
  }
  return true;
}

bool DeleteOrderJsonFile(Run& run) {
  Context& ctx = run.ctx;
  if (!fs::is_directory(ctx.path("syncwell"))) return true;
  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  std::vector<std::string> locations;
  for (de.goTop(); !de.eof(); de.skip()) locations.push_back(de.text("location"));
  runtime::vdefaultclose(ctx, opened);
  for (const std::string& location : locations) {
    for (const char* kind : {"order", "ready", "contactlens", "patient", "consult", "clJob", "specJob"}) {
      DeleteOrderJsonFileJob(run, location, kind);
    }
    for (const char* kind : {"patient", "consult", "status"}) DeleteArchiveFiles(run, location, kind);
  }
  return true;
}

}  // namespace reindex
