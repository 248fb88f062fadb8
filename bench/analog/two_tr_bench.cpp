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

void BM_TwoFrame(benchmark::State &state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string id = kIds[n];
  Rig r(id);
  if (n == kSmallC) r.two.astC = 0;
  double t = 72000.0 * 100;
  r.two.advance(t);
  const int64_t steps0 = r.two.steps, passes0 = r.two.passes;
  for (auto _ : state) {
    t += kFrame;
    r.two.advance(t);
    benchmark::DoNotOptimize(r.sweep(t));
  }
  const double steps = static_cast<double>(r.two.steps - steps0);
  state.counters["dt"] = r.two.dt;
  state.counters["passes/step"] = steps > 0 ? static_cast<double>(r.two.passes - passes0) / steps : 0;
  state.counters["givenUp"] = static_cast<double>(r.two.stepsGivenUp);
  if (auto f = r.two.astableFreq()) state.counters["Hz"] = *f;
  state.SetLabel(n == kSmallC ? id + " 22nF" : id);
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
BENCHMARK(BM_TwoDiffGains)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoMirrorLimiter)->Unit(benchmark::kMicrosecond);
