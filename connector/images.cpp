/*
 * Copies pictures from the transfer server's image folder into local folders. Lab pictures and the
 * fixed server pictures are fetched only when the server's time differs from the recorded one or
 * the local file is gone; the logo is fetched on every call. A time is recorded after its download
 * succeeded, so a failed picture is tried again by the next run. False means that no connection
 * came about, while a single picture that is missing or fails still gives true.
 */
#include "connector/images.h"

#include "connector/lab_list.h"
#include "connector/server_names.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace connector {
namespace {

using runtime::Context;

constexpr double kLockSeconds = 3;
// Used in both directions, to write a recorded time as text and to read the server's text back. It
// must match the form of the server's times, or every picture would look changed.
constexpr xb::DateFormat kConnectorTime{.order = xb::DateOrder::Dmy};

struct ServerImage {
  const char* file;
  const char* field;
};

constexpr ServerImage kServerImages[] = {
    {"tessor_welcome.png", "imgdate"},
    {"tessor_setup_electronic_ordering.png", "stimgdate"},
    {"tessor_cancel_manual.png", "climgdate"},
};

// Whether the copy here is the one of that time on the server.
bool upToDate(Context& ctx, xb::DateTime recorded, const std::string& remoteTime, const std::string& localFile) {
  // Compares for equality, not for newer, so a picture replaced by an older one is fetched too.
  return !recorded.empty() && xb::ttoc(recorded, kConnectorTime) == remoteTime && ctx.fileExists(localFile);
}

std::unique_ptr<platform::SftpClient> logIn(Context& ctx, const std::string& location) {
  // Leaves the location's settings row open; the callers read `imageout` from it after the login.
  links::OpenSFTPTable(ctx, location);
  std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
  return links::SetupConnection(ctx, *connection) ? std::move(connection) : nullptr;
}

}  // namespace

bool DownloadSupImages(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  platform::makeFolders(ctx.folder(), kImageFolder);
  const auto connection = logIn(ctx, location);
  if (!connection) return false;
  const std::string remote = ctx.session.area(links::kSftpTable).trimmed("imageout");

  xb::WorkArea& labs = runtime::selectTable(ctx, kLabTable, kLabTable);
  const runtime::OnExit position = runtime::keepPosition(ctx, kLabTable);
  // Walks in record order, so that storing a new imagedate cannot move a row within an active
  // index during the loop.
  labs.setOrder("");
  for (labs.goTop(); !labs.eof(); labs.skip()) {
    const std::string image = labs.trimmed("imagename");
    if (image.empty()) continue;
    // The name becomes part of a local path, where folder parts would lead out of the image
    // folder.
    if (!isSafeServerName(image)) {
      links::vWriteLog2(ctx, "The image file '" + platform::printable(image) + "' of the lab " +
                                 labs.trimmed("labcode") + " is no plain file name: not fetched");
      continue;
    }
    const std::string remoteTime = links::GetRemoteFileModifyTime(ctx, *connection, remote, image);
    if (remoteTime.empty()) continue;
    if (upToDate(ctx, labs.dateTime("imagedate"), remoteTime, kImageFolder + image)) continue;
    if (!links::DownloadFile(ctx, *connection, remote, kImageFolder, image, platform::kLargestImage)) continue;
    // Without the lock the picture is already here but its time is not recorded, so the next run
    // downloads it again.
    if (!runtime::xlock(ctx, kLockSeconds, {}, kLabTable)) {
      links::vWriteLog2(ctx, "Cannot update vlabconfig table");
      continue;
    }
    const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
    labs.replace("imagedate", xb::ctot(remoteTime, kConnectorTime));
  }
  return true;
}

bool DownloadServerImages(Context& ctx, const std::string& location) {
  // Each picture logs in by itself, and the failure of one does not keep the next from being
  // tried.
  for (const ServerImage& image : kServerImages) DownloadServerImage(ctx, location, image.field, image.file);
  return true;
}

bool DownloadServerImage(Context& ctx, const std::string& location, const std::string& timeField,
                         const std::string& fileName) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::string folder = runtime::folderOfLocation(kImageFolder, location);
  platform::makeFolders(ctx.folder(), folder);
  const auto connection = logIn(ctx, location);
  if (!connection) return false;
  const xb::WorkArea& settings = ctx.session.area(links::kSftpTable);
  const std::string remote = settings.trimmed("imageout");
  const std::string remoteTime = links::GetRemoteFileModifyTime(ctx, *connection, remote, fileName);
  if (remoteTime.empty()) return true;
  if (upToDate(ctx, settings.dateTime(timeField), remoteTime, folder + fileName)) return true;
  if (!links::DownloadFile(ctx, *connection, remote, folder, fileName, platform::kLargestImage)) return true;
  // Selected again after the transfer, because the update names no location.
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(ctx, {{timeField, xb::ctot(remoteTime, kConnectorTime)}})) {
    links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
  }
  return true;
}

bool DownloadLogoFile(Context& ctx, const std::string& location, const std::string& fileName) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  platform::makeFolders(ctx.folder(), kImageFolder);
  const auto connection = logIn(ctx, location);
  if (!connection) return false;
  links::DownloadFile(ctx, *connection, ctx.session.area(links::kSftpTable).trimmed("imageout"), kImageFolder,
                      fileName, platform::kLargestImage);
  return true;
}

}  // namespace connector
