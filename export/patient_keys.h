// The keys of a patient record. They bind both directions.
#pragma once

#include "export/kind.h"

namespace exporter {

extern const KeyTable kPatientKeys;  // VPatient

}  // namespace exporter
