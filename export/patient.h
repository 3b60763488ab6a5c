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

// Its command line and what it does.
inline constexpr char kPatrelayUsage[] =
    "patrelay LOCATION REFERENCE T|F\n"
    "Sends one waiting patient to the cloud, as the main program asks after a change: the location's code (Empty "
    "for a blank one), the patient's reference, and T for a deletion or F. It logs to log\\PatientUpdateLog.txt in "
    "the program folder; the copy of what it sent stays below syncwell\\patient. Exit codes: 0 whether or not the "
    "cloud took the patient; 1 any other command line, which sends nothing; 2 an error ended it, or a wrong word.";

}  // namespace exporter
