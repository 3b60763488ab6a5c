// Comma-separated text, as suppliers and the transfer server write it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using CsvRow = std::vector<std::string>;

// One row a line. A field may be enclosed in double quotes and then hold commas, line breaks and doubled quotes;
// blanks around a field are dropped. Empty lines give no row; a byte-order mark at the start is passed over.
// Throws std::runtime_error when the text cannot be read.
std::vector<CsvRow> readCsv(std::string_view text);

}  // namespace platform
