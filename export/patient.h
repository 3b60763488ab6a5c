// The patient export: one patient of VPatient with its history entries, relations, frames on approval and patient
// flags, also run alone by the program patrelay for one patient.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"
#include "runtime/errors.h"

namespace exporter {

struct PatientSending {
  bool deletion = false;     // the cloud is told of a deleted patient; the row's fields stay as they are
  bool deletesCopy = false;  // the local copy goes after an accepted post too
};

// Sends a waiting patient, known to the cloud or not; a blank location takes the all-locations cloud settings.
// Afterwards the patient on which VPatient stands has its VPatFlag row, and VPatFlag stands on it.
Outcome exportPatient(runtime::Context& ctx, std::string_view location, std::string_view reference,
                      PatientSending sending = {});

// The same, false only when the export failed. The location "Empty" stands for a blank one.
bool patrelay(runtime::Context& ctx, std::string_view location, std::string_view reference, bool deletion = false,
              bool deletesCopy = false);

// log\PatientUpdateLog.txt; the patient export has no error flag.
void vWriteLog3(runtime::Context& ctx, const std::string& text);

// The program patrelay: a location ("Empty" for a blank one), a patient reference and "T" or "F" for a deletion.
// The local copy stays. False for words that are not such a command line, which sends nothing.
bool patrelayMain(runtime::Context& ctx, runtime::Words words);

}  // namespace exporter
