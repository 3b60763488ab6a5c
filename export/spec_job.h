// The spectacle job export: one job of vSpec with its vSpec1 extension and its order-status history.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting job of a patient whom the cloud knows. The attempt, stamped with the time, is counted before the
// record is built, so the record carries it. A job that the cloud knows (its vSpec1 row has the cloud's identifier)
// uses the attempt and stops waiting, and is not sent.
Outcome exportSpecJob(runtime::Context& ctx, std::string_view jobNumber, std::string_view location = {});

// log\SpecJobUpdateLog.txt, and the spectacle-job error flag `lsperror` raised in every row of vsftpcfg.
void WriteSpecJobLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `lsperror` in every row of vsftpcfg.
void UpdateSpecJobFlag(runtime::Context& ctx, bool on);

// The same; false only when the export failed.
bool specjobjson(runtime::Context& ctx, std::string_view jobNumber, std::string_view location = {});

}  // namespace exporter
