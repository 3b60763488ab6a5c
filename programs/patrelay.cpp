// Sends one patient to the cloud, as the main program asks after marking it for upload:
//   patrelay LOCATION REFERENCE T|F
// with "Empty" for a blank location and T for a deletion. The copy of what was sent stays in syncwell\patient.
#include "export/patient.h"
#include "programs/start.h"

int main(int argc, char** argv) {
  return programs::start(programs::commandWords(argc, argv), exporter::patrelayMain, exporter::kPatrelayUsage);
}
