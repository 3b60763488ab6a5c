// Phone numbers as the practice stores them, and the patient's phone list vPPhone.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The digits and plus signs of the number, with one leading "+" kept in front. For the country "NZ" a number that
// begins with 61 or 64 stays, one that begins with 0 has it replaced by 64, and any other gets 64 in front. A number
// without a digit gives an empty text. The result also goes into `mobile`, unless the phone was empty.
std::string xmobileno(std::string_view country, std::string_view phone, std::string* mobile = nullptr);

// Writes the patient's number of a kind ("Home", "Work" or "Mobile") into vPPhone, digits and a leading "+" only,
// with the names. An empty number adds no row, but empties a row that is there. The location is not used.
bool vPatPhoneSave(Context& ctx, std::string_view location, std::string_view patient, std::string_view type,
                   std::string_view phone, std::string_view surname, std::string_view givenName);

}  // namespace practice
