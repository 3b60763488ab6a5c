/*
 * Supplies the address and token of an equipment service, names time zones, and fetches pictures
 * into the graphics folder. Address and token are options stored for all locations; the token is
 * decrypted on the way out. GetURLImage checks the name, the ending and the folder before it sends
 * a request, and returns the stored file's relative path, or an empty text when a check, the
 * answer's status or the write fails.
 */
#include "runtime/equipment.h"
#include "platform/http.h"

#include <algorithm>
#include <filesystem>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/encryption.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace runtime {
namespace {

std::string option(Context& ctx, std::string_view name) {
  const OnExit selection = keepSelection(ctx);
  if (!vixfind2(ctx, name, kAllLocations)) return {};
  return ctx.session.current().trimmed("option1");
}

struct ZoneRule {
  std::string_view nameHolds;
  std::string_view zone;
};

// The first rule whose text the upper-cased name holds gives the zone.
constexpr ZoneRule kZones[] = {
    {"AUS EASTERN STANDARD TIME", "Australia/Sydney"},      {"E. AUSTRALIA STANDARD TIME", "Australia/Brisbane"},
    {"EAST AUSTRALIA STANDARD TIME", "Australia/Brisbane"}, {"TASMANIA STANDARD TIME", "Australia/Hobart"},
    {"CEN. AUSTRALIA STANDARD TIME", "Australia/Adelaide"}, {"CENTRAL AUSTRALIA STANDARD TIME", "Australia/Adelaide"},
    {"AUS CENTRAL STANDARD TIME", "Australia/Darwin"},      {"DARWIN STANDARD TIME", "Australia/Darwin"},
    {"W. AUSTRALIA STANDARD TIME", "Australia/Perth"},      {"WESTERN STANDARD TIME", "Australia/Perth"},
    {"NEW ZEALAND STANDARD TIME", "Pacific/Auckland"},
};

// Compared with exactly the last four characters of the address, so each entry is four long and
// the longer endings stand without their dot.
constexpr std::string_view kImageEndings[] = {".png", ".jpg", ".gif", ".bmp", ".tif", ".ico", "jpeg", "tiff", "webp"};

// The name without any folder part.
std::string baseName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  return std::string(platform::trim(slash == std::string_view::npos ? name : name.substr(slash + 1)));
}

}  // namespace

std::string GetEquipmentAPIURL(Context& ctx) { return option(ctx, "equiurl"); }

std::string GetEquipmentAPIToken(Context& ctx) {
  const std::string stored = option(ctx, "equitoken");
  return stored.empty() ? "" : TessorDecryptString(ctx, stored);
}

std::string GetLocalTimeZone() { return platform::timeZoneName(); }

std::string GetLocalTimeZone(std::string_view windowsStandardName) {
  std::string name(windowsStandardName);
  // Zero characters go before the trimming, since they could otherwise shield blanks at the end.
  std::erase(name, '\0');
  name = platform::upper(platform::trim(name));
  for (const ZoneRule& rule : kZones) {
    // Text around the name does not matter: `(W. Australia Standard Time)` gives
    // `Australia/Perth`. A name that no rule fits, an empty one included, ends as UTC.
    if (name.find(rule.nameHolds) != std::string::npos) return std::string(rule.zone);
  }
  return "UTC";
}

std::string GetUuidCode() { return platform::randomUuid(); }

std::string GetURLImage(Context& ctx, std::string_view url, std::string_view name) {
  const std::string trimmedUrl(platform::trim(url));
  const std::string base = baseName(name);
  // The length test keeps the subtraction below from wrapping around, and the name test keeps the
  // file inside the graphics folder. An address with a query, such as `a.png?x=1`, ends in `?x=1`
  // and is refused further down.
  if (trimmedUrl.size() < 4 || !platform::isPlainFileName(base)) return {};
  const std::string ending = trimmedUrl.substr(trimmedUrl.size() - 4);
  if (std::find(std::begin(kImageEndings), std::end(kImageEndings), platform::lower(ending)) ==
      std::end(kImageEndings)) {
    return {};
  }
  const std::filesystem::path folder = ctx.path("graphics");
  if (!std::filesystem::is_directory(folder)) return {};

  const platform::HttpResponse response = ctx.http().send({.url = trimmedUrl, .contentType = {}});
  if (!response.is2xx()) return {};
  const std::string fileName = base + ending;
  const std::filesystem::path target = ctx.path("graphics\\" + fileName);  // a file there in any letter case
  try {
    platform::replaceFile(target, response.body);
  } catch (const std::exception&) {
    return {};
  }
  return "graphics\\" + fileName;
}

}  // namespace runtime
