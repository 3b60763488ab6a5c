// The collations that tags can be built under: MACHINE (the bytes as they are) and GENERAL
// (weighted, blind to case, accents after the letters), both for Windows-1252 text.
#pragma once

#include <string>
#include <string_view>

namespace xb {

enum class Collation { Machine, General };

// The collation of that name in any letter case, empty meaning MACHINE; 1915 for any other.
Collation collationNamed(std::string_view name, const std::string& operation);
// As a tag header holds it: empty for MACHINE.
std::string collationName(Collation collation);

// Appends the GENERAL key of the text: the primary weights, then the accent entries, without the
// trailing blanks, cut or filled with zeros to `length`.
void appendGeneralKey(std::string_view text, size_t length, std::string& to);
// The primary weights alone: what the start of a text gives at the start of its key.
std::string generalPrimaries(std::string_view text);

}  // namespace xb
