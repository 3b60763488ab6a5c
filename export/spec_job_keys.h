// The keys of a spectacle job record. The import applies records through the same tables, and the cloud expects
// their misspellings.
#pragma once

#include "export/kind.h"

namespace exporter {

extern const KeyTable kSpecJobKeys;     // vSpec, "sp_"
extern const KeyTable kSpecJob1Keys;    // vSpec1, "sp1_"
extern const KeyTable kSpecStatusKeys;  // vSpecStatus, "st_", in "spec_status"

}  // namespace exporter
