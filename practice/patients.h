// Finders of patients and of their flag rows. Each opens its table when it is not open, under its fixed alias, and
// leaves it selected and standing on the row found.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// `vp` on the patient, deleted rows hidden; past the last row when missing. A table that cannot be opened sets
// ferror_. The location is not used.
bool vpatset(Context& ctx, std::string_view patient, std::string_view location = {});

// `vpf` on the patient's flag row, which is added when missing (and committed to disk with `flush`). False only when
// the table cannot be opened.
bool vvpfset(Context& ctx, std::string_view patient, std::string_view location = {}, bool flush = false);

}  // namespace practice
