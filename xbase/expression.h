// xBase expressions over the fields of one table: parsed and type-checked once, then
// evaluated for any number of rows, from any number of threads.
//
//   operands   fields, numbers, "text", 'text', [text], .T., .F.
//   operators  + - * /   = == <> != # < <= > >=   NOT .NOT. !   AND .AND.   OR .OR.
//   functions  ALLTRIM AT DELETED DTOS EMPTY IIF LOWER PADR SOUNDEX STR SUBSTR UPPER VAL
//
// A name is a function only before "(", so fields may be called desc, order, date or key.
#pragma once

#include <memory>
#include <optional>

#include "xbase/row.h"

namespace xb {

struct Term;

class Expression {
 public:
  // Raises 10 (syntax), 12 (unknown field), 9 or 11 (operand types) or 1001 (unknown function).
  // The layout must outlive the expression.
  Expression(std::string_view text, const Layout& layout);

  Value::Kind kind() const;
  // Of a text: the most characters that it can have, and whether it always has that many.
  int width() const;
  bool fixedWidth() const;
  bool nullable() const;
  bool readsMemo() const;
  const Column* bareField() const;  // when the expression is one field and nothing else
  // Adds the fields that the value is made from; `deleted` becomes true when it asks whether the row is deleted.
  void addFieldsRead(std::vector<const Column*>& fields, bool& deleted) const;

  // `exact` is the rule of text comparisons (see textEquals).
  Value evaluate(const Row& row, bool exact = false) const;
  bool holds(const Row& row, bool exact = false) const;  // of a logical; false for null
  // Of a text, as a key holds it (V fields at their full width): appends it, or returns false for null.
  bool appendKeyText(const Row& row, std::string& to) const;

 private:
  std::shared_ptr<const Term> root_;
};

}  // namespace xb
