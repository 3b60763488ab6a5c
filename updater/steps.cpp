/*
 * Builds the ordered list of data migrations that an update works through, pairing steps with the
 * tests that decide whether they run. Small helpers make the simple tests: a file is there, a
 * marker file is absent, or debugging is off. A guard gives its answer when it is called, not when
 * the table is built, so an earlier step can still change the answer for a later one.
 * standardSteps adds the reindex program to the defaults of Steps.
 */
#include "updater/steps.h"

#include <filesystem>

#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "practice/group_codes.h"
#include "reindex/run.h"
#include "runtime/context_core.h"
#include "updater/connector_setup.h"
#include "updater/lenses.h"
#include "updater/main_pass.h"
#include "updater/patients.h"
#include "updater/stock.h"
#include "xbase/text.h"

namespace updater {
namespace {

using runtime::Context;
using Guard = std::function<bool(Context&, RunState&)>;

// The name is captured by value because the guard outlives this call and runs later from the
// migration table.
Guard fileThere(const std::string& name) {
  return [name](Context& ctx, RunState&) { return ctx.fileExists(name); };
}

Guard markerGone(const std::string& marker) {
  return [marker](Context& ctx, RunState&) { return markerAbsent(ctx, marker); };
}

// Whether the practice has debugging switched on for this workstation, which leaves the bill check out.
bool debuggingOff(Context& ctx, RunState&) {
  // Trimming and capitals come first, so " on" and "Only" both count as switched on, while an
  // empty value or "1" leaves the bill check in.
  return !xb::upper(std::string(platform::trim(ctx.getenv("qkDebug")))).starts_with("ON");
}

// A step that the practice rules carry out.
Migration rule(const std::string& name, std::function<void(Context&)> routine) {
  // The guard stays empty, so a routine that has a condition must test it itself; it gets no
  // RunState either.
  return Migration{name, {}, [routine = std::move(routine)](Context& ctx, RunState&) { routine(ctx); }};
}

}  // namespace

bool markerAbsent(Context& ctx, const std::string& marker) { return !ctx.fileExists(marker); }

std::vector<Migration> migrationTable() {
  // Place in the list matters: upStockXX gives keyless frames their keys, so the guard vFRPKey at
  // the end has to read vFrame after it.
  return {
      {"vDBPreUpdate", {}, vDBPreUpdate},
      {"AddCode", {}, AddCode},
      rule("AddZRPCode", [](Context& ctx) { practice::AddZRPCode(ctx); }),  // tests the company itself
      {"insertsupcode", {}, insertsupcode},
      {"ModifyCode", {}, ModifyCode},
      {"CheckSpectaplanCode", {}, CheckSpectaplanCode},
      {"UpDBF", {}, UpDBF},
      {"upPaidBy", {}, upPaidBy},
      {"AddMasterFileCode", {}, AddMasterFileCode},
      {"DeleteOrderJsonFile",
       [](Context& ctx, RunState&) { return std::filesystem::is_directory(ctx.path("syncwell")); },
       DeleteOrderJsonFile},
      {"RemoveSMSPassword", {}, RemoveSMSPassword},  // tests the SMS service switch itself
      rule("vdisablelegacy", [](Context& ctx) { practice::vdisablelegacy(ctx); }),
      rule("vupdatescdate", [](Context& ctx) { practice::vupdatescdate(ctx); }),
      rule("vinitialscimport", [](Context& ctx) { practice::vinitialscimport(ctx); }),
      {"UpdateOderCounterTime", {}, UpdateOderCounterTime},
      {"vwlensupdate", {}, vwlensupdate},
      {"FixVitemPrice", {}, FixVitemPrice},
      {"fixbbpaycon",
       [](Context& ctx, RunState&) {
         // The marker is tested first; once it is there, the table file is no longer looked for.
         return markerAbsent(ctx, "fFixBBPay_Conpay.2022") && ctx.fileExists("data\\vBBPay.dbf");
       },
       [](Context& ctx, RunState& run) { fixbbpaycon(ctx, run); }},
      {"fixDuplicatePkey", {}, fixDuplicatePkey},
      rule("vupdlenssearchfld", [](Context& ctx) { practice::vupdlenssearchfld(ctx); }),
      rule("vupdcontactlenssearchfld", [](Context& ctx) { practice::vupdcontactlenssearchfld(ctx); }),
      rule("vupdframesearchfld", [](Context& ctx) { practice::vupdframesearchfld(ctx); }),
      rule("vupdaccessorysearchfld", [](Context& ctx) { practice::vupdaccessorysearchfld(ctx); }),
      {"vUpdateContractLensData", markerGone("ContactLensMasterDataUpdate.txt"), vUpdateContractLensData},
      {"vUpdateConsultFlag", {}, vUpdateConsultFlag},  // passes over the locations whose UpdConsult is "Y" already
      {"vUpdDocumentUploadTime", {}, vUpdDocumentUploadTime},
      {"upStockXX", fileThere("carrow.exe"), upStockXX},
      {"vClean", {}, vClean},
      {"close all tables", {}, [](Context& ctx, RunState&) { ctx.session.closeAll(); }},
      {"vvFixDate", {}, vvFixDate},
      {"vFramePhotoCheck", {}, vFramePhotoCheck},
      {"verifyap", {}, verifyap},
      {"vCShortConv", fileThere("data\\vcShort.dbf"), vCShortConv},
      {"vPYIPKeyFix", {}, vPYIPKeyFix},
      {"vvFixFrameSaleDate", markerGone("UpdateFrameSaleDate.txt"), vvFixFrameSaleDate},
      {"vvacheck", debuggingOff, vvacheck},
      {"vFrPKeyFix", vFRPKey, vFrPKeyFix},
  };
}

Steps standardSteps() {
  // sorvek is the one member of Steps without a default. A Steps built without this function holds
  // an empty one, and calling that throws std::bad_function_call.
  Steps steps;
  steps.sorvek = reindex::sorvekRun;
  return steps;
}

}  // namespace updater
