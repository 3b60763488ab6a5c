// The keys of a consult record, one table for each table whose rows make it up. The first four share the top level
// of the record, where some keys are filled by more than one field; the last two are the keys of array elements.
#pragma once

#include "export/kind.h"

namespace exporter {

extern const KeyTable kConsultKeys;   // vConsult, "vc_"
extern const KeyTable kConSpecKeys;   // vConSpec, "vcsp_"
extern const KeyTable kConSpec1Keys;  // vConSpec1, "vcsp1_"
extern const KeyTable kC6ConKeys;     // vc6Con, "c6_"
extern const KeyTable kKReadKeys;     // vKRead, "kr_", in "keratometry"
extern const KeyTable kTPresKeys;     // vTPres, "tp_", in "therapeutic_rx"

}  // namespace exporter
