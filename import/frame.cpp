/*
 * Carries an import from the cloud to the archive, with the queue folder on disk as the link
 * between fetching and applying. ProcessFile first saves record pages and then acknowledgement
 * pages through vGetHttpFile, and afterwards lists the folder, so files left by earlier passes are
 * taken along with the new ones. Each listed file is checked, claimed, applied and archived in
 * that order. The caller sets flocation_ and asks passesGates beforehand, because ProcessFile does
 * not test the gates itself.
 */
#include "import/frame.h"

#include <algorithm>
#include <tuple>

#include "import/claims.h"
#include "link/log.h"
#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

// A server that never says it has no more must not fill the disk.
constexpr int kMostPages = 500;

std::string kindFolder(const Kind& kind, std::string_view location) {
  return runtime::folderOfLocation("syncwell\\" + std::string(kind.name) + "\\", location);
}

std::string twoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// The part of a queue file's name that is its own.
std::string uniquePart() { return platform::randomUuid().substr(0, 8); }

// "specjob21_12_2026" and eight characters, or for numbered pages "billing21_12_26_04_16_05_PM", eight characters and
// the page number in three digits.
std::string queueFileName(Context& ctx, const Kind& kind, bool numbered, int page) {
  std::string name(kind.name);
  if (numbered) {
    std::string stamp = xb::ttoc(ctx.clock.now(), ctx.session.settings().dates);
    // A slash or colon would be read as part of a path or refused in a Windows file name, so the
    // time stamp cannot be used as it comes.
    std::ranges::replace_if(
        stamp, [](char c) { return c == '/' || c == ' ' || c == ':'; }, '_');
    const std::string counter = std::to_string(page);
    // Page 7 gets two zeros and becomes "007". The min keeps the unsigned subtraction from
    // wrapping round should the counter have more than three digits.
    return name + stamp + uniquePart() + std::string(3 - std::min<size_t>(3, counter.size()), '0') + counter + ".json";
  }
  const xb::Date::Ymd today = ctx.clock.today().ymd();
  return name + twoDigits(today.day) + "_" + twoDigits(today.month) + "_" + std::to_string(today.year) + uniquePart() +
         ".json";
}

// A name that neither the queue nor the archive has, so that no claim or archived file is taken for another.
fs::path newQueueFile(Context& ctx, const Kind& kind, const fs::path& queue, const fs::path& archive, bool numbered,
                      int page) {
  // Each round draws a new unique part, so a name that is taken does not come back and keep the
  // loop going.
  for (;;) {
    const std::string name = queueFileName(ctx, kind, numbered, page);
    if (!fs::exists(queue / name) && !fs::exists(archive / name)) return queue / name;
  }
}

void fetchPages(Context& ctx, const Kind& kind, const fs::path& queue, const fs::path& archive,
                const std::string& location, bool acknowledgements, const std::string& patientReference) {
  const bool numbered = acknowledgements && kind.numberedAckPages;
  PageLoop loop;
  // The query built for a page holds no page number, so the loop relies on the server to move on
  // between calls. It ends when vGetHttpFile saves nothing. Otherwise it stops once loop.saved
  // reaches 500, after that page has been stored.
  while (vGetHttpFile(ctx, kind, newQueueFile(ctx, kind, queue, archive, numbered, loop.saved + 1), location,
                      acknowledgements, patientReference, &loop)) {
    if (loop.saved < kMostPages) continue;
    vWriteLog3(ctx, kind,
               "Stopped after " + std::to_string(kMostPages) + " pages from " +
                   std::string(acknowledgements ? kind.ackEndpoint : kind.recordEndpoint) +
                   "; the rest waits for the next pass");
    return;
  }
}

// Servers end their bodies with line ends, so white space of every kind is trimmed.
bool isEndOfPages(std::string_view body) {
  constexpr std::string_view kWhiteSpace = " \t\r\n";
  const size_t first = body.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return true;
  // For " []\r\n" first is 1 and the last other character is at 2, so the length is 2 + 1 - 1 = 2
  // and "[]" remains. An empty object "{}" is not an end and is saved as a page.
  return body.substr(first, body.find_last_not_of(kWhiteSpace) + 1 - first) == "[]";
}

// A failure leaves the file queued, to be applied again once its claim has gone stale.
void moveToArchive(Context& ctx, const Kind& kind, const fs::path& file, const fs::path& archive) {
  // The copy comes before the removal, so a failed copy cannot lose the only file.
  try {
    platform::copyPlainFile(file, archive / file.filename(), largestQueueFile(ctx));
  } catch (const std::system_error& failed) {
    vWriteLog3(ctx, kind, "Cannot archive " + file.filename().string() + ": " + platform::printable(failed.what()));
    return;
  }
  // With an error code the removal does not throw. If it fails, the file stands in both folders
  // and the pass still counts it as applied.
  std::error_code ignored;
  fs::remove(file, ignored);
}

bool applyAndArchive(Context& ctx, const Kind& kind, const fs::path& file, const fs::path& archive,
                     const std::string& location) {
  bool applied = false;
  try {
    applied = kind.apply(ctx, file, location);
  } catch (const std::exception& failed) {
    vWriteLog3(ctx, kind, "Cannot apply " + file.filename().string() + ": " + platform::printable(failed.what()));
    // The error is logged here with the file's name and then passed on. ProcessFile decides by the
    // kind of claim whether the pass survives it.
    throw;
  }
  if (applied) moveToArchive(ctx, kind, file, archive);
  return applied;
}

// Only a file of our own is taken from the queue: another's link, pipe or device, or a file that no answer of the
// cloud could have made, stays there untouched and is told each pass.
bool isQueueFile(Context& ctx, const Kind& kind, const fs::path& file) {
  try {
    // The file is opened only to see whether that is refused; the result is dropped, and the apply
    // routine opens the file again for itself.
    std::ignore = platform::openPlainFile(file, largestQueueFile(ctx));
    return true;
  } catch (const std::system_error& refused) {
    vWriteLog3(ctx, kind, "Skipped the queued file " + platform::printable(refused.what()));
    return false;
  }
}

}  // namespace

void vWriteLog3(Context& ctx, const Kind& kind, std::string_view text) { links::vwritetessorlog(ctx, text, kind.log); }

bool FindLocation(Context& ctx, std::string_view location) {
  runtime::vopendb(ctx, "DE");
  // The table is opened first, so that there is a position to keep. The guard puts it back on
  // leaving, after the result of the search has been taken.
  const runtime::OnExit position = runtime::keepPosition(ctx, "de");
  return runtime::locateLocation(ctx.session.current(), location);
}

bool passesGates(Context& ctx, const Kind& kind, const std::string& location) {
  if (const char* marker = links::findLockMarker(ctx)) {
    if (kind.markerText) vWriteLog3(ctx, kind, kind.markerText(marker));
    return false;
  }
  // A kind with its own switch leaves here, so neither a blank nor an unknown location is logged
  // for it.
  if (kind.ownSwitch) return runtime::switchIsOn(ctx, kind.syncSwitch, location);
  // A blank location is refused before the search, but only in a multi-location practice. With
  // flocation_ off, any location goes on to the switch.
  if (ctx.flocation_ && (xb::isBlank(location) || !FindLocation(ctx, location))) {
    vWriteLog3(ctx, kind, "Cannot find the quorlex store location code for '" + location + "'");
    return false;
  }
  return runtime::switchIsOnAnywhere(ctx, kind.syncSwitch);
}

std::string errorFolder(const Kind& kind, std::string_view location) { return kindFolder(kind, location) + "Error\\"; }

void setAside(Context& ctx, const Kind& kind, const fs::path& file, std::string_view location,
              const std::string& message) {
  vWriteLog3(ctx, kind, message);
  // The original is removed last, so a failure at an earlier step leaves it queued. The tag goes
  // after the whole name: "consult1.json" with the tag "0a1b2c3d" becomes "consult1.json0a1b2c3d",
  // with its message in "consult1.json0a1b2c3d.txt". A file set aside twice therefore does not
  // overwrite its earlier copy.
  try {
    const fs::path folder = platform::makeFolders(ctx.folder(), errorFolder(kind, location));
    const std::string name = file.filename().string() + uniquePart();
    platform::copyPlainFile(file, folder / name, largestQueueFile(ctx));
    platform::replaceFile(folder / (name + ".txt"), message);
    fs::remove(file);
  } catch (const std::exception& failed) {
    vWriteLog3(ctx, kind, "Cannot set aside " + file.filename().string() + ": " + platform::printable(failed.what()));
  }
}

std::uint64_t largestQueueFile(Context& ctx) { return ctx.installation().http.largestBody; }

std::string queueFolder(const Kind& kind, std::string_view location) { return kindFolder(kind, location) + "temp\\"; }

std::string archiveFolder(const Kind& kind, std::string_view location) {
  return kindFolder(kind, location) + "archive\\";
}

bool vGetHttpFile(Context& ctx, const Kind& kind, const fs::path& file, const std::string& location,
                  bool acknowledgements, const std::string& patientReference, PageLoop* loop) {
  const auto log = [&](const std::string& text) { vWriteLog3(ctx, kind, text); };
  std::vector<runtime::QueryValue> query;
  // The patient narrows record requests only; acknowledgements are fetched for the whole location
  // even when a reference is given.
  if (!acknowledgements && !patientReference.empty()) query.push_back({"quorlex_patient_id", patientReference});
  const auto reply = runtime::cloudRetrieve(ctx, location, acknowledgements ? kind.ackEndpoint : kind.recordEndpoint,
                                            log, runtime::AcceptHeader::None, query);
  if (!reply) return false;
  // This is written on success too, which clears the flag of an earlier failure. When there is no
  // reply at all, the function has already returned and the flag keeps its value.
  if (kind.flagsRequestFailure) links::setOnEverySftpRow(ctx, {"lderror", !reply->accepted});
  if (!reply->accepted) {
    log("Failed to connect to the API server");
    if (reply->status == 0) log(runtime::failureReason(*reply));
    log("Server URL = " + reply->url);
    log("Server Response = " + platform::quoted(platform::fromUtf8(reply->body)));
    log("loHttp.LastStatus = " + std::to_string(reply->status));
    return false;
  }
  if (isEndOfPages(reply->body)) return false;
  // Only the page just before is compared, so a server that alternates between two pages is
  // stopped by the page limit instead. The first page has nothing to be compared with.
  if (loop && loop->saved > 0 && reply->body == loop->lastPage) {
    log("The cloud sent the same page twice: " + reply->url + "; no more pages are fetched from it in this pass");
    return false;
  }
  if (acknowledgements && kind.numberedAckPages && links::debugging(ctx)) {
    log("Debug: Acked file name =" + file.string());
  }
  platform::replaceFile(file, reply->body);  // the next pass may be claiming the queue's files already
  // The page is counted after it is on disk, so a save that throws does not advance the loop.
  if (loop) {
    loop->lastPage = reply->body;
    ++loop->saved;
  }
  return true;
}

bool ProcessFile(Context& ctx, const Kind& kind, const std::string& location, const std::string& patientReference) {
  const fs::path queue = platform::makeFolders(ctx.folder(), queueFolder(kind, location));
  const fs::path archive = platform::makeFolders(ctx.folder(), archiveFolder(kind, location));

  if (!kind.recordsOnlyWithNewSpecJob || runtime::switchIsOn(ctx, "NewSpecJob", location)) {
    fetchPages(ctx, kind, queue, archive, location, false, patientReference);
  }
  fetchPages(ctx, kind, queue, archive, location, true, patientReference);

  std::vector<platform::FileInfo> queued = platform::listFiles(queue, std::string(kind.name) + "*.json");
  if (queued.empty()) return true;
  // Files of the same moment in name order, as listed.
  std::ranges::stable_sort(queued, {}, &platform::FileInfo::modified);

  bool applied = false;
  for (const platform::FileInfo& file : queued) {
    // The result is reset for each file because it speaks for the last one only: two applied files
    // followed by one that is skipped give false.
    applied = false;
    const std::string name = file.path.filename().string();
    // The check of the file comes first, so no claim is taken for a file that will not be applied.
    if (!isQueueFile(ctx, kind, file.path) || FileInProcess(ctx, name, kind.claim)) continue;
    // Without the lock file, an error leaves the loop, and the files behind this one wait for a
    // later pass. With it, the error is caught, the claim is dropped so that the file can be taken
    // again at once, and the loop goes on. A plain false drops no claim here; the apply routine
    // must do that itself, as backToQueue does.
    if (kind.claim != Claim::LockFile) {
      applied = applyAndArchive(ctx, kind, file.path, archive, location);
    } else if (runtime::guarded(ctx, [&] { applied = applyAndArchive(ctx, kind, file.path, archive, location); })) {
      RemoveFileInProcess(ctx, name);
      applied = false;
    }
  }
  return applied;
}

}  // namespace importer
