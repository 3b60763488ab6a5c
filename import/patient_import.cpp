/*
 * Applies a queued page of patients to the vp table, element by element. UpdateField parses the
 * page, and ProcessArrayFile checks each element before a row is found or made, locked, filled,
 * relayed to the cloud and, if flagged, deleted. Failed checks move the file to the error folder,
 * while a held lock or the lack of a new reference leaves it where it is. The steps share the
 * current row of vp, so each relies on the positioning done before it.
 */
#include "import/patient_import.h"

#include <algorithm>

#include "export/patient.h"
#include "export/patient_keys.h"
#include "import/apply_routines.h"
#include "import/kinds.h"
#include "import/record_writer.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using runtime::Context;

// The largest number that still fits the 7 characters of a reference.
constexpr int64_t kHighestReference = 9999999;
constexpr std::string_view kBase64Mark = "BASE64:";

void log(Context& ctx, const std::string& text) { vWriteLog3(ctx, kPatientKind, text); }

std::string trimmed(const Json& element, std::string_view key) {
  return std::string(platform::trim(element.text(key)));
}

// Right-aligns a reference as the table stores it, so that a seek can match: "42" becomes five
// spaces and "42". Text of 7 characters or more is cut to its first 7.
std::string reference7(std::string_view text) {
  return text.size() >= 7 ? std::string(text.substr(0, 7)) : std::string(7 - text.size(), ' ') + std::string(text);
}

// Whether the element carries the key as one of its own members.
bool carries(const Json& element, std::string_view key) {
  // An absent key and an empty one must be told apart: an absent key leaves the stored column
  // alone, while an empty text still goes on to writeField.
  if (element.kind() != Json::Kind::Object) return false;
  for (size_t at = 0; at < element.size(); ++at) {
    if (element.nameAt(at) == key) return true;
  }
  return false;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never itself replaced. The
  // text to find must not be empty, since an empty one matches everywhere.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The fields that the cloud never sets: the matching keys, and what the practice alone knows.
bool neverWritten(std::string_view field) {
  // The names are compared in lower case, so the caller has to lower the column name first, as
  // values() does.
  return field == "refnum" || field == "location" || field == "clwcpurl" || field == "pourl" || field == "isanonym";
}

// "2026-03" as "03/2026"; blank for anything without a "/" or "-" after its first character.
std::string medicareExpiry(std::string text) {
  std::ranges::replace(text, '-', '/');
  if (text.empty() || text == "/") return {};
  // The search starts at the second character, so a text with no year, such as "-03", has no
  // separator to find and comes out blank.
  const size_t slash = text.find('/', 1);
  if (slash == std::string::npos) return {};
  return text.substr(slash + 1) + "/" + text.substr(0, slash);
}

// std::string::substr throws when the start lies beyond the end; this gives empty text instead, so
// short numbers can be cut up freely.
std::string part(const std::string& text, size_t from, size_t count = std::string::npos) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

// Turns one element into field values for the current row of vp. The check in unfit() and the
// writing in write() both go through values(), so what is tested is built by the same rules as
// what is stored. It keeps references to the element and the work area, which must outlive it.
class PatientUpdate {
 public:
  PatientUpdate(Context& ctx, const Json& element) : element_(element), patient_(ctx.session.area("vp")) {}

  // Every field whose key the element carries, written into the current row.
  void write() { patient_.replace(values()); }

  // What the element would not fit into a patient's row: the key, its text and the field; nothing when it all fits.
  std::optional<std::string> unfit() {
    const std::optional<std::string> field = unfitField(patient_, values());
    if (!field) return std::nullopt;
    // The message names the cloud's key where the field has one, and falls back to the field's own
    // name for a field that is derived from another key.
    const auto listed = exporter::kPatientKeys.find(*field);
    const std::string key = listed == exporter::kPatientKeys.end() ? *field : std::string(listed->second);
    return "'" + key + "' (" + platform::printable(platform::quoted(element_.text(key))) +
           ") does not fit the field vp." + *field;
  }

 private:
  // Goes by the columns of vp and not by the element's members, so a key with no matching column
  // is ignored. The list is rebuilt on each call, because merged values such as tuloeid depend on
  // the row that is current; a returned reference holds only the latest result.
  const xb::FieldValues& values() {
    values_.clear();
    for (const xb::Column& column : patient_.columns()) {
      const std::string field = xb::lower(column.name);
      if (neverWritten(field)) continue;
      const auto listed = exporter::kPatientKeys.find(field);
      if (listed == exporter::kPatientKeys.end() || !carries(element_, listed->second)) continue;
      writeField(column, listed->second, element_.text(listed->second));
    }
    set("lupload", true);
    set("sendcount", 0);
    return values_;
  }

  // Keeps at most one entry for a field, the last value winning. That is why lupload and
  // sendcount, set after the loop, override anything the element says about them.
  void set(std::string_view field, xb::Value value) {
    const auto same = [&](const xb::FieldValue& entry) { return xb::lower(entry.field) == field; };
    if (const auto found = std::ranges::find_if(values_, same); found != values_.end()) {
      found->value = std::move(value);
    } else {
      values_.push_back({std::string(field), std::move(value)});
    }
  }

  void setText(std::string_view field, const std::string& utf8) {
    // When the text yields no value, no entry is made and the column keeps what it has.
    if (std::optional<xb::Value> value = fieldValue(patient_, patient_.column(field), utf8)) set(field, *value);
  }

  void writeField(const xb::Column& column, std::string_view key, const std::string& text) {
    // Columns of other types are converted as they stand; the escape replacement and the special
    // keys below concern character columns only.
    if (column.type != 'C') {
      if (std::optional<xb::Value> value = fieldValue(patient_, column, text)) set(xb::lower(column.name), *value);
      return;
    }
    const std::string value = replaceAll(replaceAll(text, "\\n", "\r"), "\\r", "\n");
    if (key == "tulo_event_ids") {
      // New ids are added to the stored ones. With "11,12" stored, the text ["13", "14"] is
      // stripped to 13,14 and the field becomes "11,12,13,14". An empty list returns early, which
      // avoids a trailing comma.
      std::string ids = value;
      std::erase_if(ids, [](char c) { return c == '[' || c == ']' || c == ' ' || c == '\\' || c == '"'; });
      if (ids.empty()) return;
      const std::string stored = patient_.trimmed("tuloeid");
      setText("tuloeid", stored.empty() ? ids : stored + "," + ids);
    } else if (key == "medicare_number") {
      // One key fills two fields: "2123 45670 1" goes to medicare0 as "2123456701" and to medicare
      // as "2123-45670-1". The test for an empty number comes before back(), which is undefined on
      // an empty string.
      std::string number = value;
      std::erase(number, ' ');
      setText("medicare0", number);
      setText("medicare",
              number.empty() ? std::string() : part(number, 0, 4) + "-" + part(number, 4, 5) + "-" + number.back());
    } else if (key == "medicare_expiry") {
      setText("medicexp", medicareExpiry(value));
    } else if (key == "delete_flag") {
      // Only the exact text "True" sets the flag; any other value leaves the stored flag as it is.
      if (value == "True") set("delflag", "Y");
    } else if (key == "note" && value.starts_with(kBase64Mark)) {
      // The mark is cut off before decoding. If the rest is not valid Base64, the note is stored
      // as it came, mark included.
      const std::optional<std::string> decoded =
          platform::base64Decode(std::string_view(value).substr(kBase64Mark.size()));
      setText(column.name, decoded ? *decoded : value);
    } else {
      setText(column.name, value);
    }
  }

  const Json& element_;
  xb::WorkArea& patient_;
  xb::FieldValues values_;
};

// Stands `vp` on the patient of the element: by the practice's reference, or by the cloud's identifier; a new row
// for a patient that the cloud alone knows. False when the element is done with here, and `result` says how.
bool standOnPatient(Context& ctx, const Json& element, const fs::path& file, const std::string& location,
                    bool acknowledgement, bool& result) {
  const std::string reference = trimmed(element, "quorlex_patient_id");
  const std::string cloudId = trimmed(element, "tulo_patient_id");
  const std::string siteId = trimmed(element, "site_id");
  xb::WorkArea& patients = ctx.session.select("vp");
  result = false;
  if (!reference.empty()) {
    // A reference given by the element is decisive: when it is not found, the cloud's identifier
    // is not tried and no row is made, and the file goes to the error folder.
    patients.setOrder("vprefnum");
    if (patients.seek(reference7(reference))) return true;
    const std::string message =
        "Failed to find this Quorlex Patient ID " + reference7(reference) + " in the Quorlex table";
    log(ctx, message);
    CreateErrorFile(ctx, file, message, location);
    return false;
  }
  // The result of the seek is kept first, so that the order can go back to vprefnum on either
  // outcome.
  patients.setOrder("tulopatid");
  const bool known = patients.seek(runtime::padToField(patients, "tulopatid", cloudId));
  patients.setOrder("vprefnum");
  if (known) return true;
  // An acknowledgement never makes a patient. With no row to mark there is nothing left to do, so
  // it counts as applied.
  if (acknowledgement) {
    result = true;
    return false;
  }
  // The reference first: a patient without one must never be stored.
  const std::string next = vpatrefnxt(ctx);
  // No error file is written here, so the queued file stays where it is.
  if (next.empty()) {
    log(ctx, "No patient reference could be had for the cloud's patient '" + cloudId +
                 "'; the file is applied in a later pass");
    return false;
  }
  // qkappend is given no table name, so vp has to be the selected area when it runs.
  ctx.session.select("vp");
  runtime::qkappend(ctx);
  // These are starting values for a new row only. The element is written afterwards and may
  // replace recall and addrflag, but not refnum or location, which neverWritten holds back.
  patients.replace({{"refnum", next},
                    {"location", runtime::xpad(FoundPatLocation(ctx, siteId), 3)},
                    {"created", ctx.clock.now()},
                    {"recall", "Y"},
                    {"addrflag", "Y"}});
  patients.flush();
  return true;
}

// The patient was sent; the cloud asked for it to go.
bool deleteIfFlagged(Context& ctx, const std::string& reference) {
  // Seeks the row again by its reference instead of relying on vp still standing there after the
  // relay. The flag is read from the stored row, so one set by an earlier element counts too. A
  // missing or unflagged row means there is nothing to delete and returns true.
  xb::WorkArea& patients = ctx.session.select("vp");
  patients.setOrder("vprefnum");
  if (!patients.seek(reference) || patients.trimmed("delflag") != "Y") return true;
  if (!runtime::xlock(ctx, 3, {}, "vp")) {
    log(ctx, "The patient " + reference + " is held by another workstation and is deleted in a later pass");
    return false;
  }
  patients.markDeleted();
  patients.unlock();
  return true;
}

struct SiteRow {
  std::string key1, key2;
};

std::optional<SiteRow> siteParts(std::string_view siteId) {
  // Splits at the first dash only and trims both halves: "12 - 3" gives "12" and "3", and "A-B-C"
  // gives "A" and "B-C". Text without a dash names no site.
  const size_t dash = siteId.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return SiteRow{std::string(platform::trim(siteId.substr(0, dash))),
                 std::string(platform::trim(siteId.substr(dash + 1)))};
}

// The location of the vDefault row of the site; nothing when there is none. `de` stays where it was.
std::optional<std::string> siteLocation(Context& ctx, std::string_view siteId) {
  const std::optional<SiteRow> site = siteParts(siteId);
  if (!site) return std::nullopt;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "DE");
  const runtime::OnExit position = runtime::keepPosition(ctx, "de");
  xb::WorkArea& defaults = ctx.session.area("de");
  // The order is cleared because the search tests two columns itself instead of seeking a key.
  // Both sides are trimmed, so column padding does not prevent a match.
  defaults.setOrder({});
  if (!defaults.locate(
          [&] { return defaults.trimmed("key1") == site->key1 && defaults.trimmed("key2") == site->key2; }))
    return std::nullopt;
  return defaults.text("location");
}

std::string uniqueTag() { return platform::randomUuid().substr(0, 8); }

// A name that the folder does not hold yet: the queue file's, a unique tag and the ending.
fs::path freeName(const fs::path& folder, const std::string& name, std::string_view ending) {
  for (;;) {
    fs::path candidate = folder / (name + uniqueTag() + std::string(ending));
    if (!fs::exists(candidate)) return candidate;
  }
}

}  // namespace

// A missing file returns false without a log entry. The guards put back the caller's selected area
// and position in vp on every way out.
bool UpdateField(Context& ctx, const fs::path& file, const std::string& location) {
  if (!fs::exists(file)) return false;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "VP");
  const runtime::OnExit position = runtime::keepPosition(ctx, "vp");
  ctx.session.area("vp").setOrder("vprefnum");

  Json page;
  try {
    // The size limit applies to the reading, before any parsing. Only a JSON error is handled
    // here; an exception of another type passes to the caller.
    page = Json::parse(platform::readPlainFile(file, largestQueueFile(ctx)));
  } catch (const platform::JsonError& error) {
    const std::string message = std::string("Fail to load the response for patient file ") + error.what();
    log(ctx, message);
    CreateErrorFile(ctx, file, message, location);
    return false;
  }
  if (page.kind() != Json::Kind::Array) {
    const std::string message = "Fail to load the response for patient file: it holds no JSON array";
    log(ctx, message);
    CreateErrorFile(ctx, file, message, location);
    return false;
  }
  bool applied = true;
  // The page is already in memory, so later elements are still applied after an earlier one has
  // moved the file to the error folder. One failure makes the whole result false; an empty array
  // returns true.
  for (size_t at = 0; at < page.size(); ++at) {
    if (!ProcessArrayFile(ctx, page.at(at), location, file)) applied = false;
  }
  return applied;
}

bool ProcessArrayFile(Context& ctx, const Json& element, const std::string& location, const fs::path& file) {
  const std::string cloudId = trimmed(element, "tulo_patient_id");
  const std::string siteId = trimmed(element, "site_id");
  const bool acknowledgement = xb::upper(trimmed(element, "record_type")) == "PATIENT_ACK";
  // For failures that another pass would not mend: the message is logged and the file leaves the
  // queue. The lock failure further down returns false without it, so that file stays.
  const auto fail = [&](const std::string& message) {
    log(ctx, message);
    CreateErrorFile(ctx, file, message, location);
    return false;
  };
  if (!IsSiteIdExistInThisStore(ctx, siteId)) return fail("Site id " + siteId + " is not exist in this store");
  if (cloudId.empty()) return fail("Tulo Patient ID is empty in the Json file");

  // Checked before a new patient's row is made: a row that the element cannot fill would be made again each pass.
  if (!acknowledgement) {
    if (const std::optional<std::string> unfit = PatientUpdate(ctx, element).unfit()) {
      return fail("The patient '" + cloudId + "' was not applied: " + *unfit);
    }
  }
  bool result = false;
  if (!standOnPatient(ctx, element, file, location, acknowledgement, result)) return result;
  xb::WorkArea& patient = ctx.session.area("vp");
  if (!runtime::xlock(ctx, 3, {}, "vp")) {
    log(ctx, "The patient " + patient.text("refnum") +
                 " is held by another workstation; the file is applied in a later pass");
    return false;
  }
  // Releases the lock on every return below, including the early one for an acknowledgement.
  const runtime::OnExit unlock(ctx, [&] { patient.unlock(); });
  if (acknowledgement) {
    // An acknowledgement stores the cloud's identifier and the acked mark and nothing else; no
    // other value is copied and the patient is not relayed.
    patient.replace({{"tulopatid", runtime::padToField(patient, "tulopatid", cloudId)}, {"acked", true}});
    return true;
  }
  PatientUpdate(ctx, element).write();
  // Released before the relay and the deletion, since deleteIfFlagged takes a lock of its own. The
  // reference is copied so that the row can be found again, and the relay runs before the row can
  // be marked deleted.
  patient.unlock();
  const std::string reference = patient.text("refnum");
  exporter::patrelay(ctx, platform::trim(patient.text("location")), platform::trim(reference), false, true);
  return deleteIfFlagged(ctx, reference);
}

bool IsSiteIdExistInThisStore(Context& ctx, std::string_view siteId) { return siteLocation(ctx, siteId).has_value(); }

// A site whose row has a blank location also gives blank text here, so only
// IsSiteIdExistInThisStore can tell whether the site exists.
std::string FoundPatLocation(Context& ctx, std::string_view siteId) { return siteLocation(ctx, siteId).value_or(""); }

std::string patientErrorFolder(std::string_view location) {
  return xb::isBlank(location) ? "syncwell\\Patient\\Error\\"
                               : runtime::folderOfLocation("syncwell\\Patient\\", location) + "Error\\";
}

void CreateErrorFile(Context& ctx, const fs::path& file, std::string_view message, std::string_view location) {
  const fs::path folder = platform::makeFolders(ctx.folder(), patientErrorFolder(location));
  const std::string name = file.filename().string();
  if (fs::is_regular_file(file)) {
    // Copied first and removed after: if the copy throws, the original is still in the queue. The
    // copy and the message file draw separate tags, so they share only the beginning of their
    // names.
    fs::copy_file(file, freeName(folder, name, ""));
    fs::remove(file);
  }
  platform::writeFile(freeName(folder, name, ".txt"), message);
}

// The counter is read and raised under one lock, so two workstations cannot draw the same number.
// With parefnum1 at 42, it stores 43 and offers 42 right-aligned; if vp already has that
// reference, the loop locks again and tries 43. An error raised inside is logged and gives empty
// text.
std::string vpatrefnxt(Context& ctx) {
  std::string reference;
  const auto error = runtime::guarded(ctx, [&] {
    const runtime::OnExit selection = runtime::keepSelection(ctx);
    runtime::vopendb(ctx, "VP");
    const runtime::OnExit position = runtime::keepPosition(ctx, "vp");
    xb::WorkArea& patients = ctx.session.area("vp");
    patients.setOrder("vprefnum");
    const runtime::OnExit defaultsPosition = runtime::keepPosition(ctx, "de");
    const bool opened = runtime::vdefaultopen(ctx);
    const runtime::OnExit close(ctx, [&] { runtime::vdefaultclose(ctx, opened); });
    xb::WorkArea& defaults = ctx.session.area("de");
    for (;;) {
      if (!runtime::xlock(ctx, 3, {}, "de")) {
        ctx.notifier.show("vPatRefNxt() : failed to lock vDefault to get next Patient Ref No");
        return;
      }
      const int64_t counter = static_cast<int64_t>(defaults.number("parefnum1"));
      // A counter that is zero or negative starts the numbering at 1.
      const int64_t candidate = counter < 1 ? 1 : counter;
      if (candidate > kHighestReference) {
        defaults.unlock();
        log(ctx, "The patient references have run out: parefnum1 stands at " + std::to_string(candidate));
        return;
      }
      // Raised before the number is tested or used, so a number that is then not used leaves a gap
      // and is not offered again.
      defaults.replace("parefnum1", candidate + 1);
      defaults.unlock();
      const std::string next = reference7(std::to_string(candidate));
      if (!patients.seek(next)) {
        reference = next;
        return;
      }
    }
  });
  if (error) log(ctx, "vPatRefNxt() : " + error->message);
  return error ? std::string() : reference;
}

}  // namespace importer
