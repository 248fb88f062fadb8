// The amplifier bench per preset: one ×1 frame of its work (16 ms of board time, then a
// 500-point scope sweep read from the record) and a restart (DC point and full window).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "analog/tr_amp.h"
#include "board/scope.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

namespace {

const char *const kIds[] = {"tr_ce",       "tr_ce_noce", "tr_ce_clip", "tr_ce_q", "tr_follower",
                            "tr_classb",   "tr_classab", "tr_mos",     "tr_schmitt"};
constexpr int64_t kFrame = 16 * 72000;

struct Rig {
  SignalGen gen;
  Scope scope;
  TrAmp amp{gen};
  explicit Rig(const std::string &id) {
    scopePresets().at(id).apply(scope, gen);
    TrAmpPreset::preset(amp, id);
    amp.scope = &scope;
  }
  double sweep(int64_t t) {
    const double span = 10 * scope.divT();
    double s = 0;
    for (int i = 0; i < kScopeSamples; ++i) s += amp.voltsAt(kProbeOut, t - span + span * i / kScopeSamples);
    return s;
  }
};

void BM_AmpFrame(benchmark::State &state) {
  const std::string id = kIds[state.range(0)];
  Rig r(id);
  int64_t t = 72000 * 100;
  r.amp.advance(t);
  const int64_t steps0 = r.amp.steps, passes0 = r.amp.passes;
  for (auto _ : state) {
    t += kFrame;
    r.amp.advance(t);
    benchmark::DoNotOptimize(r.sweep(t));
  }
  const double steps = static_cast<double>(r.amp.steps - steps0);
  state.counters["passes/step"] = steps > 0 ? static_cast<double>(r.amp.passes - passes0) / steps : 0;
  state.counters["givenUp"] = static_cast<double>(r.amp.stepsGivenUp);
  state.SetLabel(id);
}

void BM_AmpRestart(benchmark::State &state) {
  const std::string id = kIds[state.range(0)];
  Rig r(id);
  const int64_t t = 72000 * 100;
  for (auto _ : state) {
    r.amp.changed();
    r.amp.advance(t);
    benchmark::DoNotOptimize(r.amp.count);
  }
  state.counters["steps"] = static_cast<double>(r.amp.count);
  state.SetLabel(id);
}

// Settings the panels reach beyond the presets, each on its preset: the generator turned
// to them, a second of frames for the restart and what follows, then one frame a time.
struct Setting {
  const char *id;
  const char *label;
  void (*set)(GenChannel &);
};
const Setting kSettings[] = {
    {"tr_schmitt", "tr_schmitt 1 kHz", [](GenChannel &c) { c.freq = 1000; }},
    {"tr_classab", "tr_classab 40 Vpp", [](GenChannel &c) { c.amp = 40; }},
    {"tr_ce", "tr_ce 10 kHz", [](GenChannel &c) { c.freq = 10e3; }},
    {"tr_ce", "tr_ce 100 kHz", [](GenChannel &c) { c.freq = 100e3; }},
    {"tr_ce", "tr_ce 300 kHz", [](GenChannel &c) { c.freq = 300e3; }},
    {"tr_ce", "tr_ce 1 MHz", [](GenChannel &c) { c.freq = 1e6; }},
    {"tr_ce", "tr_ce FM 1 kHz +300 kHz",
     [](GenChannel &c) {
       c.mode = GenMode::mod;
       c.modType = ModType::fm;
       c.fmDev = 300e3;
     }},
    {"tr_ce", "tr_ce FM 10 kHz +5 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.mode = GenMode::mod;
       c.modType = ModType::fm;
       c.fmDev = 5e3;
     }},
    {"tr_ce", "tr_ce sweep 1 kHz-1 MHz",
     [](GenChannel &c) {
       c.mode = GenMode::sweep;
       c.sweepStart = 1e3;
       c.sweepStop = 1e6;
     }},
    // Sources that never repeat sample for sample, and periods that are no whole number of
    // steps (off the Freq knob's 1-2-5 steps).
    {"tr_ce", "tr_ce noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_ce", "tr_ce noise 100 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 100e3;
     }},
    {"tr_ce", "tr_ce AM 10 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.mode = GenMode::mod;
       c.modType = ModType::am;
     }},
    {"tr_ce", "tr_ce burst 10 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.mode = GenMode::burst;
     }},
    {"tr_mos", "tr_mos noise", [](GenChannel &c) { c.wave = GenWave::noise; }},
    {"tr_schmitt", "tr_schmitt 5.5 kHz", [](GenChannel &c) { c.freq = 5.5e3; }},
    {"tr_schmitt", "tr_schmitt 33 kHz", [](GenChannel &c) { c.freq = 33e3; }},
    {"tr_schmitt", "tr_schmitt 70 kHz", [](GenChannel &c) { c.freq = 70e3; }},
    {"tr_ce", "tr_ce 13 kHz", [](GenChannel &c) { c.freq = 13e3; }},
    {"tr_ce", "tr_ce 150 kHz", [](GenChannel &c) { c.freq = 150e3; }},
    {"tr_ce", "tr_ce square 13 kHz",
     [](GenChannel &c) {
       c.freq = 13e3;
       c.wave = GenWave::square;
     }},
    {"tr_mos", "tr_mos noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_follower", "tr_follower noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_classab", "tr_classab noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_schmitt", "tr_schmitt noise 5.5 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 5.5e3;
     }},
    {"tr_ce_clip", "tr_ce_clip noise 20 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 20e3;
     }},
    {"tr_ce_noce", "tr_ce_noce noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_ce_q", "tr_ce_q noise 50 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 50e3;
     }},
    // Noise at the one-click 1 kHz and on the push-pull and Schmitt stages, a burst on class
    // AB, AM off whole cycles in one modulation period, and PWM on the clipping stage.
    {"tr_classab", "tr_classab noise 1 kHz", [](GenChannel &c) { c.wave = GenWave::noise; }},
    {"tr_classb", "tr_classb noise 10 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 10e3;
     }},
    {"tr_schmitt", "tr_schmitt noise 1 kHz",
     [](GenChannel &c) {
       c.wave = GenWave::noise;
       c.freq = 1e3;
     }},
    {"tr_classab", "tr_classab burst 10 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.mode = GenMode::burst;
     }},
    {"tr_ce", "tr_ce AM 300 Hz on 10 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.mode = GenMode::mod;
       c.modType = ModType::am;
       c.modFreq = 300;
     }},
    {"tr_ce_clip", "tr_ce_clip square PWM",
     [](GenChannel &c) {
       c.wave = GenWave::square;
       c.mode = GenMode::mod;
       c.modType = ModType::pwm;
     }},
    {"tr_ce_clip", "tr_ce_clip square PWM 10 kHz",
     [](GenChannel &c) {
       c.freq = 10e3;
       c.wave = GenWave::square;
       c.mode = GenMode::mod;
       c.modType = ModType::pwm;
     }},
    {"tr_schmitt", "tr_schmitt burst", [](GenChannel &c) { c.mode = GenMode::burst; }},
};
constexpr int kSettingCount = sizeof(kSettings) / sizeof(kSettings[0]);

void BM_AmpFrameAt(benchmark::State &state) {
  const Setting &k = kSettings[state.range(0)];
  Rig r(k.id);
  k.set(r.gen.channels[0]);
  int64_t t = 72000 * 100;
  for (int i = 0; i < 60; ++i) r.amp.advance(t += kFrame);
  const int64_t steps0 = r.amp.steps, copied0 = r.amp.copied, passes0 = r.amp.passes;
  for (auto _ : state) {
    t += kFrame;
    r.amp.advance(t);
    benchmark::DoNotOptimize(r.sweep(t));
    benchmark::DoNotOptimize(r.amp.analyze());
  }
  const double steps = static_cast<double>(r.amp.steps - steps0);
  state.counters["copied"] = steps > 0 ? static_cast<double>(r.amp.copied - copied0) / steps : 0;
  state.counters["passes/step"] = steps > 0 ? static_cast<double>(r.amp.passes - passes0) / steps : 0;
  state.counters["restarts"] = static_cast<double>(r.amp.restarts);
  state.SetLabel(k.label);
}

// The frame in which the generator is turned to a setting on a running stage: the
// restart's window and the frame after it, as the window pays for it at once.
void BM_AmpSwitchTo(benchmark::State &state) {
  const Setting &k = kSettings[state.range(0)];
  Rig r(k.id);
  const GenChannel plain = r.gen.channels[0];
  int64_t t = 72000 * 100;
  r.amp.advance(t);
  for (auto _ : state) {
    state.PauseTiming();
    r.gen.channels[0] = plain;
    r.amp.changed();
    r.amp.advance(t += kFrame);
    k.set(r.gen.channels[0]);
    r.amp.changed();
    state.ResumeTiming();
    r.amp.advance(t += kFrame);
    benchmark::DoNotOptimize(r.sweep(t));
  }
  state.SetLabel(k.label);
}

// A bias knob dragged on a running stage: each frame a new setting, its restart and the
// readouts. Arg 1: the restart starts from the bias point of a mean input, as it did before
// it settled the coupling capacitors to the wave.
void BM_AmpKnobDrag(benchmark::State &state) {
  const char *const ids[] = {"tr_ce", "tr_ce_clip", "tr_ce_q", "tr_follower", "tr_mos"};
  const std::string id = ids[state.range(0)];
  Rig r(id);
  r.amp.plainStart = state.range(1) != 0;
  int64_t t = 72000 * 1000;
  r.amp.advance(t);
  const double b0 = r.amp.bias();
  int i = 0;
  const int64_t settle0 = r.amp.settleSteps, steps0 = r.amp.steps;
  for (auto _ : state) {
    r.amp.setBias(std::clamp(b0 + 0.01 * ((i++ % 20) - 10), 0.0, 1.0));
    r.amp.advance(t += kFrame);
    benchmark::DoNotOptimize(r.amp.analyze());
  }
  state.counters["settleSteps"] =
      benchmark::Counter(static_cast<double>(r.amp.settleSteps - settle0), benchmark::Counter::kAvgIterations);
  state.counters["steps"] = benchmark::Counter(static_cast<double>(r.amp.steps - steps0), benchmark::Counter::kAvgIterations);
  state.SetLabel(id + (state.range(1) ? " from the bias point" : ""));
}

// A read asked in one call long after Run (the headless tool's first read, a test's): the
// restart carries the run from Run's state up to its window. Arg 0: a preset (kIds) or, past
// them, a setting (kSettings); arg 1: when, ms.
void BM_AmpOneCall(benchmark::State &state) {
  const auto i = static_cast<size_t>(state.range(0));
  const bool preset = i < std::size(kIds);
  const std::string id = preset ? kIds[i] : kSettings[i - std::size(kIds)].id;
  const int64_t t = 72000 * state.range(1);
  int64_t settle = 0, steps = 0;
  double gain = NAN;
  for (auto _ : state) {
    Rig r(id);
    if (!preset) kSettings[i - std::size(kIds)].set(r.gen.channels[0]);
    r.amp.advance(t);
    const TrReadout o = r.amp.analyze();
    gain = o.gain.value_or(NAN);
    settle = r.amp.settleSteps;
    steps = r.amp.steps;
  }
  state.counters["settleSteps"] = static_cast<double>(settle);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["gain"] = gain;
  state.SetLabel(preset ? id : kSettings[i - std::size(kIds)].label);
}

}  // namespace

BENCHMARK(BM_AmpKnobDrag)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmpFrame)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmpFrameAt)->DenseRange(0, kSettingCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmpRestart)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmpSwitchTo)->DenseRange(0, kSettingCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmpOneCall)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kIds)) + kSettingCount - 1, 1), {1000, 2400}})
    ->Unit(benchmark::kMillisecond);
