// The connector and catalogue set-up: the rows that the cloud connector and the supplier master-data import
// read, for every location.
//
// Each step that is not built yet says so and is listed at the end of the run as not run.
#pragma once

#include "updater/run_state.h"

namespace updater {

// One vSupMaster row per location for each supplier master file.
void AddMasterFileCode(runtime::Context& ctx, RunState& run);
// Fills the order counter times that are empty.
void UpdateOderCounterTime(runtime::Context& ctx, RunState& run);
// The contact-lens catalogue import; once, until ContactLensMasterDataUpdate.txt is there.
void vUpdateContractLensData(runtime::Context& ctx, RunState& run);
// The consult flags of the locations whose UpdConsult is not "Y" yet.
void vUpdateConsultFlag(runtime::Context& ctx, RunState& run);
// The document upload times.
void vUpdDocumentUploadTime(runtime::Context& ctx, RunState& run);

}  // namespace updater
