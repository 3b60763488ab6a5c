// What leaves the practice for the labs through the transfer server: the queued orders of spectacle jobs and
// contact-lens orders, and the store receipts of ready spectacle jobs.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// Uploads each queued order file of the location to the account's `remotein`, keeps a copy in the sent folder,
// and records the outcome in the order's status history. True.
bool UploadQueueFile(runtime::Context& ctx, const std::string& location);
bool UploadCLQueueFile(runtime::Context& ctx, const std::string& location);

// Sends a store receipt for each side of every ready spectacle job of the location that has a supplier, and marks
// the job sent once all of them went.
void SendReadyJobs(runtime::Context& ctx, const std::string& location);

// Writes and uploads the receipt of one side ("L", "R", or "B" for both) of the job `dp` stands on. True when it
// went, and when the side's lab has no account code, so that there is nothing to send.
bool SendReadyJob(runtime::Context& ctx, const std::string& side, const std::string& location,
                  const std::string& labDescription);

}  // namespace connector
