// The connector and catalogue set-up: the rows that the cloud connector and the supplier master-data import
// read, for every location.
#pragma once

#include "updater/run_state.h"

namespace updater {

// One vSupMaster row per location for each of the sixteen supplier master files; the drug search table is rebuilt
// whenever the drug list's row is added.
void AddMasterFileCode(runtime::Context& ctx, RunState& run);
// Fills the order counter times (vIX counterdatetime) that are empty with the time of the run.
void UpdateOderCounterTime(runtime::Context& ctx, RunState& run);
// The contact-lens catalogue import from the first location that holds the downloaded master file; once, until
// ContactLensMasterDataUpdate.txt is there. The marker is made only after a load that came through (or when no
// location holds the file); a load that failed is listed as not run, so that the next update tries again.
void vUpdateContractLensData(runtime::Context& ctx, RunState& run);
// The trial lenses of the refreshed catalogue vmclt marked in the contact-lens codes that every location shares.
void vUpdateContractLens(runtime::Context& ctx, RunState& run);
// The consult menu's HideConMenu follows the cloud-consult switch NewConsult, once for each location (UpdConsult).
void vUpdateConsultFlag(runtime::Context& ctx, RunState& run);
// The watched document folders of vDocUploadTime: the two standard folders in their standard spelling, once each,
// and every location's picture folder; a folder added starts at the time of the run.
void vUpdDocumentUploadTime(runtime::Context& ctx, RunState& run);

}  // namespace updater
