// How the rows of a table become the keys of one tag.
#pragma once

#include "xbase/collation.h"
#include "xbase/expression.h"
#include "xbase/index_page.h"

namespace xb {

class KeyMaker {
 public:
  // For a new tag. Raises what Expression raises, 112 for a key that is too long and 1915 for a collation.
  // A candidate tag has no null prefix: it refuses null keys instead.
  KeyMaker(const TagDefinition& definition, const Layout& layout);
  // For a stored tag; 114 when its keys cannot have come from this table.
  KeyMaker(const TreeHeader& stored, const Layout& layout);

  KeyFormat format() const { return {length_, key_.kind() == Value::Kind::Text && !weighted() ? ' ' : '\0'}; }
  bool nullPrefix() const { return nullPrefix_; }
  Value::Kind kind() const { return key_.kind(); }
  // MACHINE for keys that are not text, whatever the tag was asked for.
  Collation collation() const { return collation_; }
  bool readsMemo() const { return key_.readsMemo() || (filter_ && filter_->readsMemo()); }

  // Adds the fields that the key and the filter are made from, unless the key can also come from outside the record
  // (a memo) or be refused (a null in a candidate tag): then false.
  bool addFieldsRead(std::vector<const Column*>& fields, bool& deleted) const;

  bool includes(const Row& row) const { return !filter_ || filter_->holds(row); }
  // Error 1581 for a null key in a candidate tag without a null prefix.
  void appendKey(const Row& row, std::string& to) const;
  // The row's key; nothing when the filter leaves the row out.
  std::optional<std::string> keyOf(const Row& row) const;
  // The key of a value; that of a text is not padded or cut. Error 9 for a value of another type.
  // Of a GENERAL text: the whole key with `whole`, else the primary weights that begin the keys it starts.
  std::string seekKey(const Value& value, bool whole = false) const;

 private:
  size_t valueLength() const;
  void appendValue(const Value& value, std::string& to) const;
  bool integerKey() const { return key_.bareField() && key_.bareField()->type == 'I'; }
  bool weighted() const { return collation_ != Collation::Machine; }

  std::string tagName_;
  Expression key_;
  Collation collation_;
  std::optional<Expression> filter_;
  bool nullPrefix_;
  bool refusesNull_;
  size_t length_;
};

}  // namespace xb
