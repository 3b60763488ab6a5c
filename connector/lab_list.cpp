/*
 * Brings the lab table and a location's ordering settings into line with the list on the server.
 * DownloadConfig compares the file time there with the stored one, and UpdateConfig fetches,
 * parses and applies the list; the time is stored after that, so a run that returned false is
 * repeated by the next call. Applying works by mark and sweep: the location's labs are marked
 * expired, LabRow clears the mark of a lab it updates, and marked labs that the list does not name
 * are deleted. Changes to the lab table are made under locks, with a wait of up to 3 seconds.
 */
#include "connector/lab_list.h"

#include <set>

#include "connector/server_names.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/json.h"
#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "runtime/context_core.h"
#include "runtime/failure.h"
#include "runtime/installation.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "xbase/text.h"

namespace connector {
namespace {

using platform::Json;
using runtime::Context;

constexpr double kLockSeconds = 3;
constexpr std::chrono::seconds kTableLockWait{3};
constexpr char kLockFailed[] = "Cannot update vlabconfig table";

// entry is the list's word, flag the logical field it sets, and word its part of the text in
// suptype.
struct SupplyType {
  const char* entry;
  const char* flag;
  const char* word;
};

// In the order of their words in `suptype`.
constexpr SupplyType kSupplyTypes[] = {
    {"SUPPLY_FRAME_AND_FIT", "ispair", "Complete Pair"},
    {"FIT_TO_CUSTOMER_FRAME", "isfit", "Fit"},
    {"EDGE_TO_SIZE", "isedge", "Edge"},
    {"UNCUT", "isuncut", "Uncut"},
    {"FRAME", "isframe", "Frame"},
    {"CONTACT_LENS", "isclens", "Contact Lens"},
    {"ACCESSORY", "issundry", "Accessory"},
    {"LENS_VALIDATION", "isvalid", "Validation"},
    {"USAGE", "isusage", "Usage"},
    {"LENS_PRODUCT_UPDATES", "isupdate", "Lens Data"},
    {"DISABLE_LEGACY", "isdisleg", "Disable Legacy"},
    {"DISABLE_EMAIL", "isdisemail", "Disable Email"},
};

// Counts only the lower-case text true, blanks around it aside: TRUE or 1 gives false.
bool readsTrue(const Json& object, std::string_view key) { return platform::trim(object.text(key)) == "true"; }

std::string localFolder(const xb::WorkArea& settings, const std::string& location) {
  return runtime::folderOfLocation(settings.trimmed("localout"), location);
}

// The whole table, waiting up to 3 seconds; false when the lock did not come.
bool lockTable(Context& ctx, xb::WorkArea& table) {
  // The lock is tried before each pause and once more after the last one; the sum of the pauses
  // counts towards the limit, not the time the attempts take. On true the caller has to unlock.
  for (std::chrono::milliseconds waited{0}; !table.lockFile(); waited += runtime::kRetryPause) {
    if (waited >= kTableLockWait) return false;
    ctx.clock.sleep(runtime::kRetryPause);
  }
  return true;
}

// The location is compared at full field width and the code trimmed, so callers pass the one
// padded and the other trimmed.
bool findLab(xb::WorkArea& labs, const std::string& location, const std::string& labCode) {
  return labs.locate([&] { return labs.text("location") == location && labs.trimmed("labcode") == labCode; });
}

void markExpired(Context& ctx, xb::WorkArea& labs, const std::string& location) {
  // Without the lock no row is marked in this run, and unmarked rows survive the deletion at the
  // end of UpdateConfig.
  if (!lockTable(ctx, labs)) {
    links::vWriteLog1(ctx, kLockFailed);
    return;
  }
  const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
  for (labs.goTop(); !labs.eof(); labs.skip()) {
    if (labs.text("location") == location) labs.replace("isexpired", true);
  }
}

// Stands on the location's row of the lab, appended when there is none. Another run may be adding the same lab, so
// the table is searched again under its lock before the row is made. False when that lock does not come.
bool standOnLab(Context& ctx, xb::WorkArea& labs, const std::string& location, const std::string& labCode) {
  if (findLab(labs, location, labCode)) return true;
  if (!lockTable(ctx, labs)) return false;
  const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
  labs.refresh();
  if (findLab(labs, location, labCode)) return true;
  labs.append({{"location", location},
               {"labcode", runtime::padToField(labs, "labcode", labCode)},
               {"createdate", ctx.clock.now()}});
  return true;
}

// Writes one entry of the list to the row the table stands on. It neither moves nor locks: the
// caller stands on the lab first and holds a lock around each store. The context, the table and
// the entry are kept by reference and have to outlive it.
class LabRow {
 public:
  LabRow(Context& ctx, xb::WorkArea& labs, const Json& lab)
      : ctx_(ctx), labs_(labs), lab_(lab), codePage_(platform::codePageOfMark(labs.codePageMark())) {}

  std::string text(const char* field, std::string_view key) const {
    return runtime::padToField(labs_, field, platform::fromUtf8(std::string(lab_.text(key)), codePage_));
  }

  void storeDescription(const std::string& labCode) {
    std::string image = std::string(platform::trim(lab_.text("image_file")));
    if (!image.empty() && !isSafeServerName(image)) {
      links::vWriteLog1(ctx_, "The image file '" + platform::printable(image) + "' of the lab " +
                                  platform::printable(labCode) + " is no plain file name: not kept");
      image.clear();
    }
    const bool available = readsTrue(lab_, "available");
    xb::FieldValues values = {
        {"supcode", text("supcode", "supplier_code")},
        {"labcode", text("labcode", "lab_code")},
        {"labdesc", text("labdesc", "lab_description")},
        {"avail", available},
        {"available", available ? "YES" : "NO"},
        {"cancelavi", readsTrue(lab_, "cancellation_available")},
        {"claimavi", readsTrue(lab_, "claim_available")},
        {"labregexp", text("labregexp", "supplier_name_validation_regex")},
        {"address", text("address", "address")},
        {"imagename", runtime::padToField(labs_, "imagename", platform::fromUtf8(image, codePage_))},
        {"email", text("email", "supplier_email")},
        {"acccode", text("acccode", "lab_account_code")},
        {"sortorder", text("sortorder", "sort_order")},
        {"dropship", runtime::padToField(labs_, "dropship", platform::trim(lab_.text("allow_drop_ship_to")))},
    };
    const std::string status(platform::trim(lab_.text("agreement_status")));
    const std::string stored = labs_.trimmed("agstatus");
    // None from the server does not replace a stored Pending. Enabling happens only on the change
    // to Approved: a lab whose enable was switched off later stays off when the next list says
    // Approved again. From Approved to None the status changes and enable stays as it was.
    if (!(status == "None" && stored == "Pending")) {
      if (status == "Approved" && stored != "Approved") values.push_back({"enable", true});
      values.push_back({"agstatus", runtime::padToField(labs_, "agstatus", status)});
    }
    labs_.replace(values);
  }

  void storeSupplyTypes(const Json& types) {
    std::set<std::string> entries;
    for (size_t index = 0; index < types.size(); ++index) entries.insert(types.at(index).text());
    xb::FieldValues values;
    std::string words;
    // Flags are written for all the types, so one that has left the list turns false, and an entry
    // with no match here is ignored. The words follow the order of kSupplyTypes: UNCUT and
    // EDGE_TO_SIZE give Edge,Uncut.
    for (const SupplyType& type : kSupplyTypes) {
      const bool set = entries.contains(type.entry);
      values.push_back({type.flag, set});
      if (set) words += std::string(words.empty() ? "" : ",") + type.word;
    }
    values.push_back({"suptype", words});
    // Takes back the mark set by markExpired, in the same change as the supply types.
    values.push_back({"isexpired", false});
    labs_.replace(values);
  }

 private:
  Context& ctx_;
  xb::WorkArea& labs_;
  const Json& lab_;
  int codePage_;
};

}  // namespace

std::string ReadConfigFileTime(Context& ctx, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& settings = runtime::selectTable(ctx, links::kSftpTable, links::kSftpTable);
  const runtime::OnExit position = runtime::keepPosition(ctx, links::kSftpTable);
  return runtime::locateLocation(settings, location) ? settings.trimmed("configtime") : std::string();
}

// When the time cannot be stored, the outdated one stays and makes the next DownloadConfig fetch
// the list again.
void vUpdateConfigFileTime(Context& ctx, const std::string& location, const std::string& time) {
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(ctx, {{"configtime", time}})) links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
}

void DownloadConfig(Context& ctx, const std::string& location) {
  // Asked before the download: a list replaced in between is stored under the older time and so
  // fetched again next time.
  const std::string remoteTime = links::GetConfigFileModifyTime(ctx, location, kLabList);
  if (remoteTime.empty()) return;
  const std::string stored = ReadConfigFileTime(ctx, location);
  const std::string copy = localFolder(links::OpenSFTPTable(ctx, location), location) + kLabList;
  if (!stored.empty() && stored == remoteTime && ctx.fileExists(copy)) return;
  if (UpdateConfig(ctx, location)) vUpdateConfigFileTime(ctx, location, remoteTime);
}

bool UpdateConfig(Context& ctx, const std::string& location, const std::string& fileName) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& labs = runtime::selectTable(ctx, kLabTable, kLabTable);
  // In record order the loops below are not disturbed by the fields they change.
  labs.setOrder("");
  const std::string place = runtime::padToField(labs, "location", location);
  markExpired(ctx, labs, place);

  xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
  const std::string folder = localFolder(settings, location);
  platform::makeFolders(ctx.folder(), folder);
  const std::unique_ptr<platform::SftpClient> connection = ctx.makeSftpClient();
  if (!links::SetupConnection(ctx, *connection)) return false;
  // Only a copy fetched now is applied: an older one would be taken for the list whose time is then stored.
  if (!links::DownloadFile(ctx, *connection, settings.trimmed("remotecfg"), folder, fileName,
                           platform::kLargestStatusFile)) {
    return false;
  }

  Json list;
  try {
    list = Json::parse(
        platform::readPlainFile(ctx.path(folder + fileName), platform::kLargestStatusFile));
  } catch (const platform::JsonError& error) {
    links::vWriteLog1(ctx, "The lab list " + fileName + " is not JSON: " + platform::printable(error.what()));
    return false;
  }

  const int codePage = platform::codePageOfMark(settings.codePageMark());
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(
          ctx, {{"ordermess", runtime::padToField(settings, "ordermess",
                                                  platform::fromUtf8(list.text("order_page_message"), codePage))},
                {"ordenable", readsTrue(list, "enable_syncwell_ordering")}})) {
    links::vWriteLog1(ctx, "Cannot update vsftpcfg table");
  }

  const Json* destinations = list.find("order_destinations");
  // A missing array is an error, but an empty one is a valid list: no lab is named, and the marked
  // labs of the location are deleted below.
  if (!destinations || destinations->kind() != Json::Kind::Array) {
    throw runtime::Failure("The lab list " + fileName + " has no order_destinations");
  }
  bool complete = true;
  std::set<std::string> named;
  ctx.session.select(kLabTable);
  for (size_t index = 0; index < destinations->size(); ++index) {
    const Json& lab = destinations->at(index);
    if (lab.kind() != Json::Kind::Object) continue;
    // Brought through the field and trimmed again, the code has the form that trimmed returns for
    // the stored rows, in the search as in the deletion.
    const std::string labCode = runtime::padToField(labs, "labcode", platform::trim(lab.text("lab_code")));
    const std::string wanted(platform::trim(labCode));
    // Noted before the row is touched, so that a lab on the list is not deleted because its row
    // could not be locked.
    named.insert(wanted);
    if (!standOnLab(ctx, labs, place, wanted)) {
      links::vWriteLog1(ctx, kLockFailed);
      // False at the end keeps the list's time from being stored, so the next run tries this lab
      // again.
      complete = false;
      continue;
    }
    LabRow row(ctx, labs, lab);
    if (runtime::xlock(ctx, kLockSeconds, {}, kLabTable)) {
      const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
      row.storeDescription(wanted);
    } else {
      links::vWriteLog1(ctx, kLockFailed);
    }
    const Json* types = lab.find("product_supply_type");
    // Ends the run, not just this lab: the deletion below is not reached and the time is not
    // stored.
    if (!types || types->kind() != Json::Kind::Array) {
      ctx.notifier.echoLine("product_supply_type array not found.");
      return false;
    }
    if (runtime::xlock(ctx, kLockSeconds, {}, kLabTable)) {
      const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
      row.storeSupplyTypes(*types);
    }
  }

  for (labs.goTop(); !labs.eof(); labs.skip()) {
    // The names are checked besides the mark because a listed lab keeps its mark when its supply
    // types could not be stored.
    if (labs.text("location") != place || !labs.logical("isexpired") || named.contains(labs.trimmed("labcode"))) {
      continue;
    }
    if (!runtime::xlock(ctx, kLockSeconds, {}, kLabTable)) continue;
    const runtime::OnExit unlock(ctx, [&] { labs.unlock(); });
    labs.markDeleted();
  }

  practice::vdisablelegacy(ctx);
  return complete;
}

}  // namespace connector
