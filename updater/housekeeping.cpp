#include "updater/housekeeping.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/mail_settings.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "updater/release_files.h"
#include "xbase/text.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr int kExchangeFileDays = 90;
constexpr double kMailLockSeconds = 3;

// The kinds whose exchange files lie in syncwell\ itself, beside the kinds' own folders.
bool inConnectorFolder(std::string_view kind) { return kind == "order" || kind == "ready" || kind == "contactlens"; }

bool isExchangeKind(std::string_view kind) {
  for (std::string_view known : kExchangeKinds) {
    if (kind == known) return true;
  }
  return false;
}

bool isArchiveKind(std::string_view kind) {
  for (std::string_view known : kArchiveKinds) {
    if (kind == known) return true;
  }
  return false;
}

// "" for the blank location, else the code and a backslash; nothing for a code that is no plain folder name.
std::optional<std::string> locationLevel(std::string_view location) {
  const std::string code(platform::trim(location));
  if (code.empty()) return std::string();
  if (!platform::isPlainFileName(code)) return std::nullopt;
  return code + "\\";
}

// Deletes the folder's files of the pattern whose last change was on a day before today minus 90 days. A file that
// cannot be deleted stays.
void deleteOlderFiles(Context& ctx, const std::string& folder, const std::string& wildcard) {
  const xb::Date today = ctx.clock.today();
  for (const platform::FileInfo& file : platform::listFiles(ctx.path(folder), wildcard)) {
    if (file.isFolder) continue;
    if (ctx.clock.localTime(file.modified).date().jd >= today.jd - kExchangeFileDays) continue;
    std::error_code ignored;
    fs::remove(file.path, ignored);
  }
}

// Copies a file of the release's etc\ into the program folder; false, with a line in the step log, when that failed.
bool installFromEtc(Context& ctx, const std::string& name) {
  if (const auto failure = runtime::guarded(ctx, [&] { replaceWithCopy(ctx, "etc\\" + name, name); })) {
    logStep(ctx, "Cannot copy etc\\" + name + ": " + failure->message);
    return false;
  }
  return true;
}

// Whether a row of the open table has the e-ordering system TRS.
bool ordersThroughTrs(xb::WorkArea& area) {
  area.setOrder("");
  return area.locate([&] { return xb::upper(area.trimmed("eos")) == "TRS"; });
}

}  // namespace

bool DeleteOrderJsonFileJob(Context& ctx, std::string_view location, std::string_view kind) {
  const std::optional<std::string> level = locationLevel(location);
  if (!level) return true;
  const bool ownFolder = isExchangeKind(kind) && !inConnectorFolder(kind);
  const std::string folder = ownFolder ? "syncwell\\" + std::string(kind) + "\\" : std::string("syncwell\\");
  deleteOlderFiles(ctx, folder + *level, std::string(kind) + "*.json");
  return true;
}

bool DeleteArchiveFiles(Context& ctx, std::string_view location, std::string_view kind) {
  if (kind == "status" || kind == "availability") {
    deleteOlderFiles(ctx, "syncwell\\" + std::string(kind) + "\\Archive_Json", "*");
    return true;
  }
  const std::optional<std::string> level = locationLevel(location);
  if (!level) return true;
  const std::string name = isArchiveKind(kind) ? std::string(kind) : "patient";
  deleteOlderFiles(ctx, "syncwell\\" + name + "\\" + *level + "archive", "*.json");
  return true;
}

void DeleteOrderJsonFile(Context& ctx, RunState&) {
  if (!fs::is_directory(ctx.path("syncwell"))) return;
  for (const std::string& location : everyLocation(ctx)) {
    for (std::string_view kind : kExchangeKinds) DeleteOrderJsonFileJob(ctx, location, kind);
    for (std::string_view kind : kArchiveKinds) DeleteArchiveFiles(ctx, location, kind);
  }
}

void RemoveSMSPassword(Context& ctx, RunState&) {
  runtime::openemail(ctx);
  xb::WorkArea& email = ctx.session.area("email");
  // A password that no service uses is no reason to keep it either: every stored one goes.
  for (email.goTop(); !email.eof(); email.skip()) {
    if (email.trimmed("smspasswd").empty()) continue;
    if (!runtime::xlock(ctx, kMailLockSeconds, {}, "email")) continue;
    email.replace("smspasswd", "");
    email.unlock();
  }
  ctx.session.close("email");
}

void vClean(Context& ctx, RunState&) {
  for (const char* name : {"vwApOpt.frx", "vwApOpt.frt", "vwFSTake.frx", "vwFSTake.frt"}) {
    if (!ctx.fileExists(name)) continue;
    std::error_code ignored;
    fs::remove(ctx.path(name), ignored);
  }
}

void TRSCheck(Context& ctx, RunState& run) {
  xb::WorkArea& suppliers = runtime::selectTable(ctx, "vSupplir", "su");
  if (ordersThroughTrs(suppliers)) TRSCheckFiles(ctx, run);
  xb::WorkArea& accounts = runtime::selectTable(ctx, "vSuActNo", "vsuactno");
  if (ordersThroughTrs(accounts)) TRSCheckFiles(ctx, run);
}

void TRSCheckFiles(Context& ctx, RunState&) {
  if (!ctx.fileExists("Glimex.ini")) {
    if (ctx.fileExists("etc\\Glimex.ini")) {
      installFromEtc(ctx, "Glimex.ini");
    } else {
      logStep(ctx, "Glimex.ini is missing and the release brings none in etc\\");
    }
  }
  if (!ctx.fileExists("Glimex.exe") && ctx.fileExists("etc\\Glimex.exe")) installFromEtc(ctx, "Glimex.exe");
}

void BillCostCheck(Context& ctx, RunState& run) {
  if (ctx.fileExists("costrun.exe") || !ctx.fileExists("etc\\costrun.exe")) return;
  if (!installFromEtc(ctx, "costrun.exe")) return;
  const std::vector<std::string> argv{ctx.path("costrun.exe").string()};
  try {
    if (run.startProgram) {
      run.startProgram(argv, ctx.folder());
    } else {
      platform::startProgram(argv, ctx.folder());
    }
  } catch (const std::system_error& error) {
    logStep(ctx, "Cannot start costrun.exe: " + std::string(error.what()));
  }
}

std::vector<FrameEdge> xbox(int top, int left, int bottom, int right, const std::string& first,
                            const std::string& second) {
  const double from = left;
  const double to = right;
  return {
      {top, from, top, to, first},
      {top, from, bottom, from, first},
      {top, to, bottom, to, second},
      {bottom, from, bottom, to + 0.1, second},
  };
}

}  // namespace updater
