// The payment import: patient payments taken in the cloud become practice payments (vPayment) whose lines
// (vPayItem) allocate them to bills that came from the cloud, each line to the bill its detail names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// ProcessPaymentFile, the kind's apply routine, is declared in import/apply_routines.h.

// A bill that a detail of the payment pays.
struct PaidBill {
  std::string location;  // 3 characters
  std::string number;    // `accnum`
};

// Writes the record into the current row of `py`, or of `pyi` with the element's key prefix
// ("payment_details[0].") and the bill that the element pays. False when the row's lock did not come and nothing was
// written.
bool CreatePaymentContent(runtime::Context& ctx, std::string_view location, const platform::Json& record,
                          std::string_view alias, std::string_view patient, std::string_view keyPrefix = {},
                          const PaidBill& bill = {});

// Brings the lines of the payment at the location in line with the record's "payment_details", the line of each
// element paying the bill of the same index in `bills`. False when a line's lock did not come, or no primary key
// could be taken for a new line.
bool CreatePaymentItems(runtime::Context& ctx, const platform::Json& record, std::string_view location,
                        std::string_view patient, std::string_view payment, const std::vector<PaidBill>& bills);

}  // namespace importer
