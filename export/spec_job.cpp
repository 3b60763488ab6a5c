/*
 * Sends one spectacle job as a single flat record made from two rows, the job and its extension,
 * with the status history as an array inside it. The callback given to runExport finds the job,
 * counts the attempt, checks the patient and the waiting mark, and then builds the record itself.
 * The prefixes "sp_", "sp1_" and "st_" belong to the formats of the three tables. The extension
 * also decides whether the job is sent at all, since it holds the cloud's identifier.
 */
#include "export/spec_job.h"

#include "export/content.h"
#include "export/spec_job_keys.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace exporter {
namespace {

const CodeTable kDoctorNames{.alias = "dr", .fields = {"gname", "sname"}};
const CodeTable kSuppliers{.alias = "su", .capitals = true, .fields = {"sup_name"}};

// The code groups share one table, so the group is what separates equal codes: codes("FT")
// describes frame types and codes("SS") job types.
CodeTable codes(std::string_view group) { return {.alias = "co", .group = group, .fields = {"descptn"}}; }

// Maps a member that holds a code to the member that gets its description and the table to look
// in. For example, "sale_by" adds "sale_by_name" from the doctor's two names.
const std::multimap<std::string_view, Lookup> kLookups = {
    {"job_status", {"job_type_description", codes("SS")}},
    {"job_category", {"job_category_description", codes("JS")}},
    {"frame_type", {"frame_type_description", codes("FT")}},
    {"frame_other2", {"frame_other_description", codes("F2")}},
    {"frame_other", {"frame_shape_description", codes("F1")}},
    {"left_lens_supplier", {"left_lens_supplier_name", kSuppliers}},
    {"right_lens_supplier", {"right_lens_supplier_name", kSuppliers}},
    {"fx_note", {"lab_instruction_description", codes("LI")}},
    {"sale_by", {"sale_by_name", kDoctorNames}},
    {"prescriber", {"prescriber_name", kDoctorNames}},
    {"dispenser", {"dispenser_name", kDoctorNames}},
};

// Gives the three tables the same exclusions, lookups and encoded member. kLookups must stay above
// the constants made with this function, because objects at namespace level are initialised in the
// order of their definitions.
RowFormat rows(std::string_view alias, const KeyTable& keys, std::string_view prefix) {
  return {.alias = alias,
          .keys = keys,
          .prefix = prefix,
          .skipped = {"email_log", "order_status_statusraw"},
          .lookups = kLookups,
          .encoded = {.keys = {"comment"}}};
}

const RowFormat kJobRow = rows("dp", kSpecJobKeys, "sp_");
const RowFormat kExtension = rows("vspec1", kSpecJob1Keys, "sp1_");

const ChildRows kStatusHistory{
    .array = "spec_status",
    .format = rows("vspecstatus", kSpecStatusKeys, "st_"),
    .links = {{"location", "location"}, {"jobnum", "jobnum"}},
};

const Kind kSpecJob{
    .syncSwitch = "appsyncjob",
    .endpoint = "spectacle_job_record",
    .recordType = "spectacle_job",
    .copyFolder = "specJob",
    .copyPrefix = "specJob.",
    .log = "log\\SpecJobUpdateLog.txt",
    .errorFlag = "lsperror",
    .tables = {{"CO", "cocode"},
               {"SU", "suppcode"},
               {"DR", "drcode"},
               {"DP", "dpjobnum"},
               {"VP", "vprefnum"},
               {"vspec1", "locjob", "vSpec1"},
               {"vspecstatus", "locjob", "vSpecStatus"}},
    .record = kJobRow,
    .children = {kStatusHistory},
};

// Numbers are unique only within a location.
bool findJob(xb::WorkArea& jobs, const std::string& number, const std::string& location) {
  // Walks the rows of one number until the location fits. The number must already have the field's
  // width, which rightAligned gives it, since whole field texts are compared.
  for (jobs.seek(number); !jobs.eof() && jobs.text("jobnum") == number; jobs.skip()) {
    if (jobs.text("location") == location) return true;
  }
  return false;
}

}  // namespace

Outcome exportSpecJob(runtime::Context& ctx, std::string_view jobNumber, std::string_view location) {
  return runExport(ctx, kSpecJob, location, [&](Export& call) {
    xb::WorkArea& job = call.record();
    if (!call.createLocalCopy(jobNumber)) return Outcome::Failed;
    if (!findJob(job, rightAligned(job, "jobnum", jobNumber), call.location())) return Outcome::Failed;
    if (!call.countAttempt([&] { job.replace("modified", ctx.clock.now()); })) return Outcome::Skipped;
    // Read after the count, so a job whose patient the cloud does not know uses an attempt and
    // goes on waiting.
    const std::string patient = call.cloudPatientId();
    if (patient.empty() || !job.logical("lupload")) return Outcome::Failed;

    platform::Json record = platform::Json::object();
    // The record is built here and not left to send, because the extension's members have to join
    // the same object.
    CreateContent(ctx.session, kJobRow, record);
    xb::WorkArea& extension = ctx.session.area("vspec1");
    // The key is made of the job's own field texts, padding included, location first. A job
    // without an extension is still sent, just without the "sp1_" members.
    if (extension.seek(job.text("location") + job.text("jobnum")) && !extension.trimmed("jobnum").empty()) {
      // Its time stays that of the count.
      if (!extension.trimmed("tulojobid").empty()) return call.clearWithoutSending();
      CreateContent(ctx.session, kExtension, record);
    }
    // The job row is the parent: its location and number choose the status rows.
    addChildRows(ctx.session, kStatusHistory, job, record);
    return call.send(std::move(record), {{"tulo_patient_id", patient}});
  });
}

void WriteSpecJobLog(runtime::Context& ctx, const std::string& text) { WriteKindLog(ctx, kSpecJob, text); }

void UpdateSpecJobFlag(runtime::Context& ctx, bool on) { UpdateKindFlag(ctx, kSpecJob, on); }

bool specjobjson(runtime::Context& ctx, std::string_view jobNumber, std::string_view location) {
  return exportSpecJob(ctx, jobNumber, location) != Outcome::Failed;
}

}  // namespace exporter
