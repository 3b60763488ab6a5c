#include "updater/steps.h"

#include <filesystem>

#include "platform/text.h"
#include "practice/catalogue_upkeep.h"
#include "practice/record_tests.h"
#include "practice/verification.h"
#include "reindex/run.h"
#include "runtime/context_core.h"
#include "xbase/text.h"

namespace updater {
namespace {

using runtime::Context;

bool exists(Context& ctx, const std::string& name) { return ctx.fileExists(name); }

// Whether the practice has debugging switched on for this workstation, which leaves the bill check out.
bool debuggingOff(Context& ctx) {
  return !xb::upper(std::string(platform::trim(ctx.getenv("qkDebug")))).starts_with("ON");
}

// The frame-key test is a step of its own that is not built yet; until it is, it reports no repeated key.
bool vFRPKey(Context& ctx) {
  notBuilt(ctx, RunState{}, "vFRPKey");
  return false;
}

}  // namespace

Step pendingStep(const std::string& name) {
  return [name](Context& ctx, RunState& run) { notBuilt(ctx, run, name); };
}

// Nobody is at the screen to press Escape, so the repair goes through every patient.
void refundRepair(Context& ctx, RunState&) { practice::VerifyBPRefund(ctx); }

bool markerAbsent(Context& ctx, const std::string& marker) { return !ctx.fileExists(marker); }

std::vector<Migration> migrationTable() {
  const auto always = std::function<bool(Context&)>();
  const auto entry = [&](const std::string& name, std::function<bool(Context&)> guard = {}) {
    return Migration{name, std::move(guard), pendingStep(name)};
  };
  // A step that the practice rules carry out.
  const auto rule = [&](const std::string& name, const std::function<void(Context&)>& routine) {
    return Migration{name, {}, [routine](Context& ctx, RunState&) { routine(ctx); }};
  };
  return {
      entry("vDBPreUpdate"),
      // From the code-table housekeeping on, texts compare by prefix.
      Migration{"AddCode", always,
                [](Context& ctx, RunState& run) {
                  notBuilt(ctx, run, "AddCode");
                  ctx.session.settings().exact = false;
                }},
      rule("AddZRPCode", [](Context& ctx) { practice::AddZRPCode(ctx); }),  // tests the company itself
      entry("insertsupcode"),
      entry("ModifyCode"),
      entry("CheckSpectaplanCode"),
      entry("UpDBF"),
      entry("upPaidBy"),
      entry("AddMasterFileCode"),
      entry("DeleteOrderJsonFile", [](Context& ctx) { return std::filesystem::is_directory(ctx.path("syncwell")); }),
      entry("RemoveSMSPassword"),  // tests the SMS service switch itself
      rule("vdisablelegacy", [](Context& ctx) { practice::vdisablelegacy(ctx); }),
      rule("vupdatescdate", [](Context& ctx) { practice::vupdatescdate(ctx); }),
      rule("vinitialscimport", [](Context& ctx) { practice::vinitialscimport(ctx); }),
      entry("UpdateOderCounterTime"),
      entry("vwlensupdate"),
      entry("FixVitemPrice"),
      entry("fixbbpaycon",
            [](Context& ctx) { return markerAbsent(ctx, "fFixBBPay_Conpay.2022") && exists(ctx, "data\\vBBPay.dbf"); }),
      entry("fixDuplicatePkey"),
      rule("vupdlenssearchfld", [](Context& ctx) { practice::vupdlenssearchfld(ctx); }),
      rule("vupdcontactlenssearchfld", [](Context& ctx) { practice::vupdcontactlenssearchfld(ctx); }),
      rule("vupdframesearchfld", [](Context& ctx) { practice::vupdframesearchfld(ctx); }),
      rule("vupdaccessorysearchfld", [](Context& ctx) { practice::vupdaccessorysearchfld(ctx); }),
      entry("vUpdateContractLensData",
            [](Context& ctx) { return markerAbsent(ctx, "ContactLensMasterDataUpdate.txt"); }),
      entry("vUpdateConsultFlag"),  // passes over the locations whose UpdConsult is "Y" already
      entry("vUpdDocumentUploadTime"),
      entry("upStockXX", [](Context& ctx) { return exists(ctx, "carrow.exe"); }),
      entry("vClean"),
      Migration{"close all tables", always, [](Context& ctx, RunState&) { ctx.session.closeAll(); }},
      entry("vvFixDate"),
      entry("vFramePhotoCheck"),
      entry("verifyap"),
      entry("vCShortConv", [](Context& ctx) { return exists(ctx, "data\\vcShort.dbf"); }),
      entry("vPYIPKeyFix"),
      entry("vvFixFrameSaleDate", [](Context& ctx) { return markerAbsent(ctx, "UpdateFrameSaleDate.txt"); }),
      entry("vvacheck", debuggingOff),
      entry("vFrPKeyFix", vFRPKey),
  };
}

Steps standardSteps() {
  Steps steps;
  steps.sorvek = reindex::sorvekRun;
  return steps;
}

}  // namespace updater
