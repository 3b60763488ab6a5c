// Ciphers, digests, encodings and keys. A failure of the library itself is thrown as std::runtime_error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// AES-256 in ECB mode with PKCS#7 padding and hexadecimal cipher text: the form of the stored settings, which other
// programs write too. The key cannot be read back, so it cannot end up in a log.
class AesCipher {
 public:
  // Throws std::invalid_argument (without quoting the text) unless given 64 hexadecimal digits.
  explicit AesCipher(std::string_view hexKey);

  // Gives lower-case digits.
  std::string encrypt(std::string_view plain) const;
  // Takes digits of either case. Nothing for a text that is not hexadecimal, not whole blocks or wrongly padded;
  // a wrong key mostly shows that way, but can also give meaningless bytes.
  std::optional<std::string> decrypt(std::string_view hex) const;

 private:
  std::string key_;
};

// The 32 bytes of the digest, and the same as 64 lower-case digits.
std::string sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

// Standard alphabet, padded, without line breaks.
std::string base64Encode(std::string_view bytes);
// Ignores white space and does not insist on padding; nothing when any other stray character occurs.
std::optional<std::string> base64Decode(std::string_view text);

// The URL-safe alphabet ("-" and "_" for "+" and "/"), without padding or line breaks.
std::string base64UrlEncode(std::string_view bytes);

// Bytes from the system's secure random source.
std::string randomBytes(std::size_t count);

// A version 4 UUID in the 36-character form, lower case.
std::string randomUuid();

struct RsaKeyPair {
  std::string privateKeyPem;     // PKCS#1 ("BEGIN RSA PRIVATE KEY"), not encrypted
  std::string publicKeyOpenSsh;  // "ssh-rsa ", then the Base64 key blob; no comment and no line end
};

// Takes seconds at the full size; tests that only need some key ask for 2048 bits.
RsaKeyPair generateRsaKeyPair(int bits = 4096);

}  // namespace platform
