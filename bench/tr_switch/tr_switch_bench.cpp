// The switch simulation following PA8 as the examples drive it: simulated milliseconds per
// wall millisecond and accepted steps per edge.
#include <benchmark/benchmark.h>

#include <chrono>

#include "analog/tr_switch_sim.h"
#include "board/pin_capture.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;
using namespace sandbox::tr_switch;

namespace {

constexpr double kMs = 72000;

// A square wave on PA8 with the given half period, high first.
EdgeLog square(double halfTicks, double untilTicks) {
  EdgeLog log;
  log.clear(false);
  bool level = true;
  for (double t = halfTicks; t < untilTicks; t += halfTicks, level = !level) log.add(int64_t(t), level, 3);
  return log;
}

void follow(benchmark::State &state, const char *id, double halfUs) {
  Scope scope;
  scopePresets().at(id).scopeHook(scope);  // puts the example's circuit on the global bench
  TrBench bench = trBench;
  constexpr double kSpanMs = 50;
  const double half = halfUs * 72;
  // The log keeps 16384 entries: run in pieces short enough for it.
  EdgeLog log = square(half, kSpanMs * kMs + half);
  double simMs = 0, wallMs = 0;
  int64_t steps = 0, edges = 0;
  for (auto _ : state) {
    TrSwitchSim sim(bench);
    const auto t0 = std::chrono::steady_clock::now();
    sim.advance(&log, kSpanMs * kMs);
    const auto t1 = std::chrono::steady_clock::now();
    wallMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    simMs += kSpanMs;
    steps += sim.steps;
    edges += int64_t(kSpanMs * kMs / half);
    benchmark::DoNotOptimize(sim.t);
  }
  state.counters["sim_ms_per_wall_ms"] = simMs / wallMs;
  state.counters["steps_per_edge"] = double(steps) / double(edges);
}

}  // namespace

// tr_npn_sat: 1 kHz square; tr_miller: 200 µs on, 200 µs off; tr_relay_bare: 10 ms on, 10 ms off;
// tr_motor_10k and tr_od_shift: 10 kHz.
BENCHMARK_CAPTURE(follow, tr_npn_sat, "tr_npn_sat", 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_miller, "tr_miller", 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_relay_bare, "tr_relay_bare", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_motor_10k, "tr_motor_10k", 50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_od_shift, "tr_od_shift", 50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
