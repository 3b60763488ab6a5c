/*
 * Builds and checks the program's backslash paths and ties them to the real file system. The text
 * helpers touch no disk; a folder text carries its closing backslash, so that names can simply be
 * appended. Whatever reaches the disk goes through ctx.path or starts from ctx.folder(), except
 * the user's environment file, which vpathset has written when the recorded folder differs.
 */
#include "runtime/paths.h"

#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"

namespace runtime {
namespace {

// Double quotes as environment.d reads them; a dollar sign is doubled so that it names no variable.
std::string quotedForEnvironmentFile(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\' || c == '`') quoted += '\\';
    // Doubles the sign, as the line below adds it again: a"b$c becomes "a\"b$$c".
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + "\"";
}

void writeUserVariable(const Context& ctx, const std::string& name, const std::string& value) {
  std::filesystem::path configuration = ctx.getenv("XDG_CONFIG_HOME");
  if (!configuration.is_absolute()) configuration = std::filesystem::path(ctx.getenv("HOME")) / ".config";
  // Without an absolute HOME nothing is written; a relative path would land in whatever the
  // working folder is.
  if (!configuration.is_absolute()) return;
  const std::filesystem::path folder = configuration / "environment.d";
  std::filesystem::create_directories(folder);
  platform::writeFile(folder / "50-quorlex.conf", name + "=" + quotedForEnvironmentFile(value) + "\n");
}

}  // namespace

std::string qkcurrentpath(const Context& ctx) {
  std::string path = ctx.folder();
  std::ranges::replace(path, '/', '\\');
  return path.ends_with('\\') ? path : path + '\\';
}

// A blank subfolder adds nothing and gives the program folder itself.
std::string qkvpath(const Context& ctx, std::string_view subfolder) { return qkcurrentpath(ctx) + qkPath(subfolder); }

std::string qkPath(std::string_view path) {
  const std::string trimmed(platform::trim(path));
  // A blank path stays empty; a lone backslash would name the root instead.
  return trimmed.empty() || trimmed.ends_with('\\') ? trimmed : trimmed + '\\';
}

std::string qkFixPath(std::string_view path, bool addBackslash) {
  constexpr std::string_view kMarker = "[$TS]";
  std::string fixed(platform::trim(path));
  if (const size_t marker = platform::upper(fixed).find(kMarker); marker != std::string::npos) {
    // Everything before the marker goes too: "x[$ts]\C\A" becomes "\\tsclient\C\A". The position
    // comes from the upper-case copy, which must therefore keep the length of the text.
    fixed.replace(0, marker + kMarker.size(), "\\\\tsclient");
  }
  // A text of one character or none gets no backslash, even when one is asked for.
  return addBackslash && fixed.size() > 1 ? qkPath(fixed) : fixed;
}

std::optional<std::filesystem::path> programFile(const Context& ctx, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const std::filesystem::path program = ctx.path(name);
    std::error_code unreadable;
    // The first name in the caller's order wins. A candidate that cannot be examined is passed
    // over, because the error code keeps is_regular_file from throwing.
    if (std::filesystem::is_regular_file(program, unreadable) && ::access(program.c_str(), X_OK) == 0) return program;
  }
  return std::nullopt;
}

std::string folderOfLocation(std::string_view folder, std::string_view location) {
  const std::string code(platform::trim(location));
  // Blank is the code of a single-location practice, whose files lie in the folder itself.
  if (code.empty()) return std::string(folder);
  if (!platform::isPlainFileName(code)) xb::raise(xb::err::FileNotFound, code);
  // Relies on `folder` ending with a separator: "DATA\" and "02 " give "DATA\02\".
  return std::string(folder) + code + "\\";
}

bool insideProgramFolder(const Context& ctx, std::string_view windowsPath) {
  return platform::liesInside(ctx.folder(), ctx.path(windowsPath));
}

void qkmkdir(Context& ctx, const std::string& folder) {
  if (guarded(ctx, [&] { platform::makeFolders(ctx.folder(), folder); })) {
    ctx.notifier.show("Folder '" + folder + "' already exist !");
  }
}

void xMD(const Context& ctx, std::string_view filePath) {
  const size_t lastSeparator = filePath.find_last_of("\\/");
  // The part after the last separator counts as the file's name: "a\b\c.txt" makes a\b, and
  // "c.txt" makes nothing.
  if (lastSeparator != std::string_view::npos) platform::makeFolders(ctx.folder(), filePath.substr(0, lastSeparator));
}

void vpathset(Context& ctx) {
  const std::string folder = ctx.folder();
  if (folder.find("QX9") != std::string::npos) return;
  // Set before the comparison, so that it also holds when the folder is already recorded.
  ctx.session.settings().exact = true;
  const std::string recorded = ctx.getenv("QUORLEXPATH");
  if (recorded == folder) return;
  ctx.notifier.show("SET QUORLEXAPTH from '" + recorded + "' to '" + folder + "'");
  // A path that cannot be recorded is recorded at the next start, after the same notice.
  std::ignore = guarded(ctx, [&] { writeUserVariable(ctx, "QUORLEXPATH", folder); });
}

}  // namespace runtime
