#include "platform/csv.h"

#include <csv.h>

#include <memory>
#include <stdexcept>

namespace platform {
namespace {

struct Reading {
  std::vector<CsvRow> rows;
  CsvRow row;
};

void endOfField(void* field, size_t length, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  reading.row.emplace_back(field ? static_cast<const char*>(field) : "", field ? length : 0);
}

void endOfRow(int, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  reading.rows.push_back(std::move(reading.row));
  reading.row.clear();
}

}  // namespace

std::vector<CsvRow> readCsv(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) throw std::runtime_error("The CSV reader could not start");
  const std::unique_ptr<csv_parser, void (*)(csv_parser*)> release(&parser, [](csv_parser* p) { csv_free(p); });
  Reading reading;
  if (csv_parse(&parser, text.data(), text.size(), endOfField, endOfRow, &reading) != text.size() ||
      csv_fini(&parser, endOfField, endOfRow, &reading) != 0) {
    throw std::runtime_error(std::string("The CSV text cannot be read: ") + csv_strerror(csv_error(&parser)));
  }
  return std::move(reading.rows);
}

}  // namespace platform
