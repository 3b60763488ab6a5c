#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace platform {
namespace {

struct CodePage {
  std::uint8_t mark;
  int number;
  const char* iconvName;
};

constexpr CodePage kCodePages[] = {
    {0x01, 437, "CP437"},       {0x02, 850, "CP850"},          {0x03, 1252, "CP1252"},
    {0x04, 10000, "MACINTOSH"}, {0x64, 852, "CP852"},          {0x65, 866, "CP866"},
    {0x66, 865, "CP865"},       {0x67, 861, "CP861"},          {0x6A, 737, "CP737"},
    {0x6B, 857, "CP857"},       {0x7C, 874, "CP874"},          {0x7D, 1255, "CP1255"},
    {0x7E, 1256, "CP1256"},     {0x96, 10007, "MAC-CYRILLIC"}, {0x97, 10029, "MAC-CENTRALEUROPE"},
    {0xC8, 1250, "CP1250"},     {0xC9, 1251, "CP1251"},        {0xCA, 1254, "CP1254"},
    {0xCB, 1253, "CP1253"},
};

constexpr unsigned kFirstHighByte = 0x80;

// The UTF-8 texts of the bytes 0x80 to 0xFF; the lower half is ASCII everywhere.
using HighHalf = std::array<std::string, 128>;

bool isHigh(char c) { return static_cast<unsigned char>(c) >= kFirstHighByte; }

// How many bytes from the start are below the high half: eight at a time while a word has none of the high bit.
std::size_t lowRun(std::string_view text) {
  std::size_t at = 0;
  for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & 0x8080808080808080) != 0) break;
  }
  return static_cast<std::size_t>(std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), isHigh) -
                                  text.begin());
}

std::string convertByte(iconv_t converter, unsigned byte) {
  char input = static_cast<char>(byte);
  char output[8];
  char* in = &input;
  char* out = output;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof output;
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv(converter, nullptr, nullptr, &out, &outLeft);  // some converters hold a letter back for a combining mark
  if (out != output) return {output, out};
  // Undefined bytes: the control character of that number as on Windows, else U+F700 + byte (private use).
  if (byte < 0xA0) return {'\xC2', static_cast<char>(byte)};
  return {'\xEF', static_cast<char>(0x9C | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
}

HighHalf loadHighHalf(int codePage) {
  const auto* page = std::ranges::find(kCodePages, codePage, &CodePage::number);
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);
  const iconv_t converter = page == std::end(kCodePages) ? failed : iconv_open("UTF-8", page->iconvName);
  if (converter == failed) throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
  HighHalf half;
  for (unsigned i = 0; i < half.size(); ++i) half[i] = convertByte(converter, kFirstHighByte + i);
  iconv_close(converter);
  return half;
}

const HighHalf& highHalf(int codePage) {
  thread_local std::map<int, HighHalf> loaded;
  auto found = loaded.find(codePage);
  if (found == loaded.end()) found = loaded.emplace(codePage, loadHighHalf(codePage)).first;
  return found->second;
}

// The bytes of the first character, or the first byte alone when it does not begin a whole sequence.
std::string_view firstCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  const bool whole = length <= text.size() &&
                     std::ranges::all_of(text.substr(1, length - 1), [](char c) { return (c & 0xC0) == 0x80; });
  return text.substr(0, whole ? length : 1);
}

}  // namespace

int codePageOfMark(std::uint8_t mark) {
  const auto* page = std::ranges::find(kCodePages, mark, &CodePage::mark);
  return page == std::end(kCodePages) ? kDefaultCodePage : page->number;
}

std::string toUtf8(std::string_view text, int codePage) {
  const HighHalf& half = highHalf(codePage);
  std::string result;
  result.reserve(text.size());
  // The bytes below the high half stay as they are, a run at a time.
  while (!text.empty()) {
    const std::size_t plain = lowRun(text);
    result.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    result += half[static_cast<unsigned char>(text.front()) - kFirstHighByte];
    text.remove_prefix(1);
  }
  return result;
}

std::string fromUtf8(std::string_view text, int codePage) {
  const HighHalf& half = highHalf(codePage);
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::string_view character = firstCharacter(text);
    text.remove_prefix(character.size());
    if (isHigh(character.front())) {
      const auto found = std::find(half.begin(), half.end(), character);
      result += found == half.end() ? '?' : static_cast<char>(kFirstHighByte + (found - half.begin()));
    } else {
      result += character.front();
    }
  }
  return result;
}

}  // namespace platform
