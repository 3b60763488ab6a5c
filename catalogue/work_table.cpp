/*
 * Reads a supplier file in blocks and turns it into lines that fit a table's columns. The
 * constructor opens the file and passes through it once to settle whether it is UTF-8, which
 * forEachLine later relies on to convert the text. Each pass goes through read(), which starts
 * again at the beginning of the same descriptor. Passes on one WorkTable share that file position,
 * so one must end before the next begins.
 */
#include "catalogue/work_table.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text.h"

namespace catalogue {
namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

// Whether bytes that come in blocks are well-formed UTF-8, and hold more than ASCII.
class Utf8Check {
 public:
  // The state lives in the members, so a character may begin in one block and end in the next.
  void add(std::string_view block) {
    for (size_t at = 0; at < block.size(); ++at) {
      // Runs of ASCII go eight bytes at a time.
      if (pending_ == 0) {
        while (at + 8 <= block.size()) {
          uint64_t eight;
          std::memcpy(&eight, block.data() + at, 8);
          // The mask picks the top bit of each of the eight bytes; one that is set means a byte
          // beyond ASCII, which the code below takes singly.
          if (eight & 0x8080808080808080ULL) break;
          at += 8;
        }
        // The run may end exactly with the block, and block[at] would then lie past its end.
        if (at == block.size()) break;
      }
      const auto byte = static_cast<unsigned char>(block[at]);
      if (pending_ > 0) {
        if ((byte & 0xC0) != 0x80 || byte < low_ || byte > high_) wellFormed_ = false;
        // The narrowed range holds only for the byte right after the lead. In ED A0 80 the lead
        // sets the upper limit to 9F, so A0 fails; later bytes need only be 80 to BF.
        low_ = 0x80;
        high_ = 0xBF;
        --pending_;
        continue;
      }
      if (byte < 0x80) continue;
      beyondAscii_ = true;
      // The ranges of the byte after the lead that rule out overlong forms, surrogates and values past U+10FFFF.
      if (byte >= 0xC2 && byte <= 0xDF) {
        start(1, 0x80, 0xBF);
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        start(2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        start(3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
      } else {
        wellFormed_ = false;
      }
    }
  }

  // A character still waiting for bytes at the end of the file makes it malformed.
  bool wellFormed() const { return wellFormed_ && pending_ == 0; }
  bool beyondAscii() const { return beyondAscii_; }

 private:
  void start(int pending, unsigned char low, unsigned char high) {
    pending_ = pending;
    low_ = low;
    high_ = high;
  }

  int pending_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
  bool wellFormed_ = true;
  bool beyondAscii_ = false;
};

}  // namespace

WorkTableLayout::WorkTableLayout(std::string tableName, std::initializer_list<WorkColumns> runs)
    : name(std::move(tableName)) {
  // A run of {2, 4} becomes the widths 4, 4.
  for (const WorkColumns& run : runs) widths.insert(widths.end(), run.count, run.width);
}

WorkTable::WorkTable(const WorkTableLayout& layout, const std::filesystem::path& file)
    : layout_(layout), file_(file), descriptor_(platform::openPlainFile(file, kMostFileBytes)) {
  Utf8Check check;
  bool marked = false, first = true;
  read([&](std::string_view block) {
    if (first) marked = block.starts_with("\xEF\xBB\xBF");
    first = false;
    check.add(block);
    return true;
  });
  // A plain ASCII file without a mark counts as not UTF-8, which spares it a conversion that would
  // change nothing.
  utf8_ = check.wellFormed() && (marked || check.beyondAscii());
}

void WorkTable::forEachLine(int codePage, const std::function<void(platform::CsvRow& line)>& each) const {
  const std::vector<int>& widths = layout_.widths;
  platform::CsvStream stream([&](platform::CsvRow& line) {
    line.resize(widths.size());
    for (size_t column = 0; column < widths.size(); ++column) {
      std::string& value = line[column];
      // Converted before it is cut, because widths count bytes of the code page: "Café" has five
      // bytes in UTF-8 but four afterwards, and fits a width of 4.
      if (utf8_) value = platform::fromUtf8(value, codePage);
      if (value.size() > static_cast<size_t>(widths[column])) value.resize(static_cast<size_t>(widths[column]));
    }
    each(line);
  });
  read([&](std::string_view block) {
    stream.feed(block);
    return true;
  });
  stream.finish();
}

// Reading stops after the block that brings the second line. finish() may still deliver a last
// line, so the count is compared after it.
bool WorkTable::hasDataLines() const {
  int lines = 0;
  platform::CsvStream stream([&](platform::CsvRow&) { ++lines; });
  read([&](std::string_view block) {
    stream.feed(block);
    return lines < 2;
  });
  if (lines < 2) stream.finish();
  return lines >= 2;
}

std::optional<std::string> WorkTable::fault(const std::function<bool(std::string_view header)>& used) const {
  size_t row = 0, needed = 0;
  std::optional<std::string> found;
  platform::CsvStream stream(
      [&](platform::CsvRow& line) {
        if (++row == 1) {
          for (size_t column = 0; column < std::min(line.size(), layout_.widths.size()); ++column) {
            // Ends as the position of the last used column, counted from 1. If only the second of
            // three headers is used, a row needs two values.
            if (used(platform::trim(line[column]))) needed = column + 1;
          }
        } else if (!found && line.size() < needed) {
          found = "row " + std::to_string(row) + ": " + std::to_string(line.size()) +
                  (line.size() == 1 ? " value" : " values") + ", where the columns used need " +
                  std::to_string(needed);
        }
      },
      true);
  try {
    read([&](std::string_view block) {
      stream.feed(block);
      return !found;
    });
    if (!found) stream.finish();
  } catch (const std::runtime_error& error) {
    // Errors thrown while reading or parsing become the answer too, ahead of a short row found in
    // the same block.
    return error.what();
  }
  return found;
}

void WorkTable::read(const std::function<bool(std::string_view block)>& take) const {
  if (::lseek(descriptor_.get(), 0, SEEK_SET) != 0) platform::throwSystemError("cannot read " + file_.string());
  std::string block(kBlockBytes, '\0');
  std::uint64_t total = 0;
  while (const size_t count = platform::readBlock(descriptor_, block.data(), block.size(), file_)) {
    total += count;
    // The file may have grown since it was opened.
    if (total > kMostFileBytes) throw std::runtime_error(file_.string() + " is larger than it may be");
    // The view points into a buffer that the next round overwrites, so `take` must not keep it.
    if (!take(std::string_view(block).substr(0, count))) return;
  }
}

}  // namespace catalogue
