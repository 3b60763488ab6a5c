/*
 * Carries one location's stock file from the server into the live table, then clears the copies it
 * leaves behind. The steps are joined by two pieces of shared state: a file present in the local
 * folder means there is something to merge, and `filedate` in the current vSupMaster row tells
 * which server copy was downloaded. The merge has to succeed before either copy is given up, so a
 * failed one can start again from the local file. The staging table is held for the whole load and
 * merge.
 */
#include "connector/stock_availability.h"

#include <optional>

#include "catalogue/availability.h"
#include "catalogue/header_maps.h"
#include "catalogue/staging.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/text.h"
#include "runtime/errors.h"
#include "runtime/installation.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace connector {
namespace {

using runtime::Context;

constexpr char kRemoteFolder[] = "./availability/";
constexpr char kMasterList[] = "vSupMaster";
constexpr char kMasterAlias[] = "vsupmaster";
constexpr char kStagingAlias[] = "vstockavails";
constexpr double kLockSeconds = 3;

// Reads whatever row the vsupmaster area stands on, so the caller must have positioned it first.
std::string storedTime(Context& ctx) {
  return links::remoteTimeText(ctx.session.area(kMasterAlias).dateTime("filedate"));
}

// Opens the location's settings before the client is set up. A null result means that no
// connection was made, and each caller has to test for it.
std::unique_ptr<platform::SftpClient> connect(Context& ctx, const std::string& location) {
  links::OpenSFTPTable(ctx, location);
  std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
  return links::SetupConnection(ctx, *connection) ? std::move(connection) : nullptr;
}

// Only the copy that was merged: a newer one waits on the server for the next run.
void removeServerCopy(Context& ctx, const std::string& location, const std::string& mergedTime) {
  const auto connection = connect(ctx, location);
  if (!connection || mergedTime.empty()) return;
  // The time is asked for again because the file may have been replaced during the merge. If the
  // stored time could not be updated after the download, the two also differ and the server copy
  // stays.
  if (links::GetRemoteFileModifyTime(ctx, *connection, kRemoteFolder, kAvailabilityFile) != mergedTime) return;
  links::DeleteFile(ctx, *connection, kRemoteFolder, kAvailabilityFile);
}

// The local file has to go once it is merged: DownloadAvailabilityFile takes its presence as work
// to do and would merge it again on the next run.
void archive(Context& ctx, const std::string& folder) {
  const std::filesystem::path archiveFolder = platform::makeFolders(ctx.folder(), folder + "Archive_Json\\");
  const std::filesystem::path file = ctx.path(folder + kAvailabilityFile);
  platform::copyPlainFile(file, archiveFolder / kAvailabilityFile, platform::kLargestCsvFile);
  std::filesystem::remove(file);
}

}  // namespace

bool ProcessDownloadAvailabilityFile(Context& ctx, const std::string& location, const std::string& fileName,
                                     const std::string& stored, const std::string& localFolder) {
  platform::makeFolders(ctx.folder(), localFolder);
  const auto connection = connect(ctx, location);
  if (!connection) return false;
  const std::string remoteTime = links::GetRemoteFileModifyTime(ctx, *connection, kRemoteFolder, fileName);
  if (remoteTime.empty()) return false;
  // Equal times with the local file still there are what a failed merge leaves behind, so the
  // download is skipped and the caller merges the copy at hand. Without the local file, equal
  // times still lead to a download.
  if (!stored.empty() && stored == remoteTime && ctx.fileExists(localFolder + fileName)) return true;
  // `filedate` is left alone here, so the next run still sees the server's file as new.
  if (!links::DownloadFile(ctx, *connection, kRemoteFolder, localFolder, fileName, platform::kLargestCsvFile)) {
    return true;
  }

  runtime::selectTable(ctx, kMasterList, kMasterAlias);
  // Without the lock the new file is still merged by the caller, but `filedate` keeps its old
  // value. The server copy then does not match it, stays there, and is downloaded again next time.
  if (!runtime::xlock(ctx, kLockSeconds, {}, kMasterAlias)) {
    links::vWriteLog2(ctx, "Cannot update vSupMaster table");
    return true;
  }
  xb::WorkArea& master = ctx.session.area(kMasterAlias);
  const runtime::OnExit unlock(ctx, [&] { master.unlock(); });
  master.replace("filedate", links::remoteTimeValue(remoteTime));
  return true;
}

bool SetUpAvailabilityData(Context& ctx, const std::string& filePath, const std::string& location) {
  // Set inside the guarded block and read after it, so that a rejected file is told apart from an
  // error and gets its own log text.
  std::string malformed;
  const auto error = runtime::guarded(ctx, [&] {
    // Declared before the table is opened, so the close also runs when opening or a later step
    // fails.
    const runtime::OnExit close(ctx, [&] { ctx.session.close(kStagingAlias); });
    xb::WorkArea& staging = runtime::selectTable(ctx, catalogue::kStagingAvailability, kStagingAlias);
    const catalogue::WorkTable source(catalogue::availabilityWorkTable(), ctx.path(filePath));
    // A file that a careful writer could not have written is not applied at all: its rows stay as they were.
    const auto used = [](std::string_view header) { return !catalogue::GetSAFieldName(header).empty(); };
    if (const std::optional<std::string> fault = source.fault(used)) {
      malformed = "The stock availability file " + filePath + " is not applied: " + platform::printable(*fault);
      return;
    }
    catalogue::InsetIntoSAData(ctx, location, source);
    // Staging is selected again after the load, before the walk over its rows.
    runtime::selectTable(ctx, catalogue::kStagingAvailability, kStagingAlias);
    for (staging.goTop(); !staging.eof(); staging.skip()) {
      // Rows without a code are marked before UpdateSAData runs, because code and location are
      // what the merge matches on.
      if (xb::isBlank(staging.text("code"))) staging.markDeleted();
    }
    catalogue::UpdateSAData(ctx, location);
  });
  if (error) links::vWriteLog2(ctx, "Failed to open stock availability file" + error->message);
  if (!malformed.empty()) links::vWriteLog2(ctx, malformed);
  return !error && malformed.empty();
}

bool SetupStockAvailabilityData(Context& ctx, const std::string& location, const std::string& filePath) {
  // Held until the merge is done, so that no other process loads into it meanwhile.
  std::optional<catalogue::StagingHold> staging;
  // The hold is created inside the guard but lives in the outer optional, so a failure becomes a
  // log line and false, while a success lasts until this function returns.
  if (const auto error = runtime::guarded(ctx, [&] { staging.emplace(ctx, catalogue::kStagingAvailability); })) {
    links::vWriteLog2(ctx,
                      "Failed open stock availability table exclusive,please close all the programs and try again. " +
                          error->message);
    return false;
  }
  return SetUpAvailabilityData(ctx, filePath, location);
}

void DownloadAvailabilityFile(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& master = runtime::selectTable(ctx, kMasterList, kMasterAlias);
  // The location is padded to the field's width because the comparison below is made on the
  // untrimmed field text.
  const std::string wanted = runtime::padToField(master, "location", location);
  const bool listed = master.locate([&] {
    return master.text("location") == wanted && platform::trim(master.text("filename")) == kAvailabilityFile;
  });
  if (!listed) return;
  // Remembered because the download and the merge work with other tables, and the stored time must
  // later be read from this same row.
  const uint32_t row = master.recno();

  const std::string folder = runtime::folderOfLocation("syncwell\\availability\\", location);
  // The result is not used: even when the server cannot be reached, a file left from an earlier
  // run is still merged below.
  ProcessDownloadAvailabilityFile(ctx, location, kAvailabilityFile, storedTime(ctx), folder);
  if (!ctx.fileExists(folder + kAvailabilityFile)) return;
  if (!SetupStockAvailabilityData(ctx, location, folder + kAvailabilityFile)) return;

  runtime::selectTable(ctx, kMasterList, kMasterAlias).goTo(row);
  // The time is read from the row again, since the download may have replaced it after the first
  // reading.
  removeServerCopy(ctx, location, storedTime(ctx));
  archive(ctx, folder);
}

}  // namespace connector
