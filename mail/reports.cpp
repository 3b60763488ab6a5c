#include "mail/reports.h"

#include <system_error>

#include "mail/error_log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"

namespace mail {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

// Compared exactly with the text before "=", so case and blanks count.
constexpr std::string_view kKeptSettings[] = {"ORIENTATION", "PAPERSIZE", "COPIES"};

bool isFolder(const Context& ctx, const std::string& folder) {
  // With an error code, a folder that is missing or out of reach gives false instead of an
  // exception.
  std::error_code error;
  return fs::is_directory(ctx.path(folder), error);
}

// A report's name can only name a file of the folder it is looked for in.
bool isReportName(const std::string& report) {
  return !platform::trim(report).empty() && platform::isPlainFileName(report);
}

// Over a file that is there, but never through a link to somewhere else.
void copyOver(const fs::path& from, const fs::path& to) {
  // symlink_status looks at the entry itself, so a link as the source is turned down even when it
  // leads to a regular file.
  if (!fs::is_regular_file(fs::symlink_status(from))) {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), from.string());
  }
  // copy_file would follow a link at the target and overwrite the file behind it, so the link goes
  // first.
  if (fs::is_symlink(fs::symlink_status(to))) fs::remove(to);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void copyPair(const Context& ctx, const std::string& from, const std::string& to) {
  for (const char* extension : {".frx", ".frt"}) copyOver(ctx.path(from + extension), ctx.path(to + extension));
}

bool pairIn(const Context& ctx, const std::string& folder, const std::string& report) {
  return ctx.fileExists(folder + report + ".frx") && ctx.fileExists(folder + report + ".frt");
}

bool sameFolder(const Context& ctx, const std::string& a, const std::string& b) {
  // The comparison of the texts also settles folders that do not exist; equivalent then recognises
  // one folder under two spellings, and gives false on an error.
  if (platform::upper(platform::trim(a)) == platform::upper(platform::trim(b))) return true;
  std::error_code error;
  return fs::equivalent(ctx.path(a), ctx.path(b), error);
}

// The printer settings that every printer understands, each line with its end; a last part without one goes.
std::string keptSettings(std::string_view expression) {
  std::string kept;
  for (size_t end; (end = expression.find('\n')) != std::string_view::npos; expression.remove_prefix(end + 1)) {
    // The line keeps its line end: "ORIENTATION=0\nDRIVER=x\nCOPIES=1\n" becomes
    // "ORIENTATION=0\nCOPIES=1\n". In a line without "=" the key includes the line end and so
    // matches no setting.
    const std::string_view line = expression.substr(0, end + 1);
    const std::string_view key = line.substr(0, line.find('='));
    if (std::ranges::find(kKeptSettings, key) != std::end(kKeptSettings)) kept += line;
  }
  return kept;
}

}  // namespace

bool qkchkrep2(Context& ctx, const std::string& report, bool, std::string& found) {
  if (!isReportName(report)) return false;
  if (!ctx.sreppath_.empty()) {
    const std::string folder = runtime::qkPath(ctx.sreppath_);
    if (!isFolder(ctx, folder)) {
      ctx.notifier.show("'" + ctx.sreppath_ + "' is not a valid folder for Reports ! ", "qkChkRep2( )");
    } else if (ctx.fileExists(folder + report + ".frx")) {
      found = folder + report + ".frx";
      return true;
    } else if (vreportcopy(ctx, report, "Reports\\", folder, found) ||
               vreportcopy(ctx, report, "Reports_Original\\", folder, found)) {
      return true;
    }
  }
  const std::string reports = runtime::qkcurrentpath(ctx) + "Reports\\";
  if (ctx.fileExists(reports + report + ".frx")) {
    found = reports + report + ".frx";
    return true;
  }
  const std::string originals = runtime::qkcurrentpath(ctx) + "Reports_Original\\";
  // A missing original and a failed copy end in the same message. Unlike vreportcopy, this copy
  // keeps its printer data.
  if (!pairIn(ctx, originals, report) ||
      runtime::guarded(ctx, [&] { copyPair(ctx, originals + report, reports + report); })) {
    ctx.notifier.show("    Report  '" + report + "'  not found.          ");
    return false;
  }
  found = reports + report + ".frx";
  return true;
}

bool vreportcopy(Context& ctx, const std::string& report, const std::string& sourceFolder,
                 const std::string& targetFolder, std::string& found) {
  if (!isReportName(report)) return false;
  const std::string source = runtime::qkvpath(ctx, sourceFolder);
  const std::string target = runtime::qkPath(targetFolder);
  // Returns without a message, so that qkchkrep2 can quietly try its next source.
  if (sameFolder(ctx, source, target) || !pairIn(ctx, source, report)) return false;
  if (!isFolder(ctx, target)) {
    ctx.notifier.show("'" + target + "' is not a valid folder for Reports ! ", "vReportCopy()");
    return false;
  }
  if (auto failure = runtime::guarded(ctx, [&] { copyPair(ctx, source + report, target + report); })) {
    failure->procedure = "()";
    qkerror4(ctx, *failure);
    return false;
  }
  found = target + report + ".frx";
  // The copy counts as made whatever this returns; vreportprintclear tells the user of a failure
  // itself.
  vreportprintclear(ctx, found);
  return true;
}

bool vreportprintclear(Context& ctx, const std::string& frxFile) {
  const auto selected = runtime::keepSelection(ctx);
  const auto failure = runtime::guarded(ctx, [&] {
    // Exclusive, because pack rewrites the table and cannot share it.
    xb::WorkArea& definition =
        ctx.session.use(ctx.path(frxFile).string(), {.alias = "frxclear", .mode = xb::OpenMode::Exclusive});
    // Closes the table on each way out of the block, including an exception.
    const runtime::OnExit close(ctx, [&] { ctx.session.close("frxclear"); });
    for (definition.goTop(); !definition.eof(); definition.skip()) {
      if (platform::trim(definition.text("platform")) != "WINDOWS") definition.markDeleted();
    }
    // markDeleted only flags the rows; pack removes them, so the header sought next is one of the
    // WINDOWS rows.
    ctx.session.pack(definition);
    if (definition.locate([&] { return definition.number("objtype") == 1; })) {
      definition.replace({{"tag", ""}, {"tag2", ""}, {"expr", keptSettings(definition.text("expr"))}});
    }
  });
  if (!failure) return true;
  // Shown for whatever failure occurred inside the block, not only for a table in use.
  ctx.notifier.show("Report '" + frxFile + "'\ris In Use by another Workstation.\rPlease try again later !",
                    "Report Setup");
  return false;
}

}  // namespace mail
