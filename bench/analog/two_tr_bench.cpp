// The two-transistor bench per preset: one ×1 frame of its work (16 ms of board time,
// then a 500-point scope sweep read from the record), and the panel's DC set.
#include <benchmark/benchmark.h>

#include <string>

#include "analog/two_tr.h"
#include "board/scope.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

namespace {

// The twelve presets, then the astable at 22 nF (step 36 ticks).
const char *const kIds[] = {"tt_darl",    "tt_darl_beta", "tt_sziklai",      "tt_mirror", "tt_mirror_end",
                            "tt_diff",    "tt_diff_cm",   "tt_astable",      "tt_astable_base",
                            "tt_high",    "tt_high_direct", "tt_limit",      "tt_astable"};
constexpr int kSmallC = 12;
constexpr double kFrame = 16 * 72000;

struct Rig {
  SignalGen gen;
  Scope scope;
  TwoTr two{gen};
  explicit Rig(const std::string &id) {
    scopePresets().at(id).apply(scope, gen);
    TwoTrPreset::preset(two, id);
    two.scope = &scope;
  }
  double sweep(double t) {
    const double span = 10 * scope.divT();
    const int id = scope.channels[1].probe;
    double s = 0;
    for (int i = 0; i < kScopeSamples; ++i) s += two.voltsAt(id, t - span + span * i / kScopeSamples);
    return s;
  }
};

// 100 ms in, one frame an iteration: the bench brought up to it and the scope's sweep,
// with the signal readouts where `analyze` is set.
void runFrames(benchmark::State &state, Rig &r, bool analyze) {
  double t = 72000.0 * 100;
  r.two.advance(t);
  const int64_t steps0 = r.two.steps, passes0 = r.two.passes;
  for (auto _ : state) {
    t += kFrame;
    r.two.advance(t);
    benchmark::DoNotOptimize(r.sweep(t));
    if (analyze) benchmark::DoNotOptimize(r.two.analyze());
  }
  const double steps = static_cast<double>(r.two.steps - steps0);
  state.counters["dt"] = r.two.dt;
  state.counters["passes/step"] = steps > 0 ? static_cast<double>(r.two.passes - passes0) / steps : 0;
}

void BM_TwoFrame(benchmark::State &state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string id = kIds[n];
  Rig r(id);
  if (n == kSmallC) r.two.astC = 0;
  runFrames(state, r, false);
  state.counters["givenUp"] = static_cast<double>(r.two.stepsGivenUp);
  if (auto f = r.two.astableFreq()) state.counters["Hz"] = *f;
  state.SetLabel(n == kSmallC ? id + " 22nF" : id);
}

// The differential pair at generator settings off its example's: above the bandwidth
// (held), periods that repeat in whole samples (copied), and sources that never repeat
// (read from the source's map).
void BM_TwoDiffFrame(benchmark::State &state) {
  struct Setting {
    const char *label;
    void (*set)(GenChannel &);
  };
  static const Setting kSettings[] = {
      {"300 kHz", [](GenChannel &g) { g.freq = 300e3; }},
      {"100 kHz", [](GenChannel &g) { g.freq = 100e3; }},
      {"sweep 1 kHz-1 MHz", [](GenChannel &g) { g.mode = GenMode::sweep, g.sweepStart = 1e3, g.sweepStop = 1e6; }},
      {"sweep 1-100 kHz", [](GenChannel &g) { g.mode = GenMode::sweep, g.sweepStart = 1e3, g.sweepStop = 100e3; }},
      {"FM 10 kHz dev 5 kHz",
       [](GenChannel &g) { g.freq = 10e3, g.mode = GenMode::mod, g.modType = ModType::fm, g.fmDev = 5e3; }},
      {"123457 Hz", [](GenChannel &g) { g.freq = 123457; }},
  };
  const Setting &set = kSettings[state.range(0)];
  Rig r("tt_diff");
  set.set(r.gen.channels[0]);
  runFrames(state, r, true);
  state.SetLabel(set.label);
}

// The generator's circuits at frequencies off the Freq knob's steps, whose period is no
// short whole number of steps at the floor, beside the knob's own (20 kHz).
void BM_TwoOffKnob(benchmark::State &state) {
  struct Setting {
    const char *id, *label;
    double freq;
  };
  static const Setting kSettings[] = {
      {"tt_sziklai", "tt_sziklai 20 kHz", 20e3},       {"tt_sziklai", "tt_sziklai 21690.8 Hz", 21690.8},
      {"tt_diff", "tt_diff 20 kHz", 20e3},             {"tt_diff", "tt_diff 21690.8 Hz", 21690.8},
      {"tt_darl", "tt_darl 13 kHz", 13e3},             {"tt_mirror", "tt_mirror 33 kHz", 33e3},
      {"tt_limit", "tt_limit 47.3 kHz", 47.3e3},       {"tt_diff", "tt_diff 70 Hz", 70},
  };
  const Setting &set = kSettings[state.range(0)];
  Rig r(set.id);
  r.gen.channels[0].on = true;
  r.gen.channels[0].freq = set.freq;
  runFrames(state, r, true);
  state.SetLabel(set.label);
}

void BM_TwoDiffGains(benchmark::State &state) {
  SignalGen gen;
  TwoTr b(gen);
  b.mode = TwoTrMode::diffPair;
  b.tailSource = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(b.diffGains());
}

void BM_TwoMirrorLimiter(benchmark::State &state) {
  SignalGen gen;
  TwoTr m(gen), l(gen);
  m.mode = TwoTrMode::mirror;
  l.mode = TwoTrMode::limiter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.mirrorAt(10));
    benchmark::DoNotOptimize(l.limiterAt(12));
  }
}

}  // namespace

BENCHMARK(BM_TwoFrame)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDiffFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoOffKnob)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDiffGains)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoMirrorLimiter)->Unit(benchmark::kMicrosecond);
