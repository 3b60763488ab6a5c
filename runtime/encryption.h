// The cipher of the secrets that the tables hold: AES-256 under the installation key, as hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

class Context;

// The installation key; never write it anywhere. Throws std::runtime_error, saying which setting to mend, when it is
// missing or is not 64 hexadecimal digits.
std::string GetHexKey(Context& ctx);

std::string TessorEncryptString(Context& ctx, std::string_view text);

// What was not encrypted under this key gives an empty or a meaningless text. A text that does not even have the form
// of a cipher text needs no key, so a practice whose settings are all in clear runs without one.
std::string TessorDecryptString(Context& ctx, std::string_view cipherText);

}  // namespace runtime
