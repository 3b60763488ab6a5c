// What our own code throws when it cannot go on: a failure that is not the table engine's, with the place that
// raised it, so that a guard or the last handler names that place rather than its own.
#pragma once

#include <stdexcept>
#include <string>

#include "xbase/error.h"

namespace runtime {

class Failure : public std::runtime_error {
 public:
  // `at` names the procedure that throws.
  explicit Failure(const std::string& message, xb::Where at = xb::Where::current())
      : std::runtime_error(message), where_(at) {}

  const xb::Where& where() const { return where_; }

 private:
  xb::Where where_;
};

}  // namespace runtime
