/*
 * Writes one debug line per call, naming the calling step through a default argument that is
 * evaluated at the call.
 */
#include "connector/pending_steps.h"

#include "link/log.h"

namespace connector {
namespace {

using runtime::Context;

void notBuilt(Context& ctx, xb::Where step = xb::Where::current()) {
  links::vDebugLog2(ctx, std::string(step.procedure) + " is not built yet");
}

}  // namespace

void BankingNumberProcess(Context& ctx, const std::string&) { notBuilt(ctx); }

}  // namespace connector
