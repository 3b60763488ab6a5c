#include "updater/connector_setup.h"

namespace updater {

using runtime::Context;

void AddMasterFileCode(Context& ctx, RunState& run) { notBuilt(ctx, run, "AddMasterFileCode"); }

void UpdateOderCounterTime(Context& ctx, RunState& run) { notBuilt(ctx, run, "UpdateOderCounterTime"); }

void vUpdateContractLensData(Context& ctx, RunState& run) { notBuilt(ctx, run, "vUpdateContractLensData"); }

void vUpdateConsultFlag(Context& ctx, RunState& run) { notBuilt(ctx, run, "vUpdateConsultFlag"); }

void vUpdDocumentUploadTime(Context& ctx, RunState& run) { notBuilt(ctx, run, "vUpdDocumentUploadTime"); }

}  // namespace updater
