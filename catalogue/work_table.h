// A supplier file read as a work table of plain text columns: the lines in file order, the header line first, each
// cut to the table's columns and their widths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/csv.h"
#include "platform/descriptor.h"

namespace catalogue {

// The largest supplier file that is read or downloaded.
inline constexpr std::uint64_t kMostFileBytes = std::uint64_t{256} << 20;

struct WorkColumns {
  int count;
  int width;
};

// The name and the columns of a work table, left to right: {"ML_source", {{23, 100}, {7, 200}, {7, 100}}}.
struct WorkTableLayout {
  WorkTableLayout(std::string tableName, std::initializer_list<WorkColumns> runs);

  std::string name;
  std::vector<int> widths;  // one a column
};

class WorkTable {
 public:
  // Opens the file, which must be a plain file of at most kMostFileBytes, and no link, and reads it through once.
  // Throws when the file cannot be read.
  WorkTable(const WorkTableLayout& layout, const std::filesystem::path& file);

  const std::string& name() const { return layout_.name; }
  // Whether the file is UTF-8 through and through, with a character beyond ASCII or a byte-order mark.
  bool utf8() const { return utf8_; }

  // Hands over each line, in file order and the header line first, with exactly as many values as there are
  // columns: a short line is filled with empty values, values beyond the last column are dropped, a long one is cut.
  // The text of a UTF-8 file is given in the single-byte code page (that of the table it goes to); the bytes of any
  // other stay as they are. The line is the caller's: it may take the values out of it.
  void forEachLine(int codePage, const std::function<void(platform::CsvRow& line)>& each) const;
  // Whether a line follows the header line.
  bool hasDataLines() const;
  // What makes the file unfit to apply, read strictly: a row the CSV rules do not allow, or a row without a value for
  // each column that goes into the table, those whose header `used` names ("row 7: 1 value, where the columns
  // used need 2"). Nothing for a sound file.
  std::optional<std::string> fault(const std::function<bool(std::string_view header)>& used) const;

 private:
  // Hands over the file in blocks from its start, for as long as `take` asks for more.
  void read(const std::function<bool(std::string_view block)>& take) const;

  WorkTableLayout layout_;
  std::filesystem::path file_;
  platform::Descriptor descriptor_;
  bool utf8_ = false;
};

}  // namespace catalogue
