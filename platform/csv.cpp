#include "platform/csv.h"

#include <csv.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

struct CsvStream::Parser {
  Parser(OnRow rowDone, bool strict) : onRow(std::move(rowDone)) {
    if (csv_init(&parser, strict ? CSV_STRICT | CSV_STRICT_FINI : 0) != 0) {
      throw std::runtime_error("The CSV reader could not start");
    }
  }
  ~Parser() { csv_free(&parser); }

  static void endOfField(void* field, size_t length, void* data) {
    auto& self = *static_cast<Parser*>(data);
    if (!self.failure) self.row.emplace_back(field ? static_cast<const char*>(field) : "", field ? length : 0);
  }

  // No exception may cross the C library: the first one waits until it has returned, and the rows after it are
  // dropped.
  static void endOfRow(int, void* data) {
    auto& self = *static_cast<Parser*>(data);
    if (self.failure) return;
    ++self.rows;
    try {
      self.onRow(self.row);
    } catch (...) {  // rethrown whole by rethrowFailure, whatever it is
      self.failure = std::current_exception();
    }
    self.row.clear();
  }

  void rethrowFailure() {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }

  [[noreturn]] void fail() {
    throw std::runtime_error("The CSV text cannot be read at row " + std::to_string(rows + 1) + ": " +
                             csv_strerror(csv_error(&parser)));
  }

  csv_parser parser;
  OnRow onRow;
  CsvRow row;
  std::exception_ptr failure;
  size_t rows = 0;   // handed over
  std::string head;  // the first bytes, while they may still be a byte-order mark
  bool started = false;
};

CsvStream::CsvStream(OnRow onRow, bool strict) : parser_(std::make_unique<Parser>(std::move(onRow), strict)) {}

CsvStream::~CsvStream() = default;

void CsvStream::feed(std::string_view piece) {
  if (!parser_->started) {
    // The byte-order mark may come in pieces: the first bytes wait until they tell.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::string& head = parser_->head;
    head += piece;
    if (head.size() < kMark.size() && kMark.starts_with(head)) return;
    parser_->started = true;
    std::string_view start = head;
    if (start.starts_with(kMark)) start.remove_prefix(kMark.size());
    const std::string first(start);
    head.clear();
    return parse(first);
  }
  parse(piece);
}

void CsvStream::parse(std::string_view piece) {
  const size_t parsed =
      csv_parse(&parser_->parser, piece.data(), piece.size(), Parser::endOfField, Parser::endOfRow, parser_.get());
  parser_->rethrowFailure();
  if (parsed != piece.size()) parser_->fail();
}

void CsvStream::finish() {
  if (!parser_->started) {
    parser_->started = true;
    parse(std::exchange(parser_->head, {}));
  }
  const int finished = csv_fini(&parser_->parser, Parser::endOfField, Parser::endOfRow, parser_.get());
  parser_->rethrowFailure();
  if (finished != 0) parser_->fail();
}

std::vector<CsvRow> readCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvStream stream([&](CsvRow& row) { rows.push_back(std::move(row)); });
  stream.feed(text);
  stream.finish();
  return rows;
}

}  // namespace platform
