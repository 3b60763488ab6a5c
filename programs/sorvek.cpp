// The reindex program: checks every table and rebuilds the index tags of the selected ones. Up to four words: the
// table selection, "PACK", "NO" and "YES".
#include "programs/start.h"
#include "reindex/run.h"

int main(int argc, char** argv) {
  return programs::start(programs::commandWords(argc, argv), reindex::sorvekMain, reindex::kSorvekUsage);
}
