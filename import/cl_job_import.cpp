// The contact-lens-job import: orders entered or changed in the cloud become rows of vc6Order, found by the cloud's
// job identifier or numbered from the consult-reference series, which consults and contact-lens consults share.
#include "export/cl_job_keys.h"
#include "import/apply_routines.h"
#include "import/consult_import.h"
#include "import/job_import.h"
#include "import/kinds.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

// A field that the table does not list has no key the cloud fills, and keeps what the practice stored in it.
std::string clJobKey(std::string_view name) {
  const auto listed = exporter::kClJobKeys.find(name);
  return listed == exporter::kClJobKeys.end() ? std::string() : std::string(listed->second);
}

JobWritten writeOrder(Context& ctx, const JobRecord& job) {
  runtime::vopendb(ctx, "O6");
  xb::WorkArea& orders = ctx.session.area("o6");
  orders.setOrder("tulojobid");
  const bool isNew = !orders.seek(runtime::padToField(orders, "tulojobid", platform::trim(job.cloudId)));
  if (!isNew && olderThanStored(orders, job.modification)) return {JobWritten::Older};
  // Asked before a reference is drawn or a row made: an order its row cannot take would be made again each pass.
  if (const std::optional<std::string> unfit = unfitJobContent(ctx, job, "o6", "", "o6jobnum", clJobKey)) {
    const std::string said = "The CL job '" + std::string(platform::trim(job.cloudId)) + "' was not applied: " + *unfit;
    vWriteLog3(ctx, kCLJobKind, said);
    return {JobWritten::Broken, said};
  }
  std::string number;
  if (isNew) {
    number = vNxtConRef1(ctx, "O6", job.location);
    if (number.empty()) return {JobWritten::Retry};
  } else {
    number = orders.text("o6jobnum");
  }
  if (!CreateJobContent(ctx, job, "o6", "", isNew, "o6jobnum", number, clJobKey)) {
    vWriteLog3(ctx, kCLJobKind,
               "The CL job '" + std::string(platform::trim(job.cloudId)) +
                   "' is held by another workstation; it is applied in a later pass");
    return {JobWritten::Retry};
  }
  return {JobWritten::Applied};
}

const JobKind kClJobs{.kind = kCLJobKind,
                      .ack = AckKind::CLJob,
                      .fileText = "CL job",
                      .recordText = "cl job",
                      .idKey = "tulo_cl_job_id",
                      .post = UploadCLJobAckFile};

}  // namespace

bool ProcessCLJobFile(Context& ctx, const fs::path& file, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  return applyJobFile(ctx, kClJobs, file, location, [&](const JobRecord& job) { return writeOrder(ctx, job); });
}

}  // namespace importer
