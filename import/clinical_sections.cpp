// The clinical sections of an imported consult: keratometry readings, therapeutic prescriptions, recommendations,
// contact-lens trials and finals with their orders and over-refractions, and the patient's recall and visits. Each is
// read from the consult record by its own keys.
#include <array>

#include "import/consult_steps.h"
#include "import/record_writer.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "xbase/text.h"

namespace importer {
namespace {

using platform::Json;
using runtime::Context;

// The longest wait for one row's lock. It applies to each row anew, so a record with several held
// rows waits several times.
constexpr double kRowLockSeconds = 3;

std::string trimmed(std::string_view text) { return std::string(platform::trim(text)); }

// The keys of one element of a section's array, or of the record itself.
class Element {
 public:
  // Keeps a reference to the record, which must outlive the element. An empty path reads the
  // record's own top-level keys.
  Element(const Json& record, std::string path) : record_(record), path_(std::move(path)) {}
  std::string text(std::string_view key) const { return record_.text(path_ + std::string(key)); }
  xb::Date date(std::string_view key) const { return runtime::GetDateValue(text(key)); }

 private:
  const Json& record_;
  std::string path_;
};

// The dot at the end lets a key follow directly: ("keratometry", 2) gives "keratometry[2].", and
// with "reading_note" the full path "keratometry[2].reading_note".
std::string elementPath(std::string_view array, size_t at) {
  return std::string(array) + "[" + std::to_string(at) + "].";
}

// The values of one row, each in the field's form.
class RowValues {
 public:
  // The area supplies the form of the text fields, so it must be the one the values are written to
  // later.
  explicit RowValues(const xb::WorkArea& area) : area_(area) {}

  // Sets the field even when the text is empty, unlike numberWhenGiven, which then leaves the
  // field out of the row.
  RowValues& text(std::string_view field, std::string_view utf8) {
    values_.push_back({std::string(field), fieldText(area_, field, utf8)});
    return *this;
  }
  RowValues& set(std::string_view field, xb::Value value) {
    values_.push_back({std::string(field), std::move(value)});
    return *this;
  }
  // A number that the record leaves empty keeps what the row holds.
  RowValues& numberWhenGiven(std::string_view field, std::string_view text) {
    if (!platform::trim(text).empty()) set(field, runtime::readNumber(text));
    return *this;
  }
  const xb::FieldValues& values() const { return values_; }

 private:
  const xb::WorkArea& area_;
  xb::FieldValues values_;
};

// Writes into the current row of the alias under its lock. False when the lock did not come: the row is unchanged.
bool writeLocked(Context& ctx, std::string_view alias, const RowValues& values) {
  // The caller must have placed the area on the row first; nothing is sought here.
  xb::WorkArea& area = ctx.session.area(alias);
  if (!runtime::xlock(ctx, kRowLockSeconds, {}, alias)) return false;
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });
  area.replace(values.values());
  return true;
}

// Deletes the current row of the alias under its lock. False when the lock did not come.
bool deleteLocked(Context& ctx, std::string_view alias) {
  xb::WorkArea& area = ctx.session.area(alias);
  if (!runtime::xlock(ctx, kRowLockSeconds, {}, alias)) return false;
  const runtime::OnExit unlock(ctx, [&] { area.unlock(); });
  area.markDeleted();
  return true;
}

// Deletes every row whose tagged field holds the identifier.
void deleteRowsOf(xb::WorkArea& area, std::string_view tag, std::string_view identifier) {
  // The tag's name serves as the field's name too, so this suits only tags named after their
  // field. The identifier must not be blank, since a blank key would match the rows that carry
  // none. Each deletion is followed by a new seek, until no row is found.
  area.setOrder(tag);
  const std::string key = runtime::padToField(area, tag, identifier);
  while (area.seek(key)) area.markDeleted();
}

// `vc` on the index row of the location and reference when it is of the type.
bool seekIndexRow(Context& ctx, std::string_view location, std::string_view reference, std::string_view type) {
  xb::WorkArea& consults = ctx.session.area("vc");
  consults.setOrder("locconref");
  // The tag joins location and reference, so both parts are padded to their field widths; a short
  // location would otherwise shift the reference within the key. `vc` is moved even when the
  // answer is false.
  return consults.seek(runtime::padToField(consults, "location", location) +
                       runtime::padToField(consults, "conrefnum", reference)) &&
         consults.trimmed("type") == type;
}

// Whether the identifier is the cloud identifier of a spectacle consult: its own spectacle section carries it in
// `ocontuloid` too, and the lens writer never takes that section for an over-refraction.
bool namesAConsult(Context& ctx, std::string_view identifier) {
  xb::WorkArea& consults = ctx.session.area("vc");
  consults.setOrder("contuloid");
  const std::string key = runtime::padToField(consults, "contuloid", identifier);
  // Rows of several types can share an identifier. A "CLens" row carries a lens identifier and
  // does not count, so the walk goes on until a "Cnslt" row or another identifier comes.
  for (consults.seek(key); !consults.eof() && consults.text("contuloid") == key; consults.skip()) {
    if (consults.trimmed("type") == "Cnslt") return true;
  }
  return false;
}

// `vcsp` on the over-refraction of the lens element; false when it has none.
bool seekOverRefraction(Context& ctx, std::string_view identifier) {
  // Asked before the seek: a consult's own section would be found by the same tag, and the callers
  // would overwrite or delete it as an over-refraction.
  if (namesAConsult(ctx, identifier)) return false;
  xb::WorkArea& sections = ctx.session.area("vcsp");
  sections.setOrder("ocontuloid");
  return sections.seek(runtime::padToField(sections, "ocontuloid", identifier));
}

// Deletes the over-refraction on which `vcsp` stands and its index row. False when a lock did not come.
bool deleteOverRefraction(Context& ctx) {
  xb::WorkArea& sections = ctx.session.area("vcsp");
  bool done = true;
  // The index row is found through the section's location and reference, so this comes before the
  // section is deleted. A section without an index row is no failure.
  if (seekIndexRow(ctx, sections.text("location"), sections.text("conrefnum"), "Cnslt")) done = deleteLocked(ctx, "vc");
  return deleteLocked(ctx, "vcsp") && done;
}

// Must run before CreateContactLensDetails and DeleteContactLensDetails, which use these four
// areas without opening them.
void openLensTables(Context& ctx) {
  for (std::string_view code : {"VC", "VCSP", "O6", "C6"}) runtime::vopendb(ctx, code);
  ctx.session.area("o6").setOrder("contuloid");
  ctx.session.area("c6").setOrder("contuloid");
}

bool dispensing(const ImportedConsult& consult) { return trimmed(consult.record.text("dispense_enabled")) == "Y"; }

// The keys of a lens element's powers: "right_base_sphere", or "right_combined_sphere" for combined powers.
std::string powerKey(std::string_view side, std::string_view set, std::string_view suffix) {
  // For example "right_", "over_rx" and "_sphere" give "right_over_rx_sphere".
  return std::string(side) + std::string(set) + std::string(suffix);
}

// Field names end in `set`, while record keys carry `lensSet` in the middle. With prefix "r", set
// "2", side "right_" and lens set "over_rx", the field "rsph2" takes "right_over_rx_sphere".
void writePowers(RowValues& row, const Element& lens, std::string_view prefix, std::string_view side,
                 std::string_view set, std::string_view lensSet) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPowers = {
      {{"sph", "_sphere"}, {"cyl", "_cyl"}, {"axis", "_axis"}, {"add", "_add"}, {"va", "_va"}}};
  for (const auto& [field, suffix] : kPowers) {
    row.text(std::string(prefix) + std::string(field) + std::string(set), lens.text(powerKey(side, lensSet, suffix)));
  }
}

// The contact-lens consult of the element, on which `c6` stands.
RowValues lensConsultValues(Context& ctx, const ImportedConsult& consult, const Element& lens, bool final) {
  // Only collects the values; the caller writes them under the row's lock.
  RowValues row(ctx.session.area("c6"));
  row.text("refnum", consult.patient)
      .set("isfinal", final)
      .text("c6optom", consult.optom)
      .set("condate", lens.date("date"))
      .text("sequence", lens.text("sequence_number"))
      .text("note1", lens.text("comment"));
  for (const auto& [prefix, side] : {std::pair{"r", "right_"}, std::pair{"l", "left_"}}) {
    // The lens's own powers go to the fields ending in 1, the over-refraction's to those ending in
    // 2. Both sets are written whatever the combination of the element is.
    writePowers(row, lens, prefix, side, "1", "base");
    writePowers(row, lens, prefix, side, "2", "over_rx");
  }
  return row;
}

RowValues orderValues(Context& ctx, const ImportedConsult& consult, const Element& lens, std::string_view lensId,
                      bool combined) {
  // `c6` must already stand on the element's lens consult: the order takes its job number and
  // consult reference from that row.
  const xb::WorkArea& lensConsult = ctx.session.area("c6");
  RowValues row(ctx.session.area("o6"));
  // Chooses the keys for the powers and the curves alike: a combined element fills "rsph" from
  // "right_combined_sphere", any other from "right_base_sphere".
  const std::string_view set = combined ? "combined" : "base";
  row.text("refnum", consult.patient)
      .text("location", consult.location)
      .text("contuloid", lensId)
      .text("o6jobnum", lensConsult.text("c6jobnum"))
      .text("ocontuloid", consult.cloudId)
      .text("o6optom", consult.optom)
      .set("rxdate", lens.date("date"))
      .text("c6conref", lensConsult.text("c6conref"))
      .text("comment", lens.text("comment"))
      .text("patinst", lens.text("patient_instructions"));
  for (const auto& [prefix, side] : {std::pair{"r", "right_"}, std::pair{"l", "left_"}}) {
    for (const auto& [field, suffix] : {std::pair{"sph", "_sphere"}, std::pair{"cyl", "_cyl"},
                                        std::pair{"axis", "_axis"}, std::pair{"add", "_add"}}) {
      row.text(std::string(prefix) + field, lens.text(powerKey(side, set, suffix)));
    }
  }
  // Without dispensing the prices, labs, curves and lens names stay out of the values, so an
  // existing order keeps what it holds in those fields.
  if (!dispensing(consult)) return row;
  row.set("rlensprice", runtime::readNumber(lens.text("right_lens_price")))
      .set("llensprice", runtime::readNumber(lens.text("left_lens_price")))
      .text("rlab", lens.text("right_lab"))
      .text("llab", lens.text("left_lab"))
      .text("rradius", lens.text(powerKey("right_", set, "_bcor")))
      .text("rbcod", lens.text(powerKey("right_", set, "_bcod")))
      .text("lradius", lens.text(powerKey("left_", set, "_bcor")))
      .text("lbcod", lens.text(powerKey("left_", set, "_bcod")))
      .text("rlensname", lens.text("right_lens_name"))
      .text("llensname", lens.text("left_lens_name"));
  // Only ever set to true here: when both names are empty the field is left out, and an existing
  // order keeps its value.
  if (!lens.text("right_lens_name").empty() || !lens.text("left_lens_name").empty()) row.set("ltulopro", true);
  return row;
}

bool untouchedOrder(const xb::WorkArea& orders) {
  // All three must be empty. A bill number or either date is enough to protect the order from
  // being rewritten or deleted by the import.
  return orders.trimmed("billno").empty() && orders.date("rodate").empty() && orders.date("lodate").empty();
}

// An index row of the lens writer: a "CLens" row of a lens consult, or a "Cnslt" row of an over-refraction.
void appendIndexRow(Context& ctx, const ImportedConsult& consult, const std::string& reference, const Element& lens,
                    std::string_view type, std::string_view cloudId) {
  // The caller chooses the identifier, and the choice matters: a "CLens" row gets the lens
  // identifier, an over-refraction's "Cnslt" row gets the consult's. With the lens identifier in a
  // "Cnslt" row, namesAConsult would take the lens for a consult, and its over-refraction would
  // not be found again.
  xb::WorkArea& consults = ctx.session.area("vc");
  consults.append(RowValues(consults)
                      .text("location", consult.location)
                      .text("conrefnum", reference)
                      .text("refnum", consult.patient)
                      .set("date", lens.date("date"))
                      .text("type", type)
                      .text("contuloid", cloudId)
                      .text("optom", consult.optom)
                      .values());
}

// The element's contact-lens consult, made with its index row when it is new. False when no reference was to be had.
bool standOnLensConsult(Context& ctx, const ImportedConsult& consult, const Element& lens, std::string_view lensId) {
  xb::WorkArea& lensConsults = ctx.session.area("c6");
  lensConsults.setOrder("contuloid");
  // On success `c6` is left standing on the row, found or new; the writes that follow depend on
  // that.
  if (lensConsults.seek(runtime::padToField(lensConsults, "contuloid", lensId))) return true;
  // Both numbers are drawn before the first append, so that a missing one leaves neither an index
  // row without a lens consult nor the reverse.
  const std::string reference = vNxtConRef1(ctx, "", consult.location);
  if (reference.empty()) return false;
  const std::string job = vNxtConRef1(ctx, "C6", consult.location);
  if (job.empty()) return false;
  appendIndexRow(ctx, consult, reference, lens, "CLens", lensId);
  // Holds just the keys and numbers that stay with the row. The clinical values follow through
  // lensConsultValues, by the same path as for a row that existed before.
  lensConsults.append(RowValues(lensConsults)
                          .text("location", consult.location)
                          .text("c6jobloc", consult.location)
                          .text("c6jobnum", job)
                          .text("c6conref", reference)
                          .text("contuloid", lensId)
                          .text("ocontuloid", consult.cloudId)
                          .values());
  return true;
}

// Uses the fields ending in 5 of the spectacle section: "r_sphere5" takes "right_over_rx_sphere",
// "l_va5" takes "left_over_rx_va".
RowValues overRefractionValues(Context& ctx, const ImportedConsult& consult, const Element& lens, bool final) {
  RowValues row(ctx.session.area("vcsp"));
  row.text("optom", consult.optom).set("condate", lens.date("date"));
  for (const auto& [side, key] : {std::pair{"r_", "right_"}, std::pair{"l_", "left_"}}) {
    for (const auto& [field, suffix] : {std::pair{"sphere5", "_sphere"}, std::pair{"cyl5", "_cyl"},
                                        std::pair{"axis5", "_axis"}, std::pair{"add5", "_add"},
                                        std::pair{"va5", "_va"}}) {
      row.text(std::string(side) + field, lens.text(powerKey(key, "over_rx", suffix)));
    }
  }
  // Trial 2 reads "Given Rx is an over-refraction from Trial #2 in CL consult".
  row.text("rxnote", std::string("Given Rx is an over-refraction from ") + (final ? "Final #" : "Trial #") +
                         lens.text("sequence_number") + " in CL consult");
  return row;
}

// The over-refraction of an element whose powers are kept separate. False when its lock did not come.
bool writeOverRefraction(Context& ctx, const ImportedConsult& consult, const Element& lens, std::string_view lensId,
                         bool final) {
  // seekOverRefraction also answers false for such an identifier, and the branch below would then
  // append a section for it on every pass. True, because trying again would change nothing.
  if (namesAConsult(ctx, lensId)) return true;
  if (!seekOverRefraction(ctx, lensId)) {
    const std::string reference = vNxtConRef1(ctx, "", consult.location);
    if (reference.empty()) return true;  // the rest of the record is applied without it
    appendIndexRow(ctx, consult, reference, lens, "Cnslt", consult.cloudId);
    xb::WorkArea& sections = ctx.session.area("vcsp");
    // The new section becomes the current row of `vcsp`, so the write at the end serves both a new
    // and a found over-refraction. `ocontuloid` is what the next import finds it by.
    sections.append(RowValues(sections)
                        .text("location", consult.location)
                        .text("conrefnum", reference)
                        .text("refnum", consult.patient)
                        .text("ocontuloid", lensId)
                        .values());
  }
  return writeLocked(ctx, "vcsp", overRefractionValues(ctx, consult, lens, final));
}

bool createLenses(Context& ctx, const ImportedConsult& consult, const std::vector<std::string>& elements) {
  openLensTables(ctx);
  bool written = true;
  // The call stands before the &&, so the remaining elements are still written after one has
  // failed. One failure is enough to make the whole result false.
  for (const std::string& element : elements) written = CreateContactLensDetails(ctx, consult, element) && written;
  return written;
}

}  // namespace

// Replaces the consult's readings as a whole: the stored rows go first, then one row is made for
// each element. Applying the same record twice therefore leaves no duplicates, and an empty array
// leaves no readings.
bool CreateKeratometry(Context& ctx, const ImportedConsult& consult) {
  const Json& record = consult.record;
  runtime::vopendb(ctx, "KR");
  xb::WorkArea& readings = ctx.session.area("kr");
  deleteRowsOf(readings, "tuloconid", consult.cloudId);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kReadings = {{
      {"k_rm1", "right_reading_mm1"},   {"k_rd1", "right_reading_d1"},   {"k_ra1", "right_reading_at1"},
      {"k_rm2", "right_reading_mm2"},   {"k_rd2", "right_reading_d2"},   {"k_ra2", "right_reading_at2"},
      {"k_rm3", "right_ave_reading_mm"}, {"k_rd3", "right_ave_reading_d"}, {"k_ra3", "right_ave_reading_at"},
      {"k_rcyl", "right_reading_cyl"},  {"k_lm1", "left_reading_mm1"},   {"k_ld1", "left_reading_d1"},
      {"k_la1", "left_reading_at1"},    {"k_lm2", "left_reading_mm2"},   {"k_ld2", "left_reading_d2"},
      {"k_la2", "left_reading_at2"},    {"k_lm3", "left_ave_reading_mm"}, {"k_ld3", "left_ave_reading_d"},
      {"k_la3", "left_ave_reading_at"}, {"k_lcyl", "left_reading_cyl"},
  }};
  for (size_t at = 0; at < record.count("keratometry"); ++at) {
    const Element reading(record, elementPath("keratometry", at));
    const int64_t key = runtime::vnxtnum(ctx, "PK");
    if (key == 0) return false;  // no key, no row: the readings are written again in the next pass
    RowValues row(readings);
    row.set("pkey", key)
        .text("refnum", consult.patient)
        .text("location", consult.location)
        .set("condate", runtime::GetDateValue(trimmed(record.text("consult_date"))))
        .text("tuloconid", consult.cloudId)
        .text("note", reading.text("reading_note"));
    // A reading the record leaves blank is not put into the new row at all, so it is not stored as
    // a number that was measured.
    for (const auto& [field, name] : kReadings) row.numberWhenGiven(field, reading.text(name));
    ctx.session.select("kr").append(row.values());
  }
  return true;
}

// Rebuilds the consult's prescriptions from the record, so each import gives them new numbers from
// the location's series. Running out of numbers is not reported: the result is true either way.
bool CreatelnTherapeutic(Context& ctx, const ImportedConsult& consult) {
  const Json& record = consult.record;
  runtime::vopendb(ctx, "TP");
  deleteRowsOf(ctx.session.area("tp"), "tuloconid", consult.cloudId);
  for (size_t at = 0; at < record.count("therapeutic_rx"); ++at) {
    const Element rx(record, elementPath("therapeutic_rx", at));
    const int64_t number = runtime::vnxtnum(ctx, "TP", nullptr, consult.location);
    if (number == 0) continue;  // this prescription is not written; the rest of the record is
    xb::WorkArea& prescriptions = ctx.session.select("tp");
    RowValues row(prescriptions);
    row.text("tpresno", xb::str(number, 7))
        .text("location", consult.location)
        .text("refnum", consult.patient)
        .text("tuloconid", consult.cloudId)
        .text("pbsauth", rx.text("authority_prescription"))
        .set("rxdate", rx.date("create_date"))
        .text("optom", consult.optom)
        .text("drug1", rx.text("drug"))
        .text("eye1", rx.text("eye"))
        .text("quantity", rx.text("quantity"))
        .text("repeat", rx.text("no_of_repeat"))
        .text("phoneapp", rx.text("phone_approval_no"));
    // Field and key have the same name here: "dosage1" and "duration1" up to "dosage4" and
    // "duration4".
    for (const char* n : {"1", "2", "3", "4"}) {
      row.text(std::string("dosage") + n, rx.text(std::string("dosage") + n))
          .text(std::string("duration") + n, rx.text(std::string("duration") + n));
    }
    // Only the exact text "True" counts as yes; "true" or "Y" gives false. `created` is the day of
    // the import, while the record's own creation date went into `rxdate`.
    row.set("brandsubst", rx.text("brand_substitution") == "True").set("created", ctx.clock.today());
    prescriptions.append(row.values());
  }
  return true;
}

// First deletes what is stored under the consult, then writes each element, over the row with its
// cloud identifier if one is left, otherwise as a new row. A recommendation that the record no
// longer lists is thereby removed.
bool CreateRecommendation(Context& ctx, const ImportedConsult& consult) {
  const Json& record = consult.record;
  xb::WorkArea& recommendations = runtime::selectTable(ctx, "vRecommend", "vrecommend");
  deleteRowsOf(recommendations, "contuloid", consult.cloudId);
  bool written = true;
  for (size_t at = 0; at < record.count("recommendations"); ++at) {
    const Element item(record, elementPath("recommendations", at));
    RowValues row(recommendations);
    row.text("refnum", consult.patient)
        .set("condate", runtime::GetDateValue(record.text("consult_date")))
        .text("optom", consult.optom)
        .text("rxtype", item.text("recommendation_type"))
        .text("rxnote", item.text("note"))
        .text("contuloid", item.text("consult"))
        .text("recid", item.text("id"))
        .text("presnote", item.text("prescription.notes"));
    for (const auto& [side, eye] : {std::pair{"r_", "right_eye"}, std::pair{"l_", "left_eye"}}) {
      // Builds paths such as "prescription.right_eye.prism.h.direction", which fills "r_prismd";
      // the sphere "prescription.right_eye.sph" fills "r_sphere".
      const std::string rx = std::string("prescription.") + eye + ".";
      for (const auto& [field, key] :
           {std::pair{"sphere", "sph"}, std::pair{"cyl", "cyl"}, std::pair{"axis", "axis"}, std::pair{"add", "add"},
            std::pair{"int", "inter"}, std::pair{"prism", "prism.h.value"}, std::pair{"vprism", "prism.v.value"},
            std::pair{"prismd", "prism.h.direction"}, std::pair{"vprismd", "prism.v.direction"}}) {
        row.text(std::string(side) + field, item.text(rx + key));
      }
    }
    // A recommendation without its cloud identifier is a new one: it must not take the row of a practice
    // recommendation that has none either.
    const std::string id = trimmed(item.text("id"));
    // The deletion above left the table ordered by consult, and the seek needs the order by
    // recommendation.
    recommendations.setOrder("recid");
    // A row can still be found after the deletion when it was stored under another consult
    // identifier. It is rewritten, so the recommendation does not appear twice.
    if (!id.empty() && recommendations.seek(runtime::padToField(recommendations, "recid", item.text("id")))) {
      written = writeLocked(ctx, "vrecommend", row) && written;
    } else {
      recommendations.append(row.values());
    }
  }
  return written;
}

// Passes names such as "trials[0]"; CreateContactLensDetails puts "contact_lenses." in front.
bool CreateContactLens(Context& ctx, const ImportedConsult& consult) {
  std::vector<std::string> trials;
  for (size_t at = 0; at < consult.record.count("contact_lenses.trials"); ++at) {
    trials.push_back("trials[" + std::to_string(at) + "]");
  }
  return createLenses(ctx, consult, trials);
}

bool CreateContactLensFinal(Context& ctx, const ImportedConsult& consult) {
  // Passed whether or not the record has a final: one without an identifier is skipped as done.
  return createLenses(ctx, consult, {"final_rx"});
}

// The order of the steps matters: the lens consult comes first because the order copies its
// numbers, and the over-refraction last. A lock that does not come in one step does not stop the
// later ones; it only makes the result false, so what could be written is written.
bool CreateContactLensDetails(Context& ctx, const ImportedConsult& consult, std::string_view element) {
  const Element lens(consult.record, "contact_lenses." + std::string(element) + ".");
  const bool final = element == "final_rx";
  const std::string lensId = trimmed(lens.text("id"));
  // Without an identifier no row could be found again in a later import, so the element is passed
  // over as done.
  if (lensId.empty()) return true;
  const std::string combination = lens.text("rx_combination");
  if (!standOnLensConsult(ctx, consult, lens, lensId)) return true;  // written once a reference is to be had
  bool written = writeLocked(ctx, "c6", lensConsultValues(ctx, consult, lens, final));

  xb::WorkArea& orders = ctx.session.area("o6");
  orders.setOrder("contuloid");
  // Built while `c6` stands on this element's lens consult, for an existing order as well as for a
  // new one.
  const RowValues order = orderValues(ctx, consult, lens, lensId, combination == "COMBINED");
  if (!orders.seek(runtime::padToField(orders, "contuloid", lensId))) {
    ctx.session.select("o6").append(order.values());
  } else if (untouchedOrder(orders)) {  // one that was billed or ordered is the practice's from then on
    written = writeLocked(ctx, "o6", order) && written;
  }

  // The call comes first, so the over-refraction is written even when an earlier lock failed.
  if (combination == "SEPARATE") return writeOverRefraction(ctx, consult, lens, lensId, final) && written;
  // Covers an element that changed, for example from SEPARATE to COMBINED: its powers no longer
  // need a section of their own, and the one from the earlier import is removed.
  if (seekOverRefraction(ctx, lensId)) written = deleteOverRefraction(ctx) && written;
  return written;
}

bool DeleteContactLens(Context& ctx, const ImportedConsult& consult, bool finals) {
  openLensTables(ctx);
  const std::string array = finals ? "contact_lenses.deleted_finals" : "contact_lenses.deleted_trials";
  bool done = true;
  for (size_t at = 0; at < consult.record.count(array); ++at) {
    // The array holds bare identifiers, not objects, so the path ends at the index:
    // "contact_lenses.deleted_trials[0]".
    done = DeleteContactLensDetails(ctx, consult, consult.record.text(array + "[" + std::to_string(at) + "]")) && done;
  }
  return done;
}

// Removes the lens consult with its index row, then the order, then the over-refraction. Each is
// looked up on its own and a missing one is no failure, so a deletion repeated in a later pass
// picks up what is left and returns true when nothing is.
bool DeleteContactLensDetails(Context& ctx, const ImportedConsult& consult, std::string_view identifier) {
  const std::string lensId = trimmed(identifier);
  if (lensId.empty()) return true;
  bool done = true;
  xb::WorkArea& lensConsults = ctx.session.area("c6");
  lensConsults.setOrder("contuloid");
  if (lensConsults.seek(runtime::padToField(lensConsults, "contuloid", lensId))) {
    // Read from the lens consult while it still exists; afterwards nothing would lead to its index
    // row.
    if (seekIndexRow(ctx, lensConsults.text("location"), lensConsults.text("c6conref"), "CLens")) {
      done = deleteLocked(ctx, "vc");
    }
    done = deleteLocked(ctx, "c6") && done;
  }
  xb::WorkArea& orders = ctx.session.area("o6");
  orders.setOrder("contuloid");
  // Without dispensing the order stays, and so does one that has been billed or given either of
  // its dates.
  if (dispensing(consult) && orders.seek(runtime::padToField(orders, "contuloid", lensId)) && untouchedOrder(orders)) {
    done = deleteLocked(ctx, "o6") && done;
  }
  if (seekOverRefraction(ctx, lensId)) done = deleteOverRefraction(ctx) && done;
  return done;
}

// Brings the patient's two tables up to date with the consult. Both go through the same steps, but
// only the first receives the location of the visit.
bool UpdatePatientRecall(Context& ctx, const ImportedConsult& consult) {
  const Element record(consult.record, {});
  const xb::Date consultDate = record.date("consult_date");
  bool written = true;
  const auto update = [&](std::string_view code, std::string_view tag, bool withLocation) {
    runtime::vopendb(ctx, code);
    // The table's alias is its code in lower case, "vp" or "vpf".
    xb::WorkArea& patients = ctx.session.area(xb::lower(code));
    patients.setOrder(tag);
    // A patient without a row in this table is passed over, and the result stays true.
    if (!patients.seek(runtime::padToField(patients, "refnum", consult.patient))) return;
    RowValues row(patients);
    // An empty recall date or period leaves the stored one standing; a consult that says nothing
    // about recall does not cancel it.
    if (!trimmed(record.text("recall_date")).empty()) row.set("nextrecall", record.date("recall_date"));
    if (!trimmed(record.text("recall_period")).empty()) row.text("rcperiod", record.text("recall_period"));
    row.text("optom", consult.optom);
    if (withLocation) row.text("lastloc", consult.location);
    // The last visit only moves forward: with 10 May stored, a consult of 3 May changes nothing
    // and one of 12 May is taken.
    if (consultDate > patients.date("lastvisit")) row.set("lastvisit", consultDate);
    // Filled once and then kept, even when a consult with an earlier date is imported later.
    if (patients.date("firstvisit").empty()) row.set("firstvisit", consultDate);
    // The write comes before the &&, so a failure in the first table does not keep the second from
    // being written.
    written = writeLocked(ctx, patients.alias(), row) && written;
  };
  update("VP", "vprefnum", true);
  update("VPF", "pfrefnum", false);
  return written;
}

}  // namespace importer
