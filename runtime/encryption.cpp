/*
 * Turns secrets into hexadecimal cipher text and back under one key, which is fetched and checked
 * anew for each operation. The key comes from the installation's setting or, when that is empty,
 * from its key file. Encryption lets a bad key throw, so no result comes out without a valid one;
 * decryption answers with an empty text instead.
 */
#include "runtime/encryption.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "platform/crypto.h"
#include "platform/files.h"
#include "runtime/context_core.h"
#include "runtime/failure.h"
#include "runtime/installation.h"

namespace runtime {
namespace {

constexpr size_t kKeyDigits = 64;
constexpr size_t kBlockDigits = 32;

bool isHexadecimal(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c); });
}

std::string keyFromFile(const Context& ctx, const std::string& file) {
  if (!ctx.fileExists(file)) {
    throw Failure("The installation key is missing: set QUORLEX_KEY or put the key into '" + file + "'");
  }
  std::string key;
  // Reads the first word only, so a line end after the key does no harm. An empty file gives an
  // empty key, which GetHexKey refuses.
  std::istringstream(platform::readFile(ctx.path(file))) >> key;
  return key;
}

}  // namespace

std::string GetHexKey(Context& ctx) {
  const Installation& installation = ctx.installation();
  const bool inFile = installation.key.empty();
  std::string key = inFile ? keyFromFile(ctx, installation.keyFile) : installation.key;
  if (key.size() != kKeyDigits || !isHexadecimal(key)) {
    const std::string source = inFile ? "'" + installation.keyFile + "'" : "QUORLEX_KEY";
    throw Failure("The installation key in " + source + " is not 64 hexadecimal digits");
  }
  return key;
}

std::string TessorEncryptString(Context& ctx, std::string_view text) {
  return platform::AesCipher(GetHexKey(ctx)).encrypt(text);
}

// 64 digits pass and 40 do not. Zero would pass the division, but isHexadecimal refuses an empty
// text.
bool looksEncrypted(std::string_view text) { return text.size() % kBlockDigits == 0 && isHexadecimal(text); }

std::string TessorDecryptString(Context& ctx, std::string_view cipherText) {
  if (!looksEncrypted(cipherText)) return {};
  std::string key;
  try {
    key = GetHexKey(ctx);
  } catch (const std::exception&) {
    return {};
  }
  return platform::AesCipher(key).decrypt(cipherText).value_or("");
}

}  // namespace runtime
