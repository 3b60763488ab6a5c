#include "updater/patients.h"

#include <map>
#include <set>

#include "platform/text.h"
#include "practice/patient_flags.h"
#include "practice/patients.h"
#include "practice/phones.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "updater/repair_tools.h"
#include "updater/small_repairs.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmedUpper(std::string_view text) { return platform::upper(platform::trim(text)); }

constexpr std::pair<char, const char*> kHistoryFlags[] = {{'X', "fextref"}, {'T', "ftodo"}, {'H', "fhistory"},
                                                          {'C', "fcode"}};

struct Documents {
  bool drawing = false;
  bool letter = false;
};

// The history kinds of every patient, by reference.
std::map<std::string, std::string> historyKinds(xb::WorkArea& ph) {
  std::map<std::string, std::string> kinds;
  for (ph.goTop(); !ph.eof(); ph.skip()) kinds[ph.text("phrefnum")] += ph.text("phtype");
  return kinds;
}

std::map<std::string, Documents> documentMarks(xb::WorkArea& doc) {
  std::map<std::string, Documents> marks;
  for (doc.goTop(); !doc.eof(); doc.skip()) {
    const std::string kind = trimmedUpper(doc.text("class"));
    Documents& mark = marks[doc.text("refnum")];
    if (kind == "DRAW") mark.drawing = true;
    if (kind == "LET" && trimmedUpper(doc.text("type")) == "WORD DOC") mark.letter = true;
  }
  return marks;
}

struct Phone {
  std::string number, surname, givenName;
};

std::string trimmedText(std::string_view text) { return std::string(platform::trim(text)); }

// The phone list by patient and kind, so that only the numbers that differ are saved again.
std::map<std::string, Phone> phoneList(Context& ctx) {
  std::map<std::string, Phone> phones;
  xb::WorkArea& pph = openForStep(ctx, "vPPhone", "pph", false);
  for (pph.goTop(); !pph.eof(); pph.skip()) {
    phones[trimmedText(pph.text("refnum")) + "|" + trimmedText(pph.text("type"))] = {
        trimmedText(pph.text("phone")), trimmedText(pph.text("surname")), trimmedText(pph.text("given_name"))};
  }
  return phones;
}

bool phoneSaved(const std::map<std::string, Phone>& phones, std::string_view refnum, std::string_view kind,
                std::string_view number, std::string_view surname, std::string_view givenName) {
  const auto found = phones.find(trimmedText(refnum) + "|" + std::string(kind));
  if (found == phones.end()) return platform::trim(number).empty();
  return found->second.number == practice::xmobileno("", number) && found->second.surname == trimmedText(surname) &&
         found->second.givenName == trimmedText(givenName);
}

// The patients that have a row in the table.
std::set<std::string> patientsIn(Context& ctx, std::string_view table, std::string_view alias) {
  std::set<std::string> patients;
  xb::WorkArea& area = openForStep(ctx, table, alias, false);
  for (area.goTop(); !area.eof(); area.skip()) patients.insert(area.text("refnum"));
  return patients;
}

void completeHistory(Context& ctx, xb::WorkArea& ph, xb::WorkArea& vp) {
  for (ph.goTop(); !ph.eof(); ph.skip()) {
    xb::FieldValues values;
    if (ph.number("pkey") == 0) values.push_back({"pkey", xPkeyGet(ctx)});
    if (xb::isBlank(ph.text("name")) && vp.seek(ph.text("phrefnum"))) {
      values.push_back({"name", vp.trimmed("given_name") + " " + vp.trimmed("surname")});
    }
    if (!values.empty()) ph.replace(values);
  }
}

}  // namespace

int64_t xPkeyGet(Context& ctx) {
  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  de.setOrder("");
  de.goTop();
  auto key = static_cast<int64_t>(de.number("pkey"));
  if (key == 0) key = 1;
  de.replace("pkey", key + 1);
  runtime::vdefaultclose(ctx, opened);
  return key;
}

void upPatCode(Context& ctx, RunState& run) {
  ctx.session.closeAll();
  xb::WorkArea& ph = openForStep(ctx, "vPatHist", "ph", true);
  xb::WorkArea& vp = openForStep(ctx, "VPatient", "vp", true, "vprefnum");
  openForStep(ctx, "vDefault", "de", true);
  xb::WorkArea& doc = openForStep(ctx, "wDocument", "wdoc", true);
  run.show("Updating Patient Table " + timeOfDay(ctx));
  completeHistory(ctx, ph, vp);

  run.show("Updating Patient Table 1 " + timeOfDay(ctx));
  const std::map<std::string, std::string> kinds = historyKinds(ph);
  const std::map<std::string, Documents> marks = documentMarks(doc);
  const std::map<std::string, Phone> phones = phoneList(ctx);
  // A patient without jobs or orders whose flag row counts none keeps its counts: only the others are counted again.
  const std::set<std::string> withJobs = patientsIn(ctx, "vSpec", "dp");
  const std::set<std::string> withOrders = patientsIn(ctx, "vc6Order", "o6");
  for (vp.goTop(); !vp.eof(); vp.skip()) {
    const uint32_t recno = vp.recno();
    const std::string refnum = vp.text("refnum");
    if (xb::isBlank(vp.text("mobile"))) {
      const std::string mobile = practice::xmobileno(ctx.scountry_, vp.text("phone3"));
      if (!mobile.empty()) vp.replace("mobile", mobile);
    }
    const std::string surname = vp.text("surname");
    const std::string given = vp.text("given_name");
    const std::string location = vp.text("location");
    for (const auto& [kind, field] :
         {std::pair{"Home", "hphone"}, std::pair{"Work", "wphone"}, std::pair{"Mobile", "phone3"}}) {
      const std::string number = vp.text(field);
      if (phoneSaved(phones, refnum, kind, number, surname, given)) continue;
      practice::vPatPhoneSave(ctx, location, refnum, kind, number, surname, given);
    }
    ctx.session.select("vp");
    vp.goTo(recno);
    VPDataCheck(ctx);

    const auto kind = kinds.find(refnum);
    xb::FieldValues flags;
    for (const auto& [type, field] : kHistoryFlags) {
      const bool held = kind != kinds.end() && kind->second.find(type) != std::string::npos;
      flags.push_back({field, held ? "Y" : "N"});
    }
    replaceChanged(vp, flags);
    xb::WorkArea& vpf = ctx.session.area("vpf");
    const auto mark = marks.find(refnum);
    const bool drawing = mark != marks.end() && mark->second.drawing;
    const bool letter = mark != marks.end() && mark->second.letter;
    flags.push_back({"fdrawing", drawing ? "Y" : ""});
    flags.push_back({"fletter", letter ? "Y" : ""});
    replaceChanged(vpf, flags);
    const bool jobs = withJobs.contains(refnum) || vpf.number("spcnt") != 0;
    const bool orders = withOrders.contains(refnum) || vpf.number("clcnt") != 0;
    if (jobs) practice::upddpcnt(ctx, refnum, 0, false);
    if (orders) practice::updclcnt(ctx, refnum, 0, false);
    ctx.session.select("vp");
    vp.goTo(recno);
  }
  ctx.session.closeAll();
  run.show("Finish updating Primary Key for Patient History " + timeOfDay(ctx));
}

void verifyap(Context& ctx, RunState&) {
  xb::WorkArea& ap = openForStep(ctx, "vAppoint", "ap", true);
  for (ap.goTop(); !ap.eof(); ap.skip()) {
    if (ap.number("pkey") != 0) continue;
    const uint32_t recno = ap.recno();
    const int64_t key = runtime::vnxtnum(ctx, "AP", nullptr, ap.text("location"));
    ctx.session.select("ap");
    ap.goTo(recno);
    if (key != 0) ap.replace("pkey", key);
  }
}

void vCShortConv1(Context& ctx) {
  static constexpr std::pair<const char*, const char*> kGeneral[] = {
      {"conrefnum", "scconref"}, {"refnum", "refnum"},     {"contype", "sccontype"}, {"condate", "sccondate"},
      {"nextvisit", "scnxtvisit"}, {"billno", "billno"},   {"billtype", "billtype"}, {"recalltype", "scrctype"},
      {"optom", "scoptom"},      {"pd", "scpd"},           {"r_uva", "scr_uva"},     {"l_uva", "scl_uva"},
      {"ou_uva", "scou_uva"},    {"dist", "scdist"},       {"note1", "scnote1"},     {"rxnote", "scrxnote"}};
  static constexpr std::pair<const char*, const char*> kPrescription[] = {
      {"rx_type", "scrx_type"}, {"r_sphere", "scr_sph"},  {"r_cyl", "scr_cyl"},     {"r_axis", "scr_axis"},
      {"r_va", "scr_va"},       {"r_add", "scr_add"},     {"r_int", "scr_int"},     {"r_vprism", "scr_vprsm"},
      {"r_prism", "scr_hprsm"}, {"l_sphere", "scl_sph"},  {"l_cyl", "scl_cyl"},     {"l_axis", "scl_axis"},
      {"l_va", "scl_va"},       {"l_add", "scl_add"},     {"l_int", "scl_int"},     {"l_vprism", "scl_vprsm"},
      {"l_prism", "scl_hprsm"}};
  xb::WorkArea& sc = ctx.session.area("sc");
  xb::WorkArea& vcsp = ctx.session.area("vcsp");
  xb::FieldValues values;
  auto take = [&](const std::string& to, const std::string& from) {
    xb::Value value = sc.get(from);
    // A text longer than its field is cut to it; memos take it whole.
    if (value.isText() && vcsp.column(to).type == 'C') value = runtime::padToField(vcsp, to, value.text());
    values.push_back({to, value});
  };
  for (const auto& [to, from] : kGeneral) take(to, from);
  for (const auto& [to, from] : kPrescription) {
    take(std::string(to) + "1", std::string(from) + "1");
    take(std::string(to) + "5", std::string(from) + "2");
  }
  vcsp.append(values);
  vcsp.unlock();
}

void vCShortConv(Context& ctx, RunState&) {
  ctx.session.closeAll();
  if (!ctx.fileExists("data\\vcShort.dbf")) return;
  xb::WorkArea& sc = openForStep(ctx, "data\\vcShort", "sc", true);
  runtime::vopendb(ctx, "VCSP");
  xb::WorkArea& vcsp = ctx.session.area("vcsp");
  vcsp.setOrder("vcspconref");
  for (sc.goTop(); !sc.eof(); sc.skip()) {
    if (vcsp.seek(runtime::padToField(vcsp, "conrefnum", sc.text("scconref")))) continue;
    vCShortConv1(ctx);
  }
  ctx.session.closeAll();
}

}  // namespace updater
