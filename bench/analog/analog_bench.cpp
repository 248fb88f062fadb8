// The op-amp, filter and PWM-DAC bench per preset: one ×1 frame (16 ms of board time and
// a 500-point sweep from the record), the same under modulated waves, the comparator and the trigger over 2 s with the scope
// acquiring, one acquisition of theirs, their record readouts, restarts mid-run, a restart of
// the LC circuit at its finest step, and the cutoff and peak searches.
#include <benchmark/benchmark.h>

#include <string>

#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

namespace {

const char *const kAnIds[] = {"an_noninv", "an_inv",   "an_slew",    "an_clip",     "an_comp", "an_schmitt",
                              "an_integr", "an_integr_drift", "an_diff", "an_rc_low", "an_rc_high", "an_rc2",
                              "an_lc_ring", "an_tank", "an_band",    "an_pwm",      "an_pwm_step", "an_pwm_sine"};
constexpr int64_t kFrame = 16 * 72000;

struct AnRig {
  SignalGen gen;
  Scope scope;
  Board board{gen, Stand::analog};
  AnalogBench bench{gen};
  explicit AnRig(const std::string &id) {
    scopePresets().at(id).apply(scope, gen);
    AnalogPreset::preset(bench, id);
    bench.attach(board, scope);
    board.enableCapture();
    // A steady 10 kHz, 25 % PA8 for the PWM circuits.
    EdgeLog &L = board.capture->logs[8];
    for (int64_t t = 0; t < 72000 * 3000; t += 7200) {
      L.add(t, true, 3);
      L.add(t + 1800, false, 3);
    }
  }
  double sweep(int64_t t) {
    const double span = 10 * scope.divT();
    const int probe = scope.channels[1].probe;
    double s = 0;
    for (int i = 0; i < kScopeSamples; ++i) s += bench.voltsAt(probe, t - span + span * i / kScopeSamples);
    return s;
  }
};

// Frames of `frame` ticks (×1's by default) from 100 ms on, restarted at 2.9 s; steps' cost in
// passes.
void timeFrames(benchmark::State &state, AnRig &r, int64_t frame = kFrame) {
  int64_t t = 72000 * 100;
  r.bench.advance(t);
  const int64_t steps0 = r.bench.steps, passes0 = r.bench.passes, copied0 = r.bench.copied;
  for (auto _ : state) {
    t += frame;
    if (t > 72000 * 2900) {
      state.PauseTiming();
      t = 72000 * 100;
      r.bench.changed();
      r.bench.advance(t);
      state.ResumeTiming();
      continue;
    }
    r.bench.advance(t);
    benchmark::DoNotOptimize(r.sweep(t));
  }
  const double steps = static_cast<double>(r.bench.steps - steps0);
  state.counters["dt"] = r.bench.dt;
  state.counters["passes/step"] = steps > 0 ? static_cast<double>(r.bench.passes - passes0) / steps : 0;
  state.counters["copied"] = steps > 0 ? static_cast<double>(r.bench.copied - copied0) / steps : 0;
}

void BM_AnalogFrame(benchmark::State &state) {
  const std::string id = kAnIds[state.range(0)];
  AnRig r(id);
  timeFrames(state, r);
  state.SetLabel(id);
}

// The same under a modulated CH1: an AM envelope of 10 MHz on the inverting stage's 1 kHz
// (beyond the step: stepped whole) and one of 20 kHz (within it: every step solved, cut where
// the stage slews); a square at the step's floor under a PWM that leaves it unchanged (copied
// as the plain square).
void BM_AnalogModFrame(benchmark::State &state) {
  struct Mod {
    const char *id, *label;
    GenWave wave;
    double freq, modFreq;
    ModType type;
  };
  static const Mod mods[] = {{"an_inv", "an_inv AM 10 MHz", GenWave::sine, 1000, 1e7, ModType::am},
                             {"an_inv", "an_inv AM 20 kHz", GenWave::sine, 1000, 2e4, ModType::am},
                             {"an_noninv", "an_noninv 6.5 MHz square PWM", GenWave::square, 6518525.2, 574.2, ModType::pwm}};
  const Mod &m = mods[state.range(0)];
  AnRig r(m.id);
  GenChannel &c = r.gen.channels[0];
  c.wave = m.wave;
  c.freq = m.freq;
  c.mode = GenMode::mod;
  c.modType = m.type;
  c.modFreq = m.modFreq;
  c.amDepth = 100;
  c.pwmDev = 36;
  r.bench.changed();
  timeFrames(state, r);
  state.SetLabel(m.label);
}

// ×10 frames (167 ms of board, each a restart) of the trigger under a noisy input that never
// comes near its thresholds: each restart finds the rail Run left it on by the input since Run.
void BM_AnalogTriggerX10(benchmark::State &state) {
  AnRig r("an_schmitt");
  GenChannel &c = r.gen.channels[0];
  c.wave = GenWave::pulse;
  c.freq = 3253.8;
  c.amp = 0.71;
  c.width = 0.0113;
  r.bench.changed();
  timeFrames(state, r, 10 * 16667 * 72);
  state.SetLabel("an_schmitt quiet pulse x10");
}

// The record readouts the panel refreshes each frame, on the comparator and the trigger:
// thresholds, flips per period, the output's range and the gain.
void BM_AnalogReadouts(benchmark::State &state) {
  const std::string id = state.range(0) == 0 ? "an_comp" : "an_schmitt";
  AnRig r(id);
  r.bench.advance(72000 * 300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.bench.thresholds());
    benchmark::DoNotOptimize(r.bench.switchesPerPeriod());
    benchmark::DoNotOptimize(r.bench.range(203, 0.005));
    benchmark::DoNotOptimize(r.bench.signal());
  }
  state.SetLabel(id);
}

// The comparator and the trigger over 2 s from rest as the headless frame runs them: the
// bench stepped and the scope acquiring once every 16 ms (its edges, middle crossings and
// the pulses' own band searched on each channel's window).
void BM_AnalogRun2s(benchmark::State &state) {
  const std::string id = state.range(0) == 0 ? "an_comp" : "an_schmitt";
  for (auto _ : state) {
    AnRig r(id);
    for (int64_t t = kFrame; t <= 2000 * 72000; t += kFrame) {
      r.board.time = t;
      r.bench.advance(t);
      r.scope.acquire(r.board);
    }
    benchmark::DoNotOptimize(r.scope.trace);
  }
  state.SetLabel(id);
}

// One acquisition alone on the comparator and the trigger after 300 ms.
void BM_AnalogAcquire(benchmark::State &state) {
  const std::string id = state.range(0) == 0 ? "an_comp" : "an_schmitt";
  AnRig r(id);
  r.board.time = 72000 * 300;
  r.bench.advance(r.board.time);
  for (auto _ : state) {
    r.scope.clear();
    r.scope.acquire(r.board);
    benchmark::DoNotOptimize(r.scope.trace);
  }
  if (!r.scope.trace || !r.scope.trace->meas[1]) state.SkipWithError("no measurement");
  state.SetLabel(id);
}

void BM_AnalogRestartLcFinest(benchmark::State &state) {
  AnRig r("an_lc_ring");
  r.bench.setFRi(0);  // 10 Ω
  r.bench.fCi = 0;    // 1 nF: the 0.72-tick floor
  const int64_t t = 72000 * 100;
  for (auto _ : state) {
    r.bench.changed();
    r.bench.advance(t);
    benchmark::DoNotOptimize(r.bench.count);
  }
  state.counters["dt"] = r.bench.dt;
  state.counters["steps"] = static_cast<double>(r.bench.count);
}

// A restart mid-run, as a knob or the generator's settings make one each frame they change:
// the settled start found and the window run. Arg 1: from the DC point, as before the start
// was settled.
struct RestartSetting {
  const char *id;
  const char *label;
  double freq;  // 0: the preset's
  GenWave wave;
};
const RestartSetting kRestarts[] = {
    {"an_integr", "an_integr", 0, GenWave::square},
    {"an_integr", "an_integr ramp 12.3 kHz", 12300, GenWave::ramp},
    {"an_integr", "an_integr ramp 47 kHz", 47000, GenWave::ramp},
    {"an_inv", "an_inv sine 47 kHz", 47000, GenWave::sine},
    {"an_lc_ring", "an_lc_ring", 0, GenWave::square},
    {"an_tank", "an_tank", 0, GenWave::sine},
    {"an_rc_high", "an_rc_high", 0, GenWave::square},
    {"an_clip", "an_clip", 0, GenWave::sine},
};

void BM_AnalogRestart(benchmark::State &state) {
  const RestartSetting &k = kRestarts[state.range(0)];
  AnRig r(k.id);
  if (k.freq > 0) {
    r.gen.channels[0].freq = k.freq;
    r.gen.channels[0].wave = k.wave;
  }
  r.bench.plainStart = state.range(1) != 0;
  int64_t t = 72000 * 200;
  r.bench.advance(t);
  const int64_t steps0 = r.bench.steps, settle0 = r.bench.settleSteps;
  for (auto _ : state) {
    r.bench.changed();
    r.bench.advance(t += kFrame);
    benchmark::DoNotOptimize(r.sweep(t));
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(r.bench.steps - steps0), benchmark::Counter::kAvgIterations);
  state.counters["settleSteps"] =
      benchmark::Counter(static_cast<double>(r.bench.settleSteps - settle0), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(k.label) + (state.range(1) ? " from the DC point" : ""));
}

void BM_AnalogCutoffPeak(benchmark::State &state) {
  AnRig r("an_lc_ring");
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.bench.cutoff());
    benchmark::DoNotOptimize(r.bench.peak());
  }
}

}  // namespace

BENCHMARK(BM_AnalogFrame)->DenseRange(0, 17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogModFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogTriggerX10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogReadouts)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogRun2s)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AnalogAcquire)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogRestart)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogRestartLcFinest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogCutoffPeak)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
