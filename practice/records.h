// Bills, bill lines, payments and their allocations: status tests, finders, the GST rounding, the balance of a bill,
// the fee-item type of a paid-by code and the writer of a bill line.
//
// Signs: a charge is positive, money received negative (payments, allocations, direct-payment lines); refund lines
// are positive; category shares of a payment are positive. A bill's balance is the plain sum of its signed parts.
#pragma once

#include <string>
#include <string_view>

#include "xbase/row.h"

namespace xb {
class WorkArea;
}

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// --- Status tests ---

bool vvastatus(std::string_view status);         // a bill counts: not "D", "X", "V", "Z" or "I"
bool vBPStatusDeleted(std::string_view status);  // the opposite of vvastatus
bool vpystatus(std::string_view status);         // a payment counts: not "D", "X" or "V"
bool vcsstatus(std::string_view status);         // a counter sale counts: "E", "P" or blank
// True only when the payment exists and does not count; a missing payment gives false.
bool vPYDeleted(Context& ctx, std::string_view location, std::string_view payment);
// A card-terminal payment: found, with a terminal id, not "V", paid by "HICAPS" with a second pay type.
bool vPYHICAPS(Context& ctx, std::string_view location, std::string_view payment);

// --- Finders: each stands the table on the row found; on a miss the table stands past its last row. ---

// `va` on the bill (tag locaccnum), opened shared when it is not open. Leaves near seeks on.
bool vvalocate(Context& ctx, std::string_view location, std::string_view bill);
// `py` on the payment (tag locpaynum); with `checkStatus` a payment that does not count is not found.
bool vpylocate(Context& ctx, std::string_view location, std::string_view payment, bool checkStatus = false);
// The open `pyi` on the allocation of the payment to the bill; locations count only in a multi-location practice.
bool vpyilocate(Context& ctx, std::string_view paymentLocation, std::string_view payment, std::string_view billLocation,
                std::string_view bill);
// `ch` on the cheque row of a reference and position ("00", two blanks or a bill line's position).
bool vchqlocate(Context& ctx, std::string_view location, std::string_view reference, std::string_view position);
// True in a single-location practice; otherwise whether the two codes are the same.
bool vlocationsame(const Context& ctx, std::string_view first, std::string_view second);

// --- Values ---

// Cut toward zero at 6 decimals, then rounded to 4, halves away from zero: 1.2345678 gives 1.2346.
double vgstround(double amount);
// The balance of the bill on which `va` stands.
double vabal(Context& ctx);
// The fee-item type of a paid-by code: the alias of its bulk-bill kind, else the code; 4 characters.
std::string vaitemalias(Context& ctx, std::string_view paidBy);

// --- Writers ---

// A bill or payment row to be sent to the cloud again: lupload on, sendcount 0, acked off, modiid one higher.
void markForUpload(xb::WorkArea& area);
// The fields that markForUpload writes, with their values for the row on which the area stands.
xb::FieldValues uploadMarks(const xb::WorkArea& area);
// The values and the upload marks in one write.
void replaceForUpload(xb::WorkArea& area, xb::FieldValues values);

// Appends a line to the open `vi` at position `lineCounter` + 1, records it in the change log and gives the new
// position, which the caller passes for the next line. The bill is not recalculated.
int vviitemadd(Context& ctx, std::string_view location, std::string_view bill, int lineCounter, std::string_view paidBy,
               std::string_view code, std::string_view item, std::string_view description, double quantity,
               double amount, double gstPercent, double gstAmount, std::string_view batch = {},
               double costWithoutGst = 0, double cost = 0, std::string_view codeLocation = {});

// Closes `va`, `vi`, `py` and `pyi` where they are open.
bool vvapyclose(Context& ctx);

}  // namespace practice
