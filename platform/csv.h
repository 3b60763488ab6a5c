// Comma-separated text, as suppliers and the transfer server write it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using CsvRow = std::vector<std::string>;

// One row a line. A field may be enclosed in double quotes and then hold commas, line breaks and doubled quotes;
// blanks around a field are dropped. Empty lines give no row; a byte-order mark at the start is passed over.
// Throws std::runtime_error when the text cannot be read.
std::vector<CsvRow> readCsv(std::string_view text);

// The same for text that comes in pieces: each row is handed over as soon as it is complete, and may be taken. An
// exception from the receiver ends the piece's feed or the finish, and passes on.
class CsvStream {
 public:
  using OnRow = std::function<void(CsvRow& row)>;

  // A strict stream refuses what a careful writer never writes: a quote inside a field that is not enclosed, text
  // after an enclosing quote, an enclosed field that never ends. Its failures name the row.
  explicit CsvStream(OnRow onRow, bool strict = false);
  ~CsvStream();
  CsvStream(const CsvStream&) = delete;
  CsvStream& operator=(const CsvStream&) = delete;

  // A piece may end anywhere, inside a field or a byte-order mark too.
  void feed(std::string_view piece);
  // Hands over the last row when the text does not end with a line break.
  void finish();

 private:
  void parse(std::string_view piece);

  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace platform
