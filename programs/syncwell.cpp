// The cloud connector: one pass over the practice's locations for each start. It takes no arguments.
#include "connector/pass.h"
#include "programs/start.h"

int main(int argc, char** argv) {
  return programs::start(programs::commandWords(argc, argv), connector::syncwellMain, connector::kSyncwellUsage);
}
