// The upload batches: every pass hands the waiting records of each kind, of every location, to the kind's exporter.
// The kinds are one table in upload_batches.cpp.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// Each sends at most `BatchSize` waiting records (300 when the setting is empty), those with the fewest attempts first.
// The location names the setting and the folder whose copies go after a batch with a success; each record is sent
// under its own location.
void UploadPatientFile(runtime::Context& ctx, const std::string& location);
void UploadConsultFile(runtime::Context& ctx, const std::string& location);
void UploadSpecJobFile(runtime::Context& ctx, const std::string& location);
void UploadCLJobFile(runtime::Context& ctx, const std::string& location);
void UploadBillFile(runtime::Context& ctx, const std::string& location);
void UploadPaymentFile(runtime::Context& ctx, const std::string& location);
void UploadCashPaymentFile(runtime::Context& ctx, const std::string& location);
void UploadBatchPaymentFile(runtime::Context& ctx, const std::string& location);
// Stops before the next document once a minute has passed.
void UploadDocumentFile(runtime::Context& ctx, const std::string& location);

// Writes TuloIdDuplicate.txt into the location's patient error folder when patients share a cloud identifier.
void CheckTuloId(runtime::Context& ctx, const std::string& location);

// The largest number of records of one batch at the location.
int batchSize(runtime::Context& ctx, const std::string& location);

}  // namespace connector
