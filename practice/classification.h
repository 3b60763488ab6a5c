// Which sales category a patient line of a bill belongs to, and the lookups that decide it.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The category sums of a bill's patient amount. What goes into none of them stays in the spectacle amount, the
// remainder of the patient amount; frames are a part of that remainder too.
struct Categories {
  double sundry = 0;
  double sunglasses = 0;
  double consultation = 0;
  double contactLenses = 0;
  double frames = 0;
  double misc = 0;
};

// Adds the amount of one patient line to at most one category. False for a bulk-bill kind (nothing added), true
// otherwise, also when nothing was added.
bool vviamttype3(Context& ctx, std::string_view location, std::string_view paidBy, std::string_view code,
                 std::string_view item, double amount, Categories& categories);

// The fee item's group, trimmed and in capitals, or an empty text. `itemType` becomes "F" (a frame group), "C" (a
// contact-lens group), "L" (any other group) or empty (no item).
std::string vitemgroup(Context& ctx, std::string_view item, std::string_view paidBy = "P",
                       std::string* itemType = nullptr);
// A sunglass frame, or a product of a sunglass group.
bool vIsSunGlass(Context& ctx, std::string_view code);
// A consultation type of the code table, or a fee item of a consultation group.
bool vIsConsult(Context& ctx, std::string_view item, std::string_view paidBy = "P");
// A patient fee item of a contact-lens group.
bool vIsClens2(Context& ctx, std::string_view item);
// A bulk-bill kind: a code of group "BB".
bool vIsBulkBill(Context& ctx, std::string_view paidBy);
// The patient-rebate mark of a bulk-bill kind on that date ("Y" for a patient rebate), or a blank.
std::string vBBPatRebate(Context& ctx, std::string_view paidBy, xb::Date billDate = xb::Date::fromYmd(1900, 1, 1));

}  // namespace practice
