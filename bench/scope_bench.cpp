// One oscilloscope acquisition as the sandbox makes it once per frame: two channels
// on pins driven by a running program, a trigger search and a peak-mode sweep.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

#include "common/board_session.h"
#include "board/periph_i2c.h"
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

// i2c_400k_rc at its preset's 20 µs/div, SCL alone: the RC-limited clock never reaches the
// rail it idles at, so its frequency is timed in the pulses' own band.
struct RcClock {
  SignalGen gen;
  Board board{gen, Stand::i2c};
  Program program = compileC(findExample("i2c_400k_rc")->code(false));
  std::unique_ptr<Machine> machine;
  Scope scope;
  RcClock() {
    auto *i2c = dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c));
    i2c->i2cCfg->pullIdx = 3;
    i2c->i2cCfg->capIdx = 2;
    board.reset();
    machine = std::make_unique<Machine>(program, board);
    machine->runUntil(100 * kTicksPerMs, std::numeric_limits<int64_t>::max());
    scope.channels[0].probe = 200;  // SCL
    scope.channels[1].on = false;
    scope.tdiv = tdivOf(2e-5);
  }
};

void BM_ScopeRcClock20usPerDiv(benchmark::State &state) {
  RcClock f;
  for (auto _ : state) {
    f.scope.clear();
    f.scope.acquire(f.board);
    benchmark::DoNotOptimize(f.scope.trace);
  }
  if (!f.scope.trace || !f.scope.trace->meas[0] || !f.scope.trace->meas[0]->freq) state.SkipWithError("no frequency");
}

BENCHMARK(BM_ScopePeak1msPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopePeak10nsPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeNormal1msPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeRcClock20usPerDiv)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
