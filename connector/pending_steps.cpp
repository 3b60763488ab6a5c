#include "connector/pending_steps.h"

#include "link/log.h"

namespace connector {
namespace {

using runtime::Context;

void notBuilt(Context& ctx, xb::Where step = xb::Where::current()) {
  vDebugLog2(ctx, std::string(step.procedure) + " is not built yet");
}

}  // namespace

void UploadPatientFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void CheckTuloId(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadConsultFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadSpecJobFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadCLJobFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadBillFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadPaymentFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadCashPaymentFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadBatchPaymentFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void UploadDocumentFile(Context& ctx, const std::string&) { notBuilt(ctx); }
void BankingNumberProcess(Context& ctx, const std::string&) { notBuilt(ctx); }
void CheckDocumentFolder(Context& ctx) { notBuilt(ctx); }

}  // namespace connector
