#include "updater/small_repairs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "practice/patients.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/tables.h"
#include "updater/field_reader.h"
#include "updater/kept_rows.h"
#include "updater/repair_tools.h"
#include "updater/spectacle_jobs.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmedUpper(std::string_view text) { return platform::upper(platform::trim(text)); }

// The fields that say who wrote a row and when, which two copies of one line may differ in.
const std::vector<std::string> kBookkeeping = {"modkey", "modified", "xfer", "logstr", "uuid", "delflag"};

void zeroImpossibleQuantities(Context& ctx) {
  xb::WorkArea& rs = openForStep(ctx, "vRestock", "rs", true);
  // One look at each row; a row that holds such a quantity is written field by field, in the fields' order.
  constexpr const char* kFields[] = {"qty_old", "qty_new", "qty"};
  FieldReader quantities[] = {{rs, kFields[0]}, {rs, kFields[1]}, {rs, kFields[2]}};
  for (rs.goTop(); !rs.eof(); rs.skip()) {
    for (size_t field = 0; field < std::size(kFields); ++field) {
      if (quantities[field].number() >= 9999) rs.replace(kFields[field], 0);
    }
  }
  ctx.session.close("rs");
}

constexpr char kSaleLineKey[] = "location + receiptno + STR(pos, 3, 0)";

// The tag loccsi, built unless the reindex run has just built it with its key.
void orderSaleLines(Context& ctx, xb::WorkArea& csi) {
  for (const xb::TagDefinition& tag : csi.tags()) {
    if (platform::equalsNoCase(tag.name, "loccsi") && platform::equalsNoCase(tag.key, kSaleLineKey) &&
        tag.filter.empty()) {
      return;
    }
  }
  ctx.session.createTag(csi, {.name = "loccsi", .key = kSaleLineKey});
}

// Whether two of the hashes are equal. They are spread by their top bits into buckets first, so that each bucket's
// set is small enough to stay in the cache.
bool repeatsAmong(const std::vector<uint64_t>& hashes) {
  constexpr int kSpread = 10;
  constexpr int kShift = 64 - kSpread;
  std::vector<size_t> starts((size_t{1} << kSpread) + 1, 0);
  for (const uint64_t hash : hashes) ++starts[(hash >> kShift) + 1];
  for (size_t bucket = 1; bucket < starts.size(); ++bucket) starts[bucket] += starts[bucket - 1];
  std::vector<uint64_t> spread(hashes.size());
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (const uint64_t hash : hashes) spread[next[hash >> kShift]++] = hash;
  std::vector<uint64_t> slots;
  for (size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
    size_t size = 16;
    while (size < 2 * (starts[bucket + 1] - starts[bucket])) size *= 2;
    slots.assign(size, 0);  // 0 marks a free slot; every hash is odd
    for (size_t held = starts[bucket]; held < starts[bucket + 1]; ++held) {
      const uint64_t hash = spread[held];
      size_t at = hash & (size - 1);
      while (slots[at] != 0 && slots[at] != hash) at = (at + 1) & (size - 1);
      if (slots[at] == hash) return true;
      slots[at] = hash;
    }
  }
  return false;
}

// Whether two lines may share their location, receipt and position: false when no two have the same hash of them.
bool mayRepeat(xb::WorkArea& csi) {
  FieldReader location(csi, "location"), receipt(csi, "receiptno"), position(csi, "pos");
  // A whole position of at most three places is the text that the key makes of it.
  const xb::Column& pos = position.column();
  const bool wholePositions = (pos.type == 'N' || pos.type == 'F') && pos.decimals == 0 && pos.length <= 3;
  std::vector<uint64_t> hashes;
  hashes.reserve(csi.reccount());
  std::string key;
  for (csi.goTop(); !csi.eof(); csi.skip()) {
    key.assign(location.text());
    key += receipt.text();
    if (wholePositions) {
      const int64_t number = std::llround(position.number());
      key.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else {
      key += xb::str(position.number(), 3);
    }
    hashes.push_back(std::hash<std::string>{}(key) | 1);
  }
  return repeatsAmong(hashes);
}

// Rows of one location, receipt and position stand in the tag in the order of their record numbers, so the first of
// each is the one with the lowest number; a scan in record order finds them without walking the tag.
void removeRepeatedSaleLines(Context& ctx) {
  xb::WorkArea& csi = openForStep(ctx, "vCSitem", "csi", true);
  orderSaleLines(ctx, csi);
  csi.setOrder("");
  if (!mayRepeat(csi)) {
    ctx.session.close("csi");
    return;
  }
  std::unordered_map<std::string, std::vector<uint32_t>> lines;
  bool shared = false;
  for (csi.goTop(); !csi.eof(); csi.skip()) {
    std::vector<uint32_t>& rows = lines[csi.text("location") + csi.text("receiptno") + xb::str(csi.number("pos"), 3)];
    rows.push_back(csi.recno());
    shared = shared || rows.size() > 1;
  }
  if (shared) {
    std::vector<std::vector<uint32_t>> groups;
    for (auto& [key, rows] : lines) {
      if (rows.size() > 1) groups.push_back(std::move(rows));
    }
    std::ranges::sort(groups);
    RowKeeper keeper(ctx, csi, "vCSItem");
    for (const std::vector<uint32_t>& rows : groups) {
      std::vector<xb::FieldValues> kept;
      for (const uint32_t recno : rows) {
        csi.goTo(recno);
        bool repeated = false;
        for (const xb::FieldValues& earlier : kept) repeated = repeated || sameContent(csi, earlier, kBookkeeping);
        if (repeated) {
          keeper.deleteRow("repeats an earlier line of receipt " + csi.trimmed("receiptno"));
          continue;
        }
        if (!kept.empty()) {
          logStep(ctx, "vCSItem record " + std::to_string(recno) + " shares position " +
                           xb::str(csi.number("pos"), 3) + " of receipt " + csi.trimmed("receiptno") +
                           " with another line, but not its values: it stays");
        }
        kept.push_back(rowValues(csi));
      }
    }
  }
  ctx.session.close("csi");
}

// Whether two flag rows hold the same reference, from one look at each row in record order. The area keeps its order.
bool sharesReference(xb::WorkArea& vpf) {
  const std::string order = vpf.order();
  vpf.setOrder("");
  FieldReader refnum(vpf, "refnum");
  // The hashes first: only when two of them meet are the references themselves compared.
  std::vector<uint64_t> hashes;
  hashes.reserve(vpf.reccount());
  for (vpf.goTop(); !vpf.eof(); vpf.skip()) hashes.push_back(std::hash<std::string_view>{}(refnum.text()) | 1);
  bool shared = false;
  if (repeatsAmong(hashes)) {
    std::unordered_set<std::string> seen;
    for (vpf.goTop(); !shared && !vpf.eof(); vpf.skip()) shared = !seen.emplace(refnum.text()).second;
  }
  vpf.setOrder(order);
  return shared;
}

}  // namespace

void vDBPreUpdate(Context& ctx, RunState&) {
  ctx.session.closeAll();
  zeroImpossibleQuantities(ctx);
  removeRepeatedSaleLines(ctx);
}

void FixVitemPrice(Context& ctx, RunState&) {
  runtime::vopendb(ctx, "IT");
  xb::WorkArea& it = ctx.session.area("it");
  it.setOrder("");
  for (it.goTop(); !it.eof(); it.skip()) {
    if (!platform::trim(it.text("type")).starts_with("P")) continue;
    const double amount = it.number("amount");
    // At the field's four decimals first, so that 1.005 counts as the half it is stored as.
    const double rounded = std::round(std::round(amount * 10000.0) / 100.0) / 100.0;
    if (rounded != amount) it.replace("amount", rounded);
  }
  ctx.session.close("it");
}

void fixDuplicatePkey(Context& ctx, RunState& run) {
  run.show("Fix Duplicate Document pkey");
  runtime::vopendb(ctx, "WDOCUMENT");
  xb::WorkArea& doc = ctx.session.area("wdocument");
  doc.setOrder("");
  std::map<int64_t, int> holders;
  int64_t largest = 0;
  for (doc.goTop(); !doc.eof(); doc.skip()) {
    const auto key = static_cast<int64_t>(doc.number("pkey"));
    ++holders[key];
    largest = std::max(largest, key);
  }
  bool shared = false;
  for (const auto& [key, count] : holders) shared = shared || count > 1;
  if (shared) {
    // The counter first goes above every key in use, so that no new key meets an old one.
    raiseCounterAbove(ctx, "document", largest);
    ctx.session.select("wdocument");
    std::map<int64_t, bool> kept;
    for (doc.goTop(); !doc.eof(); doc.skip()) {
      const auto key = static_cast<int64_t>(doc.number("pkey"));
      if (holders[key] < 2 || kept.emplace(key, true).second) continue;  // the first holder keeps its key
      const int64_t next = runtime::vnxtnum(ctx, "DW");
      if (next == 0) continue;
      logStep(ctx, "wDocument record " + std::to_string(doc.recno()) + " shared the key " + std::to_string(key) +
                       ", now " + std::to_string(next));
      doc.replace("pkey", next);
    }
  }
  ctx.session.close("wdocument");
  ctx.session.close("de");
}

void vvFixDate(Context& ctx, RunState& run) {
  run.show("Checking dates in Tables " + timeOfDay(ctx));
  logStep(ctx, "vvFixDate() : ");
  ctx.session.closeAll();
  ctx.session.settings().dates.order = xb::DateOrder::Dmy;
  const std::string country = trimmedUpper(ctx.scountry_);
  xb::WorkArea& vp = openForStep(ctx, "VPatient", "vp", true);
  if (country.empty() || country == "AUS" || country == "OZ") {
    FieldReader medicord(vp, "medicord");
    for (vp.goTop(); !vp.eof(); vp.skip()) {
      const std::string card(platform::trim(medicord.text()));
      if (card.size() == 2) vp.replace("medicord", card.substr(0, 1));
    }
  }
  xb::WorkArea& vpf = openForStep(ctx, "VPatFlag", "vpf", true, "pfRefNum");
  if (!sharesReference(vpf)) {
    vpf.goEnd();  // where the walk of the rows would leave it
    run.show("Finish checking dates in Tables " + timeOfDay(ctx));
    return;
  }
  RowKeeper keeper(ctx, vpf, "VPatFlag");
  std::string previous;
  bool first = true;
  for (vpf.goTop(); !vpf.eof(); vpf.skip()) {
    const std::string refnum = vpf.text("refnum");
    if (first || refnum != previous) {
      previous = refnum;
      first = false;
      continue;
    }
    if (!vpf.lockRecord()) continue;  // left for the next update
    keeper.deleteRow("is a second flag row of patient " + std::string(platform::trim(refnum)));
  }
  run.show("Finish checking dates in Tables " + timeOfDay(ctx));
}

void vFramePhotoCheck(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  xb::WorkArea& fr = openForStep(ctx, "vFrame", "fr", false);
  const bool photos = fr.locate([&fr] { return !fr.get("photo").empty(); });
  if (!photos) {
    ctx.session.close("fr");
    return;
  }
  vfrphotoextract(ctx, run);
}

void vUserConsultYes(Context& ctx, RunState& run) {
  run.show("Checking User");
  runtime::vopendb(ctx, "US");
  xb::WorkArea& us = ctx.session.area("us");
  us.setOrder("");
  for (us.goTop(); !us.eof(); us.skip()) {
    const std::string flag = us.text("flag");
    if (flag.size() < 19 || flag[18] != 'X') continue;
    run.show("vUserCsonultyes " + us.trimmed("user"));
    us.replace("flag", flag.substr(0, 18));
  }
  ctx.session.close("us");
}

DataCheckPlan planDataCheck(const std::function<xb::Value(const char*)>& vp,
                            const std::function<xb::Value(const char*)>& vpf) {
  DataCheckPlan plan;
  xb::FieldValues& patient = plan.patient;
  xb::FieldValues& flags = plan.flags;
  const double balance = vp("balance").number();
  patient = {{"conbal", balance - vp("dispbal").number()}, {"foutstand", balance == 0 ? "N" : "Y"}};
  auto value = [](const xb::FieldValues& changed, const std::function<xb::Value(const char*)>& area,
                  const char* field) {
    for (const xb::FieldValue& one : changed) {
      if (one.field == field) return one.value;
    }
    return area(field);
  };
  for (const char* field : {"firstvisit", "lastvisit", "rcperiod", "nextrecall", "nextrclet", "optom"}) {
    if (vpf(field).empty()) {
      xb::Value own = vp(field);
      if (!own.empty()) flags.push_back({field, std::move(own)});
    }
  }
  for (const char* field : {"firstvisit", "lastvisit", "nextrecall"}) {
    if (vp(field).empty()) {
      xb::Value held = vpf(field);
      if (!held.empty()) patient.push_back({field, std::move(held)});
    }
  }
  const xb::Date mine = value(patient, vp, "nextrecall").date();
  const xb::Date theirs = value(flags, vpf, "nextrecall").date();
  if (mine < theirs) {
    std::erase_if(patient, [](const xb::FieldValue& one) { return one.field == "nextrecall"; });
    patient.push_back({"nextrecall", theirs});
  } else if (theirs < mine) {
    std::erase_if(flags, [](const xb::FieldValue& one) { return one.field == "nextrecall"; });
    flags.push_back({"nextrecall", mine});
  }
  if (vp("nextrclet").empty()) {
    xb::Value letter = vpf("nextrclet");
    if (!letter.empty()) patient.push_back({"nextrclet", std::move(letter)});
  }
  const double flagBalance = vpf("balance").number();
  flags.push_back({"conbal", flagBalance - vpf("dispbal").number()});
  flags.push_back({"foutstand", flagBalance == 0 ? "N" : "Y"});
  return plan;
}

bool VPDataCheck(Context& ctx) {
  xb::WorkArea& vp = ctx.session.area("vp");
  const std::string refnum = vp.text("refnum");
  const std::string location = vp.text("location");
  practice::vvpfset(ctx, refnum, location, false);
  xb::WorkArea& vpf = ctx.session.area("vpf");
  DataCheckPlan plan = planDataCheck([&vp](const char* field) { return vp.get(field); },
                                     [&vpf](const char* field) { return vpf.get(field); });
  replaceChanged(vpf, std::move(plan.flags));
  replaceChanged(vp, std::move(plan.patient));
  return true;
}

}  // namespace updater
