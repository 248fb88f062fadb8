// One oscilloscope acquisition as the sandbox makes it once per frame: two channels
// on pins driven by a running program, a trigger search and a peak-mode sweep.
#include <benchmark/benchmark.h>

#include <limits>

#include "common/board_session.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

namespace {

// sc_two: two 1 kHz PWM outputs on PA0 and PA1; the board has run for 200 ms.
struct Fixture {
  bench_common::BoardSession s{findExample("sc_two")->code(false), Stand::scope};
  Scope scope;
  Fixture(int tdiv, Acquire acq) {
    s.machine.runUntil(200 * kTicksPerMs, std::numeric_limits<int64_t>::max());
    scope.tdiv = tdiv;
    scope.acqMode = acq;
  }
};

void acquireOnce(benchmark::State &state, int tdiv, Acquire acq) {
  Fixture f(tdiv, acq);
  for (auto _ : state) {
    // Forget the last trigger so that every pass searches and sweeps afresh.
    f.scope.clear();
    f.scope.acquire(f.s.board);
    benchmark::DoNotOptimize(f.scope.trace);
  }
  if (f.scope.status != ScopeStatus::trigd) state.SkipWithError("no trigger");
}

void BM_ScopePeak1msPerDiv(benchmark::State &state) { acquireOnce(state, tdivOf(0.001), Acquire::peak); }
void BM_ScopePeak10nsPerDiv(benchmark::State &state) { acquireOnce(state, tdivOf(1e-8), Acquire::peak); }
void BM_ScopeNormal1msPerDiv(benchmark::State &state) { acquireOnce(state, tdivOf(0.001), Acquire::normal); }

}  // namespace

BENCHMARK(BM_ScopePeak1msPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopePeak10nsPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeNormal1msPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
