#include "connector/document_scan.h"

#include <algorithm>
#include <vector>

#include "link/log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace connector {
namespace {

using runtime::Context;
using runtime::OnExit;

constexpr double kLockSeconds = 5;

struct ChangedFile {
  std::string name;
  xb::DateTime time;
};

// Newest first. Hidden files (a leading dot here) are left out, as are folders.
std::vector<ChangedFile> filesOf(Context& ctx, const std::filesystem::path& folder) {
  std::vector<ChangedFile> files;
  for (const platform::FileInfo& file : platform::listFiles(folder)) {
    const std::string name = file.path.filename().string();
    if (file.isFolder || name.starts_with('.')) continue;
    files.push_back({name, ctx.clock.localTime(file.modified)});
  }
  std::ranges::stable_sort(files, [](const ChangedFile& a, const ChangedFile& b) { return a.time > b.time; });
  return files;
}

// False when the document has a row whose lock did not come.
bool markDocument(Context& ctx, xb::WorkArea& documents, const std::string& name) {
  if (!documents.seek(runtime::padToField(documents, "filename", platform::upper(platform::trim(name))))) return true;
  if (!runtime::xlock(ctx, kLockSeconds, {}, documents.alias())) return false;
  const OnExit unlock(ctx, [&documents] { documents.unlock(); });
  documents.replace({{"lupload", true}, {"sendcount", 1}});
  return true;
}

}  // namespace

xb::DateTime CheckDocumentModifyTime1(Context& ctx, const std::string& folder, xb::DateTime lastScan) {
  const std::filesystem::path path = ctx.path(folder);
  std::error_code unreadable;
  if (folder.empty() || !std::filesystem::is_directory(path, unreadable)) {
    links::vWriteLog2(ctx, "Cannot find the document folder " + folder);
    return lastScan;  // files that appear later with older times must still be seen
  }
  const OnExit selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vopendb(ctx, "WDOCUMENT");
  xb::WorkArea& documents = ctx.session.current();
  const OnExit closing(ctx, [&ctx, opened] {
    if (opened) runtime::vclosedb(ctx, "wdocument");
  });
  documents.setOrder("filename");

  xb::DateTime nextScan = ctx.clock.now().plusSeconds(-1);
  links::vDebugLog2(ctx, "before document file loop");
  for (const ChangedFile& file : filesOf(ctx, path)) {
    if (file.time < lastScan) break;  // the rest are older still
    // A document that could not be marked is looked at again by the next scan.
    if (!markDocument(ctx, documents, file.name)) nextScan = std::min(nextScan, file.time);
  }
  links::vDebugLog2(ctx, "after document file loop");
  return nextScan;
}

void CheckDocumentFolder(Context& ctx) {
  const OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& folders = runtime::selectTable(ctx, "vDocUploadTime", "vdocuploadtime");
  for (folders.goTop(); !folders.eof(); folders.skip()) {
    const xb::DateTime lastScan = folders.dateTime("uploadtime");
    const xb::DateTime nextScan = CheckDocumentModifyTime1(ctx, folders.trimmed("foldername"), lastScan);
    if (nextScan == lastScan) continue;
    runtime::selectTable(ctx, "vDocUploadTime", "vdocuploadtime");
    // A row whose lock does not come keeps its time, and the next scan looks back to it.
    if (!runtime::xlock(ctx, kLockSeconds, {}, folders.alias())) continue;
    const OnExit unlock(ctx, [&folders] { folders.unlock(); });
    folders.replace("uploadtime", nextScan);
  }
}

}  // namespace connector
