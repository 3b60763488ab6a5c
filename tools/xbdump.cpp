// Prints tables as dbf_dump does and index tags as index_dump does (both of libdbd-xbase-perl),
// so that the outputs can be compared directly.
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/table.h"
#include "xbase/table_set.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = R"(Usage: xbdump [options] FILE|FOLDER...
A table (of a folder: every .dbf) is printed record by record, without the deleted ones:
  --rs TEXT        record separator (default newline)
  --fs TEXT        field separator (default colon)
  --fields LIST    comma-separated field names or ranges FIRST-LAST (default all)
  --undef TEXT     what to print for a blank number, date, logical or memo (default nothing)
  --memofile FILE  the memo file, when it does not have the table's name
  --nomemo         do not read the memo file
Of an index (.cdx, .dcx) the tags are listed, or one tag's keys with their record numbers:
  --tag NAME
  --type char|num|date
  --n              end with the number of lines
)";

struct Options {
  // A switch is held here with an empty value, so has() asks whether a name is present and not
  // whether it has text.
  std::map<std::string, std::string> given;
  std::vector<fs::path> paths;

  bool has(const std::string& name) const { return given.contains(name); }
  std::string get(const std::string& name, const std::string& otherwise = {}) const {
    return has(name) ? given.at(name) : otherwise;
  }
};

std::optional<Options> parseOptions(const std::vector<std::string>& words) {
  const std::set<std::string> switches{"nomemo", "n"};
  const std::set<std::string> valued{"rs", "fs", "fields", "undef", "memofile", "tag", "type"};
  Options options;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!word.starts_with("--")) {
      options.paths.emplace_back(word);
      continue;
    }
    // Only the first equals sign splits the word: --rs=a=b gives the name rs and the value a=b.
    // Without one, substr takes the whole word as the name.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals).substr(2);
    if (switches.contains(name)) {
      options.given[name];
    } else if (valued.contains(name) && (equals != std::string::npos || i + 1 < words.size())) {
      // The form without an equals sign takes the next word whatever it looks like, so a value may
      // itself begin with dashes; moving i past it keeps it from being read again as an option or
      // path.
      options.given[name] = equals == std::string::npos ? words[++i] : word.substr(equals + 1);
    } else {
      return std::nullopt;
    }
  }
  return options.paths.empty() ? std::nullopt : std::optional(options);
}

std::string numberText(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", number);
  return text;
}

// Ten-thousandths as their decimal digits, without trailing zeros: no double holds every one of them.
std::string currencyText(int64_t units) {
  // The sign is turned in unsigned arithmetic because the smallest int64_t has no positive
  // counterpart.
  const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  // Adding 10000 and cutting the leading 1 keeps the zeros after the point: 50 units become 10050,
  // then 0050, and the result is 0.005. A whole amount loses all four digits and is printed
  // without a point.
  std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fraction.empty() ? text : text + '.' + fraction;
}

// Like dbf_dump this shows what is stored and pays no heed to null marks.
std::optional<std::string> fieldText(const xb::Row& row, const xb::Column& column, bool withMemos) {
  const std::string_view raw = row.raw(column);
  // A memo field pointing at block 0 has no text and counts as undefined, as every memo field does
  // when the memo file is not read.
  if (column.inMemoFile()) return withMemos && row.memoBlock(column) ? std::optional(row.memo(column)) : std::nullopt;
  switch (column.type) {
    case 'C':
      // In an all-blank field nothing is found, and npos + 1 wraps to 0, so the result is an empty
      // string and not the undefined text.
      return std::string(raw.substr(0, raw.find_last_not_of(" \t\n\v\f\r") + 1));
    case 'V':
    case 'Q':
      return std::string(row.chars(column));
    case 'L':
      // The first byte decides: anything but one of these letters, a blank for instance, is
      // undefined and not false.
      if (raw.find_first_of("TtYyFfNn") != 0) return std::nullopt;
      return row.logical(column) ? "1" : "0";
    case 'I':
      // The stored integer is shown as its unsigned 32 bits, so -1 prints as 4294967295.
      return std::to_string(static_cast<uint32_t>(static_cast<int32_t>(row.number(column))));
    case 'T': {  // seconds since 1970
      // The first four bytes are a Julian day number, the next four the milliseconds of that day:
      // day 2440589 with 43200000 gives 86400 + 43200 = 129600.
      const double days = xb::loadLe<uint32_t>(raw.data()) - 2440588.0;
      return numberText(days * 86400 + xb::loadLe<uint32_t>(raw.data() + 4) / 1000.0);
    }
    case 'B':
      return numberText(row.number(column));
    case 'Y':
      return currencyText(xb::loadLe<int64_t>(raw.data()));
    default:
      if (raw.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
      // A date goes through its yyyymmdd text, so it prints as a number such as 20240131.
      return numberText(xb::val(column.type == 'D' ? xb::dtos(row.date(column)) : raw));
  }
}

// Either end of a range may be left out, so "-" means every column, and "B-" runs from B to the
// last. The pointer walk relies on the columns lying side by side in table order; a range whose
// last column stands before its first adds nothing. The result points into the layout, which must
// outlive it.
std::vector<const xb::Column*> chosenColumns(const xb::Layout& layout, std::string_view list) {
  std::vector<const xb::Column*> columns;
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = std::min(list.find(',', start), list.size());
    const std::string_view item = platform::trim(list.substr(start, end - start));
    const size_t dash = item.find('-');
    const std::string_view from = item.substr(0, dash), to = dash == item.npos ? item : item.substr(dash + 1);
    const xb::Column* const last = to.empty() ? &layout.columns().back() : &layout.require(to);
    for (auto* at = from.empty() ? &layout.columns().front() : &layout.require(from); at <= last; ++at) {
      columns.push_back(at);
    }
  }
  return columns;
}

void dumpTable(const fs::path& path, const Options& options) {
  xb::File file = xb::File::open(path);
  // The claim needs the open file, which the next line moves into the TableFile, so it has to come
  // first.
  xb::claimTable(file, false);
  const xb::TableFile dbf(std::move(file), false);
  std::optional<xb::MemoFile> memo;
  if (dbf.layout().hasMemo() && !options.has("nomemo")) {
    memo.emplace(xb::File::open(options.get("memofile", xb::memoPathOf(path))), true);
  }
  const std::vector<const xb::Column*> columns = chosenColumns(dbf.layout(), options.get("fields", "-"));
  const std::string separator = options.get("fs", ":"), undefined = options.get("undef");
  // The hidden null-flags field is printed as one more, empty field.
  const bool hiddenField = dbf.layout().flagsLength() > 0 && !options.has("fields");
  // With two fields a record then reads a:b: before the record separator.
  const std::string ending = (hiddenField ? separator : "") + options.get("rs", "\n");

  dbf.forEachRecord([&](const char* record, uint32_t recno) {
    const xb::Row row(dbf.layout(), record, recno, memo ? &*memo : nullptr);
    if (row.deleted()) return;
    for (size_t i = 0; i < columns.size(); ++i) {
      std::cout << (i > 0 ? separator : "") << fieldText(row, *columns[i], memo.has_value()).value_or(undefined);
    }
    std::cout << ending;
  });
}

// Turns a stored key back into text. The key must come from entries read with this same tag, whose
// pad byte is the one trimmed here. A null key is returned whole for char and as an empty string
// for the other types.
std::string keyText(std::string key, const xb::Tag& tag, const std::string& type) {
  const bool null = tag.header.nullPrefix && key[0] == 0;
  if (type == "char") return null ? key : key.substr(0, key.find_last_not_of(tag.format.pad) + 1);
  if (null) return "";
  // The prefix setting serves as the count of bytes to drop, so a tag without a prefix loses
  // nothing.
  key.erase(0, tag.header.nullPrefix);
  if (key.size() == 4) {  // index_dump's reading: below zero the bits inverted, as of a double
    const uint32_t bits = xb::loadBe<uint32_t>(key.data());
    return std::to_string(bits >> 31 ? bits ^ 0x80000000 : ~bits);
  }
  // A shorter key is filled up with zero bytes at its low end, so that the eight-byte read stays
  // inside the string.
  key.resize(8);
  const auto bits = xb::loadBe<uint64_t>(key.data());
  // Number keys are stored so that they sort as plain bytes: from zero up the sign bit is flipped,
  // below zero every bit is. BFF0000000000000 has the top bit set and becomes 3FF0000000000000,
  // which is 1; 400FFFFFFFFFFFFF is inverted to BFF0000000000000, which is -1.
  const auto number = std::bit_cast<double>(bits >> 63 ? bits ^ uint64_t{1} << 63 : ~bits);
  // The range also keeps the cast to int32_t within bounds; a number outside it is printed as it
  // is.
  const bool day = type == "date" && number >= 1 && number < 1e7;
  return day ? xb::dtos({static_cast<int32_t>(number)}) : numberText(number);
}

void dumpIndex(const fs::path& path, const Options& options) {
  xb::IndexFile index(xb::File::open(path), true);
  if (!options.has("tag")) {
    // The set sorts the names and drops repeats, so the total below counts distinct names.
    std::set<std::string> names;
    for (const xb::Tag& tag : index.tags()) names.insert(tag.definition().name);
    for (const std::string& name : names) std::cout << name << '\n';
    if (options.has("n")) std::cout << "Number of tags: " << names.size() << '\n';
    return;
  }
  const xb::Tag* const found = index.find(options.get("tag"));
  if (!found) xb::raise(xb::err::TagNotFound, path, options.get("tag"));
  const std::string type = options.get("type", "char");
  // Without the table the type of the keys is not known: they are read as their stored bytes, the
  // trail filled with zeros, which suits every tag but text with control characters, and trimmed again.
  xb::Tag tag = *found;
  tag.format.pad = '\0';
  std::vector<xb::IndexEntry> entries;
  try {
    entries = index.entries(tag);
  } catch (const xb::Error& error) {
    // Only text is read a second time, with blanks as the fill. Any other error, or the same one
    // for num or date, goes on to main.
    if (error.number() != xb::err::IndexNotMatch || type != "char") throw;
    tag.format.pad = ' ';
    entries = index.entries(tag);
  }
  for (const xb::IndexEntry& entry : entries) std::cout << keyText(entry.key, tag, type) << ' ' << entry.recno << '\n';
  if (options.has("n")) std::cout << "Total records: " << entries.size() << '\n';
}

void dump(const fs::path& path, const Options& options) {
  const std::string extension = platform::lower(path.extension().string());
  // The extension is looked at before anything else; any other path that is not a folder is read
  // as a table, whatever it is called.
  if (extension == ".cdx" || extension == ".dcx") return dumpIndex(path, options);
  if (!fs::is_directory(path)) return dumpTable(path, options);
  for (const platform::FileInfo& table : platform::listFiles(path, "*.dbf")) dumpTable(table.path, options);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions({argv + 1, argv + argc});
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  int status = 0;
  for (const fs::path& path : options->paths) {
    // Each path has its own try, so one that fails makes the exit status 1 while those after it
    // are still printed. Status 2 is kept for a wrong command line.
    try {
      dump(path, *options);
    } catch (const std::exception& error) {
      std::cerr << "xbdump: " << error.what() << '\n';
      status = 1;
    }
  }
  return status;
}
