// The bill export: one bill of vAccount with its vAccItem lines.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting bill of a patient whom the cloud knows. A batch calls this one, to tell a skip from a success.
Outcome exportBill(runtime::Context& ctx, std::string_view billNumber, std::string_view location = {});

// log\BillLog.txt, and the bill error flag `lbierror` raised in every row of vsftpcfg.
void WriteBillLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `lbierror` in every row of vsftpcfg.
void UpdateBillFlag(runtime::Context& ctx, bool on);

// The same; false only when the export failed.
bool billingjson(runtime::Context& ctx, std::string_view billNumber, std::string_view location = {});

}  // namespace exporter
