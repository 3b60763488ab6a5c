/*
 * Applies spectacle-job files from the cloud to two tables, a main row in `dp` and an extension
 * row in `vspec1` that share one job number. ProcessSpecJobFile hands the file to the shared
 * applyJobFile, which gets writeJob as its callback. writeJob finds the extension row by cloud
 * identifier, turns away older data and checks that the values fit; only then does it draw a
 * number or locate the stored job, and fill both rows. Numbers come from a counter in `de` that
 * moves on before the number is tested, so the search for a free one goes forward.
 */
#include "import/spectacle_job_import.h"

#include "export/spec_job_keys.h"
#include "import/apply_routines.h"
#include "import/job_import.h"
#include "import/kinds.h"
#include "platform/text.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "xbase/text.h"

namespace importer {
namespace {

namespace fs = std::filesystem;
using runtime::Context;

constexpr int kLockAttempts = 10;
constexpr std::chrono::milliseconds kLockPause{1};

void log(Context& ctx, const std::string& text) { vWriteLog3(ctx, kSpecJobKind, text); }

// The key of a prefixed field name; a name that the table does not list is its own key.
std::string specJobKey(std::string_view prefixedName) {
  const auto keyIn = [&](const exporter::KeyTable& keys, std::string_view prefix) -> std::optional<std::string> {
    if (!prefixedName.starts_with(prefix)) return std::nullopt;
    const auto listed = keys.find(prefixedName.substr(prefix.size()));
    if (listed == keys.end()) return std::nullopt;
    return std::string(listed->second);
  };
  // The two prefixes cannot both match: "sp1_" has a 1 where "sp_" has its underscore.
  if (auto key = keyIn(exporter::kSpecJob1Keys, "sp1_")) return *key;
  if (auto key = keyIn(exporter::kSpecJobKeys, "sp_")) return *key;
  return std::string(prefixedName);
}

// A text that is too long loses its right end; "70" in a width of 7 gets five spaces in front.
std::string rightAligned(std::string_view text, size_t width) {
  return text.size() >= width ? std::string(text.substr(0, width))
                              : std::string(width - text.size(), ' ') + std::string(text);
}

// The counter of the current `de` row under its lock: the number handed out, or 0 when the lock did not come.
int64_t takeJobNumber(Context& ctx) {
  xb::WorkArea& de = ctx.session.area("de");
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    if (de.lockRecord()) {
      const int64_t counter = static_cast<int64_t>(de.number("dpjobnum"));
      // A counter that is still 0 hands out 1 and is stored as 2.
      const int64_t number = counter < 1 ? 1 : counter;
      de.replace("dpjobnum", number + 1);
      de.unlock();
      return number;
    }
    // There is no pause after the tenth attempt, as nothing follows it.
    if (attempt < kLockAttempts) ctx.clock.sleep(kLockPause);
  }
  return 0;
}

bool jobNumberInUse(Context& ctx, xb::WorkArea& jobs, std::string_view location, const std::string& key) {
  // Without separate locations a number held by any row counts as taken; otherwise the location
  // must match too.
  if (!ctx.flocation_) return jobs.seek(key);
  return vDPLocate1(ctx, location, key);
}

JobWritten writeJob(Context& ctx, const JobRecord& job) {
  xb::WorkArea& extension = runtime::selectTable(ctx, "vSpec1", "vspec1");
  runtime::vopendb(ctx, "DP");
  extension.setOrder("tulojobid");
  // The cloud identifier alone decides between a new job and an update; a stored row then supplies
  // the job number.
  const bool isNew = !extension.seek(runtime::padToField(extension, "tulojobid", platform::trim(job.cloudId)));
  if (!isNew && olderThanStored(extension, job.modification)) return {JobWritten::Older};
  // Asked before a number is drawn or a row made: a job whose rows cannot take it would be made again each pass.
  std::optional<std::string> unfit = unfitJobContent(ctx, job, "dp", "sp_", "jobnum", specJobKey);
  if (!unfit) unfit = unfitJobContent(ctx, job, "vspec1", "sp1_", "jobnum", specJobKey, false);
  if (unfit) {
    const std::string said =
        "The spectacle job '" + std::string(platform::trim(job.cloudId)) + "' was not applied: " + *unfit;
    log(ctx, said);
    return {JobWritten::Broken, said};
  }
  std::string number;
  if (isNew) {
    number = vSpNextJobNum1(ctx, job.location);
    if (number.empty()) return {JobWritten::Retry};
  } else {
    number = extension.text("jobnum");
    // Besides testing that the main row exists, this leaves `dp` standing on it for
    // CreateJobContent.
    if (!vDPLocate1(ctx, job.location, number)) {
      const std::string shown = std::string(platform::trim(job.location)) + number;
      log(ctx, "Cannot find the spec job record in Quorlex for '" + shown + "'");
      return {JobWritten::Broken, "vSpec has no job '" + shown + "'"};
    }
  }
  // A new job's rows are appended locked, so only a job that the main program holds can wait.
  if (!CreateJobContent(ctx, job, "dp", "sp_", isNew, "jobnum", number, specJobKey) ||
      !CreateJobContent(ctx, job, "vspec1", "sp1_", isNew, "jobnum", number, specJobKey, false)) {
    log(ctx, "The spectacle job '" + std::string(platform::trim(job.cloudId)) +
                 "' is held by another workstation; it is applied in a later pass");
    return {JobWritten::Retry};
  }
  return {JobWritten::Applied};
}

const JobKind kSpecJobs{.kind = kSpecJobKind,
                        .ack = AckKind::SpecJob,
                        .fileText = "spec job",
                        .recordText = "spec job",
                        .idKey = "tulo_spec_job_id",
                        .post = UploadSpecJobAckFile};

}  // namespace

bool ProcessSpecJobFile(Context& ctx, const fs::path& file, const std::string& location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  return applyJobFile(ctx, kSpecJobs, file, location, [&](const JobRecord& job) { return writeJob(ctx, job); });
}

std::string vSpNextJobNum1(Context& ctx, std::string_view location) {
  const runtime::OnExit selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "DP");
  xb::WorkArea& jobs = ctx.session.area("dp");
  jobs.setOrder("dpjobnum");
  const size_t width = static_cast<size_t>(jobs.column("jobnum").length);
  const bool opened = runtime::vdefaultopen(ctx, location);
  // Runs on each way out of the loop, whether with a number, an empty result or an exception.
  const runtime::OnExit close(ctx, [&] { runtime::vdefaultclose(ctx, opened); });
  // Ends because each round raises the counter: a free number turns up, the lock fails, or the
  // digits outgrow the field. With 41 and 42 taken, the third round returns 43.
  for (;;) {
    const int64_t number = takeJobNumber(ctx);
    if (number == 0) return {};
    const std::string digits = std::to_string(number);
    if (digits.size() > width) {
      log(ctx, "The job numbers of the location '" + std::string(platform::trim(location)) +
                   "' have run out: the counter stands at " + digits);
      return {};
    }
    const std::string key = rightAligned(digits, width);
    if (!jobNumberInUse(ctx, jobs, location, key)) return key;
  }
}

bool vDPLocate1(Context& ctx, std::string_view location, std::string_view jobNumber) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    runtime::vopendb(ctx, "DP");
    xb::WorkArea& jobs = ctx.session.area("dp");
    jobs.setOrder("dpjobnum");
    const std::string place = runtime::padToField(jobs, "location", location);
    const std::string key = rightAligned(platform::trim(jobNumber), static_cast<size_t>(jobs.column("jobnum").length));
    // Several locations can hold the same number, so the rows with this key are walked until one
    // has the place as well.
    for (jobs.seek(key); !jobs.eof() && jobs.text("jobnum") == key; jobs.skip()) {
      if (jobs.text("location") == place) {
        found = true;
        return;
      }
    }
  });
  if (error) log(ctx, "Failed to find the job record " + std::string(jobNumber));
  // An error outweighs a match, so a caller does not rely on a row after a failed search.
  return found && !error;
}

}  // namespace importer
