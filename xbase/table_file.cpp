/*
 * Turns lists of fields into header bytes and back, and reads and writes rows at the places that
 * the header gives them. A file is claimed first; the constructor then parses the header and
 * checks the stored count against the file size. A shared handle reads the count anew from the
 * header, while an exclusive one goes by its own. The methods that write take no locks, so their
 * caller must hold them. append notes what it is about to replace, and withdrawLast uses that note
 * up to undo the last append, and that one only.
 */
#include "xbase/table_file.h"

#include <cstring>

#include <cassert>
#include <ctime>
#include <set>
#include <utility>

#include "xbase/error.h"

namespace xb {
namespace {

using namespace dbf;

constexpr size_t kShortName = 10;
constexpr size_t kLongName = 128;
constexpr size_t kMaxFields = 255;
enum TableFlag { HasIndex = 1, HasMemo = 2, IsContainer = 4 };
enum FieldFlag { Hidden = 1, Nullable = 2, Binary = 4, AutoIncrement = 8 };

// The binary flag is a choice (NOCPTRANS) for the first types, and always set in the file for the others.
constexpr std::string_view kTranslatedTypes = "CVM", kBinaryTypes = "IYBTQW";

// Just above every byte that the main program locks.
constexpr LockRange kOpenLock{0x7FFFFFFF};
// The main program knows nothing of that byte, so an exclusive open takes all of its lock bytes as well.
constexpr LockRange kEveryLock{0x40000000, 0x40000000};

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// 0 for the types whose length is chosen.
int fixedLength(char type) { return isOneOf(type, "YBDT") ? 8 : isOneOf(type, "IMGW") ? 4 : type == 'L'; }

// Asks only for what laying out the rows needs; creatable asks more of a new field. The length
// must be above 0 because an unknown type has a fixedLength of 0, which a length of 0 would match.
bool readable(const Field& field) {
  return isOneOf(field.type, "CVQNF") ? field.length > 0 : field.length > 0 && field.length == fixedLength(field.type);
}

bool creatable(const Field& field) {
  const auto nameCharacter = [](uint8_t c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  const bool digits = isOneOf(field.type, "NF");
  return readable(field) && !field.name.empty() && field.name.size() <= kLongName &&
         std::all_of(field.name.begin(), field.name.end(), nameCharacter) && field.length <= (digits ? 20 : 254) &&
         field.decimals >= 0 && field.decimals < (digits ? field.length : 19) && field.autoStep >= 0 &&
         field.autoStep <= (field.type == 'I' ? 255 : 0);
}

// Long names are cut; where two then agree, the later one ends in a number.
std::string shortName(const std::string& name, std::set<std::string>& taken) {
  // CUSTOMERNAME becomes CUSTOMERNA; CUSTOMERNAMES after it finds that taken and becomes
  // CUSTOMERN2. A longer number takes more letters away, so the result stays within ten.
  std::string candidate = name.substr(0, kShortName);
  for (int number = 2; !taken.insert(candidate).second; ++number) {
    const std::string suffix = std::to_string(number);
    candidate = name.substr(0, kShortName - suffix.size()) + suffix;
  }
  return candidate;
}

std::string descriptor(const std::string& name, const Column& column, int flags) {
  std::string bytes(kBlock, '\0');
  name.copy(bytes.data(), kShortName);
  bytes[kTypeAt] = column.type;
  storeLe<uint32_t>(&bytes[kOffsetAt], column.offset);
  bytes[kLengthAt] = static_cast<char>(column.length);
  bytes[kDecimalsAt] = static_cast<char>(column.decimals);
  bytes[kFieldFlagsAt] = static_cast<char>(flags);
  storeLe(&bytes[kAutoNextAt], column.autoNext);
  bytes[kAutoStepAt] = static_cast<char>(column.autoStep);
  return bytes;
}

std::string untilNul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

Field parseDescriptor(std::string_view bytes) {
  Field field{upper(untilNul(bytes.substr(0, kShortName + 1))), bytes[kTypeAt], static_cast<uint8_t>(bytes[kLengthAt]),
              static_cast<uint8_t>(bytes[kDecimalsAt])};
  field.nullable = bytes[kFieldFlagsAt] & Nullable;
  field.binary = (bytes[kFieldFlagsAt] & Binary) && isOneOf(field.type, kTranslatedTypes);
  if ((bytes[kFieldFlagsAt] & AutoIncrement) && field.type == 'I') {
    field.autoNext = loadLe<int32_t>(&bytes[kAutoNextAt]);
    field.autoStep = static_cast<uint8_t>(bytes[kAutoStepAt]);
  }
  return field;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<char>(local.tm_year % 100), static_cast<char>(local.tm_mon + 1),
          static_cast<char>(local.tm_mday)};
}

// The type of the number decides how many bytes are written. setHasIndex spells out uint8_t
// because its expression is an int, which would run over the three bytes after the flags.
template <class T>
void writeNumber(File& file, uint64_t offset, T number) {
  char bytes[sizeof number];
  storeLe(bytes, number);
  file.write(offset, {bytes, sizeof bytes});
}

template <class T>
T readNumber(const File& file, uint64_t offset) {
  char bytes[sizeof(T)];
  if (file.read(offset, bytes, sizeof bytes) != sizeof bytes) raise(err::TableCorrupt, file.path(), "read header");
  return loadLe<T>(bytes);
}

// The first block belongs to no field, and _NullFlags stands behind all the others, so a field's
// index gives the place of its descriptor.
uint64_t autoNextOffset(size_t fieldIndex) { return kBlock * (1 + fieldIndex) + kAutoNextAt; }

}  // namespace

std::vector<Field> normalised(std::vector<Field> fields) {
  if (fields.empty() || fields.size() > kMaxFields) {
    raise(err::InvalidField, {}, "a table has 1 to 255 fields", fields.empty() ? "" : fields.back().name);
  }
  std::set<std::string> names;
  for (Field& field : fields) {
    field.name = upper(field.name);
    if (const int length = fixedLength(field.type)) field.length = length;
    if (!isOneOf(field.type, "NFB")) field.decimals = field.type == 'Y' ? 4 : 0;
    field.binary = field.binary && isOneOf(field.type, kTranslatedTypes);
    if (field.autoStep == 0) field.autoNext = 0;
    if (!creatable(field) || !names.insert(field.name).second) raise(err::InvalidField, {}, "create", field.name);
  }
  return fields;
}

std::string TableHeader::encode() const {
  const Layout layout(fields);
  std::string bytes(kBlock, '\0');
  char version = 0x30;
  std::set<std::string> taken;
  for (const Column& column : layout.columns()) {
    // The highest mark that any column asks for wins: an auto-increment field alone gives 0x31,
    // with a V field beside it 0x32.
    version = std::max<char>(version, isOneOf(column.type, "VQW") ? 0x32 : column.autoStep ? 0x31 : 0x30);
    const bool binary = column.binary || isOneOf(column.type, kBinaryTypes);
    bytes += descriptor(shortName(column.name, taken), column,
                        column.nullable * Nullable | binary * Binary | (column.autoStep ? AutoIncrement : 0));
  }
  if (layout.flagsLength() > 0) {
    bytes += descriptor("_NullFlags", {{"", '0', layout.flagsLength()}, layout.flagsOffset()}, Hidden | Binary);
  }
  bytes += kFieldsEnd;
  // Cut so that at least one NUL ends it, and padded to exactly kBacklinkSize bytes, which
  // parseHeader insists on.
  bytes += backlink.substr(0, kBacklinkSize - 1);
  bytes.append(kBacklinkSize - std::min(backlink.size(), kBacklinkSize - 1), '\0');

  bytes[0] = version;
  today().copy(&bytes[kDateAt], 3);
  storeLe(&bytes[kHeaderLengthAt], static_cast<uint16_t>(bytes.size()));
  storeLe(&bytes[kRecordLengthAt], static_cast<uint16_t>(layout.recordLength()));
  bytes[kTableFlagsAt] =
      static_cast<char>(hasIndex * HasIndex | layout.hasMemo() * HasMemo | isContainer * IsContainer);
  bytes[kCodePageAt] = static_cast<char>(codePageMark);
  return bytes;
}

// A shared handle locks the one byte 0x7FFFFFFF, an exclusive one 0x40000000 to 0x7FFFFFFF. The
// two meet in that byte, so either keeps the other out, while shared handles get along. The lock
// is left standing for the handle's use.
void claimTable(const File& file, bool exclusive) {
  const bool got = exclusive ? file.lock(kEveryLock, LockKind::Exclusive) : file.lock(kOpenLock, LockKind::Shared);
  // A file that lost its name since it was opened has just been replaced by its exclusive holder.
  if (got && file.isAt(file.path())) return;
  raise(exclusive ? err::FileAccessDenied : err::FileInUse, file.path(), "open");
}

// Expects a file that claimTable has claimed. checkSize needs the header and record lengths that
// parseHeader finds.
TableFile::TableFile(File file, bool exclusive) : file_(std::move(file)), exclusive_(exclusive) {
  if (exclusive_) file_.holdAlone();
  parseHeader();
  checkSize();
}

void TableFile::parseHeader() {
  const auto check = [&](bool sound) {
    if (!sound) raise(err::NotATable, file_.path(), "open");
  };
  const std::string start = file_.read(0, kBlock);
  check(start.size() == kBlock && start[0] >= 0x30 && start[0] <= 0x32);
  headerLength_ = loadLe<uint16_t>(&start[kHeaderLengthAt]);
  const std::string bytes = file_.read(0, headerLength_);
  check(bytes.size() == headerLength_);

  size_t at = kBlock;
  // The bound also keeps the look at the byte behind the descriptor, two lines on, inside the
  // header.
  for (; at + kBlock < bytes.size() && bytes[at] != kFieldsEnd; at += kBlock) {
    Field field = parseDescriptor(std::string_view(bytes).substr(at, kBlock));
    if (field.type == '0' && bytes[at + kBlock] == kFieldsEnd) continue;  // _NullFlags
    check(readable(field));
    header_.fields.push_back(std::move(field));
  }
  check(at < bytes.size() && bytes[at] == kFieldsEnd && !header_.fields.empty());
  // The fields and the backlink area make the whole header: a length that says otherwise would put every row
  // at the wrong offset.
  check(headerLength_ == at + 1 + kBacklinkSize);
  layout_ = Layout(header_.fields);
  check(layout_.recordLength() == loadLe<uint16_t>(&start[kRecordLengthAt]));

  backlinkAt_ = at + 1;
  header_.backlink = untilNul(std::string_view(bytes).substr(backlinkAt_, kBacklinkSize));
  header_.hasIndex = start[kTableFlagsAt] & HasIndex;
  header_.isContainer = start[kTableFlagsAt] & IsContainer;
  header_.codePageMark = start[kCodePageAt];
}

void TableFile::checkSize() {
  // Others may be appending, so the count is read on both sides of the size. One row beyond the
  // count is an append under way or cut off; more are rows that the header has lost.
  const auto matches = [&] {
    count_ = storedCount();
    // The division drops the end mark: 531 bytes with a header of 500 and rows of 10 make 3 rows.
    const uint64_t rows = (file_.size() - headerLength_) / layout_.recordLength();
    return count_ <= rows && rows <= uint64_t{storedCount()} + 1;
  };
  if (matches()) return;
  // Table appends to a shared table under this lock, taken exclusively, so a mismatch that is
  // still there once we have it is no such append under way.
  const ScopedLock lock(exclusive_ ? nullptr : &file_, kHeaderLock, LockKind::Shared, std::chrono::seconds(2));
  if (!matches()) raise(err::TableCorrupt, file_.path(), "open");
}

// Names beyond ten letters live in memory only; the file keeps the cut ones. The list must be in
// the order of the header's fields and no longer than it.
void TableFile::useNamesOf(const std::vector<Field>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) header_.fields[i].name = fields[i].name;
  layout_ = Layout(header_.fields);
}

// The counters move on in the file as rows are appended, also by others, while those in header_
// date from the open.
std::vector<Field> TableFile::currentFields() const {
  std::vector<Field> fields = header_.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].autoStep) fields[i].autoNext = readNumber<int32_t>(file_, autoNextOffset(i));
  }
  return fields;
}

void TableFile::setHasIndex(bool hasIndex) {
  if (header_.hasIndex == hasIndex) return;
  const auto flags = readNumber<uint8_t>(file_, kTableFlagsAt);
  writeNumber<uint8_t>(file_, kTableFlagsAt, (flags & ~HasIndex) | hasIndex * HasIndex);
  header_.hasIndex = hasIndex;
}

// Starts from the bytes in the file, so that the cut names and the auto-increment counters come
// along as they stand now.
std::string TableFile::headerFor(uint32_t count, bool hasIndex, bool keepBacklink) const {
  std::string bytes = file_.read(0, headerLength_);
  today().copy(&bytes[kDateAt], 3);
  storeLe(&bytes[kCountAt], count);
  bytes[kTableFlagsAt] = static_cast<char>((bytes[kTableFlagsAt] & ~HasIndex) | hasIndex * HasIndex);
  if (!keepBacklink) std::fill(bytes.begin() + backlinkAt_, bytes.end(), '\0');
  return bytes;
}

uint32_t TableFile::storedCount() const { return readNumber<uint32_t>(file_, kCountAt); }

// Others may append to a shared table. append goes by count_, so there this must be called first,
// under the header lock.
uint32_t TableFile::count() {
  if (!exclusive_) count_ = storedCount();
  return count_;
}

void TableFile::read(uint32_t recno, uint32_t rows, char* to) const {
  const size_t size = size_t{rows} * layout_.recordLength();
  if (file_.read(offsetOf(recno), to, size) != size) raise(err::TableCorrupt, file_.path(), "read");
}

// Others write rows in place under their record locks, so each row is read until two reads of it agree. A row
// that agrees is settled; only the span of those that do not is read again.
void TableFile::readUnlocked(uint32_t recno, uint32_t rows, char* to, char* spare) const {
  read(recno, rows, to);
  if (exclusive_) return;
  const size_t length = layout_.recordLength();
  std::vector<bool> settled;
  for (uint32_t low = 0, high = rows, attempt = 0; attempt < kMaxRereads; ++attempt) {
    // Lock bytes run downwards as record numbers rise, so the range starts at the byte of the last
    // row.
    const LockRange locks{recordLock(recno + high - 1).start, high - low};
    writers_.waitOut(file_, locks);
    const size_t span = (high - low) * length;
    // The second look at rows that nobody changed compares them where the file's view has them, copying nothing.
    if (settled.empty() && file_.holds(offsetOf(recno), to, span)) return;
    read(recno + low, high - low, spare + low * length);
    if (settled.empty() && std::memcmp(to, spare, span) == 0) return;
    settled.resize(rows, true);
    uint32_t nextLow = high, nextHigh = low;
    for (uint32_t i = low; i < high; ++i) {
      // The resize above marked every row as settled, which means something only from the second
      // round on; the first compares them all.
      if (settled[i] && attempt > 0) continue;
      char* const mine = to + i * length;
      const char* const again = spare + i * length;
      settled[i] = std::memcmp(mine, again, length) == 0;
      if (settled[i]) continue;
      std::memcpy(mine, again, length);
      nextLow = std::min(nextLow, i);
      nextHigh = i + 1;
    }
    if (nextLow >= nextHigh) return;
    // If rows 1 and 3 out of 0 to 4 differed, the next round reads 1 to 3 and passes over 2.
    low = nextLow;
    high = nextHigh;
  }
  raise(err::RecordInUse, file_.path(), "read");
}

void TableFile::stampDate() {
  if (!stamped_) file_.write(kDateAt, today());
  stamped_ = true;
}

void TableFile::write(uint32_t recno, std::string_view record) {
  stampDate();
  file_.write(offsetOf(recno), record);
}

void TableFile::assignAutoValues(std::string& record) {
  for (size_t i = 0; i < layout_.columns().size(); ++i) {
    const Column& column = layout_.columns()[i];
    if (column.autoStep == 0) continue;
    const auto next = readNumber<int32_t>(file_, autoNextOffset(i));
    const auto given = loadLe<int32_t>(&record[column.offset]);
    // A 0 stands for no value given. With a counter of 7 and a step of 2, a 0 becomes 7 and the
    // counter 9; a given 20 stays and moves the counter to 22; a given 3 stays and leaves it at 7.
    const int32_t value = given != 0 ? given : next;
    storeLe(&record[column.offset], value);
    // Added as unsigned, since a signed sum beyond the largest int32 would be undefined.
    if (value >= next) writeNumber<uint32_t>(file_, autoNextOffset(i), static_cast<uint32_t>(value) + column.autoStep);
  }
}

void TableFile::append(std::string record) {
  // Until the old bytes are noted below, withdrawLast must find nothing to undo.
  appended_.reset();
  if (count_ >= fileLock().length) raise(err::FileTooLarge, file_.path(), "append");
  const uint64_t at = offsetOf(count_ + 1);
  // After an append that left its mark as the last byte of an exclusive file, the size is known
  // without asking. The flag is cleared at once, so that a failure below makes the next append ask
  // again.
  const bool ownEnd = std::exchange(endsWithOwnMark_, false);
  const uint64_t size = ownEnd ? at + 1 : file_.size();
  if (!exclusive_ && size < at) raise(err::TableCorrupt, file_.path(), "append");
  record += kEndMark;
  // Only the bytes that are there: a read past the end costs a second call.
  const size_t there = size > at ? static_cast<size_t>(std::min<uint64_t>(record.size(), size - at)) : 0;
  appended_ = Appended{size, ownEnd ? std::string(1, kEndMark) : file_.read(at, there)};
  write(count_ + 1, record);
  // The count follows the row, so a reader does not count a row that is not there yet. A run cut
  // off in between leaves one row too many, which checkSize accepts.
  writeNumber(file_, kCountAt, count_ + 1);
  ++count_;
  appended_->counted = true;
  endsWithOwnMark_ = exclusive_ && size <= at + record.size();
}

void TableFile::withdrawLast() {
  if (!appended_) return;
  const Appended appended = std::move(*appended_);
  appended_.reset();
  endsWithOwnMark_ = false;
  // The count goes back before the bytes do, so that the header does not count a row already
  // overwritten.
  if (appended.counted) {
    assert(count_ > 0);
    writeNumber(file_, kCountAt, count_ - 1);
    --count_;
  }
  // Whether it was counted or not, the row is now number count_ + 1. For one of 50 bytes at 1000
  // in a file of 1001, the old end mark goes back to 1000 and the file is cut from 1051 to 1001.
  file_.write(offsetOf(count_ + 1), appended.replaced);
  if (file_.size() > appended.size) file_.truncate(appended.size);
}

// One lock byte for each possible record, directly below the header lock; append takes the number
// as its limit. A header of 296 bytes and rows of 99 give (2147483648 - 296 - 2) / 100 = 21474833
// records.
LockRange TableFile::fileLock() const {
  const uint64_t records = ((uint64_t{1} << 31) - headerLength_ - 2) / (layout_.recordLength() + 1);
  return {kHeaderLock.start - records, records};
}

}  // namespace xb
