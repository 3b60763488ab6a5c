// The billing and payment repairs: bulk-bill payments, payment item keys, the bill check, and the recalculation
// of the bills that carry refunds. Every money row that a repair deletes is first kept in a dated table of
// data\save (kept_rows.h).
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "updater/run_state.h"

namespace updater {

// Bulk-bill payments whose consultation part is twice the payment get the payment as their consultation part, once
// (until fFixBBPay_Conpay.2022 is there, unless `force` is "T" or "1"), after a copy of the table's files in
// data\SAVE\ and of the rows to change. A copy that fails changes nothing. True when the correction ran. Its run log
// is log\fFixBBPay_Conpay.2022.log, written only where the folder log is.
bool fixbbpaycon(runtime::Context& ctx, std::string_view force);
// The step: listed as not run when the correction did not come through.
void fixbbpaycon(runtime::Context& ctx, RunState& run);
// Appends the line of a successful run to the marker; false when it cannot be written.
bool CreateFlag(runtime::Context& ctx);
// Copies every file of vBBPay to data\SAVE\ under a dated name and logs the result; true when the table file's copy
// is there and no file failed.
bool vBackupData(runtime::Context& ctx, std::ofstream* log);
// The text and CR LF; false, writing nothing, without an open log.
bool vMyWriteLog(std::ofstream* log, const std::string& text);

// Payment items get their missing keys and bill locations, impossible amounts (above 100,000,000) become 0, and
// payments with an amount but no items are deleted.
void vPYIPKeyFix(runtime::Context& ctx, RunState& run);
// Deletes payments without a number; in a single-location practice also gives negative GST items without a code the
// paid-by "PF", and deletes repeated bills, bill items and counter-sale items. Left out while qkDebug is on.
void vvacheck(runtime::Context& ctx, RunState& run);
// Once (position 99 of vDefault.flag): the bills that carry refunds and their patients' balances.
void VerifyBPRefund(runtime::Context& ctx, RunState& run);

}  // namespace updater
