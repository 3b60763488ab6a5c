// The resyncs that the cloud's commands ask for. Each marks records of one kind, over the whole table and for every
// location, to be sent again by the upload batches, and fills a reply with its counts. The all-records resyncs take
// every record that was not created in the cloud; the resend resyncs only those that look unsent or unconfirmed.
//
// Each change is made under the row's own lock, waited for up to 3 seconds and released at once; a row whose lock
// does not come is logged, counted as a failure and left as it was.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

void SyncPatientAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncPatientErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncSpecJobAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncSpecJobErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncCLJobAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncCLJobErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncConsultAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncConsultErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncBillingAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncBillingErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncPaymentAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncPaymentErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncDocumentAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncDocumentErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);

// The seven resyncs of one rule, patients first and documents last, answered in one reply with the summed counts.
void SyncAll(runtime::Context& ctx, const std::string& commandId, std::string& reply);
void SyncErrors(runtime::Context& ctx, const std::string& commandId, std::string& reply);

// The reply, indented, every value a string: `id`, `success` ("True" or "False"), `success_count` (the total less
// the failures), `failure_count` and `total_count`.
void CreateReturnMessage(const std::string& commandId, int64_t total, int64_t failures, const std::string& success,
                         std::string& reply);

// Adds the counts of one resync's reply to running totals, makes `success` "False" when the reply's is, and empties
// the reply. A reply that does not read leaves the totals as they were.
void ReadReturnMessage(std::string& reply, std::string& success, int64_t& total, int64_t& successCount,
                       int64_t& failures);

}  // namespace connector
