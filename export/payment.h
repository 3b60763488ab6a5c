// The payment exports: a patient's payment of vPayment with its vPayItem allocations, a counter sale of vCSale with
// its vCSItem lines, and a payment of a bulk-bill batch in vBBPay. All three are payment records of one endpoint.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting payment of a patient whom the cloud knows. One that came from the cloud only stops waiting.
Outcome exportPayment(runtime::Context& ctx, std::string_view paymentReference, std::string_view location = {});
// Sends a waiting counter sale of the location. One that came from the cloud uses an attempt and stops waiting.
Outcome exportCashSalePayment(runtime::Context& ctx, std::string_view receiptNumber, std::string_view location = {});
// Sends a waiting payment of a bulk-bill batch.
Outcome exportBulkBillPayment(runtime::Context& ctx, std::string_view billNumber, int paymentNumber,
                              std::string_view location = {});

// log\PaymentLog.txt and log\CashPaymentLog.txt, each raising the payment error flag `lpyerror` in every row of
// vsftpcfg; log\BatchPaymentLog.txt, which raises no flag.
void WritePaymentLog(runtime::Context& ctx, const std::string& text);
void WriteCashPaymentLog(runtime::Context& ctx, const std::string& text);
void WriteBatchPaymentLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `lpyerror` in every row of vsftpcfg.
void UpdatePaymentJobFlag(runtime::Context& ctx, bool on);

// The same; false only when the export failed.
bool paymentjson(runtime::Context& ctx, std::string_view paymentReference, std::string_view location = {});
bool cashsalepaymentjson(runtime::Context& ctx, std::string_view receiptNumber, std::string_view location = {});
bool bulkbillpaymentjson(runtime::Context& ctx, std::string_view billNumber, int paymentNumber,
                         std::string_view location = {});

}  // namespace exporter
