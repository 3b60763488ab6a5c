// The consult export: one consult of vConsult with its spectacle and contact-lens sections, and the patient's
// keratometry readings and therapeutic prescriptions of the consult's day.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting consult of a patient whom the cloud knows. A consult that came from the cloud uses an attempt and
// stops waiting, and is not sent: the cloud learns of its bill from the import.
Outcome exportConsult(runtime::Context& ctx, std::string_view reference, std::string_view location = {});

// log\ConsultUpdateLog.txt, and the consult error flag `lcoerror` raised in every row of vsftpcfg.
void WriteConsultLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `lcoerror` in every row of vsftpcfg.
void UpdateConsultFlag(runtime::Context& ctx, bool on);

// The same; false only when the export failed.
bool consultjson(runtime::Context& ctx, std::string_view reference, std::string_view location = {});

}  // namespace exporter
