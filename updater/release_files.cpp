#include "updater/release_files.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "runtime/context_core.h"
#include "xbase/session.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

// Present in the program folder, and brought by the release in etc\.
bool presentAndShipped(Context& ctx, const std::string& name) {
  return ctx.fileExists(name) && ctx.fileExists("etc\\" + name);
}

void updateFromEtc(Context& ctx, const std::string& name) {
  if (presentAndShipped(ctx, name)) replaceWithCopy(ctx, "etc\\" + name, name);
}

void updateScreen(Context& ctx, RunState& run, const std::string& screen, bool showIt) {
  if (!presentAndShipped(ctx, screen)) return;
  if (showIt) run.show("Copying " + screen);
  replaceWithCopy(ctx, "etc\\" + screen, screen);
  const std::string companion = fs::path(screen).replace_extension(".sct").string();
  if (ctx.fileExists("etc\\" + companion)) replaceWithCopy(ctx, "etc\\" + companion, companion);
}

void copyLetterTemplates(Context& ctx) {
  const fs::path templates = ctx.path("Documents\\LetterInsert\\Template");
  if (!fs::is_directory(templates)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(templates)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string target = "Documents\\LetterInsert\\" + name;
    if (!ctx.fileExists(target)) replaceWithCopy(ctx, "Documents\\LetterInsert\\Template\\" + name, target);
  }
}

void seedLetterInserts(Context& ctx) {
  if (!ctx.session.findTable("vLInsert") || !ctx.session.findTable("vLInsert2")) return;
  xb::WorkArea& inserts = ctx.session.use("vLInsert", {.alias = "vlinsert"});
  if (inserts.reccount() == 0) ctx.session.appendFrom(inserts, ctx.session.use("vLInsert2", {.alias = "vlinsert2"}));
  ctx.session.close("vlinsert2");
  ctx.session.close("vlinsert");
}

}  // namespace

std::string QX480BackupName(Context& ctx) {
  const std::string stem = "backup\\v" + xb::dtos(ctx.clock.today());
  int number = 1;
  while (number < 10000 && ctx.fileExists(stem + std::to_string(number) + ".exe")) ++number;
  return stem + std::to_string(number) + ".exe";
}

void replaceWithCopy(Context& ctx, const std::string& source, const std::string& target) {
  const fs::path to = ctx.path(target);
  fs::path partial = to;
  partial += ".copying";
  fs::copy_file(ctx.path(source), partial, fs::copy_options::overwrite_existing);
  try {
    fs::rename(partial, to);
  } catch (const fs::filesystem_error&) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

bool vFileUpdate(Context& ctx, RunState& run, const Steps& steps) {
  if (ctx.fileExists("fresko.exe")) {
    run.show("Copying FRESKO.EXE to QX480.exe");
    replaceWithCopy(ctx, "fresko.exe", "QX480.exe");
  }
  if (ctx.fileExists("patchwel.exe")) {
    run.show("Running Patchwel.");
    platform::startProgram({ctx.path("patchwel.exe").string()}, ctx.folder());
  }
  for (const char* file : {"pingola.app", "chirvat.app", "postlet.exe"}) updateFromEtc(ctx, file);
  for (const char* screen : {"vnidek7700.scx", "vxSpectacle.scx", "vxSpectacle1.scx", "vxSpectacleSafety.scx",
                             "vspecvisioffice.scx", "vspecvisioffice2.scx"}) {
    updateScreen(ctx, run, screen, true);
  }
  if (!ctx.fileExists("webbral.exe.config") && ctx.fileExists("etc\\webbral.exe.config")) {
    replaceWithCopy(ctx, "etc\\webbral.exe.config", "webbral.exe.config");
  }
  for (const char* file : {"ferrow.exe", "glimex.exe"}) updateFromEtc(ctx, file);
  for (const char* screen : {"vxClConsult.scx", "vxClOrder1.scx"}) updateScreen(ctx, run, screen, false);
  if (!ctx.fileExists("Quorlex.ini")) platform::writeFile(ctx.path("Quorlex.ini"), "\r\n");
  steps.TRSCheck(ctx, run);
  copyLetterTemplates(ctx);
  seedLetterInserts(ctx);
  return true;
}

}  // namespace updater
