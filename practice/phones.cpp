/*
 * Cuts a phone number down to its digits and plus signs, puts 64 in front where the country asks
 * for it, and keeps one row per patient and kind of number.
 */
#include "practice/phones.h"

#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/records.h"

namespace practice {

std::string xmobileno(std::string_view country, std::string_view phone, std::string* mobile) {
  const std::string_view trimmed = words::trimView(phone);
  if (trimmed.empty()) return {};
  std::string number;
  for (const char c : trimmed) {
    if ((c >= '0' && c <= '9') || c == '+') number += c;
  }
  // The plus comes off so that the prefix tests see digits first, and goes back on at the end. For
  // "NZ", "(09) 12" becomes "64912" and "+64 9 12" becomes "+64912".
  const bool plus = number.starts_with('+');
  if (plus) number.erase(0, 1);
  if (number.find_first_of("0123456789") == std::string::npos) {
    number.clear();
  } else if (words::key(country) == "NZ" && !number.starts_with("61") && !number.starts_with("64")) {
    number = number.starts_with('0') ? "64" + number.substr(1) : "64" + number;
  }
  if (plus && !number.empty()) number.insert(0, "+");
  if (mobile) *mobile = number;
  return number;
}

bool vPatPhoneSave(Context& ctx, std::string_view, std::string_view patient, std::string_view type,
                   std::string_view phone, std::string_view surname, std::string_view givenName) {
  xb::WorkArea& pph = runtime::selectTable(ctx, "vPPhone", "pph");
  pph.setOrder("phrefnum");
  if (!pph.seek(runtime::padToField(pph, "refnum", patient) + runtime::padToField(pph, "type", type))) {
    if (words::trimView(phone).empty()) return true;
    runtime::qkappend(ctx);
    pph.replace({{"refnum", patient}, {"type", type}});
  }
  // A found row and a new one both end here. The empty country means that no 64 is put in front.
  pph.replace({{"phone", xmobileno("", phone)}, {"surname", surname}, {"given_name", givenName}});
  pph.unlock();
  return true;
}

}  // namespace practice
