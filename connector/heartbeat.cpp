/*
 * Gathers a location's state from tables and folders into one JSON message, writes it to a file,
 * posts it and uploads it. SendHeartBeat sets the order: counts are refreshed first, because the
 * builder reads them from the counter table, and the file is written before the upload that sends
 * it. Counting reads whole tables, so the results stay in one row and are renewed only when they
 * have aged. The steps switch between work areas, and SendHeartBeat restores the caller's
 * selection at the end.
 */
#include "connector/heartbeat.h"

#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

#include "connector/utc_time.h"
#include "link/log.h"
#include "link/sftp_link.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/defaults.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "xbase/text.h"

namespace connector {
namespace {

using platform::Json;
using runtime::Context;

constexpr char kCounterTable[] = "vinstrument";
constexpr char kInterfaceTable[] = "vinterface";
constexpr int64_t kRecountAfter = 14400;  // seconds
constexpr double kLockSeconds = 3;

// Numbers travel as JSON strings. Halves round away from zero, so 2.5 becomes "3".
std::string wholeNumber(double value) { return std::to_string(std::llround(value)); }
std::string truth(bool value) { return value ? "true" : "false"; }

std::string localFolder(std::string_view location) { return runtime::folderOfLocation("syncwell\\", location); }

// The members that the full and the minimal heartbeat both begin with.
Json message(const Context& ctx) {
  Json object = Json::object();
  object.append("message_type", "HEARTBEAT");
  object.append("timestamp", GetUTCDateString(ctx, ctx.clock.now()));
  return object;
}

// False, after the log line, when the file cannot be made.
bool writeHeartbeatFile(Context& ctx, std::string_view location, const std::string& text) {
  const std::string folder = localFolder(location);
  std::filesystem::path file;
  try {
    file = platform::makeFolders(ctx.folder(), folder) / kHeartbeatFile;
    platform::replaceFile(file, text);  // the upload, or the main program, may read it at any moment
  } catch (const std::exception&) {
    // The path is still empty when makeFolders threw, so it is put together here for the log line.
    // When replaceFile threw, it already names the file.
    if (file.empty()) file = ctx.path(folder + kHeartbeatFile);
    links::vWriteLog2(ctx, "Failed to create '" + file.string() + "'");
    return false;
  }
  return true;
}

// Selects a table that holds one row, on that row; a blank one is added to an empty table.
xb::WorkArea& selectOneRowTable(Context& ctx, const std::string& table) {
  xb::WorkArea& area = runtime::selectTable(ctx, table, table);
  if (area.reccount() == 0) {
    area.append();
    // Unlocked at once: CalculateCounts takes its own lock when it has something to write, and
    // InsetInterfaceData only reads.
    area.unlock();
  }
  area.goTop();
  return area;
}

// --- The record counts ---

// A logical that holds false; a blank one (neither value set) does not.
bool holdsFalse(const xb::Row& row, const xb::Column& column) {
  if (row.isNull(column)) return false;
  // Setting bit 0x20 folds ASCII capitals to small letters: 'F' (0x46) becomes 'f' (0x66). A space
  // already has that bit, stays a space and matches neither letter.
  const int letter = row.raw(column)[0] | 0x20;
  return letter == 'f' || letter == 'n';
}

// One table opened for counting alone, in record order, and closed again.
class CountedTable {
 public:
  // A separate alias, such as "qxcountvpatient" for VPatient, together with `again` lets the table
  // be opened a second time, so counting does not move the row of a work area that already has it
  // open.
  CountedTable(Context& ctx, std::string_view table) : session_(ctx.session), alias_("qxcount" + xb::lower(table)) {
    area_ = &session_.use(table, {.alias = alias_, .mode = xb::OpenMode::Shared, .again = true});
  }
  ~CountedTable() { session_.close(alias_); }
  // A copy would close the same alias a second time.
  CountedTable(const CountedTable&) = delete;
  CountedTable& operator=(const CountedTable&) = delete;

  const xb::Column& column(std::string_view field) const { return area_->column(field); }

  // Every row that is not deleted.
  template <class Visit>
  void forEach(Visit&& visit) {
    for (area_->goTop(); !area_->eof(); area_->skip()) {
      const xb::Row row = area_->row();
      if (!row.deleted()) visit(row);
    }
  }

 private:
  xb::Session& session_;
  std::string alias_;
  xb::WorkArea* area_ = nullptr;
};

// `uploaded` and `resend` exclude each other; `notAcked` is counted apart and may overlap both. Of
// 10 rows, 6 with lupload off are uploaded and 3 with it on and a sendcount above zero are resend;
// the last one, on with sendcount 0, shows only in the total.
struct Tally {
  int64_t total = 0, uploaded = 0, resend = 0, notAcked = 0;
};

using Patients = std::unordered_set<std::string>;

// The rows whose patient exists.
Tally countRecords(Context& ctx, std::string_view table, const Patients& patients) {
  CountedTable records(ctx, table);
  const xb::Column& refnum = records.column("refnum");
  const xb::Column& lupload = records.column("lupload");
  const xb::Column& sendcount = records.column("sendcount");
  const xb::Column* acked = nullptr;
  // For these two tables the column is not looked up and notAcked stays 0. The figure for
  // spectacle jobs comes from vSpec1 in recount, and documents report none.
  if (table != "vSpec" && table != "wDocument") acked = &records.column("acked");
  Tally tally;
  // Declared outside the visitor so that its buffer is reused from row to row.
  std::string key;
  records.forEach([&](const xb::Row& row) {
    key.assign(row.chars(refnum));
    if (!patients.contains(key)) return;
    ++tally.total;
    if (!row.logical(lupload)) {
      ++tally.uploaded;
    } else if (row.number(sendcount) > 0) {
      ++tally.resend;
    }
    if (acked && holdsFalse(row, *acked)) ++tally.notAcked;
  });
  return tally;
}

// VPatient has to be read first, because the set of refnums built from it decides which rows of
// the later tables count. Deleted patients never enter the set, so their remaining consults, jobs,
// bills, payments and documents drop out of the totals.
xb::FieldValues recount(Context& ctx) {
  Patients patients;
  Tally patientTally;
  int64_t withCloudId = 0;
  {
    CountedTable table(ctx, "VPatient");
    const xb::Column& refnum = table.column("refnum");
    const xb::Column& tulopatid = table.column("tulopatid");
    const xb::Column& lupload = table.column("lupload");
    const xb::Column& sendcount = table.column("sendcount");
    table.forEach([&](const xb::Row& row) {
      patients.emplace(row.chars(refnum));
      ++patientTally.total;
      if (!xb::isBlank(row.chars(tulopatid))) ++withCloudId;
      if (!row.logical(lupload)) {
        ++patientTally.uploaded;
      } else if (row.number(sendcount) > 0) {
        ++patientTally.resend;
      }
    });
  }
  int64_t jobExtensionsNotAcked = 0;
  {
    CountedTable table(ctx, "vSpec1");
    const xb::Column& acked = table.column("acked");
    // Adds 1 for each row that holds false. No patient is checked here, unlike in countRecords.
    table.forEach([&](const xb::Row& row) { jobExtensionsNotAcked += holdsFalse(row, acked); });
  }
  const Tally consults = countRecords(ctx, "vConsult", patients);
  const Tally jobs = countRecords(ctx, "vSpec", patients);
  const Tally lensJobs = countRecords(ctx, "vc6Order", patients);
  const Tally bills = countRecords(ctx, "vAccount", patients);
  const Tally payments = countRecords(ctx, "vPayment", patients);
  const Tally documents = countRecords(ctx, "wDocument", patients);
  // The names are fields of `vinstrument`, and kCounterMembers reads the same fields back for the
  // message. A new count needs an entry in both lists and a field in the table.
  return {{"tolpat", patientTally.total}, {"toltulo", withCloudId},        {"patcomp", patientTally.uploaded},
          {"patre", patientTally.resend}, {"tolcon", consults.total},      {"concomp", consults.uploaded},
          {"conre", consults.resend},     {"conack", consults.notAcked},   {"tolspec", jobs.total},
          {"speccomp", jobs.uploaded},    {"specre", jobs.resend},         {"specack", jobExtensionsNotAcked},
          {"tolcl", lensJobs.total},      {"clcomp", lensJobs.uploaded},   {"clre", lensJobs.resend},
          {"clack", lensJobs.notAcked},   {"tolbill", bills.total},        {"billcomp", bills.uploaded},
          {"billre", bills.resend},       {"billack", bills.notAcked},     {"tolpay", payments.total},
          {"paycomp", payments.uploaded}, {"payre", payments.resend},      {"payack", payments.notAcked},
          {"toldoc", documents.total},    {"doccomp", documents.uploaded}, {"docre", documents.resend}};
}

// --- The members ---

constexpr std::pair<const char*, const char*> kCounterMembers[] = {
    {"total_patient", "tolpat"},
    {"total_patient_tuloid", "toltulo"},
    {"total_patient_uploaded", "patcomp"},
    {"total_patient_resend", "patre"},
    {"total_consult", "tolcon"},
    {"total_consult_uploaded", "concomp"},
    {"total_consult_resend", "conre"},
    {"total_consult_not_acked", "conack"},
    {"total_spec_job", "tolspec"},
    {"total_spec_job_uploaded", "speccomp"},
    {"total_spec_job_resend", "specre"},
    {"total_spec_job_not_acked", "specack"},
    {"total_cl_job", "tolcl"},
    {"total_cl_job_uploaded", "clcomp"},
    {"total_cl_job_resend", "clre"},
    {"total_cl_job_not_acked", "clack"},
    {"total_bill", "tolbill"},
    {"total_bill_uploaded", "billcomp"},
    {"total_bill_resend", "billre"},
    {"total_bill_not_acked", "billack"},
    {"total_payment", "tolpay"},
    {"total_payment_uploaded", "paycomp"},
    {"total_payment_resend", "payre"},
    {"total_payment_not_acked", "payack"},
    {"total_document", "toldoc"},
    {"total_document_uploaded", "doccomp"},
    {"total_document_resend", "docre"},
};

// Pairs a field of `vinterface` with its member name less the "interface_" prefix. The left side
// must be in lower case, because GetInterfaceFieldName lowers the field before it compares.
constexpr std::pair<const char*, const char*> kInterfaceNames[] = {
    {"impimage", "import_images"},
    {"medmont", "medmont_studio"},
    {"lensmeter", "retrieve_rx_from_lm"},
    {"nidek1000", "retrieve_rx_from_nidek1000"},
    {"nidek7700", "retrieve_rx_from_nidek7700"},
    {"tctrk1p", "retrieve_rx_from_ar"},
    {"vdhclient", "digital_healthcare_client"},
    {"lmmaker", "image_maker"},
    {"vipix", "ipix_imaging"},
    {"vr800", "optimed_vision_r800"},
    {"voptos", "optos"},
    {"voptosimg", "view_images"},
    {"vixphor", "send_rx_to_phoropter"},
    {"phoropter", "retrieve_rx_from_phoropter"},
    {"ndkrtproc", "retrieve_rx_from_ndkrtproc"},
    {"vtcphor", "retrieve_rx_from_tcphor"},
    {"vkowa", "kowa_px_management_system"},
    {"vemail", "email_interface_data"},
    {"visucam", "add_patient_details_to_visucam"},
    {"maestro", "topcon_maestro_oct_capture"},
    {"maestrosch", "search"},
    {"canonosp", "cannon_osp"},
    {"navis", "nidek_navis"},
    {"oculus", "oculus"},
    {"voptop", "optoglobal_perimeter"},
    {"vsoct", "optopol_oct"},
    {"voptopol", "optopol_perimeter"},
    {"imgtopcon", "topcon_camera"},
    {"imgtopcon1", "topcon_slit_lamp"},
    {"zforum", "zeiss_forum_add_patient"},
    {"zforum1", "zeiss_open_this patient"},  // the cloud expects the blank
};

// Count and oldest change of the queued spectacle orders.
std::pair<int, std::string> queuedOrders(Context& ctx, std::string_view location) {
  const auto files =
      platform::listFiles(ctx.path(runtime::folderOfLocation("syncwell\\QueueJobs\\", location)), "*.json");
  // Must come before front(), which may not be called on an empty list. Without queued files the
  // date is sent as an empty string.
  if (files.empty()) return {0, ""};
  auto oldest = files.front().modified;
  for (const platform::FileInfo& file : files) oldest = std::min(oldest, file.modified);
  // The file system's time is an instant already: written in UTC as it is.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(oldest.time_since_epoch()).count();
  // Counts on from the start of 1970: 86400 seconds give 2 January 1970, 00:00:00.
  const xb::DateTime utc = xb::DateTime::of(xb::Date::fromYmd(1970, 1, 1)).plusSeconds(seconds);
  // GetUTCDateString expects local time, as the clock gives it. The UTC value is therefore turned
  // into local time first; passed as it is, it would be shifted by the zone's offset.
  return {static_cast<int>(files.size()), GetUTCDateString(ctx, FromUtcTime(ctx, utc))};
}

// The row of the location's own vHIC, without making one: a location without a row has no version.
std::string medicareVersion(Context& ctx, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  const std::string file = ctx.fileExists("data\\vhic.dbf") ? "data\\vhic.dbf" : "vHIC";
  xb::WorkArea& hic = runtime::selectTable(ctx, file, "hic");
  // Declared after `selection` and so undone before it: the row pointer of "hic" goes back first,
  // then the caller's work area.
  const runtime::OnExit position = runtime::keepPosition(ctx, "hic");
  hic.goTop();
  // With flocation_ unset and a blank location no search is made, and the first row supplies the
  // version.
  if (ctx.flocation_ || !xb::isBlank(location)) runtime::locateLocation(hic, location);
  return hic.eof() ? "N/A" : hic.trimmed("hicver");
}

// The flag and hash of the location's mail-settings row, which is not made when it is missing.
std::pair<bool, std::string> smsMessaging(Context& ctx, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& email = runtime::selectTable(ctx, "vemail", "email");
  const runtime::OnExit position = runtime::keepPosition(ctx, "email");
  email.goTop();
  if (runtime::vfilterlocation(ctx)) runtime::locateLocation(email, location);
  if (email.eof() || !email.logical("smsservice")) return {false, ""};
  const std::string key(platform::trim(email.text("smskey")));
  // The key is converted from the table's code page to UTF-8 before hashing, so the same key gives
  // the same hash whatever code page the table is in. The message carries the hash and not the
  // key.
  return {true,
          platform::upper(platform::sha256Hex(platform::toUtf8(key, platform::codePageOfMark(email.codePageMark()))))};
}

bool settingIsOn(Context& ctx, std::string_view name, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  return runtime::switchIsOn(ctx, name, location);
}

bool inStoreIsOn(Context& ctx, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  // The lookup has to succeed before the current row is read, which the order of the two
  // conditions ensures. Only a capital "Y" counts as on.
  return runtime::vixfind3(ctx, "EnableInStore", location) && ctx.session.current().trimmed("key") == "Y";
}

std::string orderCounterSince(Context& ctx, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  if (!runtime::vixfind2(ctx, "counterdatetime", location)) return {};
  const std::string text = ctx.session.current().trimmed("option1");
  // The stored text is read year first and on a 24-hour clock: "04/05" after the year is 5 April.
  const xb::DateTime since = xb::ctot(text, {.order = xb::DateOrder::Ymd, .century = true, .hours24 = true});
  return GetUTCDateString(ctx, since);
}

void addOrderCounters(Context& ctx, Json& message) {
  // The map keeps the actions sorted, so the list has the same order in every heartbeat whatever
  // the order of the rows.
  std::map<std::string, int64_t> byAction;
  {
    CountedTable orders(ctx, "vOrderCount");
    const xb::Column& action = orders.column("action");
    orders.forEach([&](const xb::Row& row) { ++byAction[std::string(platform::trim(row.chars(action)))]; });
  }
  // Without any rows the member is left out altogether rather than sent as an empty list.
  if (byAction.empty()) return;
  // Each action becomes an object of its own: three rows "SEND" and one "CANCEL" give
  // [{"CANCEL":"1"},{"SEND":"3"}]. `list` refers into the message, so nothing else is appended to
  // the message while the loop fills it.
  Json& list = message.append("order_counters", Json::array());
  for (const auto& [action, rows] : byAction) {
    Json element = Json::object();
    element.append(action, std::to_string(rows));
    list.append(std::move(element));
  }
}

void addCounters(Context& ctx, Json& message) {
  // Relies on CalculateCounts having left the counter table open on its row, which is why the
  // caller asks for these members only when it returned true. The time sent with them is that of
  // the stored count, so older counts are recognisable as such.
  const xb::WorkArea& counters = ctx.session.area(kCounterTable);
  for (const auto& [member, field] : kCounterMembers) message.append(member, wholeNumber(counters.number(field)));
  message.append("total_calculate_time", GetUTCDateString(ctx, counters.dateTime("lasttran")));
}

// The vDefault rows of all locations, with `de` put back on the location's row.
int locationCount(Context& ctx) {
  xb::WorkArea& de = ctx.session.area("de");
  const uint32_t row = de.recno();
  int count = 0;
  for (de.goTop(); !de.eof(); de.skip()) ++count;
  de.goTo(row);
  return count;
}

std::string buildHeartbeat(Context& ctx, const std::string& location, const std::string& taskErrors, bool counted,
                           int& codePage) {
  const std::string code(platform::trim(location));
  // Puts "de" on the location's row. The store name, site id and code page below are taken from
  // that row, before another table is selected.
  runtime::vdefaultopen(ctx, location);
  xb::WorkArea& de = ctx.session.area("de");
  codePage = platform::codePageOfMark(de.codePageMark());
  const std::string storeName = de.trimmed("tradename");
  // With key1 "12", key2 "7" and location "AB" the id is "12-7-AB"; a blank location leaves it at
  // "12-7".
  std::string siteId = de.trimmed("key1") + "-" + de.trimmed("key2");
  if (!code.empty()) siteId += "-" + code;
  const int locations = locationCount(ctx);

  // `link` is read several times below, so calls made between those reads must leave its work area
  // on the location's row.
  xb::WorkArea& link = links::OpenSFTPTable(ctx, location);
  Json heartbeat = message(ctx);
  heartbeat.append("store_code", link.trimmed("username"));
  heartbeat.append("store_name", storeName);
  heartbeat.append("location_code", code);
  heartbeat.append("site_id", siteId);
  const auto [queued, oldestQueued] = queuedOrders(ctx, location);
  heartbeat.append("outbound_queue_count", std::to_string(queued));
  heartbeat.append("outbound_queue_oldest_date", oldestQueued);
  heartbeat.append("status_count_inbound", wholeNumber(link.number("tstatus")));
  heartbeat.append("order_count_outbound", wholeNumber(link.number("torder")));
  heartbeat.append("cl_order_count_outbound", wholeNumber(link.number("tclorder")));
  heartbeat.append("masterdata_lens_update_date", GetUTCDateString(ctx, link.dateTime("mludate")));
  heartbeat.append("masterdata_validation_update_date", GetUTCDateString(ctx, link.dateTime("mvudate")));
  heartbeat.append("medicare_version", medicareVersion(ctx, location));
  const auto [sms, smsKeyHash] = smsMessaging(ctx, location);
  heartbeat.append("sms_messaging_flag", truth(sms));
  heartbeat.append("sms_messaging_key_hash", smsKeyHash);
  heartbeat.append("patient_data_sync", truth(settingIsOn(ctx, "AppSyncPat", location)));
  heartbeat.append("job_data_sync", truth(settingIsOn(ctx, "AppSyncJob", location)));
  heartbeat.append("activate_appointment_book", truth(settingIsOn(ctx, "AppBooking", location)));
  heartbeat.append("enable_in_store", truth(inStoreIsOn(ctx, location)));
  if (counted) addCounters(ctx, heartbeat);
  heartbeat.append("order_counter_since", orderCounterSince(ctx, location));
  addOrderCounters(ctx, heartbeat);
  heartbeat.append("service_task_errors", taskErrors);
  heartbeat.append("quorlex_location_count", std::to_string(locations));
  heartbeat.append("patient_file_errors", std::to_string(GetErrorPatientFileCount(ctx, location)));
  InsetInterfaceData(ctx, heartbeat);
  heartbeat.append("quorlex_version", runtime::kVersion);
  return heartbeat.indented();
}

}  // namespace

bool CalculateCounts(Context& ctx) {
  if (ctx.fileExists("noCalculate.txt")) return false;
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& counters = selectOneRowTable(ctx, kCounterTable);
  const xb::DateTime last = counters.dateTime("lasttran");
  const xb::DateTime now = ctx.clock.now();
  // An empty time forces a count. The limit itself still passes as fresh: after a count at
  // 08:00:00, a call at 12:00:00 keeps it and one at 12:00:01 counts again.
  if (!last.empty() && now.secondsSince(last) <= kRecountAfter) return true;

  // Counting is done before the lock is taken, so the row is not held while whole tables are read.
  xb::FieldValues counts = recount(ctx);
  // The time is stored in the same replace as the counts, so the two cannot get out of step. It is
  // the moment at which counting began.
  counts.push_back({"lasttran", now});
  runtime::selectTable(ctx, kCounterTable, kCounterTable);
  if (!runtime::xlock(ctx, kLockSeconds, {}, kCounterTable)) {
    links::vWriteLog2(ctx, "Cannot update vinstrument table");
    // Still true: the row keeps its earlier counts and their time, which can be sent. As the time
    // has not moved, the next call counts again.
    return true;
  }
  const runtime::OnExit unlock(ctx, [&] { counters.unlock(); });
  counters.replace(counts);
  return true;
}

bool PostHeartbeat(Context& ctx, std::string_view location, const std::string& json) {
  if (runtime::GetJsonAppURL(ctx, location).empty() || runtime::GetJsonToken(ctx, location).empty()) return false;
  return runtime::cloudPost(ctx, location, "heartbeat", json,
                            [&ctx](const std::string& text) { links::vWriteLog2(ctx, text); },
                            {.rejected = "Failed to post heartbeat Json file ",
                             .noAnswer = "Failed to connect to the server heartbeat API "});
}

std::string GetInterfaceFieldName(std::string_view field) {
  const std::string name = xb::lower(field);
  for (const auto& [known, member] : kInterfaceNames) {
    // "LENSMETER", for example, gives "interface_retrieve_rx_from_lm".
    if (name == known) return std::string("interface_") + member;
  }
  return "interface_";
}

void InsetInterfaceData(Context& ctx, Json& message) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  xb::WorkArea& devices = selectOneRowTable(ctx, kInterfaceTable);
  // Driven by the table's own columns, so a field added to it reaches the message without a change
  // here. Its name stays the bare prefix until kInterfaceNames has an entry for it.
  for (const xb::Column& column : devices.columns()) {
    message.append(GetInterfaceFieldName(column.name), wholeNumber(devices.number(column.name)));
  }
}

std::string patientErrorFolder(std::string_view location) {
  return xb::isBlank(location) ? "syncwell\\Patient\\Error\\"
                               : runtime::folderOfLocation("syncwell\\Patient\\", location) + "Error\\";
}

int GetErrorPatientFileCount(Context& ctx, std::string_view location) {
  const std::string folder = patientErrorFolder(location);
  return static_cast<int>(platform::listFiles(platform::makeFolders(ctx.folder(), folder), "*.txt").size());
}

bool SendHeartBeat(Context& ctx, const std::string& location, const std::string& taskErrors) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  links::OpenSFTPTable(ctx, location);
  const bool counted = CalculateCounts(ctx);
  int codePage = platform::kDefaultCodePage;
  // Also hands back the code page of the practice's tables, which the text is still in.
  const std::string text = buildHeartbeat(ctx, location, taskErrors, counted, codePage);
  if (!writeHeartbeatFile(ctx, location, text)) return false;
  // The post is converted to UTF-8, while the file keeps the text as built. The result is not
  // used: the return value reports the upload alone.
  PostHeartbeat(ctx, location, platform::toUtf8(text, codePage));
  const bool uploaded = links::UploadFile(ctx, location, kHeartbeatFile, {}, "HEARTBEAT");
  // updateSftpRow is given no location, so the location's row is selected again after the post and
  // the upload.
  links::OpenSFTPTable(ctx, location);
  if (!links::updateSftpRow(ctx, {{"lastrun", ctx.clock.now()}}))
    links::vWriteLog2(ctx, "Cannot update vsftpcfg table");
  return uploaded;
}

// Opens no table: the members come from the clock, the argument and the version.
bool CreateEmptyHeartBeatFile(Context& ctx, const std::string& location) {
  Json heartbeat = message(ctx);
  heartbeat.append("location_code", std::string(platform::trim(location)));
  heartbeat.append("quorlex_version", runtime::kVersion);
  return writeHeartbeatFile(ctx, location, heartbeat.indented());
}

}  // namespace connector
