// Amounts as the billing rules round, compare and read them. Not part of the library's interface.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "practice/payment_split.h"
#include "practice/words.h"

#include "xbase/text.h"
#include "xbase/work_area.h"

namespace practice::amounts {

// Rounded to cents, halves away from zero, as a field of two decimals stores it.
inline double round2(double amount) { return xb::val(xb::fixed(amount, 2)); }

// Whether writing the value would change the field, at the field's own decimals.
inline bool differs(const xb::WorkArea& area, std::string_view field, double value) {
  const int decimals = area.column(field).decimals;
  return xb::fixed(value, decimals) != xb::fixed(area.number(field), decimals);
}

// Whether writing the values would change the row: numbers at their fields' decimals, texts without trailing blanks.
inline bool changes(const xb::WorkArea& area, const xb::FieldValues& values) {
  for (const auto& [field, value] : values) {
    if (value.isNumber() ? differs(area, field, value.number())
        : value.isText() ? area.trimmed(field) != words::trimView(value.text())
                         : area.get(field) != value) {
      return true;
    }
  }
  return false;
}

// A stored share; one above 99999999 is damage and counts as 0.
inline double share(const xb::WorkArea& area, std::string_view field) {
  const double value = area.number(field);
  return value > 99999999 ? 0 : value;
}

// The category share fields of an allocation row and of a payment, which have the same names; GST is `gstpay`.
inline constexpr std::array<std::pair<const char*, double Shares::*>, 7> kCategoryFields{{
    {"sundrypay", &Shares::sundry},
    {"sungpay", &Shares::sunglasses},
    {"conpay", &Shares::consultation},
    {"clenspay", &Shares::contactLenses},
    {"specpay", &Shares::spectacles},
    {"framepay", &Shares::frames},
    {"miscpay", &Shares::misc},
}};

inline void add(Shares& to, const Shares& from) {
  for (const auto& [field, part] : kCategoryFields) to.*part += from.*part;
  to.gst += from.gst;
}

// The shares of the allocation row or payment on which the area stands; with `damageAsZero` through share().
inline Shares storedShares(const xb::WorkArea& area, bool damageAsZero = false) {
  Shares shares;
  const auto read = [&](const char* field) { return damageAsZero ? share(area, field) : area.number(field); };
  for (const auto& [field, part] : kCategoryFields) shares.*part = read(field);
  shares.gst = read("gstpay");
  return shares;
}

inline xb::FieldValues shareValues(const Shares& shares) {
  xb::FieldValues values;
  for (const auto& [field, part] : kCategoryFields) values.push_back({field, shares.*part});
  values.push_back({"gstpay", shares.gst});
  return values;
}

}  // namespace practice::amounts
