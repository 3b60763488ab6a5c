// Opening a table whose structural index keeps it closed: the second try leaves the index closed.
#pragma once

#include <span>
#include <string_view>

#include "xbase/error.h"
#include "xbase/session.h"

namespace xb {

// A structural index that is missing (1707).
inline constexpr int kMissingIndex[] = {err::StructuralCdxMissing};
// The errors of an index that cannot be opened: missing (1707), naming a field the table lacks (19), or damaged (114).
inline constexpr int kIndexOpenErrors[] = {err::StructuralCdxMissing, err::IndexFileMismatch, err::IndexNotMatch};

struct IndexlessOpen {
  WorkArea& area;
  int indexError = 0;  // the error that kept the index closed; 0 when it is open
};

// Opens the table; when that fails with one of `indexErrors`, opens it again without the index. Any other failure is
// thrown, as is one of the second open.
IndexlessOpen useWithOrWithoutIndex(Session& session, std::string_view table, OpenOptions options,
                                    std::span<const int> indexErrors = kMissingIndex, Where at = Where::current());

}  // namespace xb
