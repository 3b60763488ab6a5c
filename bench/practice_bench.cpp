// Every test builds a practice folder of its own, so ten tables must take under 35 ms.
#include <benchmark/benchmark.h>

#include "testkit/practice.h"

namespace {

// With vDefault and vIX, ten tables; the widest of the database are among them.
void PracticeOfTenTables(benchmark::State& state) {
  for (auto _ : state) {
    const testkit::Practice practice(
        {.tables = {"VPatient", "vAccount", "vAccItem", "vCode", "vDoctor", "vSpec", "vConSpec", "vsftpcfg"}});
  }
  state.counters["target_ms"] = 35;  // scripts/bench holds the time beside it
}
BENCHMARK(PracticeOfTenTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
