// The op-amp, filter and PWM-DAC bench: step and window rules, fingerprints, formulas,
// the frequency-domain solver, the record readouts, presets and the examples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

void sine(SignalGen &g, double f, double vpp) {
  GenChannel &c = g.channels[0];
  c.on = true;
  c.wave = GenWave::sine;
  c.freq = f;
  c.amp = vpp;
  c.offset = 0;
}

}  // namespace

// Up to tick t as a run that never jumps ahead: in advances of fewer samples than a jump that
// restarts, so that a record without copied periods runs on as one that skips them.
static void runOn(AnalogBench &b, int64_t t) {
  if (b.count > 0)
    for (double x = b.recEnd() + 50000 * b.dt; x < static_cast<double>(t); x += 50000 * b.dt)
      b.advance(static_cast<int64_t>(x));
  b.advance(t);
}

TEST(AnalogBench, StepsAndWindows) {
  SignalGen g;
  sine(g, 1000, 1);
  AnalogBench b(g);
  Scope sc;  // 200 µs/div
  Board board(g, Stand::analog);
  b.attach(board, sc);
  b.advance(72000 * 100);
  EXPECT_EQ(b.dt, 180);
  EXPECT_EQ(72000 * 100 - b.t0, 432000);
  // The inverting stage's V− is read over eight periods: those and the output's slew across
  // the supply, from a sample of the run's grid.
  b.mode = AnMode::inv;
  b.changed();
  b.advance(72000 * 100 + 7);
  EXPECT_EQ(72000 * 100 + 7 - b.t0, 583027);
  EXPECT_EQ(std::fmod(b.t0, b.dt), 0);
  b.mode = AnMode::nonInv;

  b.mode = AnMode::lcSeries;
  b.fCi = 2;  // 100 Ω, 100 nF, 10 mH: τmin = R·C = 10 µs
  EXPECT_NEAR(b.tauMin(), 1e-5, 1e-18);
  b.fCi = 1;
  EXPECT_NEAR(b.tauMin(), 1e-6, 1e-18);  // the 10 nF default
  EXPECT_NEAR(b.stepFor(72000), 18, 1e-9);
  b.setFRi(0);
  b.fCi = 0;
  EXPECT_EQ(b.stepFor(72000), 0.72);

  b.mode = AnMode::comparator;
  EXPECT_EQ(b.stepFor(72e6 / 20), 144);

  b.defaults();
  b.mode = AnMode::pwmDac;
  EXPECT_NEAR(b.tauMin(), 1.004e-3, 1e-12);
  EXPECT_EQ(b.stepFor(1e9), 144);
  EXPECT_NEAR(8 * b.tauMin() * 72e6, 578304, 1e-6);
  EXPECT_NEAR(b.tauMin() * 10 * 2.6 * 72e6, 1879488, 1e-6);
  b.stages = 2;
  EXPECT_NEAR(b.tauMin(), 1.004e-3 / 2.6, 1e-12);
  EXPECT_NEAR(8 * b.tauMin() * 2.6 * 72e6, 578304, 1e-6);
  EXPECT_NEAR(b.tauMin() * 10 * 2.6 * 72e6, 722880, 1e-6);
  b.changed();
  b.advance(100000);  // t < W: the record starts at 0
  EXPECT_EQ(b.t0, 0);
}

TEST(AnalogBench, RunOnAndRestart) {
  SignalGen g;
  sine(g, 1000, 1);
  AnalogBench b(g);
  b.advance(720000);
  int64_t r = b.restarts;
  b.advance(720000 - 2 * 180);  // inside the last two steps: nothing
  EXPECT_EQ(b.restarts, r);
  b.advance(720000 - 3 * 180);
  EXPECT_EQ(b.restarts, r + 1);
  r = b.restarts;
  // A record that repeats its period skips whole periods of a jump far ahead; one that does
  // not restarts.
  const int64_t far = 720000 + 180 * 60001;
  b.advance(far);
  EXPECT_EQ(b.restarts, r);
  EXPECT_EQ(b.recEnd(), std::floor((static_cast<double>(far) - b.t0) / b.dt) * b.dt + b.t0);
  b.copyPeriods = false;
  b.changed();
  b.advance(far + 180);
  r = b.restarts;
  b.advance(far + 180 * 60002);
  EXPECT_EQ(b.restarts, r + 1);
  b.copyPeriods = true;
  r = b.restarts;
  struct Change {
    const char *what;
    std::function<void(GenChannel &)> apply;
    bool restarts;
  } changes[] = {
      {"fm deviation", [](GenChannel &c) { c.fmDev = 7; }, false},
      {"mod shape", [](GenChannel &c) { c.modShape = ModShape::square; }, false},
      {"burst", [](GenChannel &c) { c.burstCycles = 9; }, false},
      {"sweep", [](GenChannel &c) { c.sweepStop = 5000; }, false},
      {"freq", [](GenChannel &c) { c.freq = 1200; }, true},
      {"amp", [](GenChannel &c) { c.amp = 2; }, true},
      {"offset", [](GenChannel &c) { c.offset = 0.1; }, true},
      {"wave", [](GenChannel &c) { c.wave = GenWave::square; }, true},
      {"impedance", [](GenChannel &c) { c.highZ = false; }, true},
      {"output", [](GenChannel &c) { c.on = false; }, true},
  };
  double t = b.recEnd();
  for (const Change &c : changes) {
    c.apply(g.channels[0]);
    t = b.recEnd() + b.dt;
    b.advance(static_cast<int64_t>(t));
    EXPECT_EQ(b.restarts, r + (c.restarts ? 1 : 0)) << c.what;
    r = b.restarts;
  }
  // The PWM DAC ignores the generator.
  b.mode = AnMode::pwmDac;
  b.changed();
  b.advance(static_cast<int64_t>(t) + 1000);
  r = b.restarts;
  g.channels[0].freq = 3;
  b.advance(static_cast<int64_t>(b.recEnd() + b.dt));
  EXPECT_EQ(b.restarts, r);
  b.stages = 2;  // a settings change restarts without changed()
  b.advance(static_cast<int64_t>(b.recEnd() + b.dt));
  EXPECT_EQ(b.restarts, r + 1);
}

TEST(AnalogBench, FilterResistorPerMode) {
  SignalGen g;
  AnalogBench b(g);
  struct Case {
    AnMode m;
    int def;
  } cases[] = {{AnMode::lcSeries, 3}, {AnMode::bandPass, 3}, {AnMode::lcParallel, 7},
               {AnMode::rcLow, 9},    {AnMode::rc2, 9},      {AnMode::nonInv, 9}};
  for (const Case &c : cases) {
    b.mode = c.m;
    EXPECT_EQ(b.fRi(), c.def) << anModeName(c.m);
  }
  b.mode = AnMode::rcLow;
  EXPECT_EQ(b.setFRi(20), 12);
  EXPECT_EQ(b.setFRi(-3), 0);
  b.setFRi(4);
  b.mode = AnMode::rcHigh;
  EXPECT_EQ(b.fRi(), 9);
  b.mode = AnMode::rcLow;
  EXPECT_EQ(b.fRv(), 220);
}

TEST(AnalogBench, ProbesPerMode) {
  SignalGen g;
  AnalogBench b(g);
  Scope sc;
  Board board(g, Stand::analog);
  b.mode = AnMode::pwmDac;
  EXPECT_EQ(b.nodeName(205), "PA8");
  b.stages = 2;
  EXPECT_EQ(b.probes(), (std::vector<int>{205, 206, 207}));
  sc.channels[0].probe = 3;   // a pin
  sc.channels[1].probe = 201; // foreign
  b.attach(board, sc);
  EXPECT_EQ(board.nodes, &b);
  EXPECT_EQ(sc.channels[0].probe, 205);
  EXPECT_EQ(sc.channels[1].probe, 207);
  for (int m = 0; m < 13; ++m) {
    b.mode = static_cast<AnMode>(m);
    EXPECT_EQ(b.nodeName(205), "—");
  }
  b.mode = AnMode::schmitt;
  EXPECT_EQ(b.nodeName(202), "V+");
  // Another stand: the board is left alone and the bench offers nothing.
  Board other(g, Stand::scope);
  b.attach(other, sc);
  EXPECT_FALSE(b.attached);
  EXPECT_EQ(other.nodes, nullptr);
  EXPECT_FALSE(b.nodeSignal(other, 200));
}

TEST(AnalogBench, Formulas) {
  SignalGen g;
  AnalogBench b(g);
  EXPECT_EQ(b.kTheory(), 11.0);
  b.mode = AnMode::inv;
  b.rfi = 2;
  EXPECT_NEAR(*b.kTheory(), -4.7, 1e-12);
  b.mode = AnMode::comparator;
  EXPECT_FALSE(b.kTheory());
  auto [up, down] = b.thTheory();
  EXPECT_NEAR(up, 1.195, 1e-12);
  EXPECT_NEAR(down, -1.195, 1e-12);
  b.railToRail = false;
  std::tie(up, down) = b.thTheory();
  EXPECT_NEAR(up, 1.05, 1e-12);
  EXPECT_NEAR(down, -1.05, 1e-12);
  EXPECT_NEAR(b.pwTau(), 1.004e-3, 1e-15);
  EXPECT_NEAR(b.settle1(), 4.624e-3, 1e-6);
  EXPECT_NEAR(b.rippleEstimate(0.251, 1e-4), 0.0618, 1e-4);
  EXPECT_NEAR(b.rippleEstimate(0.3, 1e-4), b.rippleEstimate(0.7, 1e-4), 1e-15);
  b.stages = 2;
  EXPECT_NEAR(b.settle1(), 12.52e-3, 0.01e-3);
  EXPECT_NEAR(b.settle1() / b.pwTau(), 12.47, 0.01);
  EXPECT_NEAR(b.rippleEstimate(0.25, 1e-4), 0.00075, 0.00001);
}

TEST(AnalogBench, FrequencyResponse) {
  SignalGen g;
  AnalogBench b(g);
  b.mode = AnMode::rcLow;
  EXPECT_NEAR(b.fChar(), 1591.549, 1e-3);
  AnBode p = b.bodeAt(1592);
  EXPECT_NEAR(p.mag, 0.7070, 1e-4);
  EXPECT_NEAR(p.phase, -45.0, 0.05);
  EXPECT_NEAR(*b.cutoff(), 1591.6, 0.05);
  b.mode = AnMode::rcHigh;
  EXPECT_NEAR(*b.cutoff(), 1591.5, 0.05);
  p = b.bodeAt(200);
  EXPECT_NEAR(p.mag, 0.1247, 1e-4);
  EXPECT_NEAR(p.phase, 82.8, 0.05);
  b.mode = AnMode::rc2;
  p = b.bodeAt(1592);
  EXPECT_NEAR(p.mag, 0.3332, 1e-4);
  EXPECT_NEAR(p.phase, -90.0, 0.05);
  EXPECT_NEAR(*b.cutoff(), 595.8, 0.05);
  b.mode = AnMode::lcSeries;
  b.fCi = 2;
  EXPECT_NEAR(b.fChar(), 5032.9, 0.05);
  EXPECT_NEAR(*b.q(), 3.162, 1e-3);
  p = b.peak();
  EXPECT_NEAR(p.mag, 3.203, 1e-3);
  EXPECT_NEAR(p.f, 4905.5, 0.05);
  b.mode = AnMode::lcParallel;
  EXPECT_NEAR(*b.q(), 6.957, 1e-3);
  for (AnMode m : {AnMode::lcParallel, AnMode::bandPass}) {
    b.mode = m;
    p = b.peak();
    EXPECT_NEAR(p.mag, 1.000, 1e-4);
    EXPECT_NEAR(p.phase, 0.0, 0.05);
    EXPECT_NEAR(p.f, 5032.9, 0.05);
  }
  const auto sweep = b.bode();
  ASSERT_EQ(sweep.size(), 241u);
  EXPECT_DOUBLE_EQ(sweep.front().f, 10);
  EXPECT_NEAR(sweep[120].f, 3162.28, 0.01);
  EXPECT_NEAR(sweep.back().f, 1e6, 1e-6);
  // The cache keeps a value per configuration.
  int computed = 0;
  auto get = [&] {
    return b.memo<std::optional<double>>("x", [&] {
      ++computed;
      return std::optional<double>(1.0);
    });
  };
  get();
  get();
  EXPECT_EQ(computed, 1);
  b.fLi = 2;
  get();
  EXPECT_EQ(computed, 2);
}

TEST(AnalogBench, SignalReadouts) {
  SignalGen g;
  sine(g, 1000, 2);
  AnalogBench b(g);
  EXPECT_FALSE(b.signal().gain);  // nothing recorded
  b.mode = AnMode::inv;
  b.rfi = 2;
  b.advance(72000 * 10);
  AnSignal s = b.signal();
  ASSERT_TRUE(s.gain);
  EXPECT_NEAR(*s.gain, 4.7, 0.01);
  EXPECT_GT(std::fabs(*s.phase), 179);
  for (GenMode m : {GenMode::mod, GenMode::sweep, GenMode::burst}) {
    g.channels[0].mode = m;
    EXPECT_FALSE(b.signal().gain);
  }
  g.channels[0].mode = GenMode::cont;
  g.channels[0].on = false;
  EXPECT_FALSE(b.signal().gain);
}

// The switching levels are taken where the output has come 2 % of its swing off a rail; a
// source whose half period is shorter than the output's slew from rail to rail (0.5 V/µs over
// 23.9 V rail to rail, 21 V with 1.5 V of headroom: 10.5 and 11.9 kHz) leaves every swing
// half-finished, and those levels fall wherever it stopped (2.02 V / −546 mV at 100 kHz for
// ±1.20 V): no thresholds are measured there, and the panel says why.
TEST(AnalogBench, ThresholdsOnlyWhereTheOutputFinishesItsSwing) {
  struct Case {
    AnMode mode;
    bool railToRail;
    double freq;
    bool measured;
  } cases[] = {{AnMode::schmitt, true, 1000, true},    {AnMode::schmitt, true, 10000, true},
               {AnMode::schmitt, true, 11000, false},  {AnMode::schmitt, false, 11000, true},
               {AnMode::schmitt, false, 12500, false}, {AnMode::schmitt, true, 100000, false},
               {AnMode::comparator, true, 100000, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.mode) << " " << k.railToRail << " " << k.freq);
    SignalGen g;
    sine(g, k.freq, 6);
    AnalogBench b(g);
    b.mode = k.mode;
    b.railToRail = k.railToRail;
    b.advance(72000 * 20);
    EXPECT_EQ(b.swingCut(), !k.measured);
    const auto [up, down] = b.thresholds();
    ASSERT_EQ(up.has_value() && down.has_value(), k.measured);
    EXPECT_EQ(!up && !down, !k.measured);
    if (k.measured && k.mode == AnMode::schmitt && k.freq <= 1000) {
      EXPECT_NEAR(*up, b.thTheory().first, 0.05);
      EXPECT_NEAR(*down, b.thTheory().second, 0.05);
    }
  }
}

// The same where one side of the period is shorter than the slew: the Schmitt example's
// triangle with an offset crosses the two thresholds closer together on one side (1.5 V at
// 8 kHz read −248 mV / −1.28 V at 100 ms, −363 mV at 47), a lopsided ramp within its short
// side (−1.20, −1.28 or −1.35 V by the record's length). The record shows such a swing turned
// back before it reached the other rail: nothing is measured, at any length of the record;
// where every swing is finished the figures stay within a step's move of the input.
TEST(AnalogBench, ThresholdsOnlyWhereEverySwingIsFinished) {
  struct Case {
    double freq, offset, symmetry;
    bool measured;
  } cases[] = {{3000, 1.5, 50, true}, {8000, 1.5, 50, false}, {10000, 1.5, 50, false}, {5000, 0, 90, true},
               {8000, 0, 90, false},  {8000, 0, 50, true},    {3000, 0.5, 50, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.freq << " Hz offset " << k.offset << " symmetry " << k.symmetry);
    SignalGen g;
    Scope sc;
    AnalogBench b(g);
    scopePresets().at("an_schmitt").apply(sc, g);
    AnalogPreset::preset(b, "an_schmitt");
    GenChannel &c = g.channels[0];
    c.freq = k.freq;
    c.offset = k.offset;
    c.symmetry = k.symmetry;
    std::optional<std::pair<double, double>> seen;
    for (int ms : {20, 47, 100, 300}) {
      SCOPED_TRACE(ms);
      b.advance(72000.0 * ms);
      EXPECT_EQ(b.swingCut(), !k.measured);
      const auto [up, down] = b.thresholds();
      ASSERT_EQ(up.has_value() && down.has_value(), k.measured);
      EXPECT_EQ(!up && !down, !k.measured);
      if (!k.measured) continue;
      if (seen) {
        // The figures are read over the last two periods: a step's move of the input is
        // what a lopsided ramp's fast side leaves them (0.15 V at 5 kHz, 90 %).
        const double tol = std::max(0.02, b.thresholdStep());
        EXPECT_NEAR(*up, seen->first, tol);
        EXPECT_NEAR(*down, seen->second, tol);
      }
      seen = std::make_pair(*up, *down);
    }
  }
}

TEST(AnalogBench, IntegratorStartsAtQuarterPhase) {
  SignalGen g;
  GenChannel &c = g.channels[0];
  c.on = true;
  c.wave = GenWave::square;
  c.freq = 1000;
  c.amp = 2;
  c.offset = 0;
  AnalogBench b(g);
  b.mode = AnMode::integrator;
  b.advance(72000 * 20);
  // A window that reaches back to Run starts there, on the settled wave: the record then holds
  // the same span of the wave at any phase of CH1.
  EXPECT_EQ(b.t0, 0);
  const auto [meas, expect] = b.slope();
  ASSERT_TRUE(meas && expect);
  EXPECT_NEAR(*meas, 10000, 200);
  EXPECT_NEAR(*expect, 10000, 200);
  const auto [hi, lo] = b.range(203, 0.002);
  EXPECT_NEAR((hi + lo) / 2, 0, 0.2);  // centred from the first period
  // Past Run the window starts at the wave's phase 0.25.
  AnalogBench late(g);
  late.mode = AnMode::integrator;
  late.advance(72000 * 3000);
  ASSERT_GT(late.t0, 0);
  EXPECT_NEAR(*c.phaseAt(late.t0), 0.25, 1e-9);
  // Asked at Run itself, the record starts at the same tick, and runs on from there.
  AnalogBench at0(g);
  at0.mode = AnMode::integrator;
  at0.advance(0);
  EXPECT_EQ(at0.t0, b.t0);
  for (int64_t t : {int64_t{0}, int64_t{9000}, int64_t{72000 * 20}}) at0.advance(t);
  EXPECT_EQ(at0.restarts, 1);
  EXPECT_EQ(at0.t0, b.t0);
  EXPECT_EQ(at0.count, b.count);
  // A time before the restart's, with nothing run yet (a restart whose window waits to be
  // run up in pieces), starts afresh there.
  AnalogBench back(g);
  back.mode = AnMode::integrator;
  back.reach = -INFINITY;
  back.advance(72000 * 3000);
  ASSERT_EQ(back.count, 1);
  back.reach = INFINITY;
  back.advance(72000 * 5);
  EXPECT_EQ(back.restarts, 2);
  EXPECT_LE(back.recEnd(), 72000.0 * 5);
}

// A PWM modulation leaves any wave but a pulse as it is: the bench runs it as the plain wave,
// settled and copied, where it restarted from the DC point every frame (a leaky integrator's
// 10 ms fade then stood in every record).
TEST(AnalogBench, APwmThatChangesNothingRunsAsThePlainWave) {
  // A square at the step's floor (6.5 MHz, some 15 steps a period) copies its periods only
  // where a sample on an edge may read either side of it: under the PWM that slack was not
  // allowed, so every frame's jump restarted it (10–15 ms a frame where the plain wave takes 2).
  struct Case {
    GenWave wave;
    double freq, amp;
    AnMode mode;
  } cases[] = {{GenWave::square, 1000, 0.1, AnMode::integrator},
               {GenWave::sine, 1000, 0.1, AnMode::integrator},
               {GenWave::square, 6518525.2, 5.78, AnMode::nonInv}};
  for (const Case &k : cases) {
    const GenWave wave = k.wave;
    SCOPED_TRACE(static_cast<int>(wave));
    SCOPED_TRACE(k.freq);
    SignalGen plain, pwm;
    for (SignalGen *g : {&plain, &pwm}) {
      GenChannel &c = g->channels[0];
      c.on = true;
      c.wave = wave;
      c.freq = k.freq;
      c.amp = k.amp;
    }
    GenChannel &m = pwm.channels[0];
    m.mode = GenMode::mod;
    m.modType = ModType::pwm;
    m.pwmDev = 49.99;
    m.modFreq = 10;
    AnalogBench a(plain), b(pwm);
    for (AnalogBench *x : {&a, &b}) {
      x->mode = k.mode;
      for (int64_t t = 72000 * 16; t <= 72000 * 80; t += 72000 * 16) x->advance(t);
    }
    ASSERT_EQ(a.count, b.count);
    ASSERT_EQ(a.t0, b.t0);
    EXPECT_EQ(a.restarts, b.restarts);
    EXPECT_EQ(a.passes, b.passes);
    for (double t = a.recStart(); t <= a.recEnd(); t += a.dt) ASSERT_EQ(a.voltsAt(203, t), b.voltsAt(203, t)) << t;
  }
}

TEST(AnalogBench, PwmFromASyntheticLog) {
  SignalGen g;
  AnalogBench b(g);
  Scope sc;
  Board board(g, Stand::analog);
  board.enableCapture();
  b.attach(board, sc);
  b.mode = AnMode::pwmDac;
  EdgeLog &L = board.capture->logs[8];
  L.clear(false);
  // 10 kHz, 25 % from 1 ms to 60 ms.
  for (int64_t t = 72000; t < 72000 * 60; t += 7200) {
    L.add(t, true, 3);
    L.add(t + 1800, false, 3);
  }
  b.advance(72000 * 60);
  auto p = b.pwm();
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->duty, 0.25, 1e-9);
  EXPECT_NEAR(p->period, 1e-4, 1e-12);
  EXPECT_NEAR(p->mean, 0.825, 0.01);
  EXPECT_NEAR(p->ripple, b.rippleEstimate(0.25, 1e-4), 0.006);
  // Exactly two rising edges in the record.
  L.clear(false);
  L.add(72000 * 61, true, 3);
  L.add(72000 * 61 + 3600, false, 3);
  L.add(72000 * 61 + 14400, true, 3);
  L.add(72000 * 61 + 18000, false, 3);
  b.changed();
  b.advance(72000 * 62);
  p = b.pwm();
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->period, 14400 / 72e6, 1e-12);
  EXPECT_NEAR(p->duty, 0.25, 1e-9);
  L.clear(false);
  b.changed();
  b.advance(72000 * 63);
  EXPECT_FALSE(b.pwm());
  // Two rises logged at one tick span no time: no reading rather than NaN.
  L.clear(false);
  for (int k = 0; k < 2; ++k) {
    L.times.push_back(72000 * 63 + 7200);
    L.levels.push_back(true);
    L.drives.push_back(3);
  }
  b.changed();
  b.advance(72000 * 64);
  EXPECT_FALSE(b.pwm());
}

// The PWM DAC's filter holds PA8's past for tens of its time constants: a restart (one call,
// a jump of a ×10 frame, a setting put back) starts where the run from Run has it, to far
// below a shown digit. Its DC point at PA8's mean was up to its ripple off (an_pwm with two
// sections 828 mV in one call against 827 mV, an_pwm_sine at 100 kΩ a ripple of 3.68 mV
// against 3.76 mV).
//
// PA8's log keeps its last 16,384 changes (0.8 s of this PWM), which the board hands the bench
// before it drops the oldest: with both slow knobs (a 5.2 s fade) a restart started at the
// log's oldest entry from PA8's mean there (a setting put back at 0.9 s: OUT2 1.652 V at
// 1.5 s against the run's 1.645 V). With its circuit unchanged the filter runs on from the
// record's end instead.
TEST(AnalogBench, PwmRestartsStartWhereTheRunFromRunIs) {
  struct Case {
    int pwRi, pwCi, stages;
    int64_t endMs;
  } cases[] = {{3, 1, 2, 500}, {6, 1, 2, 500}, {3, 2, 2, 400}, {6, 1, 1, 300}, {0, 0, 1, 60}, {6, 2, 2, 1500},
               {6, 2, 1, 1500}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.pwRi) + " " + std::to_string(k.pwCi) + " " + std::to_string(k.stages));
    const int64_t ms = 72000, end = k.endMs * ms;
    std::vector<std::vector<double>> seen;
    // 0 run on every ms from Run, 1 one call, 2 frames of 160 ms, 3 a restart asked at 3/5.
    for (int framing = 0; framing < 4; ++framing) {
      SignalGen g;
      AnalogBench b(g);
      Scope sc;
      Board board(g, Stand::analog);
      board.enableCapture();
      b.attach(board, sc);
      b.mode = AnMode::pwmDac;
      b.pwRi = k.pwRi;
      b.pwCi = k.pwCi;
      b.stages = k.stages;
      EdgeLog &L = board.capture->logs[8];
      L.clear(false);
      // 10 kHz whose duty follows a 39 Hz sine, 5 % to 95 %, logged as the board runs: a full
      // log is handed to the bench first.
      int64_t logged = 0, i = 0;
      auto logTo = [&](int64_t to) {
        for (; logged < to + 7200; logged += 7200, ++i) {
          const double duty = 0.5 + 0.45 * std::sin(2 * 3.141592653589793 * static_cast<double>(i / 8) / 32);
          for (const auto &[at, level] : {std::pair{logged, true}, std::pair{logged + static_cast<int64_t>(std::round(duty * 7200)), false}}) {
            if (L.size() >= EdgeLog::kCap) b.pa8Full(board, L.lastTime());
            L.add(at, level, 3);
          }
        }
      };
      auto ask = [&](int64_t t) {
        logTo(t);
        b.advance(t);
      };
      const int64_t every = framing == 0 ? ms : framing == 2 ? 160 * ms : end;
      for (int64_t t = every; t < end; t += every) ask(t);
      if (framing == 3) {
        ask(end * 3 / 5);
        b.changed();
      }
      ask(end);
      std::vector<double> out;
      const int probe = k.stages == 2 ? 207 : 206;
      for (int i = 0; i <= 64; ++i) out.push_back(b.voltsAt(probe, static_cast<double>(end - i * 2000)));
      auto p = b.pwm();
      ASSERT_TRUE(p);
      out.push_back(p->mean);
      out.push_back(p->ripple);
      seen.push_back(out);
    }
    for (size_t f = 1; f < seen.size(); ++f)
      for (size_t i = 0; i < seen[0].size(); ++i) EXPECT_NEAR(seen[f][i], seen[0][i], 1e-7) << "framing " << f << " value " << i;
  }
}

TEST(AnalogStand, SessionAttachesAfterTheAmplifier) {
  SandboxSession s(nullptr, false);
  s.restore();
  s.setStand(Stand::analog, findExample("an_integr"), false);
  EXPECT_EQ(s.board->nodes, &s.analog);
  EXPECT_FALSE(s.board->inputHook);
  EXPECT_EQ(s.analog.mode, AnMode::integrator);
  EXPECT_EQ(s.gen.channels[0].wave, GenWave::square);
  s.setStand(Stand::trAmp, nullptr, false);
  EXPECT_EQ(s.board->nodes, &s.amp);
  EXPECT_FALSE(s.analog.attached);
  EXPECT_EQ(s.analog.board, nullptr);
}

TEST(AnalogPresets, SetupsAndScope) {
  SignalGen g;
  AnalogBench b(g);
  b.mode = AnMode::rcLow;
  b.setFRi(4);
  b.advance(1000);
  AnalogPreset::preset(b, std::string("an_clip"));
  EXPECT_EQ(b.mode, AnMode::nonInv);
  EXPECT_EQ(b.rfi, 3);
  EXPECT_FALSE(b.railToRail);
  EXPECT_TRUE(b.fRiByMode.empty());
  EXPECT_TRUE(b.dirty);
  b.advance(2000);
  EXPECT_FALSE(b.dirty);
  AnalogPreset::preset(b, std::string("tr_ce"));  // another stand's example
  EXPECT_FALSE(b.dirty);
  EXPECT_EQ(b.mode, AnMode::nonInv);
  AnalogPreset::preset(b, std::string("an_pwm"));
  const auto one = b.cfg();
  AnalogPreset::preset(b, std::string("an_pwm_step"));
  EXPECT_EQ(b.cfg(), one);
  AnalogPreset::preset(b, std::string("an_pwm_sine"));
  EXPECT_EQ(b.probes().back(), 207);
  EXPECT_EQ(analogSetups().size(), 18u);
  EXPECT_EQ(analogPresets().size(), 18u);

  Scope sc;
  analogPresets().at("an_rc_high").apply(sc, g);
  EXPECT_DOUBLE_EQ(sc.channels[0].offset, 2.0);
  EXPECT_DOUBLE_EQ(sc.channels[1].offset, -1.0);
  EXPECT_EQ(sc.level, 0.0);
  analogPresets().at("an_pwm").apply(sc, g);
  EXPECT_FALSE(g.channels[0].on);
  EXPECT_EQ(sc.channels[1].vdiv, 1);  // 0.02 V/div
  EXPECT_EQ(sc.channels[0].probe, 205);
  analogPresets().at("an_comp").apply(sc, g);
  EXPECT_EQ(g.channels[0].wave, GenWave::ramp);
  EXPECT_EQ(g.channels[0].symmetry, 50);
  EXPECT_EQ(g.channels[0].freq, 20);
}

TEST(AnalogStand, ExamplesRunASecond) {
  for (const SandboxExample &e : examplesFor(Stand::analog)) {
    SCOPED_TRACE(e.id);
    frame::Options o;
    o.stand = Stand::analog;
    o.example = e.id;
    std::string err;
    auto s = frame::prepare(o, err);
    ASSERT_TRUE(s) << err;
    auto res = frame::run(*s, e.code(false), 1000);
    for (auto &m : res.messages) EXPECT_NE(m.kind, MsgKind::error) << m.en;
    EXPECT_EQ(s->analog.dcFailed, 0);
    EXPECT_EQ(s->analog.stepsGivenUp, 0);
    if (e.id == "an_pwm") {
      auto p = s->analog.pwm();
      ASSERT_TRUE(p);
      EXPECT_NEAR(p->duty, 0.25, 0.005);
      EXPECT_NEAR(p->mean, 0.83, 0.01);
      EXPECT_NEAR(p->ripple, 0.061, 0.005);
    }
    if (e.id == "an_rc_low") {
      auto sig = s->analog.signal();
      ASSERT_TRUE(sig.gain);
      EXPECT_NEAR(*sig.gain, 0.707, 0.002);
      EXPECT_NEAR(*sig.phase, -45, 0.2);
    }
  }
}

// Kept solutions (a linear net, the op-amp in a straight stretch of its model) against
// the net's own Newton at every step: the same record within the solver's tolerance, for
// every example, over a restart and the frames that run on from it.
TEST(AnalogBench, KeptSolutionsMatchNewton) {
  struct Rig {
    SignalGen gen;
    Scope scope;
    Board board{gen, Stand::analog};
    AnalogBench bench{gen};
    Rig(const std::string &id, bool fast) {
      scopePresets().at(id).apply(scope, gen);
      AnalogPreset::preset(bench, id);
      bench.fastSteps = fast;
      // Both from the DC point: the settled start is found by the fast steps alone.
      bench.plainStart = true;
      bench.attach(board, scope);
      board.enableCapture();
      EdgeLog &L = board.capture->logs[8];
      for (int64_t t = 0; t < 72000 * 40; t += 7200) {
        L.add(t, true, 3);
        L.add(t + 1800 + (t / 7200 % 7) * 300, false, 3);
      }
    }
  };
  for (const auto &[id, setup] : analogSetups()) {
    Rig fast(id, true), slow(id, false);
    double worst = 0;
    for (int64_t t = 72000 * 10; t <= 72000 * 30; t += 16 * 72000) {
      fast.bench.advance(t);
      runOn(slow.bench, t);
      ASSERT_EQ(fast.bench.count, slow.bench.count) << id;
      for (const auto &[pid, ring] : slow.bench.rings)
        for (size_t k = 0; k < ring.size() && static_cast<int64_t>(k) < slow.bench.count; ++k)
          worst = std::max(worst, std::fabs(ring[k] - fast.bench.rings.at(pid)[k]));
    }
    EXPECT_LT(worst, 1e-8) << id;
    EXPECT_EQ(fast.bench.stepsGivenUp, slow.bench.stepsGivenUp) << id;
  }
}

// The op-amp near a rail solved by its input stage's current, and periods copied once the
// circuit repeats, against the net's own Newton at every sample: comparators and triggers
// with and without noise through many transitions, clipping, slewing (a restart every
// frame) and an integrator pinned at a rail (which drifts: nothing to copy). Each record
// within the solver's tolerance.
TEST(AnalogBench, RailStepsAndCopiedPeriodsMatchNewton) {
  struct Case {
    const char *id;
    std::function<void(AnalogBench &, GenChannel &)> setup;
    bool copies;
    // Frames from this tick on, the window's start where the run from Run has it; once the
    // record copies, it copies on to the end.
    int64_t from = 0;
    // Samples on CH1's edges: the plain steps read each edge's start a hair either side of
    // it as the phase rounds from one period to the next (IN off by some 1e-7 V, the step
    // before it cut or not, V−'s spike 40 µV deeper), where the copy repeats one of them.
    double tol = 1e-8;
    // Samples solved at most, the window's start and all.
    int64_t mostSolved = INT64_MAX;
  } cases[] = {
      {"an_comp", [](AnalogBench &b, GenChannel &c) { b.noisei = 0, c.freq = 200; }, true},
      {"an_comp", [](AnalogBench &, GenChannel &c) { c.freq = 200; }, false},
      {"an_comp", [](AnalogBench &b, GenChannel &c) { b.noisei = 1, b.supply = 5, b.railToRail = false, c.freq = 300; },
       false},
      {"an_schmitt", [](AnalogBench &b, GenChannel &c) { b.noisei = 0, b.supply = 5, b.r2i = 0, c.freq = 200; },
       true},
      {"an_schmitt",
       [](AnalogBench &b, GenChannel &c) { b.supply = 15, b.railToRail = false, b.r2i = 2, c.freq = 200; }, false},
      {"an_clip", [](AnalogBench &, GenChannel &) {}, true},
      {"an_slew", [](AnalogBench &, GenChannel &) {}, true},
      {"an_integr_drift", [](AnalogBench &, GenChannel &) {}, false},
      // Steps cut at a square's edges, whose pieces between the samples are copied with them.
      {"an_diff", [](AnalogBench &b, GenChannel &c) { b.ci = 0, c.wave = GenWave::square; }, true},
      {"an_inv", [](AnalogBench &, GenChannel &c) { c.wave = GenWave::square, c.freq = 1592; }, true},
      // A sine's only cut steps are the start's: copied periods copy none past them.
      {"an_slew", [](AnalogBench &, GenChannel &c) { c.amp = 0.5; }, true},
      {"an_noninv",
       [](AnalogBench &b, GenChannel &c) {
         b.rfi = 4, b.supply = 15, c.wave = GenWave::ramp, c.symmetry = 100, c.freq = 250, c.amp = 3.46, c.offset = 0.97;
       },
       true},
      // A modulated wave that repeats whole over a carrier cycle (an envelope of 20 kHz on
      // 1 kHz, the stage slewing: every step cut) or over modulation periods (AM of 25 kHz on
      // 100 kHz, FM of 250 Hz on 1 kHz): copied once the circuit repeats that twice (a slewing
      // stage matches one repeat at every sample before it repeats for good), pieces and all.
      {"an_inv",
       [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 2e4, c.amDepth = 100;
       },
       true},
      {"an_slew",
       [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 25e3, c.amDepth = 80;
       },
       true},
      {"an_inv",
       [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod, c.modType = ModType::fm, c.modFreq = 250, c.fmDev = 100;
       },
       true},
      // An envelope beyond the step (10 MHz on 1 kHz), stepped whole: copied as well.
      {"an_inv",
       [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 1e7, c.amDepth = 100;
       },
       true},
      // A triangle's envelope of 50 kHz on 100 kHz, the stage slewing.
      {"an_slew",
       [](AnalogBench &, GenChannel &c) {
         c.mode = GenMode::mod, c.modType = ModType::am, c.modShape = ModShape::triangle, c.modFreq = 5e4,
         c.amDepth = 60;
       },
       true},
      // The integrator held at its rail, 8 s on: samples on a 2 kHz square's edges, whose
      // reads round to either side of the edge from one period to the next; its start the
      // period settled at the rail (from the drift's end, the clamp took 190 periods).
      {"an_integr_drift", [](AnalogBench &, GenChannel &c) { c.freq = 2000; }, true, 72000 * 8060, 1e-4, 4000},
  };
  struct Rig {
    SignalGen gen;
    Scope scope;
    Board board{gen, Stand::analog};
    AnalogBench bench{gen};
    Rig(const Case &k, bool fast) {
      scopePresets().at(k.id).apply(scope, gen);
      AnalogPreset::preset(bench, k.id);
      k.setup(bench, gen.channels[0]);
      bench.fastSteps = fast;
      bench.copyPeriods = fast;
      bench.plainStart = k.from == 0;
      bench.attach(board, scope);
    }
  };
  for (const Case &k : cases) {
    Rig fast(k, true), slow(k, false);
    const std::string what = std::string(k.id) + " at " + std::to_string(slow.gen.channels[0].freq) + " Hz";
    double worst = 0;
    int64_t solvedSince = -1;
    for (int64_t t = k.from + 72000 * 10; t <= k.from + 72000 * 80; t += 16 * 72000 + 7) {
      fast.bench.advance(t);
      runOn(slow.bench, t);
      if (k.from > 0 && solvedSince < 0 && fast.bench.copied > 0) solvedSince = fast.bench.steps - fast.bench.copied;
      ASSERT_EQ(fast.bench.count, slow.bench.count) << what;
      for (const auto &[pid, ring] : slow.bench.rings)
        for (size_t i = 0; i < ring.size() && static_cast<int64_t>(i) < slow.bench.count; ++i)
          worst = std::max(worst, std::fabs(ring[i] - fast.bench.rings.at(pid)[i]));
    }
    EXPECT_LT(worst, k.tol) << what;
    EXPECT_EQ(fast.bench.stepsGivenUp, slow.bench.stepsGivenUp) << what;
    EXPECT_EQ(slow.bench.copied, 0) << what;
    EXPECT_EQ(fast.bench.copied > 0, k.copies) << what;
    if (solvedSince >= 0) {
      EXPECT_EQ(fast.bench.steps - fast.bench.copied, solvedSince) << what;
    }
    EXPECT_LE(fast.bench.steps - fast.bench.copied, k.mostSolved) << what;
    const auto [up, down] = fast.bench.thresholds();
    const auto [upN, downN] = slow.bench.thresholds();
    ASSERT_EQ(up.has_value(), upN.has_value()) << what;
    if (up) {
      EXPECT_NEAR(*up, *upN, 1e-8) << what;
    }
    EXPECT_EQ(fast.bench.switchesPerPeriod(), slow.bench.switchesPerPeriod()) << what;
    // What the pieces of a cut step reached between the samples, and the readouts that see it.
    const auto &bf = fast.bench.between(), &bs = slow.bench.between();
    if (k.tol <= 1e-8) {
      ASSERT_EQ(bf.size(), bs.size()) << what;
    }
    double apart = 0;
    for (size_t i = 0; i < bf.size() && k.tol <= 1e-8; ++i) {
      ASSERT_EQ(bf[i].k, bs[i].k) << what;
      ASSERT_EQ(bf[i].pts.size(), bs[i].pts.size()) << what;
      ASSERT_EQ(bf[i].edge, bs[i].edge) << what;
      for (size_t j = 0; j < bf[i].pts.size(); ++j) apart = std::max(apart, std::fabs(bf[i].pts[j] - bs[i].pts[j]));
    }
    // (Pieces down to a 4096th of a step: Newton's tolerance weighs more in them.)
    EXPECT_LT(apart, 1e-7) << what;
    for (const int id : fast.bench.probes()) {
      const auto [hi, lo] = fast.bench.range(id, 1);
      const auto [hiN, loN] = slow.bench.range(id, 1);
      EXPECT_NEAR(hi, hiN, k.tol) << what;
      EXPECT_NEAR(lo, loN, k.tol) << what;
      EXPECT_NEAR(fast.bench.rangeStep(id, 1), slow.bench.rangeStep(id, 1), k.tol) << what;
    }
    const AnSignal sf = fast.bench.signal(), ss = slow.bench.signal();
    ASSERT_EQ(sf.gain.has_value(), ss.gain.has_value()) << what;
    if (sf.gain) {
      EXPECT_NEAR(*sf.gain, *ss.gain, k.tol) << what;
      EXPECT_NEAR(*sf.phase, *ss.phase, 1e-6) << what;
    }
  }
}

// The thresholds and flips per period pass over the stretches where the output stays
// clear of their levels; they must be what a scan of every step through voltsAt finds,
// to the last bit: on comparator and trigger records (whole and fractional steps, periods
// on and off the steps' grid) and on a made-up record with samples exactly at the levels.
TEST(AnalogBench, ReadoutsSkipOnlyWhereNothingCrosses) {
  auto scanned = [](const AnalogBench &b) {
    std::pair<std::optional<double>, std::optional<double>> th;
    int flips = 0;
    const GenChannel &c = b.gen.channels[0];
    const double E = b.recEnd(), S = b.recStart(), T = b.periodT();
    const double from = c.on && E - S > 2 * T ? b.t0 + std::ceil((S + T - b.t0) / b.dt - 1e-9) * b.dt : S;
    const double sumFrom = c.on && E - S > 2 * T ? E - std::min(2.0, std::floor((E - S) / T) - 1) * T : S;
    const auto [hi, lo] = b.range(203, (E - from) / 72e6);
    if (hi - lo >= 1) {
      const double up = lo + 0.02 * (hi - lo), down = hi - 0.02 * (hi - lo);
      double upSum = 0, downSum = 0;
      int ups = 0, downs = 0;
      double prev = b.voltsAt(203, from);
      for (double t = from + b.dt; t <= E; t += b.dt) {
        const double v = b.voltsAt(203, t);
        if (t > sumFrom && prev < up && v >= up) upSum += b.voltsAt(200, t), ++ups;
        if (t > sumFrom && prev > down && v <= down) downSum += b.voltsAt(200, t), ++downs;
        prev = v;
      }
      if (ups) th.first = upSum / ups;
      if (downs) th.second = downSum / downs;
    }
    const double start = std::max(S, E - c.periodT());
    bool prevPos = b.voltsAt(203, start) > 0;
    for (double t = start + b.dt; t <= E; t += b.dt) {
      const bool pos = b.voltsAt(203, t) > 0;
      if (pos && !prevPos) ++flips;
      prevPos = pos;
    }
    return std::make_pair(th, flips);
  };
  struct Case {
    const char *id;
    double freq;
    int noisei;
  } cases[] = {{"an_comp", 20, 2},     {"an_comp", 30, 2},      {"an_comp", 7000, 2}, {"an_comp", 50, 0},
               {"an_schmitt", 50, 2}, {"an_schmitt", 30, 0},   {"an_schmitt", 3300, 1}, {"an_clip", 1000, 0}};
  for (const Case &k : cases) {
    SignalGen g;
    Scope sc;
    Board board(g, Stand::analog);
    AnalogBench b(g);
    scopePresets().at(k.id).apply(sc, g);
    AnalogPreset::preset(b, k.id);
    b.noisei = k.noisei;
    g.channels[0].freq = k.freq;
    b.attach(board, sc);
    const std::string what = std::string(k.id) + " at " + std::to_string(k.freq) + " Hz";
    for (int64_t t = 72000 * 200; t <= 72000 * 260; t += 16 * 72000 + 13) {
      b.advance(t);
      const auto [th, flips] = scanned(b);
      EXPECT_EQ(b.thresholds(), th) << what;
      EXPECT_EQ(b.switchesPerPeriod(), flips) << what;
    }
  }
  // A made-up record: plateaus at ±10 V, samples exactly at the thresholds' levels
  // (−9.6 and 9.6 V) and at 0 V, and noise around each.
  SignalGen g;
  sine(g, 1000, 1);
  Scope sc;
  Board board(g, Stand::analog);
  AnalogBench b(g);
  b.mode = AnMode::comparator;
  b.attach(board, sc);
  for (int64_t t = 72000 * 100; t <= 72000 * 200; t += 16 * 72000) b.advance(t);
  ASSERT_GE(b.count, 32768);
  std::vector<double> &out = b.rings.at(203);
  const double levels[] = {-9.6, 9.6, 0.0};
  uint32_t seed = 1;
  auto rnd = [&seed] { return (seed = seed * 1664525 + 1013904223) / 4294967296.0; };
  for (size_t i = 0; i < out.size(); ++i) {
    const double x = rnd();
    const size_t block = i / 700 % 6;
    out[i] = block < 2 ? 10.0 : block < 4 ? -10.0 : levels[i / 7 % 3] + (x < 0.5 ? 0.0 : (x - 0.75) * 1e-11);
    if (x < 0.01) out[i] = -out[i];
  }
  out[100] = 10, out[101] = -10;  // the full swing, whatever the draw
  const auto [th, flips] = scanned(b);
  EXPECT_EQ(b.thresholds(), th);
  EXPECT_EQ(b.switchesPerPeriod(), flips);
  EXPECT_GT(flips, 0);
}

// PA8's high share is found from the last place in its log: moving on, jumping back, and
// after the log was refilled, it must be the share the log holds.
TEST(AnalogBench, PinShareFromTheLastPlaceInTheLog) {
  SignalGen g;
  Scope sc;
  Board board(g, Stand::analog);
  board.enableCapture();
  AnalogBench b(g);
  b.attach(board, sc);
  b.mode = AnMode::pwmDac;
  EdgeLog &L = board.capture->logs[8];
  auto fill = [&](int64_t from, int64_t period, int64_t high) {
    L.clear(false);
    for (int64_t t = from; t < from + 72000 * 5; t += period) {
      L.add(t, true, 3);
      L.add(t + high, false, 3);
    }
  };
  // The high time in a..b, interval by interval of the log.
  auto share = [&](double a, double z) {
    double high = 0, from = -1e300;
    bool level = false;
    for (size_t i = 0; i <= L.times.size(); ++i) {
      const double to = i < L.times.size() ? static_cast<double>(L.times[i]) : 1e300;
      if (level) high += std::max(0.0, std::min(to, z) - std::max(from, a));
      if (i < L.times.size()) {
        level = L.levels[i];
        from = to;
      }
    }
    return high / (z - a);
  };
  auto check = [&](double a, double z) { EXPECT_NEAR(b.highFrac(a, z), share(a, z), 1e-12) << a << ".." << z; };
  fill(7200, 7200, 1800);
  for (double t = 0; t < 72000 * 6; t += 144) check(t - 144, t);
  for (double t = 72000 * 3; t > 0; t -= 10007) check(t - 5000, t);  // backwards
  check(7200, 7200 + 1800);                                          // edge to edge
  fill(72000, 1000, 333);
  for (double t = 72000; t < 72000 * 2; t += 97) check(t - 144, t);
}

// TIM1 PWM on PA8 far faster than a frame's share of the pin log: 1, 2 and 4 MHz put
// 32,000 to 128,000 edges into each 16 ms frame. The filter must see every one of them,
// in every frame: its output and the pin's probe stay at the duty's mean throughout.
TEST(AnalogBench, FastPwmReachesTheFilterEveryFrame) {
  struct Case {
    int arr, ccr;
  } cases[] = {{71, 18}, {35, 9}, {17, 6}};
  for (const Case &k : cases) {
    const double duty = double(k.ccr) / double(k.arr + 1);
    SCOPED_TRACE(72 / (k.arr + 1));
    frame::Options o;
    o.stand = Stand::analog;
    o.example = "an_pwm";
    std::string err;
    auto s = frame::prepare(o, err);
    ASSERT_TRUE(s) << err;
    const std::string code = "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
                             "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n"
                             "  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n  TIM1->PSC = 0;\n  TIM1->ARR = " +
                             std::to_string(k.arr) + ";\n  TIM1->CCR1 = " + std::to_string(k.ccr) +
                             ";\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
                             "  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n"
                             "  TIM1->CR1 = TIM_CR1_CEN;\n  while (1) __WFI();\n}\n";
    // From 20 ms on (eight time constants of the filter), every frame's record.
    double lo = 1e9, hi = -1e9, pinSum = 0;
    int64_t pinN = 0;
    auto look = [&](SandboxSession &x) {
      AnalogBench &b = x.analog;
      if (x.board->time < 72000 * 20 || b.count < 2) return;
      for (double t = std::max(b.recStart(), b.recEnd() - 72000 * 16); t <= b.recEnd(); t += b.dt) {
        const double v = b.voltsAt(206, t);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        pinSum += b.voltsAt(205, t);
        ++pinN;
      }
    };
    auto res = frame::run(*s, code, 100, {}, look);
    for (auto &m : res.messages) EXPECT_NE(m.kind, MsgKind::error) << m.en;
    ASSERT_GT(pinN, 0);
    EXPECT_NEAR(lo, 3.3 * duty, 0.03);
    EXPECT_NEAR(hi, 3.3 * duty, 0.03);
    EXPECT_NEAR(pinSum / double(pinN), 3.3 * duty, 0.03);
    auto p = s->analog.pwm();
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->duty, duty, 1e-6);
    EXPECT_NEAR(p->mean, 3.3 * duty, 0.03);
    EXPECT_EQ(s->analog.stepsGivenUp, 0);
  }
}

// A trigger whose noisy input never comes near its thresholds starts each restart on the rail
// Run left it on, found by scanning the input back to Run (a million samples at most): ×10's
// frames each restart, and that scan grew with the run to some 30 ms a frame. A restart under
// the same settings scans back only to where the last one did; its record is the one a fresh
// bench, scanning all of it, starts at the same tick.
TEST(AnalogBench, TriggerRestartsScanTheInputOnce) {
  struct Case {
    GenWave wave;
    double freq, vpp;
  } cases[] = {{GenWave::pulse, 3253.8, 0.71}, {GenWave::sine, 500, 1.0}, {GenWave::sine, 500, 4.0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.vpp);
    auto setup = [&k](SignalGen &g, AnalogBench &b) {
      b.mode = AnMode::schmitt;
      b.noisei = 2;
      GenChannel &c = g.channels[0];
      c.on = true;
      c.wave = k.wave;
      c.freq = k.freq;
      c.amp = k.vpp;
      c.offset = 0;
      c.width = 0.011276374361627805;
    };
    SignalGen g;
    AnalogBench b(g);
    setup(g, b);
    const int64_t frame = 72000 * 167;
    for (int64_t t = frame; t <= 72000 * 3000; t += frame) {
      b.advance(t);
      if (t % (5 * frame) != 0) continue;
      SignalGen gf;
      AnalogBench f(gf);
      setup(gf, f);
      f.advance(t);
      ASSERT_EQ(f.t0, b.t0) << t;
      ASSERT_EQ(f.count, b.count) << t;
      for (double x = f.recStart(); x <= f.recEnd(); x += 7 * f.dt) ASSERT_EQ(f.voltsAt(203, x), b.voltsAt(203, x)) << t << " " << x;
    }
  }
}

// The trigger's DC point is its balance wherever the mean input lies between its thresholds,
// and its 2 µs backward step holds it there: it read "0.55 V / -0.55 V measured, flips 1" under
// a 1.15 Vpp sine, an inverting amplifier where the circuit sits at a rail. Every start leaves
// the balance for the rail the input's first motion drives it to (ngspice: a rising sine 14.93 V),
// and a restart far into the run starts on the rail the run has there; an input just past its
// threshold switches, one just short of it never does.
TEST(AnalogBench, TriggerLeavesItsBalanceForTheRailItsInputDrivesItTo) {
  struct Case {
    const char *what;
    bool on;
    GenWave wave;
    double vpp, offset, phase;
    int side;   // the rail (+1 high, −1 low); 0 where it switches every period
  } cases[] = {
      {"a small sine, rising first", true, GenWave::sine, 1.15, 0, 0, 1},
      {"a small sine, falling first", true, GenWave::sine, 1.15, 0, 180, -1},
      {"a sine just short of the thresholds", true, GenWave::sine, 6.30, 0, 0, 1},
      {"a sine just past them", true, GenWave::sine, 6.45, 0, 0, 0},
      {"a square with an offset, its low half first", true, GenWave::square, 0.5, 0.2, 180, -1},
      {"a ramp rising from its lowest", true, GenWave::ramp, 2, -0.5, 0, -1},
      {"no input at all", false, GenWave::sine, 1, 0, 0, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (const int64_t end : {int64_t{72000} * 30, int64_t{72000} * 900}) {
      SignalGen g;
      sine(g, 709, k.vpp);
      GenChannel &c = g.channels[0];
      c.on = k.on;
      c.wave = k.wave;
      c.offset = k.offset;
      c.phase = k.phase;
      AnalogBench b(g);
      b.mode = AnMode::schmitt;
      b.supply = 15;
      b.r2i = 0;
      b.noisei = 0;
      // From Run to 30 ms, then one call at 900 ms: a restart far into the run.
      b.advance(end);
      ASSERT_EQ(b.t0 == 0, end < 72000 * 100);
      const double hi = b.vHi(), lo = b.vLo();
      double high = 0, low = 0, between = 0;
      for (int64_t j = std::max<int64_t>(0, b.count - 32768); j < b.count; ++j) {
        const double v = b.voltsAt(203, b.t0 + static_cast<double>(j) * b.dt);
        if (std::fabs(v - hi) < 0.1) ++high;
        else if (std::fabs(v - lo) < 0.1) ++low;
        else ++between;
      }
      // Nowhere at the balance: between the rails only while it slews (60 µs a flip).
      EXPECT_LT(between, (k.side == 0 ? 0.1 : 0.001) * (high + low + between));
      if (k.side > 0) {
        EXPECT_EQ(low, 0);
      }
      if (k.side < 0) {
        EXPECT_EQ(high, 0);
      }
      EXPECT_EQ(b.switchesPerPeriod(), k.side == 0 ? 1 : 0);
    }
  }
}

// A filter that settles slower than any window of its fine steps (a band-pass of 22 ms behind
// steps of 0.11 µs, a tank ringing at 503 Hz for 94 ms) runs from the DC point that many time
// constants back before its window. Run up in pieces, as the sandbox's timed frames do, it is
// the same sample for sample as one call, and a change of settings midway starts afresh. Both
// read as the circuit run on from Run.
// A record run up as the window's frames run it: the restart held at the board's tick, then
// pieces of at most `samples` samples. The pieces taken, or -1 where one found a restart due.
static int runUpInPieces(AnalogBench &b, int64_t end, double samples, int most) {
  const double t = static_cast<double>(end);
  b.reach = -INFINITY;
  b.advance(end);
  int n = 0;
  for (; b.nextSampleT() <= t && n < most; ++n) {
    if (b.restartDue(t)) return -1;
    b.reach = std::min(b.nextSampleT() + samples * b.dt, t);
    b.advanceTo(t);
  }
  b.reach = INFINITY;
  return n;
}

// Every probe's record, sample for sample.
static void expectSameRecord(const AnalogBench &a, const AnalogBench &whole) {
  ASSERT_EQ(a.count, whole.count);
  for (const AnProbe &p : whole.nodes())
    for (double x = whole.recStart(); x <= whole.recEnd(); x += 997 * whole.dt)
      ASSERT_EQ(a.voltsAt(p.id, x), whole.voltsAt(p.id, x)) << p.label << " at " << x;
}

TEST(AnalogBench, SlowFilterSettlesInPiecesAsInOneCall) {
  struct Case {
    AnMode mode;
    int fRi, fCi, fLi;
    GenWave wave;
    double freq, amp, offset;
    int64_t end;
  } cases[] = {
      {AnMode::bandPass, 10, 3, 1, GenWave::sine, 26, 2.14, -0.58, 72000 * 300},
      // Periods of more steps than a record copies (at 26.9 and 1437.8 Hz theirs settle instead).
      {AnMode::lcParallel, 11, 3, 2, GenWave::ramp, 6.9, 5, -0.93, 72000 * 400},
      {AnMode::lcSeries, 1, 0, 2, GenWave::ramp, 718.9, 5.03, 1.95, 72000 * 150},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(anModeName(k.mode));
    SignalGen g;
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = k.wave;
    c.freq = k.freq;
    c.amp = k.amp;
    c.offset = k.offset;
    const auto make = [&](AnalogBench &b) {
      b.mode = k.mode;
      b.setFRi(k.fRi);
      b.fCi = k.fCi;
      b.fLi = k.fLi;
    };
    AnalogBench whole(g), pieces(g), run(g);
    make(whole);
    make(pieces);
    make(run);
    whole.advance(k.end);
    ASSERT_GT(whole.settleSteps, 0);
    // Pieces of 3,000 samples at most, the board held at the end.
    const double t = static_cast<double>(k.end);
    const int n = runUpInPieces(pieces, k.end, 3000, 10000);
    ASSERT_GE(n, 0) << "a piece restarted the record";
    EXPECT_GT(n, 20);
    EXPECT_EQ(pieces.restarts, 1);
    EXPECT_EQ(pieces.t0, whole.t0);
    ASSERT_NO_FATAL_FAILURE(expectSameRecord(pieces, whole));
    // The circuit run on from Run, within a millivolt.
    run.advance(0);
    runOn(run, k.end);
    for (double x = whole.recEnd() - 2 / k.freq * 72e6; x <= whole.recEnd(); x += 1 / k.freq * 72e6 / 16)
      EXPECT_NEAR(whole.voltsAt(203, x), run.voltsAt(203, x), 1e-3) << x;
    // A setting changed while the settle runs up starts afresh, as a whole call there does.
    AnalogBench moved(g), fresh(g);
    make(moved);
    make(fresh);
    moved.reach = -INFINITY;
    moved.advance(k.end);
    moved.reach = moved.nextSampleT() + 100 * moved.dt;
    moved.advanceTo(t);
    ASSERT_LT(moved.nextSampleT(), moved.t0);  // the settle still under way
    moved.fCi = fresh.fCi = k.fCi - 1;
    moved.changed();
    EXPECT_TRUE(moved.restartDue(t));
    moved.reach = INFINITY;
    moved.advance(k.end);
    fresh.advance(k.end);
    ASSERT_EQ(moved.count, fresh.count);
    EXPECT_EQ(moved.voltsAt(203, t), fresh.voltsAt(203, t));
  }
}

// A restart whose window spans more steps than a jump may run on, run up in pieces as the
// window's frames do: its first piece goes on from the restart, it does not restart again (the
// window's start lies on the step grid, up to a step before t minus the window).
TEST(AnalogBench, ARestartRunUpInPiecesRestartsOnce) {
  SignalGen g;
  Scope sc;
  AnalogBench whole(g), pieces(g);
  scopePresets().at("an_band").apply(sc, g);
  for (AnalogBench *b : {&whole, &pieces}) {
    AnalogPreset::preset(*b, "an_band");
    b->scope = &sc;
    b->setFRi(12);
  }
  const int64_t end = 1199543760;
  whole.advance(end);
  ASSERT_GT((static_cast<double>(end) - whole.t0) / whole.dt, 60000);
  ASSERT_GE(runUpInPieces(pieces, end, 4000, 100000), 0) << "a piece restarted the record";
  EXPECT_EQ(pieces.restarts, 1);
  ASSERT_NO_FATAL_FAILURE(expectSameRecord(pieces, whole));
}

// A filter whose own time constant sets its step (R 100 kΩ against 10 mH: 25 ns) under a wave
// that repeats: its step is a whole share of the wave's period, so that once its restart has
// settled the period the record copies it. A frame's jump at ×1 or ×10 (hundreds of thousands
// of steps, far past any window) then runs on from the settled period instead of restarting
// every frame; the record reads as a restart there in one call, and as the circuit run on
// from Run once its slowest decay has faded.
TEST(AnalogBench, ASlowFilterRunsOnFromItsSettledPeriod) {
  struct Case {
    const char *example;
    int fRi;
    int64_t jump;  // a frame's ticks: 1,200,000 at ×1, 12,000,000 at ×10
    double freq = 0;  // CH1's, where not the example's
    double tol = 1e-9;
  } cases[] = {{"an_band", 12, 12000000}, {"an_tank", 12, 1200000}, {"an_rc2", 12, 12000000},
               // Periods under 400 steps of the floor (10 ns): 212.26 of them restarted every frame.
               // A copied sample's source is the one a period before within the copy's 1e-9.
               {"an_rc_low", 0, 1200000, 471111, 1e-8}, {"an_band", 5, 1200000, 371234.5, 1e-8}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.example);
    SignalGen g;
    Scope sc;
    scopePresets().at(k.example).apply(sc, g);
    if (k.freq > 0) g.channels[0].freq = k.freq;
    AnalogBench frames(g), whole(g), run(g);
    for (AnalogBench *b : {&frames, &whole, &run}) {
      AnalogPreset::preset(*b, k.example);
      b->scope = &sc;
      b->setFRi(k.fRi);
    }
    const int64_t at = 1199543760;
    frames.advance(at);
    const double per = frames.periodT() / frames.dt;
    EXPECT_NEAR(per, std::round(per), 1e-9);
    for (int f = 1; f <= 3; ++f) frames.advance(at + f * k.jump);
    EXPECT_EQ(frames.restarts, 1);
    const int64_t end = at + 3 * k.jump;
    whole.advance(end);
    ASSERT_EQ(frames.count > 0, whole.count > 0);
    for (const AnProbe &p : whole.nodes())
      for (double x = whole.recEnd() - 4000 * whole.dt; x <= whole.recEnd(); x += 97 * whole.dt)
        ASSERT_NEAR(frames.voltsAt(p.id, x), whole.voltsAt(p.id, x), k.tol) << p.label << " at " << x;
  }
  // The band-pass run on from Run, twenty of its 10 ms decays on: within a microvolt.
  SignalGen g;
  Scope sc;
  scopePresets().at("an_band").apply(sc, g);
  AnalogBench whole(g), run(g);
  for (AnalogBench *b : {&whole, &run}) {
    AnalogPreset::preset(*b, "an_band");
    b->scope = &sc;
    b->setFRi(12);
  }
  const int64_t end = 72000 * 200;
  run.advance(0);
  runOn(run, end);
  whole.advance(end);
  for (double x = whole.recEnd() - 4000 * whole.dt; x <= whole.recEnd(); x += 97 * whole.dt)
    EXPECT_NEAR(whole.voltsAt(203, x), run.voltsAt(203, x), 1e-6) << x;
  // Periods too long to copy (the tank's 25 ns steps under 100 Hz, 400,000 of them): a ×1 frame's
  // jump costs more than a restart, which carries the record on from its end rather than
  // settling afresh in coarse steps from a DC point 0.2 s back (the sine 8e-8 V off the run,
  // the square's ring 9e-6 V).
  for (const auto &[wave, tol] : {std::pair{GenWave::sine, 1e-11}, std::pair{GenWave::square, 3e-6}}) {
    SignalGen gt;
    Scope st;
    scopePresets().at("an_tank").apply(st, gt);
    gt.channels[0].wave = wave;
    gt.channels[0].freq = 100;
    AnalogBench frames(gt), on(gt);
    for (AnalogBench *b : {&frames, &on}) {
      AnalogPreset::preset(*b, "an_tank");
      b->scope = &st;
      b->setFRi(9);
      b->fCi = 3;
      b->fLi = 0;
    }
    const int64_t last = 72000 * 304;
    for (int64_t t = 72000 * 16; t <= last; t += 72000 * 16) frames.advance(t);
    EXPECT_GT(frames.restarts, 1);
    on.advance(0);
    runOn(on, last);
    for (double x = on.recEnd() - 4000 * on.dt; x <= on.recEnd(); x += 97 * on.dt)
      EXPECT_NEAR(frames.voltsAt(203, x), on.voltsAt(203, x), tol) << x;
  }
}
