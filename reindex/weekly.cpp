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

void notBuilt(Run& run, const std::string& step) {
  run.ctx.notifier.debug(step + " is not built yet");
  run.log.write(step + " is not built yet");
}

// The consult-reference checks and the repairs of later work: each is an empty step at its place.
void vcCheck(Run& run) { notBuilt(run, "vcCheck"); }
void vConCheck(Run& run) { notBuilt(run, "vConCheck"); }
void vvConRefCheck(Run& run) { notBuilt(run, "vvConRefCheck"); }
void vConRefCheck(Run& run) { notBuilt(run, "vConRefCheck"); }
void VerifyDB(Run& run) { notBuilt(run, "VerifyDB"); }
void vHICPayCheck(Run& run) { notBuilt(run, "vHICPayCheck"); }
void vFrameBrand(Run& run) { notBuilt(run, "vFrameBrand"); }
void vLensUse(Run& run) { notBuilt(run, "vLensUse"); }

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

void runWeeklySteps(Run& run) {
  if (run.words.fcheckvc) {
    vcCheck(run);
    vConCheck(run);
    vvConRefCheck(run);
    vConRefCheck(run);
    VerifyDB(run);
  }
  const runtime::HandlerInForce maintenance(
      run.ctx, [&run](Context&, const runtime::RunError& error) { return qkErrorXX1(run, error); });
  vHICPayCheck(run);
  vFrameBrand(run);
  vLensUse(run);
  run.ctx.session.closeAll();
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
