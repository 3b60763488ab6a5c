// The six kinds of cloud records that the connector imports, as data.
#pragma once

#include "import/frame.h"

namespace importer {

extern const Kind kPatientKind;
extern const Kind kConsultKind;
extern const Kind kSpecJobKind;
extern const Kind kCLJobKind;
extern const Kind kBillingKind;  // bills and counter sales
extern const Kind kPaymentKind;

}  // namespace importer
