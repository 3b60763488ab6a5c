// The bill import: bills and counter sales entered in the cloud become practice bills (vAccount with its lines in
// vAccItem) or counter sales (vCSale with vCSItem), each identified for good by its cloud bill identifier, which may
// change from one kind to the other.
#pragma once

#include <string_view>

#include "platform/json.h"

namespace runtime {
class Context;
}  // namespace runtime

namespace importer {

// ProcessBillingFile, the kind's apply routine, is declared in import/apply_routines.h.

// Writes the record into the current row of `va`, or of `vi` with the element's key prefix ("bill_details[0]."),
// with the bill's location and patient. False when the row's lock did not come and nothing was written.
bool CreateBillContent(runtime::Context& ctx, std::string_view location, const platform::Json& record,
                       std::string_view alias, std::string_view patient, std::string_view keyPrefix = {});

// Brings the lines of the bill at the location in line with the record's "bill_details". False when a line's lock
// did not come.
bool CreateAccountItems(runtime::Context& ctx, const platform::Json& record, std::string_view location,
                        std::string_view patient, std::string_view bill);

// Applies a record without a patient as the counter sale of that cloud identifier, at the location, and removes a
// bill stored under the identifier. True when applied, or older than what is stored; false when it is to wait for
// a later pass (no receipt number, or a row that could not be locked).
bool ProcessCashSale(runtime::Context& ctx, const platform::Json& record, std::string_view location,
                     std::string_view cloudId, std::string_view modification);

// Remove the bill, or the counter sale, stored under the cloud identifier, with its lines; a blank identifier
// removes nothing. A removed bill's patient gets the balance recalculated. False when a row could not be locked
// (what was not deleted yet stays).
bool DeleteBill(runtime::Context& ctx, std::string_view cloudId);
bool DeleteCashSale(runtime::Context& ctx, std::string_view cloudId);

}  // namespace importer
