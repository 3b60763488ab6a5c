#include "testkit/practice.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/text.h"
#include "schema/tables.h"
#include "xbase/session.h"

namespace testkit {
namespace {

constexpr std::string_view kContainer = "data\\Quorlex";

// A session that finds the practice's tables by their bare names.
struct PracticeSession : xb::Session {
  explicit PracticeSession(const std::filesystem::path& folder) : xb::Session(folder) {
    settings().searchPath = {"data"};
    settings().hideDeleted = true;
  }
};

// A value as Record gives it once it is stored in the field, with the short forms spelled out.
xb::Value asStored(const xb::Field& field, const xb::Value& value) {
  switch (field.type) {
    case 'C': {
      if (value.isNumber()) return asStored(field, xb::str(value.number(), field.length));
      if (!value.isText()) return value;
      std::string text(platform::trimRight(value.text()));
      if (std::ssize(text) > field.length) throw std::invalid_argument("'" + text + "' does not fit " + field.name);
      return text;
    }
    case 'D':
      return value.isText() ? date(value.text()) : value;
    case 'T':
      return value.isText() ? dateTime(value.text()) : value.isDate() ? value.dateTime() : value;
    default:
      return value;
  }
}

xb::FieldValues asStored(const xb::WorkArea& area, xb::FieldValues values) {
  for (auto& [field, value] : values) value = asStored(area.column(field), value);
  return values;
}

xb::Value readField(const xb::WorkArea& area, const xb::Column& column) {
  const xb::Value value = area.row().value(column);
  return column.type == 'C' && value.isText() ? platform::trimRight(value.text()) : value;
}

// Runs the action with the table standing on each selected row, and gives their number.
template <class Action>
size_t forEachSelected(xb::WorkArea& area, const xb::FieldValues& where, Action action) {
  const xb::FieldValues wanted = asStored(area, where);
  const auto holds = [&](const xb::FieldValue& one) { return readField(area, area.column(one.field)) == one.value; };
  size_t count = 0;
  for (area.goTop(); !area.eof(); area.skip()) {
    if (!std::ranges::all_of(wanted, holds)) continue;
    action();
    ++count;
  }
  return count;
}

[[noreturn]] void wrongSelection(std::string_view table, const xb::FieldValues& where, size_t count) {
  std::ostringstream text;
  text << count << " rows of " << table << " selected";
  for (const auto& [field, value] : where) text << ", " << field << " = " << value;
  throw std::runtime_error(text.str());
}

std::vector<Record> readRows(xb::WorkArea& area, const xb::FieldValues& where) {
  std::vector<Record> records;
  forEachSelected(area, where, [&] { records.emplace_back(area); });
  return records;
}

void buildTags(xb::Session& session, xb::WorkArea& area, std::string_view table, const schema::PracticeTraits& traits) {
  session.createTags(area, schema::tagsOf(table, traits));
}

void createTable(xb::Session& session, std::string_view name, const schema::PracticeTraits& traits) {
  if (session.findTable(name)) return;
  const schema::TableDefinition& table = schema::table(name);
  const std::string file = "data\\" + xb::lower(table.name);
  const bool member = table.kind == schema::TableKind::Standard;
  if (member && !session.container()) session.openContainer(kContainer, xb::OpenMode::Shared);
  xb::WorkArea& area = member ? session.create(file, table.structure) : session.createFree(file, table.structure);
  buildTags(session, area, table.name, traits);
  session.closeAll();
}

void makeParentFolders(const std::filesystem::path& file) { std::filesystem::create_directories(file.parent_path()); }

std::vector<xb::FieldValues> defaultsRows(const PracticeOptions& options) {
  std::vector<xb::FieldValues> rows;
  for (const std::string& location : options.locations) {
    rows.push_back({{"location", location},
                    {"lic", "Test Optical"},
                    {"tradename", "Test Optical"},
                    {"key1", "A1"},
                    {"key2", "B" + std::to_string(rows.size() + 2)},
                    {"company", options.company},
                    {"country", options.country},
                    {"gstrate", 10},
                    {"bankcnt", 1}});
  }
  return rows;
}

}  // namespace

std::string reference(int number) { return xb::str(number, 7); }

xb::Date date(std::string_view text) { return dateTime(text).date(); }

xb::DateTime dateTime(std::string_view text) {
  if (text.empty()) return {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int read =
      std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  const xb::Date parsed = xb::Date::fromYmd(year, month, day);
  if ((read != 3 && read != 6) || parsed.empty()) throw std::invalid_argument("'" + std::string(text) + "' is no date");
  return xb::DateTime::of(parsed, hour, minute, second);
}

Record::Record(const xb::WorkArea& area) : recno_(area.recno()), deleted_(area.deleted()) {
  for (const xb::Column& column : area.columns()) {
    fields_.push_back(column);
    values_.push_back(readField(area, column));
  }
}

size_t Record::indexOf(std::string_view field) const {
  const auto found = std::ranges::find(fields_, xb::upper(field), &xb::Field::name);
  if (found == fields_.end()) throw std::out_of_range("no field '" + std::string(field) + "'");
  return found - fields_.begin();
}

const xb::Value& Record::operator[](std::string_view field) const { return values_[indexOf(field)]; }

std::string Record::differences(const xb::FieldValues& expected) const {
  std::ostringstream text;
  for (const auto& [field, value] : expected) {
    const size_t index = indexOf(field);
    const xb::Value wanted = asStored(fields_[index], value);
    if (values_[index] != wanted) text << "\n  " << field << " is " << values_[index] << ", not " << wanted;
  }
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << "row " << record.recno_ << (record.deleted_ ? " (deleted)" : "");
  for (size_t i = 0; i < record.fields_.size(); ++i) {
    if (!record.values_[i].empty()) out << ", " << xb::lower(record.fields_[i].name) << " = " << record.values_[i];
  }
  return out;
}

std::vector<std::string> allTables() {
  std::vector<std::string> names;
  for (const schema::TableDefinition& table : schema::tables()) {
    if (table.kind != schema::TableKind::Optional) names.push_back(table.name);
  }
  return names;
}

Practice::Practice(const PracticeOptions& options)
    : folder_(options.folder.empty() ? temporary_.emplace().path() : options.folder),
      traits_{options.company, options.country} {
  platform::makeFolders(folder_, "data");
  PracticeSession session(folder_);
  session.createContainer(kContainer);
  for (const char* table : {"vDefault", "vIX"}) createTable(session, table, traits_);
  for (const std::string& table : options.tables) createTable(session, table, traits_);
  session.closeContainer();
  addAll("vDefault", defaultsRows(options));
  writeFile("Quorlex.ini", options.ini);
  if (!std::ranges::all_of(options.locations, xb::isBlank)) writeFile("vLoc.ini", "LOCATION=YES\r\n");
}

void Practice::create(std::string_view table) {
  PracticeSession session(folder_);
  createTable(session, table, traits_);
}

void Practice::createAt(std::string_view table, std::string_view path) {
  makeParentFolders(this->path(path));
  PracticeSession session(folder_);
  buildTags(session, session.createFree(path, schema::table(table).structure), table, traits_);
}

uint32_t Practice::add(std::string_view table, const xb::FieldValues& values) {
  create(table);
  PracticeSession session(folder_);
  xb::WorkArea& area = session.use(table);
  area.append(asStored(area, values));
  return area.recno();
}

void Practice::addAll(std::string_view table, const std::vector<xb::FieldValues>& rows) {
  create(table);
  PracticeSession session(folder_);
  xb::WorkArea& area = session.use(table);
  for (const xb::FieldValues& values : rows) area.append(asStored(area, values));
}

void Practice::update(std::string_view table, const xb::FieldValues& where, const xb::FieldValues& values) {
  PracticeSession session(folder_);
  xb::WorkArea& area = session.use(table);
  if (forEachSelected(area, where, [&] { area.replace(asStored(area, values)); }) == 0) wrongSelection(table, where, 0);
}

void Practice::markDeleted(std::string_view table, const xb::FieldValues& where) {
  PracticeSession session(folder_);
  xb::WorkArea& area = session.use(table);
  if (forEachSelected(area, where, [&] { area.markDeleted(); }) == 0) wrongSelection(table, where, 0);
}

std::vector<Record> Practice::rows(std::string_view table, const xb::FieldValues& where) const {
  PracticeSession session(folder_);
  return readRows(session.use(table), where);
}

std::vector<Record> Practice::rowsWithDeleted(std::string_view table) const {
  PracticeSession session(folder_);
  session.settings().hideDeleted = false;
  return readRows(session.use(table), {});
}

Record Practice::row(std::string_view table, const xb::FieldValues& where) const {
  const std::vector<Record> selected = rows(table, where);
  if (selected.size() != 1) wrongSelection(table, where, selected.size());
  return selected.front();
}

std::vector<xb::Value> Practice::column(std::string_view table, std::string_view field,
                                        const xb::FieldValues& where) const {
  PracticeSession session(folder_);
  xb::WorkArea& area = session.use(table);
  std::vector<xb::Value> values;
  forEachSelected(area, where, [&] { values.push_back(readField(area, area.column(field))); });
  return values;
}

void Practice::setSetting(std::string_view name, std::string_view location, const xb::FieldValue& value) {
  const xb::FieldValues key = {{"name", xb::lower(name)}, {"location", location}};
  if (rows("vIX", key).empty()) add("vIX", key);
  update("vIX", key, {value});
}

void Practice::setSwitch(std::string_view name, std::string_view location, bool on) {
  setSetting(name, location, {"key", on ? "Y" : "N"});
}

void Practice::setOption(std::string_view name, std::string_view value, std::string_view location) {
  setSetting(name, location, {"option1", value});
}

std::filesystem::path Practice::path(std::string_view name) const { return platform::resolvePath(folder_, name); }

bool Practice::exists(std::string_view name) const { return std::filesystem::exists(path(name)); }

void Practice::writeFile(std::string_view name, std::string_view contents) {
  makeParentFolders(path(name));
  platform::writeFile(path(name), contents);
}

std::string Practice::readFile(std::string_view name) const {
  return exists(name) ? platform::readFile(path(name)) : "";
}

}  // namespace testkit
