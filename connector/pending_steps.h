// Steps of the pass that have no body yet. Each only says so in the debug log; when one is built, it moves to the
// file of its subject.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

void UploadPatientFile(runtime::Context& ctx, const std::string& location);
void CheckTuloId(runtime::Context& ctx, const std::string& location);
void UploadConsultFile(runtime::Context& ctx, const std::string& location);
void UploadSpecJobFile(runtime::Context& ctx, const std::string& location);
void UploadCLJobFile(runtime::Context& ctx, const std::string& location);
void UploadBillFile(runtime::Context& ctx, const std::string& location);
void UploadPaymentFile(runtime::Context& ctx, const std::string& location);
void UploadCashPaymentFile(runtime::Context& ctx, const std::string& location);
void UploadBatchPaymentFile(runtime::Context& ctx, const std::string& location);
void UploadDocumentFile(runtime::Context& ctx, const std::string& location);
void BankingNumberProcess(runtime::Context& ctx, const std::string& location);
void CheckDocumentFolder(runtime::Context& ctx);

}  // namespace connector
