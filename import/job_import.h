// What the spectacle-job and contact-lens-job imports share: a queued page holds one job record of the cloud, or a
// page of acknowledgements. The checks before the job's rows, the acknowledgement branch and the post after the rows
// are the same for both; the rows are each kind's own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "import/acknowledgements.h"
#include "import/frame.h"
#include "platform/json.h"
#include "xbase/work_area.h"

namespace importer {

// One job record, read and checked.
struct JobRecord {
  const platform::Json& record;
  std::string patient;       // 7 characters, right-aligned
  std::string cloudId;       // as received
  std::string modification;  // trimmed
  std::string siteId;        // trimmed
  std::string location;      // of the rows: the store location, blank in a single-location practice
};

// What writing the rows came to.
struct JobWritten {
  enum Outcome {
    Applied,  // the acknowledgement is posted
    Older,    // older than the stored job: nothing written, nothing posted, and the page is done with
    Retry,    // a lock or a number that did not come: the page stays queued
    Broken,   // it can never apply as it stands: counted towards the error folder
  } outcome;
  std::string reason = {};  // for Broken
};

struct JobKind {
  const Kind& kind;
  AckKind ack;
  std::string_view fileText;    // "spec job", "CL job": in the message of an unreadable file
  std::string_view recordText;  // "spec job", "cl job": in the message of a missing patient
  std::string_view idKey;       // the cloud's job identifier
  bool (*post)(runtime::Context& ctx, std::string_view location, std::string_view siteId, std::string_view cloudId,
               std::string_view modification);
};

// Applies one queued page of the kind: true when it is done with, false when it stays queued (or was set aside in the
// error folder). `write` makes or finds the job's rows and fills them.
bool applyJobFile(runtime::Context& ctx, const JobKind& kind, const std::filesystem::path& file,
                  const std::string& location, const std::function<JobWritten(const JobRecord& job)>& write);

// Whether a record with that modification number is older than the stored `tulomoid` of the current row; an empty
// number counts as 0.
bool olderThanStored(const xb::WorkArea& row, std::string_view modification);

// What the record would not fit into the job's row of the alias (a number too wide for its field), said for a log
// line; nothing when it all fits. Asked before a new job's number is drawn or its row made.
std::optional<std::string> unfitJobContent(runtime::Context& ctx, const JobRecord& job, std::string_view alias,
                                           std::string_view prefix, std::string_view numberField,
                                           const std::function<std::string(std::string_view prefixedName)>& keyOf,
                                           bool hasPatient = true);

// Fills the current row of the alias, or a new one that gets the job number first, through the kind's keys. The
// location and the patient go into `location` and `refnum` where the prefix names them; the job number field is not
// written from the record. False when the row's lock did not come and nothing was written.
bool CreateJobContent(runtime::Context& ctx, const JobRecord& job, std::string_view alias, std::string_view prefix,
                      bool newRow, std::string_view numberField, const std::string& number,
                      const std::function<std::string(std::string_view prefixedName)>& keyOf, bool hasPatient = true);

}  // namespace importer
