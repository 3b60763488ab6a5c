#include "reindex/weekly.h"

#include <functional>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"
#include "reindex/check.h"
#include "reindex/consult_checks.h"
#include "reindex/consult_validations.h"
#include "reindex/consult_view.h"
#include "reindex/maintenance.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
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

// A consult-reference check or VerifyDB: an error ends the step, which is then logged and not done, and the run goes
// on with the next one.
bool weeklyStep(Run& run, std::string_view name, const std::function<bool()>& step) {
  bool done = false;
  const std::optional<runtime::RunError> error = runtime::guarded(run.ctx, [&] { done = step(); });
  if (!error) return done;
  const std::string line = std::string(name) + "() : Error " + std::to_string(error->number) + " " + error->message +
                           (error->details.empty() ? "" : " (" + error->details + ")");
  run.ctx.notifier.show(line);
  qkMsg(run.log, line);
  run.ctx.session.closeAll();
  return false;
}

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
    // The consult checks share one view of the consult tables, read once, while it stands for them.
    run.ctx.session.closeAll();
    run.consults = ConsultView::read(run.ctx);
    const runtime::OnExit viewDone(run.ctx, [&run] { run.consults.reset(); });
    // Each runs whether or not the one before it did.
    done = weeklyStep(run, "vcCheck", [&] {
      vcCheck(run, true, &run.log);
      return true;
    }) && done;
    done = weeklyStep(run, "vConCheck", [&] {
      vConCheck(run);
      return true;
    }) && done;
    done = weeklyStep(run, "vvConRefCheck", [&] {
      vvConRefCheck(run, true);
      return true;
    }) && done;
    done = weeklyStep(run, "vConRefCheck", [&] { return vConRefCheck(run); }) && done;
    done = weeklyStep(run, "VerifyDB", [&] { return VerifyDB(run); }) && done;
  }
  // These go on after an error that the handler passes over; such an error, or one that still ends a repair, keeps
  // the weekly date from being stored.
  bool failed = false;
  const runtime::HandlerInForce maintenance(run.ctx, [&run, &failed](Context&, const runtime::RunError& error) {
    const xb::Recovery recovery = qkErrorXX1(run, error);
    if (recovery != xb::Recovery::Retry) failed = true;
    return recovery;
  });
  const std::pair<const char*, bool (*)(Run&)> repairs[] = {
      {"vHICPayCheck", vHICPayCheck}, {"vFrameBrand", vFrameBrand}, {"vLensUse", vLensUse}};
  for (const auto& [name, repair] : repairs) {
    try {
      done = repair(run) && done;
    } catch (const std::exception& error) {
      const std::string line = std::string(name) + "() : " + error.what();
      run.ctx.notifier.show(line);
      qkMsg(run.log, line);
      run.ctx.session.closeAll();
      failed = true;
    }
  }
  run.ctx.session.closeAll();
  return done && !failed;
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
