/*
 * Builds paths from a supplier's row and from the defaults row, and puts the caller's table
 * selection back after either lookup. A drawing in the program folder wins over one in the image
 * folder, so the defaults are read only when the first place has none.
 */
#include "practice/file_paths.h"

#include <filesystem>

#include "platform/files.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

std::string vEOSPath(Context& ctx, std::string_view supplier) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "SU");
  xb::WorkArea& su = ctx.session.area("su");
  su.setOrder("suppcode");
  std::string path;
  if (su.seek(xb::upper(runtime::xpad(supplier, 3)))) path = su.trimmed("eospath");
  if (path.empty()) path = "C:\\rxcon";
  // `D:\rx` becomes `D:\rx\`, while a path of a single character is left as it is.
  if (path.size() > 1 && path.back() != '\\') path += '\\';
  return path;
}

std::string vImagePath(Context& ctx, std::string_view imageName) {
  const std::string name(words::trimView(imageName));
  // A name that could reach another folder, or a drive, is no drawing of ours.
  if (!platform::isPlainFileName(name) || name.find(':') != std::string::npos) return {};
  const std::string drawing = "Documents\\Drawings\\" + name;
  if (ctx.fileExists(drawing)) return runtime::qkcurrentpath(ctx) + drawing;

  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx);
  const std::string folder = runtime::qkPath(ctx.session.area("de").text("imagepath"));
  runtime::vdefaultclose(ctx, opened);
  if (folder.empty()) return {};
  // With an error code the file test does not throw on a folder it cannot read; the drawing then
  // counts as absent.
  std::error_code unreadable;
  if (!std::filesystem::is_regular_file(ctx.path(folder + name), unreadable)) return {};
  return folder + name;
}

}  // namespace practice
