/*
 * Brings patients, their flag rows, phone list and history up to date, gives appointments their
 * missing keys and converts the rows of an older table. For the patients, upPatCode gathers
 * history, documents, phones, jobs and orders into maps by reference, patientsToUpdate works out
 * which patients would change, and the loop then writes only to those. The comparison and the loop
 * state the same rules twice, so a step changed in one must be changed in the other, or patients
 * that need it are passed over. The appointment and conversion steps share no data with this and
 * open their own tables.
 */
#include "updater/patients.h"

#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "platform/text.h"
#include "practice/patient_flags.h"
#include "practice/patients.h"
#include "practice/phones.h"
#include "practice/spectacle_jobs.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "updater/field_reader.h"
#include "updater/repair_tools.h"
#include "updater/small_repairs.h"

namespace updater {

using runtime::Context;

namespace {

std::string trimmedUpper(std::string_view text) { return platform::upper(platform::trim(text)); }

// Each history type letter with the field it sets. The field has the same name in the patient and
// the flag row, and the quick look, the full comparison and the loop all walk this one table.
constexpr std::pair<char, const char*> kHistoryFlags[] = {{'X', "fextref"}, {'T', "ftodo"}, {'H', "fhistory"},
                                                          {'C', "fcode"}};

struct Documents {
  bool drawing = false;
  bool letter = false;
};

// The history kinds of every patient, by reference.
std::unordered_map<std::string, std::string> historyKinds(xb::WorkArea& ph) {
  std::unordered_map<std::string, std::string> kinds;
  // Rows of types X, T and X give "XTX"; repeats do no harm, since the string is only searched for
  // a letter.
  for (ph.goTop(); !ph.eof(); ph.skip()) kinds[ph.text("phrefnum")] += ph.text("phtype");
  return kinds;
}

std::unordered_map<std::string, Documents> documentMarks(xb::WorkArea& doc) {
  std::unordered_map<std::string, Documents> marks;
  for (doc.goTop(); !doc.eof(); doc.skip()) {
    const std::string kind = trimmedUpper(doc.text("class"));
    // The entry is made for a document of any kind; one with both marks false reads the same as no
    // entry at all.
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
std::unordered_map<std::string, Phone> phoneList(Context& ctx) {
  std::unordered_map<std::string, Phone> phones;
  xb::WorkArea& pph = openForStep(ctx, "vPPhone", "pph", false);
  FieldReader refnum(pph, "refnum"), type(pph, "type"), phone(pph, "phone"), surname(pph, "surname"),
      givenName(pph, "given_name");
  phones.reserve(pph.reccount());
  std::string key;
  for (pph.goTop(); !pph.eof(); pph.skip()) {
    // The key is the trimmed reference, a bar and the trimmed kind, as in "A102|Home", and
    // phoneSaved must build it the same way. If a patient has two rows of one kind, the later one
    // read replaces the earlier.
    key.assign(platform::trim(refnum.text())).append("|").append(platform::trim(type.text()));
    phones.insert_or_assign(key, Phone{trimmedText(phone.text()), trimmedText(surname.text()),
                                       trimmedText(givenName.text())});
  }
  return phones;
}

// True when saving would change nothing. Without a row in the list that holds only for a blank
// number; with one, both names and the number must match, the number in the form xmobileno gives
// it. A changed surname alone is therefore enough to have all of a patient's listed numbers saved
// again.
bool phoneSaved(const std::unordered_map<std::string, Phone>& phones, std::string_view refnum, std::string_view kind,
                std::string_view number, std::string_view surname, std::string_view givenName) {
  std::string key(platform::trim(refnum));
  key.append("|").append(kind);
  const auto found = phones.find(key);
  if (found == phones.end()) return platform::trim(number).empty();
  return found->second.surname == platform::trim(surname) && found->second.givenName == platform::trim(givenName) &&
         found->second.number == practice::xmobileno("", number);
}

// The jobs or orders of every patient that has a row in the table, by the reference as the table holds it: how many
// of them the patient's flag row counts as open.
std::unordered_map<std::string, int> openRowsIn(Context& ctx, std::string_view table, std::string_view alias,
                                      const std::function<bool(xb::WorkArea&)>& open) {
  std::unordered_map<std::string, int> patients;
  xb::WorkArea& area = openForStep(ctx, table, alias, false);
  FieldReader refnum(area, "refnum");
  for (area.goTop(); !area.eof(); area.skip()) {
    // The entry is made before the test, so a patient whose rows are all closed is held with 0 and
    // still counts as having rows. Three rows with one open give 1; two closed rows give 0.
    int& count = patients[std::string(refnum.text())];
    if (open(area)) ++count;
  }
  return patients;
}

// A side is open while it has no pickup date and its status is one of these five codes.
bool isOpenSide(const xb::WorkArea& o6, const char* pickup, const char* status) {
  return o6.date(pickup).empty() && practice::words::isOneOf(o6.text(status), {"NOR", "EOR", "CAS", "LEN", "TRL"});
}

// What the patient loop looks up for each patient, gathered once.
struct PatientSources {
  std::unordered_map<std::string, std::string> kinds;
  std::unordered_map<std::string, Documents> marks;
  std::unordered_map<std::string, Phone> phones;
  std::unordered_map<std::string, int> jobs, orders;
  int jobReference = 0, orderReference = 0;  // the lengths of the references in vSpec and vc6Order
};

// The flag rows by reference, each the first that the seek of its reference finds.
std::unordered_map<std::string, uint32_t> flagRows(xb::WorkArea& vpf) {
  std::unordered_map<std::string, uint32_t> rows;
  rows.reserve(vpf.reccount());
  FieldReader refnum(vpf, "refnum");
  // emplace leaves an existing entry alone, so of several flag rows with one reference the first
  // one read stays.
  for (vpf.goTop(); !vpf.eof(); vpf.skip()) rows.emplace(refnum.text(), vpf.recno());
  return rows;
}

// Puts `area` on the row, reading on in record order when it lies a little further on.
void standOn(xb::WorkArea& area, uint32_t recno) {
  while (!area.eof() && area.recno() < recno && recno - area.recno() <= 16) area.skip();
  // Reached when the row lies behind, more than 16 rows on, or was not met while skipping. From
  // row 100, row 110 is reached by skipping and row 117 by this jump.
  if (area.recno() != recno) area.goTo(recno);
}

void completeHistory(Context& ctx, xb::WorkArea& ph, xb::WorkArea& vp) {
  for (ph.goTop(); !ph.eof(); ph.skip()) {
    xb::FieldValues values;
    // A pkey of 0 means the row has none yet; rows that have one keep it.
    if (ph.number("pkey") == 0) values.push_back({"pkey", xPkeyGet(ctx)});
    // The seek needs vp in its reference order, which upPatCode sets when opening it. When no
    // patient is found the name stays blank.
    if (xb::isBlank(ph.text("name")) && vp.seek(ph.text("phrefnum"))) {
      values.push_back({"name", vp.trimmed("given_name") + " " + vp.trimmed("surname")});
    }
    if (!values.empty()) ph.replace(values);
  }
}

// The history and document marks of the patient's row and its flag row.
void historyFlags(const PatientSources& sources, const std::string& refnum, xb::FieldValues& patient,
                  xb::FieldValues& flags) {
  // No history rows at all gives "N" in all four fields.
  const auto kind = sources.kinds.find(refnum);
  for (const auto& [type, field] : kHistoryFlags) {
    const bool held = kind != sources.kinds.end() && kind->second.find(type) != std::string::npos;
    patient.push_back({field, held ? "Y" : "N"});
  }
  // The four history marks go to both rows, the two document marks only to the flag row, so the
  // copy is taken before those are added. An absent document is an empty text, not "N".
  flags = patient;
  const auto mark = sources.marks.find(refnum);
  const bool drawing = mark != sources.marks.end() && mark->second.drawing;
  const bool letter = mark != sources.marks.end() && mark->second.letter;
  flags.push_back({"fdrawing", drawing ? "Y" : ""});
  flags.push_back({"fletter", letter ? "Y" : ""});
}

// The count that upddpcnt or updclcnt would store for the patient; nothing when it would not be counted.
std::optional<int> recount(const std::unordered_map<std::string, int>& rows, int referenceLength, const std::string& refnum,
                           double stored) {
  // Mirrors the loop's test for calling the recount: no rows and a stored 0 leave the count alone.
  // A stored 2 without any rows does not stop here and gives 0, which differs and sends the
  // patient to the loop.
  if (!rows.contains(refnum) && stored == 0) return std::nullopt;
  // The map's keys have the width of the counted table's reference field, so the patient's
  // reference is padded to that width before the lookup.
  const auto found = rows.find(runtime::xpad(refnum, referenceLength));
  return found == rows.end() ? 0 : found->second;
}

// A look at the raw fields of a patient and its flag row that tells, without building any value, that the data check
// and the history marks would leave both rows as they are. It answers "settled" only when sure; any other answer
// sends the patient through the full comparison, which decides.
class SettledRows {
 public:
  // Looks every column up once and keeps pointers to them, so both areas must stay open as long as
  // this object is used. A single unfit column makes column() clear usable_, and no patient is
  // then settled.
  SettledRows(const xb::WorkArea& vp, const xb::WorkArea& vpf) {
    usable_ = true;
    for (size_t at = 0; at < std::size(kCopied); ++at) {
      copied_[at] = {column(vp, kCopied[at], 0), column(vpf, kCopied[at], 0)};
    }
    nextRecall_ = {column(vp, "nextrecall", kDate), column(vpf, "nextrecall", kDate)};
    for (auto [area, side] : {std::pair{&vp, &patient_}, std::pair{&vpf, &flag_}}) {
      side->balance = column(*area, "balance", kNumber);
      side->dispbal = column(*area, "dispbal", kNumber);
      side->conbal = column(*area, "conbal", kNumber);
      side->foutstand = column(*area, "foutstand", kText);
    }
    for (size_t at = 0; at < std::size(kHistoryFlags); ++at) {
      marks_[at] = {column(vp, kHistoryFlags[at].second, kText), column(vpf, kHistoryFlags[at].second, kText)};
    }
    drawing_ = column(vpf, "fdrawing", kText);
    letter_ = column(vpf, "fletter", kText);
  }

  // `history` is the patient's history kinds (null for none), `drawing` and `letter` its document marks.
  bool settled(const xb::Row& vp, const xb::Row& vpf, const std::string* history, bool drawing, bool letter) const {
    if (!usable_) return false;
    for (size_t at = 0; at < std::size(kCopied); ++at) {
      // `own` and `held` are true when the patient's or the flag row's value is empty. A last
      // visit only in the patient, or only in the flag row, is a change; a recall period or optom
      // only in the flag row is not. Two filled values pass here even if they differ.
      const bool own = empty(vp, *copied_[at].first), held = empty(vpf, *copied_[at].second);
      // The flag row takes each of these that it lacks and the patient holds; the patient takes the dates and the
      // letter that it lacks and the flag row holds.
      if (held && !own) return false;
      if (own && !held && at != kPeriod && at != kOptom) return false;
    }
    // A null date is read as an empty one, so null on one side and empty on the other count as
    // equal.
    const auto date = [](const xb::Row& row, const xb::Column& field) {
      return row.isNull(field) ? xb::Date() : row.date(field);
    };
    // Unlike the other copied fields, the next recall must be the same date in both rows, not
    // merely present in both.
    if (date(vp, *nextRecall_.first) != date(vpf, *nextRecall_.second)) return false;
    for (auto [row, side] : {std::pair{&vp, &patient_}, std::pair{&vpf, &flag_}}) {
      // Each row is checked against its own amounts: a balance of 120 with a dispbal of 50 needs a
      // conbal of 70 and a foutstand of "Y", and a balance of 0 needs "N". A null balance or
      // dispbal counts as 0, but a null conbal is never settled.
      const double balance = number(*row, *side->balance);
      if (row->isNull(*side->conbal) || !sameAmount(row->number(*side->conbal), balance - number(*row, *side->dispbal),
                                                    side->conbal->decimals)) {
        return false;
      }
      if (!holds(*row, *side->foutstand, balance == 0 ? "N" : "Y")) return false;
    }
    for (size_t at = 0; at < std::size(kHistoryFlags); ++at) {
      // `history` may be null, which counts as no history of any kind and so expects "N".
      const bool held = history && history->find(kHistoryFlags[at].first) != std::string::npos;
      if (!holds(vp, *marks_[at].first, held ? "Y" : "N") || !holds(vpf, *marks_[at].second, held ? "Y" : "N")) {
        return false;
      }
    }
    return holds(vpf, *drawing_, drawing ? "Y" : "") && holds(vpf, *letter_, letter ? "Y" : "");
  }

 private:
  static constexpr const char* kCopied[] = {"firstvisit", "lastvisit", "rcperiod", "nextrecall", "nextrclet", "optom"};
  // Positions in kCopied, which must be moved along when a name is added or reordered there.
  static constexpr size_t kPeriod = 2, kOptom = 5;
  enum Want { kAny, kText, kNumber, kDate };

  // The column, when it is one whose raw bytes this look reads as the values would: else the look is not used.
  const xb::Column* column(const xb::WorkArea& area, const char* name, int want) {
    const xb::Column* found = area.hasField(name) ? &area.column(name) : nullptr;
    const xb::Value::Kind kind = found ? found->kind() : xb::Value::Kind::Null;
    // Memo columns and kinds other than text, number and date are refused, which is what lets
    // empty() treat all that is neither text nor date as a number.
    const bool plain = found && !found->inMemoFile() &&
                       (kind == xb::Value::Kind::Text || kind == xb::Value::Kind::Number || kind == xb::Value::Kind::Date);
    const bool wanted = want == kAny || (want == kText && kind == xb::Value::Kind::Text) ||
                        (want == kNumber && kind == xb::Value::Kind::Number) ||
                        (want == kDate && kind == xb::Value::Kind::Date);
    if (!plain || !wanted) {
      usable_ = false;
      // Some column is returned even when the wanted one is missing, so the constructor goes on
      // without a null pointer. It is never read, as settled() gives up first on usable_.
      return found ? found : &area.columns().front();
    }
    return found;
  }
  // As Value::empty of what the row holds there.
  static bool empty(const xb::Row& row, const xb::Column& field) {
    // Null, blank text, an empty date and the number 0 all count as empty.
    if (row.isNull(field)) return true;
    switch (field.kind()) {
      case xb::Value::Kind::Text:
        return xb::isBlank(row.chars(field));
      case xb::Value::Kind::Date:
        return row.date(field).empty();
      default:
        return row.number(field) == 0;
    }
  }
  static double number(const xb::Row& row, const xb::Column& field) {
    return row.isNull(field) ? 0 : row.number(field);
  }
  static bool sameAmount(double stored, double wanted, int decimals) {
    // The second test compares the amounts as written with the field's decimals, so a remainder of
    // floating-point arithmetic is no change: 0.3 and 0.30000000000000004 are both 0.30 at two
    // decimals.
    return stored == wanted || xb::fixed(stored, decimals) == xb::fixed(wanted, decimals);
  }
  // As holdsValue of a text: a null field holds no text.
  static bool holds(const xb::Row& row, const xb::Column& field, std::string_view text) {
    // Trailing spaces are ignored, so a padded "Y" matches and a blank field matches an empty
    // text. A null field matches neither.
    return !row.isNull(field) && platform::trimRight(row.chars(field)) == text;
  }

  struct Amounts {
    const xb::Column *balance = nullptr, *dispbal = nullptr, *conbal = nullptr, *foutstand = nullptr;
  };
  bool usable_ = false;
  std::pair<const xb::Column*, const xb::Column*> copied_[std::size(kCopied)];
  std::pair<const xb::Column*, const xb::Column*> nextRecall_;
  Amounts patient_, flag_;
  std::pair<const xb::Column*, const xb::Column*> marks_[std::size(kHistoryFlags)];
  const xb::Column *drawing_ = nullptr, *letter_ = nullptr;
};

// The record numbers of the patients that the patient loop would change, in a look at each patient and flag row in
// record order: a patient leaves it unless each of its steps would leave everything as it is. `vp` is put back in
// the order it had.
std::set<uint32_t> patientsToUpdate(Context& ctx, xb::WorkArea& vp, const PatientSources& sources) {
  std::set<uint32_t> changing;
  xb::WorkArea& vpf = openForStep(ctx, "VPatFlag", "vpf", false);
  const std::unordered_map<std::string, uint32_t> flags = flagRows(vpf);
  const int flagReference = vpf.column("refnum").length;
  // The map of flag rows takes the place of a seek only when this holds; otherwise every patient
  // is sent to the loop.
  const bool seekable = orderedByBytes(vpf, "pfrefnum", "refnum");
  const std::string order = vp.order();
  vp.setOrder("");
  RowValues patientValues(vp), flagValues(vpf);
  FieldReader refnumField(vp, "refnum"), mobile(vp, "mobile"), phone3(vp, "phone3"), surnameField(vp, "surname"),
      givenField(vp, "given_name");
  FieldReader spcnt(vpf, "spcnt"), clcnt(vpf, "clcnt");
  FieldReader homePhone(vp, "hphone"), workPhone(vp, "wphone");
  // Built once before the loop, since finding the columns by name for each patient would undo the
  // gain of reading raw fields.
  const SettledRows settled(vp, vpf);
  vpf.goTop();
  for (vp.goTop(); !vp.eof(); vp.skip()) {
    const std::string refnum(refnumField.text());
    // Runs from the tests on the patient row alone to the full comparison and stops at the first
    // difference. A needless true costs only time, because the loop compares again before writing;
    // a mistaken false leaves the patient without its repair.
    const bool changes = [&] {
      // A blank mobile matters only when phone3 yields a mobile number; otherwise the loop would
      // leave it blank too.
      if (xb::isBlank(mobile.text()) && !practice::xmobileno(ctx.scountry_, phone3.text()).empty()) return true;
      const std::string surname(surnameField.text()), given(givenField.text());
      for (auto [kind, number] : {std::pair{"Home", &homePhone}, std::pair{"Work", &workPhone},
                                  std::pair{"Mobile", &phone3}}) {
        if (!phoneSaved(sources.phones, refnum, kind, number->text(), surname, given)) return true;
      }
      if (!seekable) return true;
      const auto flag = flags.find(runtime::xpad(refnum, flagReference));
      // Without a flag row there is nothing to compare with, so the loop has to deal with the
      // patient.
      if (flag == flags.end()) return true;
      // The counts and the raw look below read the current row of vpf, so it must stand on this
      // patient's flag row first.
      standOn(vpf, flag->second);
      const auto kind = sources.kinds.find(refnum);
      const auto mark = sources.marks.find(refnum);
      const bool counted = [&] {
        for (const auto& [rows, length, stored] : {std::tuple{&sources.jobs, sources.jobReference, spcnt.number()},
                                                   std::tuple{&sources.orders, sources.orderReference, clcnt.number()}}) {
          const std::optional<int> count = recount(*rows, length, refnum, stored);
          // No value means that the loop would not recount, so the stored number stands; 3 stored
          // against 2 counted is a change.
          if (count && *count != stored) return false;
        }
        return true;
      }();
      if (!counted) return true;
      if (settled.settled(vp.row(), vpf.row(), kind == sources.kinds.end() ? nullptr : &kind->second,
                          mark != sources.marks.end() && mark->second.drawing,
                          mark != sources.marks.end() && mark->second.letter)) {
        return false;
      }
      // Only patients that the quick look could not settle get here, where the values are built
      // and compared field by field.
      const DataCheckPlan plan = planDataCheck(patientValues, flagValues);
      if (wouldChange(vpf, plan.flags) || wouldChange(vp, plan.patient)) return true;
      xb::FieldValues patientMarks, flagMarks;
      historyFlags(sources, refnum, patientMarks, flagMarks);
      return wouldChange(vp, patientMarks) || wouldChange(vpf, flagMarks);
    }();
    if (changes) changing.insert(vp.recno());
  }
  // The loop in upPatCode walks vp in this order, so it must be back before the function returns.
  vp.setOrder(order);
  return changing;
}

}  // namespace

// Hands out the pkey held in the first defaults row and stores the next one there. A stored 41
// returns 41 and leaves 42; a stored 0 returns 1 and leaves 2, so 0, which marks a row without a
// key, is never handed out.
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
  // Runs while vp is still in reference order, which its seek needs, and before any patient is
  // compared.
  completeHistory(ctx, ph, vp);

  run.show("Updating Patient Table 1 " + timeOfDay(ctx));
  PatientSources sources;
  sources.kinds = historyKinds(ph);
  sources.marks = documentMarks(doc);
  sources.phones = phoneList(ctx);
  // A patient without jobs or orders whose flag row counts none keeps its counts: only the others are counted again.
  sources.jobs = openRowsIn(ctx, "vSpec", "dp", [&ctx](xb::WorkArea& dp) {
    return dp.date("pickupdate").empty() && practice::vSpChkStatus(ctx, dp.text("status"));
  });
  // openRowsIn leaves its table open under the alias, so the width of the reference can still be
  // asked for here.
  sources.jobReference = ctx.session.area("dp").column("refnum").length;
  sources.orders = openRowsIn(ctx, "vc6Order", "o6", [](xb::WorkArea& o6) {
    // An order with both sides open counts once, not twice.
    return isOpenSide(o6, "rpickup", "rstatus") || isOpenSide(o6, "lpickup", "lstatus");
  });
  sources.orderReference = ctx.session.area("o6").column("refnum").length;
  const std::unordered_map<std::string, std::string>& kinds = sources.kinds;
  const std::unordered_map<std::string, Documents>& marks = sources.marks;
  const std::unordered_map<std::string, Phone>& phones = sources.phones;
  // Only the patients that the loop changes are visited in it.
  const std::set<uint32_t> changing = patientsToUpdate(ctx, vp, sources);
  // With nothing to change the whole pass over the patients is skipped.
  if (!changing.empty()) vp.goTop();
  for (; !changing.empty() && !vp.eof(); vp.skip()) {
    // Kept because the calls below may move vp or select another area; the row is restored from it
    // before the data check and before the skip.
    const uint32_t recno = vp.recno();
    // The set is in record order while vp is walked by reference, so each row is looked up in it
    // rather than the set being followed.
    if (!changing.contains(recno)) continue;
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
      // Leaves out the numbers that are listed already, so a patient here for another reason
      // causes no phone writes.
      if (phoneSaved(phones, refnum, kind, number, surname, given)) continue;
      practice::vPatPhoneSave(ctx, location, refnum, kind, number, surname, given);
    }
    ctx.session.select("vp");
    // VPDataCheck is handed no area or reference, so vp must be selected and on this patient
    // before the call.
    vp.goTo(recno);
    VPDataCheck(ctx);

    const auto kind = kinds.find(refnum);
    xb::FieldValues flags;
    for (const auto& [type, field] : kHistoryFlags) {
      const bool held = kind != kinds.end() && kind->second.find(type) != std::string::npos;
      flags.push_back({field, held ? "Y" : "N"});
    }
    // Written before the document marks are added to the list, as those belong to the flag row
    // only.
    replaceChanged(vp, flags);
    // Nothing here seeks the flag row: the marks go to the row on which VPDataCheck left vpf.
    xb::WorkArea& vpf = ctx.session.area("vpf");
    const auto mark = marks.find(refnum);
    const bool drawing = mark != marks.end() && mark->second.drawing;
    const bool letter = mark != marks.end() && mark->second.letter;
    flags.push_back({"fdrawing", drawing ? "Y" : ""});
    flags.push_back({"fletter", letter ? "Y" : ""});
    replaceChanged(vpf, flags);
    // A nonzero stored count is recounted even when the patient has no rows left, which is how an
    // outdated count gets back to 0. Both tests read vpf before either recount runs, since a
    // recount may move it.
    const bool jobs = sources.jobs.contains(refnum) || vpf.number("spcnt") != 0;
    const bool orders = sources.orders.contains(refnum) || vpf.number("clcnt") != 0;
    if (jobs) practice::upddpcnt(ctx, refnum, 0, false);
    if (orders) practice::updclcnt(ctx, refnum, 0, false);
    ctx.session.select("vp");
    // The skip goes on from where vp stands, so each round has to end on the row it began with.
    vp.goTo(recno);
  }
  ctx.session.closeAll();
  run.show("Finish updating Primary Key for Patient History " + timeOfDay(ctx));
}

void verifyap(Context& ctx, RunState&) {
  xb::WorkArea& ap = openForStep(ctx, "vAppoint", "ap", true);
  for (ap.goTop(); !ap.eof(); ap.skip()) {
    // Appointments that have a key are passed over, so a second run takes new numbers only for
    // those still without one.
    if (ap.number("pkey") != 0) continue;
    const uint32_t recno = ap.recno();
    const int64_t key = runtime::vnxtnum(ctx, "AP", nullptr, ap.text("location"));
    // Drawing the number may leave another area or row current, so the appointment is found again
    // before it is written.
    ctx.session.select("ap");
    ap.goTo(recno);
    // When no number was drawn the row keeps its 0 and is tried again in the next run.
    if (key != 0) ap.replace("pkey", key);
  }
}

// Appends one row to vcsp from the current row of sc; both must be open, and the caller has
// checked that the reference is not there yet.
void vCShortConv1(Context& ctx) {
  // In each pair the first name is the field of vcsp, the second its source in sc.
  static constexpr std::pair<const char*, const char*> kGeneral[] = {
      {"conrefnum", "scconref"}, {"refnum", "refnum"},     {"contype", "sccontype"}, {"condate", "sccondate"},
      {"nextvisit", "scnxtvisit"}, {"billno", "billno"},   {"billtype", "billtype"}, {"recalltype", "scrctype"},
      {"optom", "scoptom"},      {"pd", "scpd"},           {"r_uva", "scr_uva"},     {"l_uva", "scl_uva"},
      {"ou_uva", "scou_uva"},    {"dist", "scdist"},       {"note1", "scnote1"},     {"rxnote", "scrxnote"}};
  // Base names only: a digit is added to both sides when they are copied.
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
    // The source's sets 1 and 2 go to the target's 1 and 5: scr_sph1 becomes r_sphere1 and
    // scr_sph2 becomes r_sphere5.
    take(std::string(to) + "1", std::string(from) + "1");
    take(std::string(to) + "5", std::string(from) + "2");
  }
  vcsp.append(values);
  vcsp.unlock();
}

void vCShortConv(Context& ctx, RunState&) {
  ctx.session.closeAll();
  // Without the older table there is nothing to convert, and the step ends with all tables closed.
  if (!ctx.fileExists("data\\vcShort.dbf")) return;
  xb::WorkArea& sc = openForStep(ctx, "data\\vcShort", "sc", true);
  runtime::vopendb(ctx, "VCSP");
  xb::WorkArea& vcsp = ctx.session.area("vcsp");
  // The seek below looks for the reference, so this order must be set before the loop.
  vcsp.setOrder("vcspconref");
  for (sc.goTop(); !sc.eof(); sc.skip()) {
    // The reference is padded to the target's field width to match its key. A row already
    // converted is found and skipped, so a second run adds nothing, and of two source rows with
    // one reference only the first is taken.
    if (vcsp.seek(runtime::padToField(vcsp, "conrefnum", sc.text("scconref")))) continue;
    vCShortConv1(ctx);
  }
  ctx.session.closeAll();
}

}  // namespace updater
