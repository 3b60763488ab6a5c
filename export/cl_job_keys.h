// The keys of a contact-lens job record. The import applies records through the same table, and the cloud expects
// its misspellings and the two cloud identifiers as they are keyed here.
#pragma once

#include "export/kind.h"

namespace exporter {

extern const KeyTable kClJobKeys;  // vc6Order, "XX" for a field without a key

}  // namespace exporter
