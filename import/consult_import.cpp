/*
 * Applies one queued consult record to the practice tables and tells whether its file is finished
 * with. ProcessConsultFile() parses and checks the record, resolves location, patient and
 * optometrist, and looks for unfit values before it writes a row. consultRow() then finds or makes
 * the `vc` row, CreateConsultContent() fills it and the `vcsp` and `vconspec1` rows, and billing,
 * clinical sections and the acknowledgement follow. The steps share the session's selected areas
 * and current rows, so a lookup must directly precede the write that relies on it. When a later
 * step fails, the file stays queued, and the next pass finds the same consult by its cloud
 * identifier.
 */
#include "import/consult_import.h"

#include <optional>
#include <utility>
#include <vector>

#include "export/consult_keys.h"
#include "import/acknowledgements.h"
#include "import/claims.h"
#include "import/consult_steps.h"
#include "import/kinds.h"
#include "import/record_writer.h"
#include "link/log.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text.h"
#include "practice/consult_index.h"
#include "practice/consult_references.h"
#include "practice/contact_lenses.h"
#include "practice/spectacle_consults.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using practice::vvcsplocate;
using runtime::Context;

void log(Context& ctx, const std::string& text) { vWriteLog3(ctx, kConsultKind, text); }
void progress(Context& ctx, const std::string& step) { links::vDebugLog2(ctx, "consult import: " + step); }

std::string trimmed(const Json& record, std::string_view key) { return std::string(platform::trim(record.text(key))); }

// The item numbers of one of the arrays, joined by commas.
std::string itemList(const Json& record, std::string_view array, std::string_view letter = {}) {
  // Two entries with the numbers 101 and 102 and the letter "M" give "101M,102M"; an absent or
  // empty array gives an empty string.
  std::string list;
  const size_t count = record.count(array);
  for (size_t at = 0; at < count; ++at) {
    if (!list.empty()) list += ",";
    list += record.text(std::string(array) + "[" + std::to_string(at) + "].item_number") + std::string(letter);
  }
  return list;
}

// The three payer lists hold bare numbers for billing; text holds all of them with a payer letter,
// for the contype field.
struct Items {
  std::string medicare, patient, veterans, text;
};

Items itemsOf(const Json& record) {
  Items items{itemList(record, "consult_medicare_items"),
              itemList(record, "consult_patient_items"),
              itemList(record, "consult_veterans_items"),
              {}};
  // Empty parts are skipped so that no stray comma appears: Medicare 101 and veterans 301 without
  // patient items give "101M,301V".
  for (const std::string& part :
       {itemList(record, "consult_medicare_items", "M"), itemList(record, "consult_patient_items", "P"),
        itemList(record, "consult_veterans_items", "V")}) {
    if (part.empty()) continue;
    items.text += (items.text.empty() ? "" : ",") + part;
  }
  return items;
}

// The key tables of the export for the prefixes that the import reads by key. The keratometry and prescription
// sections are read by their own keys, so their fields have none here.
const exporter::KeyTable* keyTableOf(std::string_view prefix) {
  // The prefixes include their underscore, which keeps "vcsp_" and "vcsp1_" apart. A null result
  // means that the name is not translated by a table.
  if (prefix == "vc_") return &exporter::kConsultKeys;
  if (prefix == "vcsp_") return &exporter::kConSpecKeys;
  if (prefix == "vcsp1_") return &exporter::kConSpec1Keys;
  if (prefix == "c6_") return &exporter::kC6ConKeys;
  return nullptr;
}

// The file stays queued without its claim, so that the next pass applies it again.
bool backToQueue(Context& ctx, const fs::path& file) {
  RemoveFileInProcess(ctx, file.filename().string());
  return false;
}

// False at the first section that could not be written.
bool clinicalSections(Context& ctx, const ImportedConsult& consult) {
  const Json& record = consult.record;
  // The && chain fixes the order and stops at the first failure, so later sections are not
  // touched. Trials and deletions are called only when the record lists some; the other sections
  // run for every record.
  return CreateKeratometry(ctx, consult) && CreatelnTherapeutic(ctx, consult) && CreateRecommendation(ctx, consult) &&
         (record.count("contact_lenses.trials") == 0 || CreateContactLens(ctx, consult)) &&
         CreateContactLensFinal(ctx, consult) &&
         (record.count("contact_lenses.deleted_trials") == 0 || DeleteContactLens(ctx, consult, false)) &&
         (record.count("contact_lenses.deleted_finals") == 0 || DeleteContactLens(ctx, consult, true)) &&
         UpdatePatientRecall(ctx, consult);
}

// What one of the consult's three rows could not take. It is asked before any row is made or a reference taken, so
// that a record is applied whole or not at all.
std::optional<std::string> unfitConsultValue(Context& ctx, const Json& record) {
  const KeyOf keyOf = [](std::string_view name) { return GetJsonFieldName(name); };
  // All three tables are opened first because unfitValue() is given only an alias for each of
  // them.
  runtime::vopendb(ctx, "VC");
  runtime::vopendb(ctx, "VCSP");
  runtime::selectTable(ctx, "vConSpec1", "vconspec1");
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"vc", "vc_"}, {"vcsp", "vcsp_"}, {"vconspec1", "vcsp1_"}};
  // The first unfit value ends the check; rows are asked in the order `vc`, `vcsp`, `vconspec1`.
  for (const auto& [alias, prefix] : rows) {
    if (auto unfit = unfitValue(ctx, record, {.alias = alias, .prefix = prefix, .keyOf = keyOf})) return unfit;
  }
  return std::nullopt;
}

// The consult's row in vConsult, found by its cloud identifier or made with a new reference. Empty when no reference
// was to be had.
std::string consultRow(Context& ctx, const ImportedConsult& consult, bool& isNew, bool& stale) {
  runtime::vopendb(ctx, "VC");
  xb::WorkArea& consults = ctx.session.area("vc");
  consults.setOrder("contuloid");
  // The identifier is trimmed and then padded to the field's width, so that spaces around the
  // received value do not spoil the seek.
  const std::string identifier = runtime::padToField(consults, "contuloid", platform::trim(consult.cloudId));
  if (consults.seek(identifier)) {
    isNew = false;
    const std::string modification = trimmed(consult.record, "tulo_modification_id");
    // Only a lower number is stale: with 12 stored, 11 is skipped, while 12 is applied again,
    // which lets a file that went back to the queue finish its remaining steps. A record without a
    // modification id is never stale.
    stale = !modification.empty() && runtime::readNumber(modification) < consults.number("tulomoid");
    return consults.text("conrefnum");
  }
  isNew = true;
  // The reference is taken before the row is appended, so a counter that gives none leaves no row
  // behind. stale is not set on this path and keeps the caller's false.
  const std::string reference = vNxtConRef1(ctx, "", consult.location);
  if (reference.empty()) return {};
  // `vc` is selected again because the append must go there whatever area the reference counter
  // left selected.
  xb::WorkArea& area = ctx.session.select("vc");
  area.append({{"location", consult.location}, {"conrefnum", reference}, {"contuloid", consult.cloudId}});
  area.flush();
  return reference;
}

}  // namespace

std::string GetJsonFieldName(std::string_view prefixedName) {
  // These two names are answered before the tables are consulted, so an entry for them in a key
  // table would have no effect.
  if (prefixedName == "vcsp_ocontuloid") return "tulo_consult_id";
  if (prefixedName == "vcsp_condate") return "consult_date";
  const size_t underscore = prefixedName.find('_');
  if (underscore != std::string_view::npos) {
    // The prefix ends at the first underscore: "vcsp1_abc" is looked up as "abc" in the table for
    // "vcsp1_". A name that the table does not list comes back whole, prefix included.
    if (const exporter::KeyTable* keys = keyTableOf(prefixedName.substr(0, underscore + 1))) {
      if (const auto listed = keys->find(prefixedName.substr(underscore + 1)); listed != keys->end())
        return std::string(listed->second);
    }
  }
  return std::string(prefixedName);
}

std::string vNxtConRef1(Context& ctx, std::string_view kind, std::string_view location) {
  // The location serves both as the place of the new reference and as the counter row to draw
  // from.
  return practice::nextConsultReference(ctx, {.kind = kind, .location = location, .counterRow = location});
}

std::string FindOptom(Context& ctx, std::string_view providerNumber) {
  if (providerNumber.empty()) return {};
  // The caller's selection and the doctors' table position are both restored on every way out, so
  // the lookup can be made in the middle of other work. They are undone in reverse order, the
  // position first.
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "DR");
  const runtime::OnExit position = runtime::keepPosition(ctx, "dr");
  xb::WorkArea& doctors = ctx.session.area("dr");
  doctors.setOrder({});
  // The stored provider number is trimmed but the argument is not, so the caller has to pass it
  // trimmed, as ProcessConsultFile() does.
  if (!doctors.locate([&] { return doctors.trimmed("provider") == providerNumber; })) return {};
  return doctors.text("code");
}

bool CreateConsultContent(Context& ctx, const ImportedConsult& consult, std::string_view alias, std::string_view prefix,
                          bool newRow, const std::string& itemText) {
  // Selecting does not choose a row: for an existing row the caller must already have positioned
  // this area on it.
  xb::WorkArea& area = ctx.session.select(alias);
  if (newRow) {
    // consultRow() has already appended the new `vc` row, so a second append here would give the
    // consult two rows. The other two tables get their row now.
    if (alias == "vc") {
      area.replace("conrefnum", consult.reference);
    } else {
      area.append({{"conrefnum", consult.reference}});
    }
    area.flush();
  }
  const std::string p(prefix);
  // These fields take their values from the resolved consult instead of the record's own keys. The
  // reference carries no value here because it was set when the row was made.
  SpecialFields special = {
      {p + "location", consult.location}, {p + "refnum", consult.patient}, {p + "conrefnum", std::nullopt}};
  // The extension row gets neither the optometrist nor the item text; those belong to `vc` and
  // `vcsp` alone.
  if (alias != "vconspec1") {
    special.insert({{p + "optom", consult.optom}, {p + "contype", itemText}, {p + "billno", std::nullopt}});
  }
  if (alias == "vc") special.insert({"vc_type", "Cnslt"});
  const KeyOf keyOf = [](std::string_view name) { return GetJsonFieldName(name); };
  const bool written = writeRecordRow(
      ctx, consult.record, {.alias = alias, .prefix = prefix, .keyOf = keyOf, .special = std::move(special)});
  // The unlock comes after the write and before the result is returned, so it happens whether or
  // not the row was written.
  area.unlock();
  return written;
}

bool ProcessConsultFile(Context& ctx, const fs::path& file, const std::string& location) {
  // A file that is already gone gives false without a log line.
  if (!fs::exists(file)) return false;
  const std::string name = platform::printable(file.filename().string());
  Json record;
  try {
    record = Json::parse(platform::readPlainFile(file, largestQueueFile(ctx)));
  } catch (const platform::JsonError& error) {
    log(ctx, "Fail to load the response for consult file " + name + ": " + error.what());
    return false;
  }
  // The type is read before the check for an object, because an acknowledgement page need not be
  // one and needs no patient either.
  const bool acknowledgements = xb::upper(platform::trim(pageValue(record, "record_type"))) == "CONSULT_ACK";
  if (!acknowledgements && record.kind() != Json::Kind::Object) {
    log(ctx, "Fail to load the response for consult file " + file.filename().string() + ": it holds no JSON object");
    return false;
  }
  const std::string patient = recordReference(record, "patient_no");
  if (xb::isBlank(patient) && !acknowledgements) {
    log(ctx, "Cannot create Consult record since Quorlex patient ID is empty");
    return false;
  }
  progress(ctx, "read " + file.filename().string());

  // The flag is set anew for each file, before the location check and the choice of the consult's
  // location, which both depend on it.
  ctx.flocation_ = runtime::vmultibranch(ctx);
  const std::string storeLocation = runtime::xpad(platform::trim(pageValue(record, "store_location")), 3);
  if (ctx.flocation_ && (xb::isBlank(storeLocation) || !FindLocation(ctx, storeLocation))) {
    log(ctx, "Cannot find the quorlex store location code for '" + storeLocation + "'");
    return false;
  }
  // Acknowledgements branch off only here, so in a multi-location practice their page must name a
  // known store location too.
  if (acknowledgements) return applyAcknowledgements(ctx, kConsultKind, AckKind::Consult, record);

  // Rows of a single-location practice have the blank location, whatever the cloud sends.
  ImportedConsult consult{.record = record,
                          .location = ctx.flocation_ ? storeLocation : std::string(3, ' '),
                          .patient = patient,
                          .cloudId = record.text("tulo_consult_id"),
                          .optom = FindOptom(ctx, trimmed(record, "medicare_service_provider_number")),
                          .served = location};
  // Neither would ever come to be applied: the file goes where someone can look at it.
  if (xb::isBlank(consult.cloudId)) {
    setAside(ctx, kConsultKind, file, location, "The consult file " + name + " has no tulo_consult_id");
    return false;
  }
  if (const std::optional<std::string> unfit = unfitConsultValue(ctx, record)) {
    setAside(ctx, kConsultKind, file, location, "The consult file " + name + " was not applied: " + *unfit);
    return false;
  }
  const Items items = itemsOf(record);
  // The item text is converted from UTF-8 before it goes into contype; the payer lists passed to
  // billing stay as they were read.
  const std::string itemText = platform::fromUtf8(items.text);

  bool isNew = false, stale = false;
  consult.reference = consultRow(ctx, consult, isNew, stale);
  // This test comes before the one for an empty reference: a stale record has found its consult,
  // and true lets the file be finished without changing anything.
  if (stale) return true;
  if (consult.reference.empty()) return false;
  progress(ctx, (isNew ? "new consult " : "consult ") + consult.reference);

  // A row whose lock does not come keeps the cloud's change out, so the file waits for the next pass.
  if (!CreateConsultContent(ctx, consult, "vc", "vc_", isNew, itemText)) return backToQueue(ctx, file);
  // A section that is found is left current, and the next call writes into it; nothing may move
  // `vcsp` in between. Looking it up by location and reference also keeps a repeated pass from
  // adding a second section.
  const bool newSection = !vvcsplocate(ctx, consult.location, consult.reference);
  if (!CreateConsultContent(ctx, consult, "vcsp", "vcsp_", newSection, itemText)) return backToQueue(ctx, file);
  xb::WorkArea& extension = runtime::selectTable(ctx, "vConSpec1", "vconspec1");
  extension.setOrder("maintag");
  // The key is the 3-character location followed by the 7-character reference, 10 characters in
  // upper case. A hit leaves the extension on the row that the next call fills.
  const bool newExtension = !extension.seek(xb::upper(consult.location + consult.reference));
  if (!CreateConsultContent(ctx, consult, "vconspec1", "vcsp1_", newExtension, itemText)) return backToQueue(ctx, file);

  progress(ctx, "billing");
  // Billing waits for the three rows because a bill is made for a stored consult with its section,
  // and the bill number is written into both.
  if (!BillConfirmedConsult(ctx, consult, {items.medicare, items.patient, items.veterans})) {
    return backToQueue(ctx, file);
  }
  progress(ctx, "clinical sections");
  if (!clinicalSections(ctx, consult)) return backToQueue(ctx, file);

  // The acknowledgement is sent last, so the cloud does not hear of a consult whose file went back
  // to the queue. It goes out under the location that the import runs for, which can differ from
  // the consult's own.
  if (runtime::switchIsOn(ctx, "NewSpecJob", location)) {
    UploadConsultAckFile(ctx, location, trimmed(record, "site_id"), consult.cloudId,
                         trimmed(record, "tulo_modification_id"));
  }
  progress(ctx, "done");
  return true;
}

}  // namespace importer
