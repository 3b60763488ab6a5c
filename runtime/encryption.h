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

// What was not encrypted under this key gives an empty or a meaningless text, and so does any text while the
// installation has no usable key: the callers tell a good value by its content, and never fail on a bad one.
std::string TessorDecryptString(Context& ctx, std::string_view cipherText);

// Whether a text has the form of a cipher text: hexadecimal, in whole blocks.
bool looksEncrypted(std::string_view text);

}  // namespace runtime
