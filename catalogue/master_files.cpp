/*
 * Keeps the local copies of the supplier files in step with the server and feeds changed ones to
 * their loaders. DownloadMasterFiles decides from the vSupMaster rows and the local disk which
 * files to ask about, DownloadMasterFile compares times with the server, and SetupSupplierData
 * runs the loader. The recorded `filedate` travels down this chain as `recorded`, and recordTime
 * puts the server's time back into the row after the load. Written earlier, it would make a file
 * that failed to load look current.
 */
#include "catalogue/master_files.h"

#include <vector>

#include "catalogue/loaders.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context.h"
#include "runtime/paths.h"
#include "runtime/records.h"

namespace catalogue {
namespace {

using runtime::Context;

constexpr char kMasterList[] = "vSupMaster";
constexpr char kMasterAlias[] = "vsupmaster";
constexpr char kRemoteFolder[] = "./masterdata/";
constexpr char kAvailabilityFile[] = "supplier_stock_availability.csv";
constexpr char kAlwaysCompared[] = "wholesale_grouping.csv";
constexpr int64_t kRecentSeconds = 4 * 3600;
constexpr double kLockSeconds = 3;

xb::WorkArea& masterList(Context& ctx) { return runtime::selectTable(ctx, kMasterList, kMasterAlias); }

// `place` must already be padded to the field's width, as the location is compared whole, while
// the file name is trimmed here and must be given without blanks around it. Case counts in both.
bool isRowOf(const xb::WorkArea& master, const std::string& place, const std::string& fileName) {
  return master.text("location") == place && platform::trim(master.text("filename")) == fileName;
}

// The server's time of the loaded file, into the first row of the location and file.
void recordTime(Context& ctx, const std::string& location, const std::string& fileName, const std::string& time) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& master = masterList(ctx);
  const std::string place = runtime::padToField(master, "location", location);
  if (!master.locate([&] { return isRowOf(master, place, fileName); })) return;
  if (!runtime::xlock(ctx, kLockSeconds, {}, kMasterAlias)) {
    // `filedate` then keeps its old value, so the next comparison with the server finds a
    // difference and fetches the file again.
    links::vWriteLog2(ctx, "Cannot update vSupMaster table");
    return;
  }
  const runtime::OnExit unlock(ctx, [&] { master.unlock(); });
  master.replace("filedate", links::remoteTimeValue(time));
}

struct ListedFile {
  std::string name;
  xb::DateTime recorded, downloaded;
};

// Copies the rows out before any file is handled: recordTime moves the pointer of this same work
// area, which would upset a loop still walking it.
std::vector<ListedFile> listedFiles(Context& ctx, const std::string& location) {
  xb::WorkArea& master = masterList(ctx);
  const std::string place = runtime::padToField(master, "location", location);
  std::vector<ListedFile> files;
  master.setOrder({});
  for (master.goTop(); !master.eof(); master.skip()) {
    if (master.deleted() || master.text("location") != place) continue;
    files.push_back(
        {std::string(platform::trim(master.text("filename"))), master.dateTime("filedate"), master.dateTime("dwdate")});
  }
  return files;
}

}  // namespace

std::string masterFileFolder(const std::string& location) {
  return runtime::folderOfLocation("syncwell\\masterfiles\\", location);
}

void DownloadMasterFiles(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::string folder = masterFileFolder(location);
  for (const ListedFile& file : listedFiles(ctx, location)) {
    if (file.name == kAvailabilityFile) continue;
    if (!supplierFileNamed(file.name)) {
      links::vDebugLog2(ctx, "'" + file.name + "' is no supplier master file");
      continue;
    }
    // A row without `dwdate` is not recent. With 09:00 recorded, 12:59 gives 14340 seconds, below
    // 14400, and counts as recent; 13:00 gives 14400 and does not.
    const bool recent = !file.downloaded.empty() && ctx.clock.now().secondsSince(file.downloaded) < kRecentSeconds;
    if (file.name != kAlwaysCompared && recent && ctx.fileExists(folder + file.name)) continue;
    DownloadMasterFile(ctx, location, file.name, file.recorded, folder);
  }
}

bool DownloadMasterFile(Context& ctx, const std::string& location, const std::string& fileName, xb::DateTime recorded,
                        const std::string& localFolder) {
  platform::makeFolders(ctx.folder(), localFolder);
  // Declared outside the block so that it outlives the connection, which is released at the
  // block's end, before the loader starts.
  std::string serverTime;
  {
    links::OpenSFTPTable(ctx, location);
    const std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
    if (!links::SetupConnection(ctx, *connection)) return false;
    serverTime = links::GetRemoteFileModifyTime(ctx, *connection, kRemoteFolder, fileName);
    if (serverTime.empty()) return false;
    const bool current = links::remoteTimeText(recorded) == serverTime;
    if (current && ctx.fileExists(localFolder + fileName)) return true;
    if (!links::DownloadFile(ctx, *connection, kRemoteFolder, localFolder, fileName, kMostFileBytes)) return true;
  }
  // The time was read before the download. Should the file change on the server in between, the
  // older time is recorded, and the next comparison still finds a difference.
  if (SetupSupplierData(ctx, location, localFolder + fileName, fileName))
    recordTime(ctx, location, fileName, serverTime);
  return true;
}

bool SetupSupplierData(Context& ctx, const std::string& location, const std::string& filePath,
                       const std::string& fileName) {
  const SupplierFile* file = supplierFileNamed(fileName);
  if (!file) return false;
  links::OpenSFTPTable(ctx, location);
  if (!file->loader(ctx, location, filePath)) return false;
  if (!*file->stamp) return true;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  links::OpenSFTPTable(ctx, location);
  const xb::FieldValue stamp{file->stamp, ctx.clock.now()};
  // The load has already come through, so a failure to stamp is only logged and does not change
  // the result. The remaining rows are stamped only after this first update has succeeded.
  if (links::updateSftpRow(ctx, {stamp})) {
    links::setOnEverySftpRow(ctx, stamp);
  } else {
    links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
  }
  return true;
}

}  // namespace catalogue
