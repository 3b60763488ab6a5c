/*
 * Prepares the rows, settings and folders that the connector and the master-data import work from,
 * and loads the contact-lens master file. AddMasterFileCode, UpdateOderCounterTime and
 * vUpdDocumentUploadTime look for what is there and fill in only what is missing, so they can run
 * again. The contact-lens load is held to one success by a marker file, and the consult switch by
 * the UpdConsult setting of each location. Settings are read through the area `ix`, which vixfind2
 * places on one row at a time, so a lookup must come directly before the read or write that
 * depends on it.
 */
#include "updater/connector_setup.h"

#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "catalogue/loaders.h"
#include "platform/files.h"
#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr double kSettingLockSeconds = 3;
constexpr char kContactLensMarker[] = "ContactLensMasterDataUpdate.txt";
constexpr char kContactLensFile[] = "master_data_contactlens.csv";
constexpr char kDrugFile[] = "quorlex_pbs.csv";
constexpr char kWordDocFolder[] = ".\\Documents\\WordDoc\\";
constexpr char kDrawingsFolder[] = ".\\Documents\\Drawings\\";

// The key of the location's own vIX row of that name, which is made when missing; `ix` stands on it.
bool settingIsOn(Context& ctx, std::string_view name, std::string_view location) {
  runtime::vixfind2(ctx, name, location);
  // Only a capital Y at the start counts as on: `Yes` is on, while `y`, `N` and an empty key are
  // off.
  return ctx.session.area("ix").trimmed("key").starts_with("Y");
}

// Writes the key of the location's vIX row under its lock; false when the row stayed locked for 3 seconds.
bool writeSettingKey(Context& ctx, std::string_view name, std::string_view location, std::string_view key) {
  // The row is looked up again because settings read in between leave `ix` on their own rows.
  runtime::vixfind2(ctx, name, location);
  if (!runtime::xlock(ctx, kSettingLockSeconds, {}, "ix")) return false;
  xb::WorkArea& ix = ctx.session.area("ix");
  ix.replace("key", key);
  ix.unlock();
  return true;
}

// The folder that holds a location's downloaded master files; none for a code that is no plain folder name.
std::optional<std::string> masterFileFolder(std::string_view location) {
  const std::string code(platform::trim(location));
  // A blank location uses the common folder itself, while `A1` gives `syncwell\masterfiles\A1\`.
  if (code.empty()) return "syncwell\\masterfiles\\";
  if (!platform::isPlainFileName(code)) return std::nullopt;
  return "syncwell\\masterfiles\\" + code + "\\";
}

// The standard folder rows of vDocUploadTime: the first row that names the folder in any spelling keeps its upload
// time and gets the standard spelling; later ones go.
void settleStandardFolder(xb::WorkArea& uploads, std::string_view part, std::string_view standard) {
  bool kept = false;
  for (uploads.goTop(); !uploads.eof(); uploads.skip()) {
    // `part` comes without the leading dot and the closing backslash, so that differing spellings
    // are caught. Of the rows `Documents\WordDoc` and `.\Documents\WordDoc\`, in that order, the
    // first is respelt with its upload time untouched and the second is marked deleted. Capitals
    // must agree.
    if (uploads.trimmed("foldername").find(part) == std::string::npos) continue;
    if (kept) {
      uploads.markDeleted();
    } else {
      kept = true;
      if (uploads.trimmed("foldername") != standard) uploads.replace("foldername", standard);
    }
  }
}

bool folderListed(xb::WorkArea& uploads, const std::string& folder) {
  return uploads.locate([&] { return uploads.trimmed("foldername") == folder; });
}

// AddMasterFileCode compares these names exactly with the stored ones, so a changed spelling, even
// of an odd one, would add a new row for each location.
const std::vector<std::string>& masterFileNames() {
  static const std::vector<std::string> names = {
      "essilor_validation_rx_range.csv",        "essilor_validation_stk_range.csv",
      "essilor_validation_personalized.csv",    "essilor_validation_va_compatiblity.csv",
      "master_data.csv",                        "validation_product_requirement.csv",
      "validation_product_group_membership.csv", "validation_parameter.csv",
      "validation_product_compatibility.csv",   "wholesale_grouping.csv",
      "master_data_contactlens_range.csv",      kDrugFile,
      "supplier_stock_availability.csv",        "master_data_frame.csv",
      kContactLensFile,                         "master_data_accessory.csv",
  };
  return names;
}

}  // namespace

void AddMasterFileCode(Context& ctx, RunState&) {
  ctx.session.closeAll();
  runtime::vopendb(ctx, "DE");  // which hides the rows marked deleted
  const std::vector<std::string> all = everyLocation(ctx);
  xb::WorkArea& files = runtime::selectTable(ctx, "vSupMaster", "vsupmaster");
  files.setOrder("");
  std::set<std::pair<std::string, std::string>> listed;
  // The location is kept with its padding, so the codes from everyLocation must have the same
  // width to be recognised as listed.
  for (files.goTop(); !files.eof(); files.skip()) listed.emplace(files.text("location"), files.trimmed("filename"));
  for (const std::string& location : all) {
    for (const std::string& name : masterFileNames()) {
      // One call both tests and records the pair, so a location that occurred twice would still
      // get one row per file.
      if (!listed.emplace(location, name).second) continue;
      files.append({{"location", location}, {"filename", name}});
      files.unlock();
      if (name == kDrugFile) practice::updatedrugcodes(ctx);
    }
  }
  ctx.session.close("vsupmaster");
  ctx.session.close("de");
}

void UpdateOderCounterTime(Context& ctx, RunState&) {
  // As the connector reads it back: 2026/12/21 16:16:05.
  const std::string now = runtime::momentText(ctx.clock.now(), "%04d/%02d/%02d %02d:%02d:%02d");
  for (const std::string& location : everyLocation(ctx)) {
    runtime::vixfind2(ctx, "counterdatetime", location);
    xb::WorkArea& ix = ctx.session.area("ix");
    // A time that is already there stays. The empty ones of one run get the same moment, because
    // `now` is taken once before the loop.
    if (ix.trimmed("option1").empty()) {
      ix.replace("option1", now);
      ix.unlock();
    }
  }
  ctx.session.close("de");
}

void vUpdateContractLensData(Context& ctx, RunState& run) {
  if (ctx.fileExists(kContactLensMarker)) return;
  run.show("Update Contact Lens Master data");
  // Starts as true so that a run in which no location holds the file still makes the marker.
  bool loaded = true;
  const auto failure = runtime::guarded(ctx, [&] {
    for (const std::string& location : everyLocation(ctx)) {
      const std::optional<std::string> folder = masterFileFolder(location);
      if (!folder || !ctx.fileExists(*folder + kContactLensFile)) continue;
      const std::string file = *folder + kContactLensFile;
      loaded = catalogue::SetupContactLensData(ctx, location, ctx.path(file).string());
      if (loaded) vUpdateContractLens(ctx, run);
      break;
    }
    ctx.session.close("de");
    // Written last, inside the guarded block: an error in the import, in the marking of trial
    // lenses or in this write leads to the failure branch below.
    if (loaded) platform::writeFile(ctx.path(kContactLensMarker), "");
  });
  if (failure || !loaded) {
    std::error_code ignored;
    // An error in the write above may have left a marker behind, and its mere presence would stop
    // the next try.
    fs::remove(ctx.path(kContactLensMarker), ignored);
    stepNotRun(ctx, run, "vUpdateContractLensData",
               failure ? "stopped: " + failure->message : "did not load the contact-lens master file");
  }
}

void vUpdateContractLens(Context& ctx, RunState& run) {
  run.show("Update Contact Lens table");
  runtime::vopendb(ctx, "CL");
  xb::WorkArea& codes = ctx.session.area("cl");
  codes.setOrder("sckeyloc");
  xb::WorkArea& catalogue = runtime::selectTable(ctx, "vmclt", "vmclt");
  catalogue.setOrder("");
  std::vector<std::string> trials;
  for (catalogue.goTop(); !catalogue.eof(); catalogue.skip()) {
    // Capitals are needed for the seek below. The keys are gathered first, then looked up in the
    // codes one by one.
    if (catalogue.trimmed("istrial") == "Y") trials.push_back(xb::upper(catalogue.text("sckey")));
  }
  for (const std::string& key : trials) {
    // The code that every location shares has a blank location.
    if (!codes.seek(runtime::padToField(codes, "sckey", key) + "   ")) continue;
    // A code that stays locked for 3 seconds is passed over, and the remaining trial lenses are
    // still marked.
    if (!runtime::xlock(ctx, kSettingLockSeconds, {}, "cl")) continue;
    codes.replace("istrial", "Y");
    codes.unlock();
  }
}

void vUpdateConsultFlag(Context& ctx, RunState&) {
  for (const std::string& location : everyLocation(ctx)) {
    if (settingIsOn(ctx, "UpdConsult", location)) continue;
    const bool cloudConsults = settingIsOn(ctx, "NewConsult", location);
    const bool menuHidden = settingIsOn(ctx, "HideConMenu", location);
    // With NewConsult on and the menu shown, HideConMenu becomes Y; with NewConsult off and the
    // menu hidden, it becomes N. Where the two agree nothing is written, not even UpdConsult, so
    // the location is looked at again on the next run.
    if (cloudConsults == menuHidden) continue;
    // UpdConsult is set only after this write came through, so a locked row is tried again next
    // time.
    if (!writeSettingKey(ctx, "HideConMenu", location, cloudConsults ? "Y" : "N")) continue;
    writeSettingKey(ctx, "UpdConsult", location, "Y");
  }
  ctx.session.close("de");
}

void vUpdDocumentUploadTime(Context& ctx, RunState& run) {
  run.show("Update Document Upload Time");
  runtime::vopendb(ctx, "WDOCUMENT");
  xb::WorkArea& uploads = runtime::selectTable(ctx, "vDocUploadTime", "vdocuploadtime");
  uploads.setOrder("");
  // The spellings must be settled before `watch` runs, because it compares whole names and would
  // add a second row beside a differently spelt one.
  settleStandardFolder(uploads, "Documents\\Drawings", kDrawingsFolder);
  settleStandardFolder(uploads, "Documents\\WordDoc", kWordDocFolder);

  const xb::DateTime now = ctx.clock.now();
  const auto watch = [&](const std::string& folder) {
    if (folderListed(uploads, folder)) return;
    uploads.append({{"foldername", folder}, {"uploadtime", now}});
    uploads.unlock();
  };
  watch(kWordDocFolder);
  watch(kDrawingsFolder);
  runtime::vopendb(ctx, "DE");
  xb::WorkArea& de = ctx.session.area("de");
  for (de.goTop(); !de.eof(); de.skip()) {
    const std::string pictures(platform::trim(de.text("imagepath")));
    // Locations that share a picture folder get one row, since the second finds it listed.
    if (!pictures.empty()) watch(runtime::qkPath(pictures));
  }
  ctx.session.close("de");
  ctx.session.close("wdocument");
  ctx.session.close("vdocuploadtime");
}

}  // namespace updater
