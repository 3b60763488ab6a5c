#include "updater/spectacle_jobs.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "practice/finding.h"
#include "practice/job_prices.h"
#include "practice/patients.h"
#include "practice/records.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/field_reader.h"
#include "updater/repair_tools.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// What the seek of a key in one tag of a table finds, for every key, from one read of the table: the values of the
// fields asked for. Without a tag that orders by the key's bytes, a seek it stays.
class KeyedRows {
 public:
  KeyedRows(xb::WorkArea& area, std::string_view tag, std::string_view key, bool upper,
            std::vector<const char*> fields)
      : area_(area), fields_(std::move(fields)), upper_(upper), keyField_(std::string(key)) {
    length_ = area.column(keyField_).length;
    area.setOrder(tag);
    if (!orderedByBytes(area, tag, upper ? "UPPER(" + keyField_ + ")" : keyField_)) return;
    read_ = true;
    area.setOrder("");
    FieldReader keyReader(area, keyField_);
    std::vector<FieldReader> readers;
    for (const char* field : fields_) readers.emplace_back(area, field);
    std::string heldKey;
    for (area.goTop(); !area.eof(); area.skip()) {
      heldKey.assign(keyReader.text());
      if (upper_) heldKey = xb::upper(heldKey);
      const auto [place, added] = rows_.try_emplace(heldKey);
      if (!added) continue;
      place->second.reserve(readers.size());
      for (FieldReader& reader : readers) place->second.emplace_back(reader.text());
    }
    area.setOrder(tag);
  }

  // The fields of the row that the seek of the text finds (padded to the key field, in capitals for an upper key).
  const std::vector<std::string>* find(std::string_view text) {
    const std::string wanted = runtime::xpad(upper_ ? xb::upper(std::string(text)) : std::string(text), length_);
    if (read_) {
      const auto found = rows_.find(wanted);
      return found == rows_.end() ? nullptr : &found->second;
    }
    if (!area_.seek(wanted)) return nullptr;
    sought_.clear();
    for (const char* field : fields_) sought_.push_back(area_.text(field));
    return &sought_;
  }

 private:
  xb::WorkArea& area_;
  std::vector<const char*> fields_;
  bool upper_;
  std::string keyField_;
  size_t length_ = 0;
  bool read_ = false;
  std::unordered_map<std::string, std::vector<std::string>> rows_;
  std::vector<std::string> sought_;
};

// The lens description of a lens type, from the lens codes; empty when there is none.
std::string lensDescription(KeyedRows& lenses, const std::string& type) {
  if (xb::isBlank(type)) return {};
  const std::vector<std::string>* found = lenses.find(type);
  return found ? (*found)[0] : std::string();
}

// The fields of the frame that a job takes, in this order.
const std::vector<const char*> kFrameFields = {"supplier", "manufact", "model", "fcolour", "size",
                                               "temple",   "location", "frstatus", "framegroup"};

void refreshFrame(xb::WorkArea& dp, const std::vector<std::string>& frame, xb::FieldValues& values) {
  auto from = [&](const char* field) -> const std::string& {
    for (size_t at = 0; at < kFrameFields.size(); ++at) {
      if (std::string_view(kFrameFields[at]) == field) return frame[at];
    }
    throw std::logic_error("a frame field that is not read");
  };
  auto fillEmpty = [&](const char* field, const char* source) {
    if (xb::isBlank(dp.text(field))) values.push_back({field, from(source)});
  };
  fillEmpty("framesup", "supplier");
  const std::string brand = dp.text("framebrand");
  const std::string& maker = from("manufact");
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
  KeyedRows lenses(ctx.session.area("lc"), "lencode", "lencode", true, {"supdesc"});
  runtime::vopendb(ctx, "FR");
  KeyedRows frames(ctx.session.area("fr"), "frrefnum", "framenum", false, kFrameFields);
  // The patients' names as vpatset finds them.
  std::optional<KeyedRows> patients;
  ctx.session.settings().hideDeleted = true;
  if (xb::WorkArea* vp = practice::finding::opened(ctx, "VPatient", "vp")) {
    patients.emplace(*vp, "vprefnum", "refnum", false, std::vector<const char*>{"surname", "given_name"});
  } else {
    ctx.ferror_ = true;
  }
  runtime::vopendb(ctx, "DP");
  xb::WorkArea& dp = ctx.session.area("dp");
  dp.setOrder("");
  for (dp.goTop(); !dp.eof(); dp.skip()) {
    xb::FieldValues values;
    if (const std::vector<std::string>* patient = patients ? patients->find(dp.text("refnum")) : nullptr) {
      values.push_back({"patname", trimmed((*patient)[0]) + ", " + trimmed((*patient)[1])});
    }
    for (const auto& [description, type] : {std::pair{"rlensdesc", "rlentype"}, std::pair{"llensdesc", "llentype"}}) {
      if (!xb::isBlank(dp.text(description))) continue;
      const std::string found = lensDescription(lenses, dp.text(type));
      if (!found.empty()) values.push_back({description, found});
    }
    const std::string frame = dp.text("framenum");
    std::string group = dp.text("framegroup");
    const std::vector<std::string>* held = xb::isBlank(frame) ? nullptr : frames.find(frame);
    if (held) {
      refreshFrame(dp, *held, values);
      group = held->back();
    }
    if (!xb::isBlank(frame) && xb::isBlank(group)) group = "F";
    values.push_back({"framegroup", group});
    double cost = 0;
    for (const char* field :
         {"framecost", "cost", "llenscost", "rlenscost", "coatcost", "hardcost", "tintcost", "othercost"}) {
      cost += dp.number(field);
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
