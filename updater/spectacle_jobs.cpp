#include "updater/spectacle_jobs.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/text.h"
#include "practice/job_prices.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// The lens description of a lens type, from `lc`; empty when there is none.
std::string lensDescription(xb::WorkArea& lc, const std::string& type) {
  if (xb::isBlank(type)) return {};
  if (!lc.seek(runtime::padToField(lc, "lencode", xb::upper(type)))) return {};
  return lc.text("supdesc");
}

void refreshFrame(xb::WorkArea& dp, xb::WorkArea& fr, xb::FieldValues& values) {
  auto fillEmpty = [&](const char* field, const char* from) {
    if (xb::isBlank(dp.text(field))) values.push_back({field, fr.text(from)});
  };
  fillEmpty("framesup", "supplier");
  const std::string brand = dp.text("framebrand");
  const std::string maker = fr.text("manufact");
  const std::string ownBrand = xb::upper(trimmed(brand));
  const std::string ownMaker = xb::upper(trimmed(maker));
  if (xb::isBlank(brand) || (ownBrand != ownMaker && ownBrand.substr(0, 15) == ownMaker.substr(0, 15))) {
    values.push_back({"framebrand", maker});
  }
  fillEmpty("framemodel", "model");
  fillEmpty("frcolour", "fcolour");
  fillEmpty("framesize", "size");
  fillEmpty("frsize", "size");
  fillEmpty("frtemple", "temple");
  fillEmpty("frlocation", "location");
  fillEmpty("frstatus", "frstatus");
}

}  // namespace

void upsp(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  run.show("Updating Spectacle database " + timeOfDay(ctx));
  runtime::vopendb(ctx, "LC");
  xb::WorkArea& lc = ctx.session.area("lc");
  lc.setOrder("lencode");
  runtime::vopendb(ctx, "FR");
  xb::WorkArea& fr = ctx.session.area("fr");
  fr.setOrder("frrefnum");
  runtime::vopendb(ctx, "DP");
  xb::WorkArea& dp = ctx.session.area("dp");
  dp.setOrder("");
  for (dp.goTop(); !dp.eof(); dp.skip()) {
    xb::FieldValues values;
    if (practice::vpatset(ctx, dp.text("refnum"))) {
      const xb::WorkArea& vp = ctx.session.area("vp");
      values.push_back({"patname", vp.trimmed("surname") + ", " + vp.trimmed("given_name")});
    }
    for (const auto& [description, type] : {std::pair{"rlensdesc", "rlentype"}, std::pair{"llensdesc", "llentype"}}) {
      if (!xb::isBlank(dp.text(description))) continue;
      const std::string found = lensDescription(lc, dp.text(type));
      if (!found.empty()) values.push_back({description, found});
    }
    const std::string frame = dp.text("framenum");
    std::string group = dp.text("framegroup");
    if (!xb::isBlank(frame) && fr.seek(runtime::padToField(fr, "framenum", frame))) {
      refreshFrame(dp, fr, values);
      group = fr.text("framegroup");
    }
    if (!xb::isBlank(frame) && xb::isBlank(group)) group = "F";
    values.push_back({"framegroup", group});
    double cost = 0;
    for (const char* part :
         {"framecost", "cost", "llenscost", "rlenscost", "coatcost", "hardcost", "tintcost", "othercost"}) {
      cost += dp.number(part);
    }
    values.push_back({"costprice", cost});
    ctx.session.select("dp");
    if (dp.number("extotprice") == 0 && dp.number("totprice") != 0) {
      values.push_back({"extotprice", practice::vdpexprice(ctx)});
    }
    if (dp.date("billdate").empty() && !xb::isBlank(dp.text("billno")) &&
        practice::vvalocate(ctx, dp.text("location"), dp.text("billno"))) {
      values.push_back({"billdate", ctx.session.area("va").date("accdate")});
    }
    // Only what differs is written, so a second run leaves the jobs as they are.
    replaceChanged(dp, std::move(values));
    ctx.session.select("dp");
  }
  ctx.session.closeAll();
  run.show("Finish updating Spectacle database " + timeOfDay(ctx));
}

std::string framePhotoName(std::string_view location, std::string_view frameNumber, uint32_t recno) {
  auto safe = [](std::string_view text) {
    std::string name(platform::trim(text));
    for (char& c : name) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '-' || c == '_';
      if (!plain) c = '_';
    }
    return name;
  };
  const std::string place = safe(location);
  return (place.empty() ? "" : place + "-") + safe(frameNumber) + "_" + std::to_string(recno) + ".jpg";
}

void vfrphotoextract(Context& ctx, RunState&) {
  const std::filesystem::path folder = platform::makeFolders(ctx.folder(), "FramePhoto");
  if (!ctx.session.used("fr")) openForStep(ctx, "vFrame", "fr", false);
  xb::WorkArea& fr = ctx.session.area("fr");
  fr.setOrder("");
  for (fr.goTop(); !fr.eof(); fr.skip()) {
    const xb::Value photo = fr.get("photo");
    if (photo.empty()) continue;
    const std::string name = framePhotoName(fr.text("location"), fr.text("framenum"), fr.recno());
    std::error_code failed;
    if (std::filesystem::is_symlink(folder, failed) || std::filesystem::is_symlink(folder / name, failed)) {
      logStep(ctx, "vfrphotoextract() : " + name + " is a link; the photo stays in the frame table");
      continue;
    }
    try {
      platform::replaceFile(folder / name, photo.text());
    } catch (const std::exception& error) {
      logStep(ctx, "vfrphotoextract() : " + name + " could not be written (" + error.what() +
                       "); the photo stays in the frame table");
      continue;
    }
    fr.replace({{"photoname", name}, {"photo", ""}});
  }
  ctx.session.close("fr");
}

}  // namespace updater
