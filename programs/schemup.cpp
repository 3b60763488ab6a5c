// The database updater: run once after a release has been copied into the program folder. It takes no arguments.
#include "programs/start.h"
#include "updater/run.h"

int main(int argc, char** argv) {
  return programs::start(programs::commandWords(argc, argv), updater::schemupMain, updater::kSchemupUsage);
}
