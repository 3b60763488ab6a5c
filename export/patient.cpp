/*
 * Builds the JSON record of one patient, with the history, relations and frame approvals that
 * belong to it, and sends it through runExport. patrelayMain checks the words and the location,
 * patrelay passes them on, and exportPatient finds the row, counts the attempt, makes the local
 * copy, builds the record and sends it. Within PatientRecord, addRow turns a table's current row
 * into members by the treatments that columnKeys has worked out, while addCharacter and
 * describeCode deal with text and codes. The work areas are shared state: their order and current
 * row decide what each step reads, so every step seeks its own rows first.
 */
#include "export/patient.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "export/content.h"
#include "export/patient_keys.h"
#include "export/value_text.h"
#include "link/run_settings.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "practice/patient_upload.h"
#include "practice/patients.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace exporter {
namespace {

using platform::Json;
using runtime::Context;
using KeySet = std::unordered_set<std::string_view>;

// No syncSwitch is given, so no switch is tested. No children are listed either, because
// PatientRecord walks the history, relation and frame tables itself. Those tables must still be
// named here, since an area is used below without being opened on the spot.
const Kind kPatient{
    .endpoint = "patient_update",
    .recordType = "patient",
    .copyFolder = "patient",
    .copyPrefix = "patient.",
    .log = "log\\PatientUpdateLog.txt",
    // Only the patients get their order and row back; the others stand where the export left them.
    .tables = {{"CO", "COCode", {}, false},
               {"PH", "PHREFNUM", {}, false},
               {"DR", "drcode", {}, false},
               {"REL", "PAT1REF", {}, false},
               {"FA", "FAPATREF", {}, false},
               {"VPF", "pfRefNum", {}, false},
               {"VP", "VPREFNUM"}},
    .record = {.alias = "vp", .keys = kPatientKeys},
};

constexpr std::string_view kBase64Mark = "BASE64:";

// For character fields; the set below is for memos. The two differ when the text is empty: an
// encoded character field then travels as an empty member, an encoded memo is left out.
const KeySet kEncodedTexts = {"note", "pp_note", "pn_note", "pt_note", "fa_note1", "fa_note2", "fa_note3"};
const KeySet kEncodedMemos = {"note",      "pp_note",   "pt_note",   "pn_note",   "ph_phnote",
                              "pt_phnote", "pn_phnote", "pp_phnote", "pc_phnote", "px_phnote"};
// Compared with the final key, after kPatientKeys has renamed the column, and acted on only by
// addCharacter, so for character fields.
const KeySet kNeverSent = {"next_contacts_cl_order_url", "opto_instrument_url"};

// The entry types of vPatHist, each an array.
struct HistoryArray {
  // Compared with the whole of `phtype`, which must be exactly this one character.
  char type;
  // The member of the record that holds the array, and what goes before each lower-case column
  // name in its rows: PHCODE in an 'H' row travels as "ph_phcode".
  std::string_view array, prefix;
  // Field names without the prefix, left out in addition to the common ones in leftOutOfHistory.
  std::vector<std::string_view> alsoLeftOut;
};

// All six read the same table, so the prefix alone tells their columns apart, in the cache of
// columnKeys as well as in the record.
const std::array<HistoryArray, 6> kHistoryArrays = {{
    {'H', "history", "ph_", {"completed", "extref", "note"}},
    {'C', "patient_code", "pc_", {"completed", "extref", "note"}},
    {'T', "patient_todo", "pt_", {"extref", "phcode3", "phcode4", "phcode5"}},
    {'X', "patient_external_ref", "px_", {"completed", "note", "phcode2", "phcode3", "phcode4", "phcode5"}},
    {'M', "patient_popup", "pp_", {}},
    {'N', "patient_note", "pn_", {}},
}};

// By key: the fields that these arrays never carry.
KeySet leftOutOfHistory() {
  // Static because the returned set holds only views into these strings; they must live as long as
  // the set does. The views are taken after the vector has stopped growing.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    const std::vector<std::string_view> common = {"delflag", "location", "logstr",  "modified", "modified0", "modkey",
                                                  "name",    "nvalarm",  "nvdueby", "nvoleid",  "patloc",    "phrefnum",
                                                  "phtype",  "pkey",     "refnum0", "xfer"};
    for (const HistoryArray& array : kHistoryArrays) {
      // The rows of these two types keep all their columns, the common ones included.
      if (array.type == 'M' || array.type == 'N') continue;
      for (const std::string_view field : common) all.push_back(std::string(array.prefix) + std::string(field));
      for (const std::string_view field : array.alsoLeftOut)
        all.push_back(std::string(array.prefix) + std::string(field));
    }
    return all;
  }();
  return {keys.begin(), keys.end()};
}

// Must stay below kHistoryArrays: both are built at program start in the order of their
// definition, and this one reads the other.
const KeySet kLeftOut = leftOutOfHistory();

// With a group the code is sought in capitals behind it: under codes("HF") the value "abc" is
// sought as "HFABC".
CodeTable codes(std::string_view group) { return {.alias = "co", .group = group, .fields = {"descptn"}}; }
// Without a group and without `capitals`, the initials are sought as they were typed. The
// description is both names with a blank between them.
const CodeTable kDoctorNames{.alias = "dr", .fields = {"gname", "sname"}};

// Where a description goes: after the field's member, in the field's object or at the top level.
struct Description {
  // For example, "optom_initial" gives "optom_initial_name".
  std::string_view member;  // empty: the key and "_name"
  CodeTable table;
  // An appended member is not checked against those already there, so its name must be one that
  // nothing else in the record uses.
  bool appended = false;  // a new member at the end of the record; otherwise set in place
  bool inRow = false;     // in the row's own object rather than at the top level
};

// Keyed by the final JSON key, prefix included, so a history code is described by the kind of
// entry it stands in: "pt_phcode" looks in group TD, "px_phcode" in XR.
const std::unordered_map<std::string_view, Description>& descriptions() {
  static const std::unordered_map<std::string_view, Description> all = [] {
    std::unordered_map<std::string_view, Description> table = {
        {"health_fund_name", {"health_fund_name_description", codes("HF"), true}},
        {"patient_account_code", {"account_code_description", codes("CR"), true}},
        {"recall_flag", {"recall_flag_description", codes("RC"), true}},
        {"optom_initial", {{}, kDoctorNames}},
        {"doctor_initial", {{}, kDoctorNames}},
        {"ophthalmologist_initial", {{}, kDoctorNames}},
        {"pt_phcode", {{}, codes("TD"), false, true}},
        {"pt_phcode2", {{}, codes("TD"), false, true}},
        {"px_phcode", {{}, codes("XR"), false, true}},
    };
    // Static because the table's keys are views into these strings, and the table outlives this
    // function.
    static const std::array<std::string, 10> numbered = {"ph_phcode",  "ph_phcode2", "ph_phcode3", "ph_phcode4",
                                                         "ph_phcode5", "pc_phcode",  "pc_phcode2", "pc_phcode3",
                                                         "pc_phcode4", "pc_phcode5"};
    // "pc_phcode2" gets group PC, and its description goes into the row's own object as
    // "pc_phcode2_name".
    for (const std::string& key : numbered)
      table.emplace(key, Description{{}, codes(key.starts_with("ph") ? "PH" : "PC"), false, true});
    return table;
  }();
  return all;
}

// Carriage returns and line feeds as the two characters that the cloud reads them by (a carriage return as \n, a line
// feed as \r). Text without either stays as it is.
std::string lineBreaksAsText(std::string text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\r') {
      out += "\\n";
    } else if (c == '\n') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// "e1, e2,e3" as "[e1,e2,e3]", without blanks, backslashes and double quotes.
std::string eventIds(std::string_view text) {
  std::string list;
  // The test is <= so that empty text still makes one round and gives "[]". Each part is added
  // with a comma before it: "e1, e2,e3" becomes ",e1,e2,e3", and the first comma is cut off at the
  // end.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    list += "," + std::string(platform::trim(text.substr(start, comma - start)));
    start = comma + 1;
  }
  std::erase_if(list, [](char c) { return c == ' ' || c == '\\' || c == '"'; });
  return "[" + (list.empty() ? list : list.substr(1)) + "]";
}

// Month and two-digit year, "03/27", as "2027-03".
std::string medicareExpiry(std::string_view text) {
  const std::size_t slash = text.find('/');
  // Text without a slash, or with nothing before it, gives an empty value; the member is sent all
  // the same.
  if (slash == std::string_view::npos || slash < 1) return "";
  std::string year(text.substr(slash + 1));
  // Filled one character at a time until fill and year make four: "27" gets "20" before it, "2027"
  // gets nothing. The month is taken as it stands, so "3/27" gives "2027-3".
  std::string fill;
  while (fill.size() + year.size() < 4) fill += "20"[fill.size() % 2];
  return fill + year + "-" + std::string(text.substr(0, slash));
}

std::string twoDecimals(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// How each column of a table goes into the record under a prefix: its key, or none when it is left out, and for text
// fields the treatment that the key asks. Worked out once for the columns, not again for every row.
struct ColumnKey {
  // Looked at for character columns only; `encodedMemo` is what counts for memos.
  enum class Text { Plain, NeverSent, EventIds, MedicareExpiry, DeleteFlag, Encoded };
  // Empty for a column in kLeftOut, which addRow then passes over.
  std::optional<std::string> key;
  Text text = Text::Plain;
  bool encodedMemo = false;
};

// Serves for one patient: build() moves the record out at its end.
class PatientRecord {
 public:
  PatientRecord(Context& ctx, bool deletion) : ctx_(ctx), session_(ctx.session), deletion_(deletion) {}

  Json build(const xb::WorkArea& patient);

 private:
  // The members of the table's current row into `row`, which is the record itself for the patient's own row.
  void addRow(const xb::WorkArea& table, std::string_view prefix, Json& row);
  void addCharacter(const ColumnKey& column, const std::string& value, const xb::WorkArea& table, Json& row);
  void describeCode(const std::string& key, const std::string& value, Json& row);
  // The text is in the code page that the table's header names, and is brought to UTF-8 before it
  // is encoded, so tables with different code pages give the same encoding.
  std::string base64(const xb::WorkArea& table, const std::string& text) const {
    return std::string(kBase64Mark) +
           platform::base64Encode(platform::toUtf8(text, platform::codePageOfMark(table.codePageMark())));
  }
  void addFlags(const std::string& reference);
  void addHistory(const std::string& reference);
  void addLetterInserts(const xb::WorkArea& patient);
  void addRelations(const std::string& reference);
  void addFrames(const std::string& reference);
  // Runs vvpfset for the patient before it hands out the area. Use this, or a seek as in addFlags,
  // before reading vpf, rather than trusting the row it happens to stand on.
  xb::WorkArea& flagsOf(const xb::WorkArea& patient) {
    practice::vvpfset(ctx_, patient.text("refnum"), patient.text("location"));
    return session_.area("vpf");
  }

  Context& ctx_;
  xb::Session& session_;
  const bool deletion_;
  // Set by build() before the first row is added, because addRow needs it for the balance.
  const xb::WorkArea* patient_ = nullptr;
  Json record_ = Json::object();
  bool fresh_ = false;  // the row's object was empty when the row began
  Descriptions known_;
};

// Appending saves the search for a member of the same name, but is right only while the name is
// known to be new; otherwise set() replaces the one that is there.
void setIn(Json& object, bool fresh, const std::string& name, std::string text) {
  if (fresh) {
    object.append(name, std::move(text));
  } else {
    object.set(name, std::move(text));
  }
}

// The patient's own row comes first, while record_ is still empty, so that its many members can be
// appended without a search. The reference is the field's text as stored, because the steps after
// it seek and compare with it.
Json PatientRecord::build(const xb::WorkArea& patient) {
  patient_ = &patient;
  const std::string reference = patient.text("refnum");
  addRow(patient, {}, record_);
  addFlags(reference);
  addHistory(reference);
  addLetterInserts(patient);
  addRelations(reference);
  addFrames(reference);
  return std::move(record_);
}

// The result is cached by prefix and worked out anew when the table's column names are no longer
// the same. The reference stays good until the next call with the same prefix and other columns.
const std::vector<ColumnKey>& columnKeys(const xb::WorkArea& table, std::string_view prefix) {
  struct Known {
    std::vector<std::string> columns;
    std::vector<ColumnKey> keys;
  };
  static std::map<std::string, Known, std::less<>> known;
  auto found = known.find(prefix);
  if (found == known.end()) found = known.emplace(std::string(prefix), Known{}).first;
  Known& entry = found->second;
  const std::vector<xb::Column>& columns = table.columns();
  if (std::ranges::equal(entry.columns, columns, {}, {}, [](const xb::Column& c) { return c.name; })) return entry.keys;

  // Both lists are emptied together, since `columns` is the proof that `keys` still fits.
  entry = {};
  for (const xb::Column& column : columns) {
    entry.columns.push_back(column.name);
    const std::string name = std::string(prefix) + xb::lower(column.name);
    // Only the patient's own row, which has no prefix, is renamed by kPatientKeys; a column not
    // listed there keeps its lower-case name.
    const auto listed = prefix.empty() ? kPatientKeys.find(name) : kPatientKeys.end();
    const std::string key = listed == kPatientKeys.end() ? name : std::string(listed->second);
    ColumnKey& columnKey = entry.keys.emplace_back();
    // The entry is added before this test, so that a column left out still takes its place and
    // keys[at] goes on matching columns[at] in addRow.
    if (kLeftOut.contains(key)) continue;
    using Text = ColumnKey::Text;
    columnKey.text = kNeverSent.contains(key)      ? Text::NeverSent
                     : key == "tulo_event_ids"     ? Text::EventIds
                     : key == "medicare_expiry"    ? Text::MedicareExpiry
                     : key == "delete_flag"        ? Text::DeleteFlag
                     : kEncodedTexts.contains(key) ? Text::Encoded
                                                   : Text::Plain;
    columnKey.encodedMemo = kEncodedMemos.contains(key);
    columnKey.key = key;
  }
  return entry.keys;
}

// Every field of a row has a key of its own, and no description takes a key's name: in an object that was empty
// before the row, each member is new and goes at the end without a search.
void PatientRecord::addRow(const xb::WorkArea& table, std::string_view prefix, Json& row) {
  fresh_ = row.size() == 0;
  const std::vector<ColumnKey>& keys = columnKeys(table, prefix);
  const std::vector<xb::Column>& columns = table.columns();
  row.reserve(row.size() + columns.size());
  for (std::size_t at = 0; at < columns.size(); ++at) {
    const xb::Column& column = columns[at];
    // No key means left out. A field without a value is passed over just below, and so gives no
    // member, unlike one whose text is empty.
    if (!keys[at].key) continue;
    const std::string& key = *keys[at].key;
    std::optional<std::string> text = valueText(table.row(), column);
    if (!text) continue;
    switch (column.type) {
      case 'C':
        // Line breaks are turned into text before addCharacter encodes anything, so an encoded
        // character field carries them in that form. Memos are encoded with their breaks as they
        // are.
        addCharacter(keys[at], lineBreaksAsText(std::move(*text)), table, row);
        break;
      case 'V':
        // Goes to the top level, not into `row`, also when the row belongs to another table.
        record_.append(key, std::move(*text));
        break;
      case 'M':
        if (!keys[at].encodedMemo) {
          setIn(row, fresh_, key, std::move(*text));
        } else if (!text->empty()) {
          setIn(row, fresh_, key, base64(table, *text));
        }
        break;
      case 'N':
        // Only the patient's row can have this key, as all others carry a prefix. The amount comes
        // from vpf; the column itself only decides that the member is there.
        if (key == "balance") {
          record_.append(key, twoDecimals(flagsOf(*patient_).number("balance")));
          break;
        }
        [[fallthrough]];
      default:
        setIn(row, fresh_, key, std::move(*text));
    }
  }
}

void PatientRecord::addCharacter(const ColumnKey& column, const std::string& value, const xb::WorkArea& table,
                                 Json& row) {
  const std::string& key = *column.key;
  switch (column.text) {
    case ColumnKey::Text::NeverSent:
      return;
    case ColumnKey::Text::EventIds:
      record_.append(key, eventIds(value));
      return;
    case ColumnKey::Text::MedicareExpiry:
      record_.append(key, medicareExpiry(value));
      return;
    case ColumnKey::Text::DeleteFlag:
      // A deletion sends "True" whatever the row says. Otherwise only "Y" becomes "True", and any
      // other value goes on below as plain text.
      if (deletion_ || value == "Y") {
        record_.append(key, "True");
        return;
      }
      break;
    case ColumnKey::Text::Encoded:
      setIn(row, fresh_, key, value.empty() ? std::string() : base64(table, value));
      return;
    case ColumnKey::Text::Plain:
      break;
  }
  setIn(row, fresh_, key, value);
  // An empty code is not looked up, so it gets no description member.
  if (!value.empty()) describeCode(key, value, row);
}

// A key without an entry in descriptions(), or a code that is not found, adds nothing. The code's
// own member has been written by then and stays.
void PatientRecord::describeCode(const std::string& key, const std::string& value, Json& row) {
  const auto found = descriptions().find(key);
  if (found == descriptions().end()) return;
  const Description& description = found->second;
  std::optional<std::string> text = known_.describe(session_, description.table, value);
  if (!text) return;
  const std::string member = description.member.empty() ? key + "_name" : std::string(description.member);
  if (description.appended) {
    record_.append(member, std::move(*text));
  } else {
    Json& object = description.inRow ? row : record_;
    // fresh_ speaks only for the row's object. When the description goes to the record and the row
    // is another object, the name must be searched for.
    setIn(object, fresh_ && &object == &row, member, std::move(*text));
  }
}

void PatientRecord::addFlags(const std::string& reference) {
  xb::WorkArea& flags = session_.area("vpf");
  // Without a vpf row for the patient none of these members is sent; with one, all of them are, a
  // missing value as empty text.
  if (!flags.seek(reference)) return;
  const std::pair<const char*, const char*> dates[] = {
      {"pf_last_visit_date", "lastvisit"},   {"pf_recall_period", "rcperiod"},
      {"pf_next_recall_date", "nextrecall"}, {"pf_next_recall_letter_name", "nextrclet"},
      {"pf_first_visit_date", "firstvisit"}, {"pf_last_recall_date", "lastrecall"},
      {"pf_last_consult_date", "lastscon"}};
  for (const auto& [member, field] : dates)
    record_.append(member, valueText(flags.row(), flags.column(field)).value_or(""));
  record_.append("quorlex_cobalt_tulo_balance", twoDecimals(flags.number("tulobal")));
}

void PatientRecord::addHistory(const std::string& reference) {
  xb::WorkArea& history = session_.area("ph");
  std::array<Json, kHistoryArrays.size()> arrays;
  arrays.fill(Json::array());
  // The seek's result needs no test: if it finds nothing, the end of the table or another
  // reference ends the loop at once. The rows of a patient must lie together, which the order
  // PHREFNUM sees to.
  for (history.seek(reference); !history.eof() && history.text("phrefnum") == reference; history.skip()) {
    const std::string type = history.text("phtype");
    for (std::size_t n = 0; n < kHistoryArrays.size(); ++n) {
      if (type.size() == 1 && type[0] == kHistoryArrays[n].type)
        addRow(history, kHistoryArrays[n].prefix, arrays[n].append(Json::object()));
    }
  }
  // An array without rows is left out rather than sent empty.
  for (std::size_t n = 0; n < kHistoryArrays.size(); ++n) {
    if (arrays[n].size() > 0) record_.set(kHistoryArrays[n].array, std::move(arrays[n]));
  }
}

void PatientRecord::addLetterInserts(const xb::WorkArea& patient) {
  xb::WorkArea& flags = flagsOf(patient);
  Json inserts = Json::object();
  for (int n = 1; n <= 10; ++n) {
    // The number is kept when others are empty: with only instype3 filled, the object holds just
    // "type3".
    const std::string value = flags.trimmed("instype" + std::to_string(n));
    if (!value.empty()) inserts.append("type" + std::to_string(n), value);
  }
  if (inserts.size() > 0) record_.set("letter_insert", std::move(inserts));
}

void PatientRecord::addRelations(const std::string& reference) {
  xb::WorkArea& relations = session_.area("rel");
  Json rows = Json::array();
  // The patient may stand on either side of a relation, so the table is read once by each field. A
  // row that names the patient on both sides is sent twice.
  for (const char* field : {"pat1ref", "pat2ref"}) {
    relations.setOrder(field);
    for (relations.seek(reference); !relations.eof() && relations.text(field) == reference; relations.skip())
      addRow(relations, "rel_", rows.append(Json::object()));
  }
  // kPatient gives this table's order as PAT1REF and does not have it restored by the export, so
  // it is put back here after the pass by pat2ref.
  relations.setOrder("PAT1REF");
  if (rows.size() > 0) record_.set("patient_relation", std::move(rows));
}

void PatientRecord::addFrames(const std::string& reference) {
  xb::WorkArea& frames = session_.area("fa");
  Json rows = Json::array();
  for (frames.seek(reference); !frames.eof() && frames.text("patref") == reference; frames.skip())
    addRow(frames, "fa_", rows.append(Json::object()));
  if (rows.size() > 0) record_.set("patient_frame_approval", std::move(rows));
}

// A deletion must reach the cloud also when the row is marked deleted already.
bool seekPatient(Context& ctx, xb::WorkArea& patients, const std::string& reference, bool deletion) {
  // For a deletion the hiding of deleted rows is switched off during the seek only, and restored
  // as the function returns. The area stays on the row that was found.
  bool& hidden = ctx.session.settings().hideDeleted;
  const runtime::OnExit visibility(ctx,
                                   [&hidden, before = std::exchange(hidden, hidden && !deletion)] { hidden = before; });
  return patients.seek(reference);
}

// Why the patient is not sent under that location word, or nothing. The word must name a row of vDefault (whose
// site the record goes under) and be the patient's own location; a patient that is not there is left to the export.
std::optional<std::string> refusedLocation(Context& ctx, std::string_view word, std::string_view reference) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  // The word "Empty" stands for the empty location, since a blank word could not be told from a
  // missing one on a command line.
  const std::string location = word == "Empty" ? std::string() : std::string(word);
  runtime::vopendb(ctx, "DE");
  const runtime::OnExit defaults = runtime::keepPosition(ctx, "de");
  if (!runtime::locateLocation(ctx.session.area("de"), location)) {
    return "the location " + practice::shownWord(word) + " has no row in vDefault";
  }
  runtime::vopendb(ctx, "VP");
  const runtime::OnExit patients = runtime::keepPosition(ctx, "vp");
  xb::WorkArea& patient = ctx.session.area("vp");
  patient.setOrder("VPREFNUM");
  // Sought as for a deletion in every case, so that a patient marked deleted has its location
  // checked too. Both sides of the comparison have the field's full width; a shorter word would
  // never match otherwise.
  if (seekPatient(ctx, patient, rightAligned(patient, "refnum", reference), true) &&
      patient.text("location") != runtime::padToField(patient, "location", location)) {
    return "the patient " + practice::shownWord(reference) + " is of the location " +
           practice::shownWord(patient.trimmed("location")) + ", not " + practice::shownWord(word);
  }
  return std::nullopt;
}

}  // namespace

// The order of the steps matters: nothing is counted for a patient that is not found or has no
// `lupload`, and the record is built only once the attempt is counted and the local copy exists. A
// deletion changes neither `modified` nor the marks of a sent row.
Outcome exportPatient(Context& ctx, std::string_view location, std::string_view reference, PatientSending sending) {
  links::applyRunSettings(ctx);
  const Outcome outcome = runExport(ctx, kPatient, location, [&](Export& call) {
    xb::WorkArea& patient = call.record();
    if (!seekPatient(ctx, patient, rightAligned(patient, "refnum", reference), sending.deletion) ||
        !patient.logical("lupload"))
      return Outcome::Failed;
    const bool counted = call.countAttempt(
        [&] {
          if (!sending.deletion) patient.replace("modified", ctx.clock.now());
        },
        !sending.deletion);
    if (!counted) return Outcome::Skipped;
    if (!call.createLocalCopy(reference)) return Outcome::Failed;
    Json record = PatientRecord(ctx, sending.deletion).build(patient);
    return call.send(std::move(record), {},
                     {.marks = !sending.deletion, .alsoMarked = {{"tuloeid", ""}}, .keepsCopy = !sending.deletesCopy});
  });

  xb::WorkArea& patients = ctx.session.area("vp");
  // The export has put vp back on the row it had before, but vpf was last used for the patient
  // sent. vvpfset is run again for the row that is current now.
  if (!patients.eof()) {
    const runtime::OnExit selection = runtime::keepSelection(ctx);
    practice::vvpfset(ctx, patients.text("refnum"), patients.text("location"));
  }
  return outcome;
}

// True also for Outcome::Skipped; only a failure gives false.
bool patrelay(Context& ctx, std::string_view location, std::string_view reference, bool deletion, bool deletesCopy) {
  if (location == "Empty") location = {};
  return exportPatient(ctx, location, reference, {.deletion = deletion, .deletesCopy = deletesCopy}) != Outcome::Failed;
}

void vWriteLog3(Context& ctx, const std::string& text) { WriteKindLog(ctx, kPatient, text); }

// The log is connected before anything else, so that messages from the run settings and the checks
// reach it. False means that the words or the location were refused; once patrelay has been called
// the result is true, whatever its outcome.
bool patrelayMain(Context& ctx, runtime::Words words) {
  // What the program shows, and the error that ends it, go to its log (and to the echo, which the log serves itself).
  ctx.notifier.log = [&ctx](const std::string& text) { vWriteLog3(ctx, text); };
  ctx.notifier.logEchoes = true;
  links::applyRunSettings(ctx);
  if (!practice::isPatrelayCommandLine(words)) {
    std::string line;
    // At most four words are shown, one more than the three expected, so that a surplus word can
    // be seen.
    for (std::size_t n = 0; n < words.size() && n < 4; ++n) line += " " + practice::shownWord(words[n]);
    ctx.notifier.alarm("patrelay: not a location, a patient and T or F:" + line);
    return false;
  }
  // Sent under another location's row, the patient would go to that location's site.
  if (const std::optional<std::string> refusal = refusedLocation(ctx, words[0], words[1])) {
    ctx.notifier.alarm("patrelay: nothing is sent: " + *refusal);
    return false;
  }
  patrelay(ctx, words[0], words[1], words[2] == "T");
  runtime::tellOfFailedCalls(ctx);
  return true;
}

}  // namespace exporter
