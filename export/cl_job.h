// The contact-lens job export: one job of vc6Order, a flat record.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting job of a patient whom the cloud knows. A job made from a consult that came from the cloud uses an
// attempt and stops waiting, and is not sent.
Outcome exportClJob(runtime::Context& ctx, std::string_view jobNumber, std::string_view location = {});

// log\CLJobUpdateLog.txt, and the contact-lens job error flag `lclerror` raised in every row of vsftpcfg.
void WriteClJobLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `lclerror` in every row of vsftpcfg.
void UpdateCLJobFlag(runtime::Context& ctx, bool on);

// The same; false only when the export failed.
bool cljobjson(runtime::Context& ctx, std::string_view jobNumber, std::string_view location = {});

}  // namespace exporter
