// The keys of the payment records of patients, counter sales and bulk-bill batches. They bind both directions.
#pragma once

#include "export/kind.h"

namespace exporter {

extern const KeyTable kPaymentKeys;          // vPayment
extern const KeyTable kPaymentItemKeys;      // vPayItem; the others travel under "pyi_"
extern const KeyTable kCashSaleKeys;         // vCSale
extern const KeyTable kCashSaleItemKeys;     // vCSItem; the others travel under "csi_"
extern const KeyTable kBulkBillPaymentKeys;  // vBBPay

}  // namespace exporter
