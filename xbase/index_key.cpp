/*
 * Turns rows into byte strings whose plain byte order is the order of the key values. The
 * constructors fix the collation, the null prefix and the length; after that nothing changes.
 * `keyOf` asks the filter first and lets `appendKey` write the prefix and the value, while
 * `seekKey` encodes a sought value the same way, so a change to one encoding must be made in both
 * paths.
 */
#include "xbase/index_key.h"

#include "xbase/error.h"

namespace xb {
namespace {

// Stands before each value that is not null. A null key is all zeros, so it sorts ahead of them.
constexpr char kNotNull = '\x80';

// With the highest byte first, comparing bytes gives the same order as comparing the unsigned
// numbers.
template <class T>
void appendBigEndian(T bits, std::string& to) {
  char bytes[sizeof bits];
  storeBe(bytes, bits);
  to.append(bytes, sizeof bytes);
}

// The double's bits, changed so that they sort as bytes.
void appendOrdered(double number, std::string& to) {
  const auto bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);
  // Setting the sign bit lifts positive numbers above negative ones, and inverting a negative
  // number makes the larger magnitude sort lower. The first bytes of 1.0 go from 3F F0 to BF F0,
  // those of -1.0 from BF F0 to 40 0F, and those of -2.0 from C0 00 to 3F FF.
  appendBigEndian<uint64_t>(number < 0 ? ~bits : bits | uint64_t{1} << 63, to);
}

// Collations weigh text only; keys of other types stay as they are.
Collation collationOf(const TagDefinition& definition, const Expression& key) {
  // Looked up whatever the key's type, so that an unknown name is refused for a numeric key too.
  const Collation collation = collationNamed(definition.collation, "tag " + definition.name);
  return key.kind() == Value::Kind::Text ? collation : Collation::Machine;
}

std::optional<Expression> filterOf(const TagDefinition& definition, const Layout& layout) {
  if (definition.filter.empty()) return std::nullopt;
  Expression filter(definition.filter, layout);
  if (filter.kind() != Value::Kind::Logical) raise(err::DataTypeMismatch, {}, "tag " + definition.name);
  return filter;
}

}  // namespace

// Members are initialised in the order of their declaration: `length_` comes last because
// `valueLength` reads `key_` and `collation_`.
KeyMaker::KeyMaker(const TagDefinition& definition, const Layout& layout)
    : tagName_(definition.name),
      key_(definition.key, layout),
      collation_(collationOf(definition, key_)),
      filter_(filterOf(definition, layout)),
      nullPrefix_(key_.nullable() && !definition.candidate),
      refusesNull_(definition.candidate),
      length_(nullPrefix_ + valueLength()) {
  if (valueLength() == 0 || length_ > kMaxKeyLength) raise(err::InvalidKeyLength, {}, "tag " + definition.name);
}

KeyMaker::KeyMaker(const TreeHeader& stored, const Layout& layout)
    : tagName_(stored.definition.name),
      key_(stored.definition.key, layout),
      collation_(collationOf(stored.definition, key_)),
      filter_(filterOf(stored.definition, layout)),
      nullPrefix_(stored.nullPrefix),
      refusesNull_(stored.definition.candidate && !stored.nullPrefix),
      length_(stored.keyLength) {
  // A text of varying width was as long as the row it was first made from, but never longer than it can get.
  const bool lengthKnown = key_.kind() != Value::Kind::Text || key_.fixedWidth();
  // A nullable number with a prefix must be stored with exactly 9 bytes. A varying text of at most
  // 20 bytes, without prefix or weights, may be stored with 12 but not with 21.
  if (lengthKnown ? length_ != nullPrefix_ + valueLength() : length_ > nullPrefix_ + valueLength()) {
    raise(err::IndexNotMatch, {}, "tag " + stored.definition.name);
  }
}

size_t KeyMaker::valueLength() const {
  // A weighted key gets room for two bytes for each byte of text width.
  if (key_.kind() == Value::Kind::Text) return key_.width() * (weighted() ? 2 : 1);
  return key_.kind() == Value::Kind::Logical ? 1 : integerKey() ? 4 : 8;
}

void KeyMaker::appendValue(const Value& value, std::string& to) const {
  switch (key_.kind()) {
    case Value::Kind::Text:
      to += value.text();
      break;
    case Value::Kind::Logical:
      to += value.logical() ? 'T' : 'F';
      break;
    case Value::Kind::Date:
      appendOrdered(value.date().jd, to);
      break;
    case Value::Kind::DateTime:
      // The time becomes a fraction of the day: noon is 43200000 ms, or 0.5.
      appendOrdered(value.dateTime().jd + value.dateTime().ms / 86400000.0, to);
      break;
    default:
      if (!integerKey()) return appendOrdered(value.number(), to);
      // Adding 2^31 makes the signed range unsigned: -2147483648 becomes 0 and 5 becomes 80 00 00
      // 05. The limits matter for `seekKey`, whose value can lie outside the range, where the cast
      // would be undefined.
      appendBigEndian(static_cast<uint32_t>(std::min(4294967295.0, std::max(0.0, value.number() + 2147483648.0))), to);
  }
}

void KeyMaker::appendKey(const Row& row, std::string& to) const {
  // `to` may already hold other keys, so lengths count from here, and a refused null takes its
  // partial key away again.
  const size_t start = to.size();
  if (nullPrefix_) to += kNotNull;
  bool null = false;
  if (weighted()) {
    std::string text;
    null = !key_.appendKeyText(row, text);
    appendGeneralKey(text, length_ - nullPrefix_, to);
  } else if (key_.kind() == Value::Kind::Text) {
    null = !key_.appendKeyText(row, to);
  } else {
    const Value value = key_.evaluate(row);
    null = value.isNull();
    appendValue(value, to);
  }
  if (null && refusesNull_) {
    to.resize(start);
    raise(err::NullNotAllowed, {}, "tag " + tagName_, key_.bareField() ? key_.bareField()->name : tagName_);
  }
  if (null && nullPrefix_) {
    // The prefix is replaced as well, which makes the whole key zeros.
    to.resize(start);
    to.append(length_, '\0');
  } else if (to.size() != start + length_) {
    // Fills a short text with spaces and cuts a long one, so that each key has exactly `length_`
    // bytes.
    to.resize(start + length_, ' ');
  }
}

bool KeyMaker::addFieldsRead(std::vector<const Column*>& fields, bool& deleted) const {
  // A null in a candidate key must reach `appendKey` to be refused, so comparing record bytes
  // cannot stand in for making the key.
  if (readsMemo() || (refusesNull_ && key_.nullable())) return false;
  key_.addFieldsRead(fields, deleted);
  if (filter_) filter_->addFieldsRead(fields, deleted);
  return true;
}

std::optional<std::string> KeyMaker::keyOf(const Row& row) const {
  if (!includes(row)) return std::nullopt;
  std::string key;
  appendKey(row, key);
  return key;
}

std::string KeyMaker::seekKey(const Value& value, bool whole) const {
  if (value.isNull()) return std::string(length_, '\0');
  if (!interchangeable(value.kind(), key_.kind())) raise(err::DataTypeMismatch, {}, "seek");
  std::string key(nullPrefix_, kNotNull);
  if (weighted()) {
    if (whole) {
      appendGeneralKey(value.text(), length_ - nullPrefix_, key);
    } else {
      key += generalPrimaries(value.text());
      // Cut to the key length but not filled up, so that it stays a beginning of the keys sought.
      key.resize(std::min(key.size(), length_));
    }
    return key;
  }
  appendValue(value, key);
  // No integer key equals a fraction or a number out of range; a key that is too long matches none.
  if (integerKey() && loadBe<uint32_t>(&key[nullPrefix_]) - 2147483648.0 != value.number()) key += '\xFF';
  return key;
}

}  // namespace xb
