/*
 * Takes a queued job page from its JSON text to a verdict on the file. applyJobFile parses the
 * page and applyPage sorts acknowledgements from job records, runs the checks and calls the kind's
 * write routine, which can use unfitJobContent before it makes a row and CreateJobContent to fill
 * it. The outcome then decides whether the page is done with, stays queued or counts as a failed
 * pass.
 */
#include "import/job_import.h"

#include "import/record_writer.h"
#include "import/set_aside.h"
#include "platform/files.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/outside_text.h"
#include "runtime/records.h"
#include "runtime/text.h"
#include "xbase/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using runtime::Context;

std::string trimmed(const Json& page, std::string_view key) {
  return std::string(platform::trim(pageValue(page, key)));
}

JobWritten broken(std::string reason) { return {JobWritten::Broken, std::move(reason)}; }

JobWritten applyPage(Context& ctx, const JobKind& kind, const Json& page, const std::string& location,
                     const std::function<JobWritten(const JobRecord& job)>& write) {
  const auto log = [&](const std::string& text) { vWriteLog3(ctx, kind.kind, text); };
  // This is settled first because an acknowledgement page need not be a JSON object and has no
  // patient to check. The record type is compared in upper case, so its spelling in the page may
  // vary.
  const bool acknowledgements = xb::upper(trimmed(page, "record_type")) == ackRecordType(kind.ack);
  if (!acknowledgements && page.kind() != Json::Kind::Object) {
    log("Fail to load the response for " + std::string(kind.fileText) + " file: it holds no JSON object");
    return broken("it holds no JSON object");
  }
  // Such a record gets no rows and no post, but Older marks the page as done with, so it does not
  // come back. Only the exact spelling "True" counts.
  if (trimmed(page, "is_transient_customer") == "True") return {JobWritten::Older};
  const std::string patient = recordReference(acknowledgements ? Json::object() : page, "patient_number");
  if (!acknowledgements && xb::isBlank(patient)) {
    log("Cannot create " + std::string(kind.recordText) + " record since Quorlex patient ID is empty");
    return broken("the patient number is empty");
  }
  const std::string storeLocation = runtime::xpad(trimmed(page, "store_location"), 3);
  // This stands before the acknowledgement branch, so in a multi-location practice an
  // acknowledgement page also needs a known store location.
  if (ctx.flocation_ && (xb::isBlank(storeLocation) || !FindLocation(ctx, storeLocation))) {
    log("Cannot find the quorlex store location code for '" + storeLocation + "'");
    return broken("the practice has no location '" + storeLocation + "'");
  }
  if (acknowledgements) {
    return applyAcknowledgements(ctx, kind.kind, kind.ack, page) ? JobWritten{JobWritten::Older}
                                                                 : JobWritten{JobWritten::Retry};
  }
  // The job refers to the page instead of copying it, so it must not be kept after the write
  // routine returns.
  const JobRecord job{.record = page,
                      .patient = patient,
                      .cloudId = page.text(kind.idKey),
                      .modification = trimmed(page, "tulo_modification_id"),
                      .siteId = trimmed(page, "site_id"),
                      .location = ctx.flocation_ ? storeLocation : std::string(3, ' ')};
  if (xb::isBlank(job.cloudId)) return broken("the cloud's job identifier is empty");
  const JobWritten written = write(job);
  // The post follows the rows, so the cloud is not told of a job that was not written. It goes out
  // under the location of the pass, not the store location of the record.
  if (written.outcome == JobWritten::Applied) kind.post(ctx, location, job.siteId, job.cloudId, job.modification);
  return written;
}

}  // namespace

bool applyJobFile(Context& ctx, const JobKind& kind, const fs::path& file, const std::string& location,
                  const std::function<JobWritten(const JobRecord& job)>& write) {
  if (!fs::exists(file)) return false;
  Json page;
  try {
    page = Json::parse(platform::readPlainFile(file, largestQueueFile(ctx)));
  } catch (const platform::JsonError& error) {
    vWriteLog3(ctx, kind.kind, "Fail to load the response for " + std::string(kind.fileText) + " file " + error.what());
    // Text that does not parse will not parse next time either, so it counts as a failed pass
    // instead of being retried without end.
    return failedPass(ctx, kind.kind, file, location, "it is no JSON text");
  }
  const JobWritten written = applyPage(ctx, kind, page, location, write);
  // A page that is done with also drops its count of failed passes. Retry leaves that count alone,
  // since a lock that did not come says nothing against the page.
  switch (written.outcome) {
    case JobWritten::Applied:
    case JobWritten::Older:
      forgetFailedPasses(file);
      return true;
    case JobWritten::Retry:
      return false;
    case JobWritten::Broken:
      return failedPass(ctx, kind.kind, file, location, written.reason);
  }
  return false;
}

bool olderThanStored(const xb::WorkArea& row, std::string_view modification) {
  // The comparison is strict: 5 against a stored 5 is not older, so the same modification can be
  // written again.
  return runtime::readNumber(modification) < row.number("tulomoid");
}

namespace {

// The fields of a job's row that the record does not fill: the location, the number, and the patient where it has one.
SpecialFields jobFields(const JobRecord& job, std::string_view prefix, std::string_view numberField, bool hasPatient) {
  const std::string p(prefix);
  // The number field is entered without a value, which keeps the record from filling it. With the
  // prefix "x" and the field "JOBNO" its key is "xjobno". The check and the write both take their
  // fields from here, so they agree on what the record may fill.
  SpecialFields special = {{p + "location", job.location}, {p + xb::lower(numberField), std::nullopt}};
  if (hasPatient) special.insert({p + "refnum", job.patient});
  return special;
}

}  // namespace

std::optional<std::string> unfitJobContent(Context& ctx, const JobRecord& job, std::string_view alias,
                                           std::string_view prefix, std::string_view numberField,
                                           const std::function<std::string(std::string_view prefixedName)>& keyOf,
                                           bool hasPatient) {
  const KeyOf keys = keyOf;
  // This describes the row just as CreateJobContent does, so a change to one of the two belongs in
  // the other as well.
  return unfitValue(
      ctx, job.record,
      {.alias = alias, .prefix = prefix, .keyOf = keys, .special = jobFields(job, prefix, numberField, hasPatient)});
}

bool CreateJobContent(Context& ctx, const JobRecord& job, std::string_view alias, std::string_view prefix, bool newRow,
                      std::string_view numberField, const std::string& number,
                      const std::function<std::string(std::string_view prefixedName)>& keyOf, bool hasPatient) {
  xb::WorkArea& area = ctx.session.select(alias);
  // The number is padded to its field and flushed before the record's values follow, so the new
  // row can already be found by it. For an existing row the number passed in is not used.
  if (newRow) {
    runtime::qkappend(ctx);
    area.replace(numberField, runtime::padToField(area, numberField, number));
    area.flush();
  }
  const KeyOf keys = keyOf;
  const bool written = writeRecordRow(
      ctx, job.record,
      {.alias = alias, .prefix = prefix, .keyOf = keys, .special = jobFields(job, prefix, numberField, hasPatient)});
  // The lock is released whether or not the row was written, so a refused write does not hold up
  // others.
  area.unlock();
  return written;
}

}  // namespace importer
