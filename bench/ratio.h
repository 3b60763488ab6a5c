// Speed targets are ratios: our work against a peer's, measured in turns in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace bench {

inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both functions return the seconds that count. Reports the peer's time, our time divided
// by it, and the most that this ratio should be. Register the benchmark with RATIO_BENCHMARK.
inline void compare(benchmark::State& state, double target, const std::function<double()>& ours,
                    const std::function<double()>& peer) {
  double ourTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    peerTotal += peer();
    const double seconds = ours();
    state.SetIterationTime(seconds);
    ourTotal += seconds;
  }
  state.counters["peer_ms"] = peerTotal * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = ourTotal / peerTotal;
  state.counters["target"] = target;
}

// The same, where our time may exceed the peer's by a fixed allowance: the target is the ratio that the allowance
// gives against the peer's mean time. Also reports our time beyond the peer's per unit of work, in ms.
inline void compareWithAllowance(benchmark::State& state, double allowanceSeconds, int units,
                                 const std::function<double()>& ours, const std::function<double()>& peer) {
  compare(state, 0, ours, peer);
  const double peerSeconds = state.counters["peer_ms"] / 1000;
  const double ourSeconds = state.counters["ratio"] * peerSeconds;
  state.counters["target"] = 1 + allowanceSeconds / peerSeconds;
  state.counters["local_ms_per_unit"] = (ourSeconds - peerSeconds) * 1000 / units;
}

}  // namespace bench

#define RATIO_BENCHMARK(name, turns) BENCHMARK(name)->UseManualTime()->Iterations(turns)->Unit(benchmark::kMillisecond)
