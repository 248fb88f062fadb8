// The two-transistor bench: its run cycle, DC points, presets and the stand as the
// sandbox prepares it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>

#include "framing_diff.h"
#include "analog/resolve.h"
#include "base/numtext.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

constexpr double kMs = 72000;

struct Rig {
  SignalGen gen;
  Scope scope;
  TwoTr two{gen};
  Board board{gen, Stand::twoTr};
  explicit Rig(const char *id = nullptr) {
    if (id) {
      TwoTrPreset::preset(two, std::string(id));
      scopePresets().at(id).apply(scope, gen);
    }
    two.attach(board, scope);
  }
};

std::unique_ptr<SandboxSession> prepared(const std::string &id,
                                         std::vector<std::pair<std::string, std::string>> sets = {}) {
  frame::Options o;
  o.stand = Stand::twoTr;
  o.example = id;
  o.sets = std::move(sets);
  std::string err;
  auto s = frame::prepare(o, err);
  EXPECT_TRUE(s) << err;
  return s;
}

}  // namespace

TEST(TwoTr, GeneratorOff) {
  SignalGen gen;
  TwoTr b(gen);
  for (double t : {0.0, 1e3, 7.7e6}) EXPECT_EQ(b.srcAt(t), 0);
  EXPECT_EQ(b.genTop(4.5), 4.5);
  EXPECT_EQ(b.periodT(), 72000);
  gen.channels[0].on = true;
  gen.channels[0].amp = 3;
  gen.channels[0].offset = 1.5;
  EXPECT_DOUBLE_EQ(b.genTop(4.5), 3);
}

TEST(TwoTr, SingleDropsTheMiddleProbe) {
  Rig r;
  EXPECT_EQ(r.two.probes(), (std::vector<int>{200, 201, 202, 203}));
  for (int ch : {0, 1}) {
    r.scope.channels[static_cast<size_t>(ch)].probe = 202;
    r.two.single = true;
    r.two.fixProbes(r.scope);
    EXPECT_EQ(r.scope.channels[static_cast<size_t>(ch)].probe, ch == 0 ? 200 : 203);
    r.two.single = false;
  }
  r.two.single = true;
  EXPECT_EQ(r.two.probes(), (std::vector<int>{200, 201, 203}));
  EXPECT_EQ(r.two.nodeName(202), "—");
  // A channel on a pin moves too.
  r.scope.channels[0].probe = 8;
  r.two.fixProbes(r.scope);
  EXPECT_EQ(r.scope.channels[0].probe, 200);
}

TEST(TwoTr, AstableStepWindowAndFrequency) {
  Rig r("tt_astable");
  EXPECT_DOUBLE_EQ(r.two.periodT(), 466992);
  EXPECT_FALSE(r.two.astableFreq());  // nothing recorded
  r.two.advance(100);
  EXPECT_EQ(r.two.dt, 144);
  EXPECT_EQ(r.two.count, 1);
  EXPECT_FALSE(r.two.astableFreq());  // fewer than 10 samples
  r.two.advance(144 * 20);
  EXPECT_FALSE(r.two.astableFreq());  // no crossings yet
  r.two.changed();
  const double t = 200 * kMs;
  r.two.advance(t);
  EXPECT_EQ(r.two.t0, 0);  // restarted as from Run, its settled cycle carried on to t
  EXPECT_TRUE(r.two.replaying());
  EXPECT_EQ(r.two.count, static_cast<int64_t>(t / 144) + 1);
  auto f = r.two.astableFreq();
  ASSERT_TRUE(f);
  EXPECT_NEAR(*f, 149, 149 * 0.02);
  // The long steps between the edges keep the period within a few 1e-4 of the plain
  // 2 µs steps' 148.99 Hz.
  EXPECT_NEAR(*f, 148.99, 148.99 * 3e-4);
  EXPECT_EQ(r.two.dcFailed, 0);
  EXPECT_EQ(r.two.stepsGivenUp, 0);
  r.two.astC = 0;  // 22 nF: the 1 kΩ·C/50 limit lies under the floor
  r.two.advance(t + kMs);
  EXPECT_EQ(r.two.dt, 36);
}

TEST(TwoTr, HighSideStepAndWindow) {
  Rig r("tt_high");
  r.scope.tdiv = tdivOf(200e-6);
  r.gen.channels[0].on = true;
  const double t = 100 * kMs;
  r.two.advance(t);
  EXPECT_EQ(r.two.dt, 360);
  EXPECT_DOUBLE_EQ(r.two.t0, t - 432000);
  EXPECT_EQ(r.two.count, 1201);
  const int64_t restarts = r.two.restarts;
  r.gen.channels[0].freq = 5000;
  r.gen.channels[0].wave = GenWave::sine;
  r.two.advance(t + kMs);
  EXPECT_EQ(r.two.restarts, restarts);  // the generator does not feed this circuit
  r.two.npnDriver = false;              // a setting edit that bypasses changed
  r.two.advance(t + 2 * kMs);
  EXPECT_EQ(r.two.restarts, restarts + 1);
}

TEST(TwoTr, PinFromTheEdgeLog) {
  Rig r("tt_high");
  r.board.captureEdges(0, 8, {{1000, true}, {500000, false}});
  EXPECT_FALSE(r.two.pinAt(500));
  EXPECT_TRUE(r.two.pinAt(2000));
  EXPECT_FALSE(r.two.pinAt(600000));
  r.two.advance(700000);
  EXPECT_NEAR(r.two.voltsAt(211, 400000), 11.93, 0.05);
  EXPECT_LT(r.two.voltsAt(211, 690000), 0.01);
  SignalGen g;
  TwoTr lone(g);
  EXPECT_FALSE(lone.pinAt(2000));
}


// A PWM on PA8 at any rate, however it falls on the 5 µs steps, gives OUT the duty's share
// of the on level on average: a PWM faster than the step no longer reads as a steady level.
TEST(TwoTr, HighSideFollowsThePwmDuty) {
  struct Case {
    int64_t period, high;  // ticks
  };
  const Case cases[] = {{7200, 1800}, {720, 180}, {480, 120}, {360, 90}, {144, 36}, {72, 18}, {72, 54}, {9, 2}};
  for (bool npn : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "period " << c.period << " high " << c.high << " npn " << npn);
      Rig r("tt_high");
      r.two.npnDriver = npn;
      std::vector<std::pair<int64_t, bool>> edges;
      // The log holds at most kCap edges: the fastest PWM starts later.
      const int64_t to = 6 * static_cast<int64_t>(kMs), from = to - std::min<int64_t>(to - 36000, 8000 * c.period);
      for (int64_t t = from; t < to; t += c.period) {
        edges.emplace_back(t, true);
        edges.emplace_back(t + c.high, false);
      }
      ASSERT_LT(edges.size(), EdgeLog::kCap);
      r.board.captureEdges(0, 8, edges);
      r.two.advance(static_cast<double>(to));
      const double on = r.two.highSideAt(true)->iLoad * 100, off = r.two.highSideAt(false)->iLoad * 100;
      // Whole periods of the PWM and of the step pattern, at most the last 4 ms.
      const int64_t n = std::min<int64_t>(4 * static_cast<int64_t>(kMs), to - from - 3600) / 360 / 20 * 20;
      double sum = 0;
      for (int64_t k = r.two.count - n; k < r.two.count; ++k)
        sum += r.two.voltsAt(211, r.two.t0 + static_cast<double>(k) * r.two.dt);
      const double duty = static_cast<double>(c.high) / static_cast<double>(c.period);
      EXPECT_NEAR(sum / static_cast<double>(n), off + (on - off) * duty, 0.002 * on);
      if (c.period <= 360 && 360 % c.period == 0) {
        // Every step holds whole periods: OUT stands at the mean, as the scope shows it.
        EXPECT_NEAR(r.two.voltsAt(211, static_cast<double>(to) - 1000), off + (on - off) * duty, 1e-6 * on);
        if (npn) EXPECT_NEAR(r.two.voltsAt(210, static_cast<double>(to) - 1000), 3.3 * duty, 0.05);
      }
    }
  }
}
// The pair's gains come from the record's own samples where a period is whole steps (the
// source exact at the same ticks): a sine reads exactly at any steps a period, so the figure
// shows the slow reading's digit wherever it sits (×92.86 at 128 steps, ×86.35 at 65, where
// the lines between samples read ×86.3). What no reading recovers is what folds onto the
// fundamental from a collector's harmonics about n: left out where it may move the last
// digit (×92.9 at 8 and 10 steps; a pair driven into clipping, ×0.950 read ×0.949 at 128
// steps).
TEST(TwoTr, DiffGainOnlyWhereInterpolationKeepsItsDigit) {
  auto gainAt = [](double freq, double amp = 0, std::function<void(TwoTr &)> set = {}) {
    Rig r("tt_diff");
    r.gen.channels[0].freq = freq;
    if (amp > 0) r.gen.channels[0].amp = amp;
    if (set) set(r.two);
    r.two.advance(10 * kMs);
    return std::make_pair(r.two.analyze(), r.two.dt);
  };
  const auto [slow, slowDt] = gainAt(1000);
  ASSERT_TRUE(slow.gainC1 && slow.gainC2);
  ASSERT_GT(*slow.gainC1, 10);
  EXPECT_FALSE(slow.gainCut);
  for (int n : {8, 10, 12, 16, 32, 40, 64, 65, 78, 79, 80, 85, 91, 100, 127, 128, 129}) {
    SCOPED_TRACE(n);
    const auto [r, dt] = gainAt(72e6 / (36.0 * n));
    ASSERT_EQ(dt, 36);
    EXPECT_FALSE(r.aboveBandwidth);
    EXPECT_DOUBLE_EQ(r.periodSteps, n);
    ASSERT_TRUE(r.phaseC1 && r.phaseC2);
    // Antiphase reads 180°, whichever way the record's last bits tip it.
    EXPECT_NEAR(*r.phaseC2, 180, 1);
    EXPECT_EQ(r.gainCut, n < 12);
    if (r.gainCut) EXPECT_GT(r.gainSteps, n);
    EXPECT_EQ(r.gainC1.has_value(), n >= 12);
    if (r.gainC1) {
      EXPECT_NEAR(*r.gainC1, *slow.gainC1, 1e-9);
      EXPECT_EQ(base::fixed(*r.gainC1, 1), base::fixed(*slow.gainC1, 1));
      EXPECT_EQ(base::fixed(*r.gainC2, 1), base::fixed(*slow.gainC2, 1));
    }
  }
  // Frequencies between the knob's steps show the slow digit too.
  for (double f : {21.3e3, 22e3, 25e3}) {
    SCOPED_TRACE(f);
    const auto [r, dt] = gainAt(f);
    ASSERT_TRUE(r.gainC1);
    EXPECT_EQ(base::fixed(*r.gainC1, 1), base::fixed(*slow.gainC1, 1));
  }
  // Gains hard by their rounding boundary: ×92.859 at 2.03 V (128 steps, 15.625 kHz) and
  // ×86.3506 at 6.527 V (65 steps) read the slow figure to the digit.
  for (auto [amp, n] : {std::pair{2.03, 128}, std::pair{6.527, 65}}) {
    SCOPED_TRACE(amp);
    const auto [slow2, slow2Dt] = gainAt(1000, amp);
    const auto [fast2, fast2Dt] = gainAt(72e6 / (36.0 * n), amp);
    ASSERT_TRUE(slow2.gainC1 && fast2.gainC1);
    EXPECT_DOUBLE_EQ(fast2.periodSteps, n);
    EXPECT_NEAR(*fast2.gainC1, *slow2.gainC1, 1e-9);
    EXPECT_EQ(base::fixed(*fast2.gainC1, 1), base::fixed(*slow2.gainC1, 1));
  }
  // One input at ×1 with the current source, 8.47 V: the collector clips; the circuit's own
  // gain (its transfer curve's first harmonic) is ×0.94971. Where shown it reads ×0.950.
  auto clipped = [](TwoTr &b) {
    b.drive = DiffDrive::single;
    b.tailSource = true;
    b.att = 1;
  };
  for (int n : {200, 160, 128, 100, 80}) {
    SCOPED_TRACE(n);
    const auto [r, dt] = gainAt(n == 200 ? 1000 : 72e6 / (36.0 * n), 8.47, clipped);
    if (r.gainC1) EXPECT_EQ(base::fixed(*r.gainC1, 3), "0.950");
  }
  EXPECT_NEAR(interpLoss(8), 1 - 0.9497, 1e-4);
}

// A pulse far shorter than its period is two levels to the pair, which has no memory: the
// gain read from the signal is the collector's swing between the levels' DC points over the
// source's, at any frequency of over 512 steps a period. Its edges once fell between the points
// read (×106.7 at 3 Hz).
// So is a square or a pulse at any duty: a point read between samples just past an edge
// read the source there against the collectors' line across it (×94.0 for the circuit's
// ×90.82 at 25.5 Hz, 16 %, the current-source tail, ÷10).
TEST(TwoTr, NarrowPulseGainIsItsTwoLevelsRatio) {
  struct Case {
    GenWave wave;
    double freq, amp, duty, width;
    bool tail;
    double att;
  } cases[] = {{GenWave::pulse, 3.0, 5, 50, 2e-4, false, 0.01},  {GenWave::pulse, 7.3, 5, 50, 2e-4, false, 0.01},
               {GenWave::pulse, 18.1, 5, 50, 2e-4, false, 0.01}, {GenWave::square, 25.5, 0.13, 16, 2e-4, true, 0.1},
               {GenWave::square, 4.0, 1.5, 50, 2e-4, false, 0.1}, {GenWave::pulse, 31.0, 0.4, 50, 0.011, false, 0.1},
               // The example's own square at 1 kHz (200 steps a period) and at 32.6 kHz (62) once
               // read as above the bandwidth: the harmonics that fold onto its collectors' fold
               // onto the source's alike.
               {GenWave::square, 1000, 2, 50, 2e-4, false, 0.01}, {GenWave::square, 32613.3, 4, 50, 2e-4, false, 0.01}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(k.wave) << " " << k.freq << " Hz");
    Rig r("tt_diff");
    GenChannel &c = r.gen.channels[0];
    c.wave = k.wave;
    c.freq = k.freq;
    c.amp = k.amp;
    c.duty = k.duty;
    c.width = k.width;
    r.two.tailSource = k.tail;
    r.two.att = k.att;
    r.two.advance(3000 * kMs);
    const TwoTrSignal sig = r.two.analyze();
    ASSERT_TRUE(sig.gainC1);
    const auto [lo, hi] = c.range();
    const double a = lo * r.two.att, b = hi * r.two.att;
    const double ref = std::fabs(r.two.diffAt(b / 2, -b / 2)->c1 - r.two.diffAt(a / 2, -a / 2)->c1) / (b - a);
    EXPECT_NEAR(*sig.gainC1, ref, 1e-3 * ref);
    ASSERT_TRUE(sig.phaseC2);
    EXPECT_NEAR(*sig.phaseC2, 180, 0.01);
  }
  // Where the generator's edges are a share of the period that moves the last digit, the
  // levels' ratio is not the circuit's: a 97 kHz pulse on one input at ×1 with the current
  // source read ×7.575 where ngspice gives ×7.5739 (tools/analog-spice/pair.py).
  Rig r("tt_diff");
  GenChannel &c = r.gen.channels[0];
  c.wave = GenWave::pulse;
  c.freq = 97050.5;
  c.amp = 1.19;
  c.width = 8.11e-6;
  r.two.drive = DiffDrive::single;
  r.two.tailSource = true;
  r.two.att = 1;
  r.two.advance(800 * kMs);
  const TwoTrSignal sig = r.two.analyze();
  if (sig.gainC1) {
    EXPECT_LE(std::fabs(std::round(*sig.gainC1 * 1000) / 1000 - 7.5739), 0.001);
  }
}

TEST(TwoTr, DiffGainsAndTail) {
  SignalGen gen;
  TwoTr b(gen);
  b.mode = TwoTrMode::diffPair;
  auto g = b.diffGains();
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->converged);
  EXPECT_LT(g->ad, 0);
  EXPECT_NEAR(std::fabs(g->ad), 94, 3);
  EXPECT_NEAR(g->cmrr, 155, 5);
  b.tailSource = true;
  auto s = b.diffGains();
  ASSERT_TRUE(s);
  EXPECT_LT(std::fabs(s->acm), std::fabs(g->acm) / 100);
  EXPECT_GT(s->cmrr, 10000);
  auto d = b.diffAt(0, 0);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->c1, d->c2, 1e-9);
  EXPECT_NEAR(d->tail, 2 * (9 - d->c1) / 10e3, 1e-12);
}

TEST(TwoTr, DcPointsOnlyInTheirOwnMode) {
  SignalGen gen;
  TwoTr b(gen);
  struct Row {
    TwoTrMode mode;
    bool composite, mirror, limiter, high, diff;
  } rows[] = {
      {TwoTrMode::darlington, true, false, false, false, false},
      {TwoTrMode::sziklai, true, false, false, false, false},
      {TwoTrMode::mirror, false, true, false, false, false},
      {TwoTrMode::diffPair, false, false, false, false, true},
      {TwoTrMode::astable, false, false, false, false, false},
      {TwoTrMode::highSide, false, false, false, true, false},
      {TwoTrMode::limiter, false, false, true, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(twoTrModeName(r.mode));
    b.mode = r.mode;
    EXPECT_EQ(b.composite(2).has_value(), r.composite);
    EXPECT_EQ(b.mirrorAt(5).has_value(), r.mirror);
    EXPECT_EQ(b.limiterAt(12).has_value(), r.limiter);
    EXPECT_EQ(b.highSideAt(true).has_value(), r.high);
    EXPECT_EQ(b.diffAt(0, 0).has_value(), r.diff);
    EXPECT_EQ(b.diffGains().has_value(), r.diff);
  }
}

TEST(TwoTr, NoteFigures) {
  SignalGen gen;
  TwoTr b(gen);
  b.mode = TwoTrMode::darlington;
  auto c = b.composite(3);
  ASSERT_TRUE(c && c->converged);
  EXPECT_NEAR(c->vc, 0.73, 0.03);
  b.rbIdx = 2;
  c = b.composite(2);
  EXPECT_NEAR(c->ic, 8e-3, 1e-3);
  EXPECT_NEAR(c->ib, 0.22e-6, 0.03e-6);
  EXPECT_NEAR(c->beta(), 36000, 4000);
  b.single = true;
  EXPECT_NEAR(b.composite(5)->ic, 0.3e-3, 0.05e-3);  // at the top of the 0…5 V triangle
  b.defaults();
  b.mode = TwoTrMode::mirror;
  auto m = b.mirrorAt(10);
  ASSERT_TRUE(m && m->converged);
  EXPECT_NEAR(m->iref, 0.93e-3, 0.01e-3);
  EXPECT_NEAR(m->iout / m->iref, 1.06, 0.01);
  EXPECT_NEAR(m->vout, 7.4, 0.1);
  b.rlIdx = 3;
  EXPECT_NEAR(b.mirrorAt(10)->iout, 0.54e-3, 0.01e-3);
  EXPECT_NEAR(b.mirrorAt(5)->iout / b.mirrorAt(5)->iref, 1.007, 0.005);
  b.defaults();
  b.mode = TwoTrMode::limiter;
  auto l = b.limiterAt(12);
  ASSERT_TRUE(l && l->converged);
  EXPECT_NEAR(l->i, 67e-3, 2e-3);
  EXPECT_NEAR(l->vce, 4.9, 0.2);
  EXPECT_NEAR(l->p, 0.32, 0.02);
  b.vt2 = false;
  EXPECT_GT(b.limiterAt(12)->i, 0.1);
  b.defaults();
  b.mode = TwoTrMode::highSide;
  EXPECT_NEAR(b.highSideAt(true)->iLoad, 0.119, 0.002);
  EXPECT_LT(b.highSideAt(false)->iLoad, 1e-6);
  b.npnDriver = false;  // the bug: the load stays on with PA8 low
  auto low = b.highSideAt(false);
  EXPECT_NEAR(low->iLoad, 0.119, 0.002);
  EXPECT_NEAR(low->veb, 0.78, 0.02);
}

TEST(TwoTr, AnalyzeOnlyWhenItHasAPeriodToMeasure) {
  Rig r("tt_diff");
  EXPECT_FALSE(r.two.analyze().gainC1);  // nothing recorded
  r.two.advance(0.5 * kMs);
  EXPECT_FALSE(r.two.analyze().gainC1);  // under one period
  r.two.advance(20 * kMs);
  auto s = r.two.analyze();
  ASSERT_TRUE(s.gainC1 && s.gainC2 && s.phaseC1 && s.phaseC2);
  EXPECT_NEAR(*s.gainC1, 94, 4);
  EXPECT_NEAR(std::fabs(*s.phaseC1), 180, 2);
  EXPECT_NEAR(std::fabs(*s.phaseC2), 180, 2);
  r.gen.channels[0].mode = GenMode::burst;
  EXPECT_FALSE(r.two.analyze().gainC1);
  r.gen.channels[0].mode = GenMode::cont;
  r.gen.channels[0].wave = GenWave::noise;  // no fundamental at the Freq setting
  r.two.advance(40 * kMs);
  EXPECT_FALSE(r.two.analyze().gainC1 || r.two.analyze().aboveBandwidth);
  r.gen.channels[0].wave = GenWave::sine;
  r.gen.channels[0].on = false;
  EXPECT_FALSE(r.two.analyze().gainC1);
  r.gen.channels[0].on = true;
  r.two.mode = TwoTrMode::mirror;
  EXPECT_FALSE(r.two.analyze().gainC1);
}

// Without memory, every sample of the pair, the Darlington, the mirror and the limiter is
// the DC point at the source's value then. A record carried on by copying the period
// before (whole periods, or several per repeat), or read from the source's map where the
// source never repeats, must match a fresh solve wherever it is read.
TEST(TwoTr, CopiedOrMappedRecordMatchesAFreshSolve) {
  auto fm = [](GenChannel &g) { g.freq = 10e3, g.mode = GenMode::mod, g.modType = ModType::fm, g.fmDev = 5e3; };
  struct Case {
    const char *id;
    const char *what;
    std::function<void(GenChannel &)> set;
    bool mapped;  // read from the map, not copied
    std::vector<std::pair<int, const char *>> probes;
    // Newton stops once its update is below 1e-7: where the Sziklai's feedback slows it,
    // a solved sample may end that far from a fresh solve.
    double tol = 1e-9;
  };
  const std::vector<std::pair<int, const char *>> diff{{204, "c1"}, {205, "c2"}, {213, "e"}};
  const std::vector<Case> cases{
      {"tt_diff", "1 kHz: 200 samples a period", [](GenChannel &) {}, false, diff},
      {"tt_diff", "150 kHz: 3 periods in 40 samples", [](GenChannel &g) { g.freq = 150e3; }, false, diff},
      {"tt_diff", "100 kHz: 20 samples a period", [](GenChannel &g) { g.freq = 100e3; }, false, diff},
      {"tt_diff_cm", "1 kHz", [](GenChannel &) {}, false, {{204, "c1"}, {213, "e"}}},
      {"tt_darl", "50 Hz", [](GenChannel &) {}, false, {{201, "b1"}, {202, "b2"}, {203, "c"}}},
      {"tt_mirror", "100 Hz", [](GenChannel &g) { g.freq = 100; }, false, {{203, "out"}, {201, "ref"}}},
      {"tt_limit", "100 Hz", [](GenChannel &g) { g.freq = 100; }, false, {{201, "b"}, {213, "e"}}},
      // Periods off the Freq knob's steps: the step shrinks to a whole share of a period.
      {"tt_diff", "123457 Hz: 17 samples a period", [](GenChannel &g) { g.freq = 123457; }, false, diff},
      {"tt_sziklai", "21690.8 Hz: 93 samples a period", [](GenChannel &g) { g.freq = 21690.8; }, false,
       {{201, "b1"}, {202, "b2"}, {203, "c"}}, 1e-7},
      {"tt_sziklai", "20 kHz", [](GenChannel &g) { g.freq = 20e3; }, false, {{201, "b1"}, {202, "b2"}, {203, "c"}}},
      {"tt_mirror", "33 kHz", [](GenChannel &g) { g.freq = 33e3; }, false, {{203, "out"}, {201, "ref"}}},
      {"tt_limit", "47.3 kHz", [](GenChannel &g) { g.freq = 47.3e3; }, false, {{201, "b"}, {213, "e"}}},
      {"tt_diff", "FM", fm, true, diff},
      {"tt_diff", "sweep 1-100 kHz",
       [](GenChannel &g) { g.mode = GenMode::sweep, g.sweepStart = 1e3, g.sweepStop = 100e3; }, true, diff},
      {"tt_diff_cm", "FM", fm, true, {{204, "c1"}, {213, "e"}}},
      {"tt_darl", "FM", fm, true, {{201, "b1"}, {202, "b2"}, {203, "c"}}},
      {"tt_sziklai", "FM", fm, true, {{201, "b1"}, {202, "b2"}, {203, "c"}}},
      {"tt_limit", "FM", fm, true, {{201, "b"}, {213, "e"}}},
  };
  for (const Case &c : cases) {
    const std::string what = std::string(c.id) + " " + c.what;
    Rig r(c.id);
    c.set(r.gen.channels[0]);
    // Two periods, or the repeat's two spans, before the copy starts.
    r.two.advance(60 * kMs);
    r.two.advance(80 * kMs);  // a later run carries on
    EXPECT_EQ(r.two.restarts, 1) << what;
    EXPECT_GT(c.mapped ? r.two.mapped : r.two.copied, 401) << what;  // most of the samples read below
    EXPECT_EQ(c.mapped ? r.two.copied : r.two.mapped, 0) << what;
    if (r.two.dt != std::floor(r.two.dt)) {
      const double per = r.two.periodT() / r.two.dt;
      EXPECT_NEAR(per, std::round(per), 1e-9) << what;
    }
    auto net = r.two.build({});
    for (int64_t k = r.two.count - 401; k < r.two.count; k += 4) {
      const double t = r.two.t0 + static_cast<double>(k) * r.two.dt;
      ASSERT_TRUE(net->dc(t)) << what;
      for (const auto &[id, node] : c.probes)
        EXPECT_NEAR(r.two.voltsAt(id, t), net->at(node), c.tol) << what << " probe " << id << " sample " << k;
    }
  }
}

// The pair's waveform readouts need 8 steps a period and 2 a pulse, as the amplifier's:
// above that the source stands at its mean, the record holds the DC point, and neither
// gain nor phase is given. The other circuits show no such figure and run as set.
TEST(TwoTr, AboveTheBandwidthHoldsTheSource) {
  struct Case {
    const char *what;
    std::function<void(GenChannel &)> set;
    bool above;
  };
  const std::vector<Case> cases{
      {"1 kHz", [](GenChannel &) {}, false},
      {"250 kHz, 8 steps", [](GenChannel &g) { g.freq = 250e3; }, false},
      {"260 kHz", [](GenChannel &g) { g.freq = 260e3; }, true},
      {"300 kHz, offset", [](GenChannel &g) { g.freq = 300e3, g.offset = 0.4; }, true},
      {"pulse 0.5 µs", [](GenChannel &g) { g.wave = GenWave::pulse, g.width = 0.5e-6; }, true},
      {"pulse 10 µs, 2 steps", [](GenChannel &g) { g.wave = GenWave::pulse, g.width = 10e-6; }, false},
      {"sweep to 1 MHz",
       [](GenChannel &g) { g.mode = GenMode::sweep, g.sweepStart = 1e3, g.sweepStop = 1e6; }, true},
      {"sweep to 100 kHz",
       [](GenChannel &g) { g.mode = GenMode::sweep, g.sweepStart = 1e3, g.sweepStop = 100e3; }, false},
      {"FM 10 kHz ± 300 kHz",
       [](GenChannel &g) { g.freq = 10e3, g.mode = GenMode::mod, g.modType = ModType::fm, g.fmDev = 300e3; }, true},
      // A square's or a pulse's shorter level, high or low, under two steps falls between the
      // samples: the record would hold no wave at all ("needs a signal" with CH1 on).
      {"square 20 kHz 1 %", [](GenChannel &g) { g.wave = GenWave::square, g.freq = 20e3, g.duty = 1; }, true},
      {"square 20 kHz 99.5 %", [](GenChannel &g) { g.wave = GenWave::square, g.freq = 20e3, g.duty = 99.5; }, true},
      {"square 20 kHz 2 %, 2 steps", [](GenChannel &g) { g.wave = GenWave::square, g.freq = 20e3, g.duty = 2; },
       false},
      {"pulse 1 kHz 0.995 ms", [](GenChannel &g) { g.wave = GenWave::pulse, g.width = 0.995e-3; }, true},
      {"pulse 1 kHz 0.99 ms, 2 steps low", [](GenChannel &g) { g.wave = GenWave::pulse, g.width = 0.99e-3; }, false},
      {"pulse 1 kHz wider than its period", [](GenChannel &g) { g.wave = GenWave::pulse, g.width = 2e-3; }, true},
  };
  for (const Case &c : cases) {
    Rig r("tt_diff");
    GenChannel &g = r.gen.channels[0];
    c.set(g);
    EXPECT_EQ(r.two.aboveBandwidth(), c.above) << c.what;
    r.two.advance(20 * kMs);
    const TwoTrSignal s = r.two.analyze();
    EXPECT_EQ(s.aboveBandwidth, c.above) << c.what;
    if (!c.above) continue;
    EXPECT_FALSE(s.gainC1 || s.gainC2 || s.phaseC1 || s.phaseC2) << c.what;
    const auto [lo, hi] = g.range();
    const double b1 = 0.5 * r.two.att * (lo + hi) / 2;
    const auto dc = r.two.diffAt(b1, -b1);
    for (double t = 19 * kMs; t <= 20 * kMs; t += 97) {
      EXPECT_NEAR(r.two.voltsAt(206, t), b1, 1e-15) << c.what;
      EXPECT_NEAR(r.two.voltsAt(204, t), dc->c1, 1e-9) << c.what;
    }
    EXPECT_GT(r.two.copied, r.two.steps - 10) << c.what;
    r.two.mode = TwoTrMode::darlington;
    EXPECT_FALSE(r.two.aboveBandwidth()) << c.what;
    r.two.advance(21 * kMs);
    for (double t : {20.3 * kMs, 20.71 * kMs}) EXPECT_EQ(r.two.srcAt(t), g.openVolts(t)) << c.what;  // not its mean
  }
}

// A restart samples on the run's own grid, wherever it lands: its samples are those of a run
// from Run at the same ticks, not readings between them.
TEST(TwoTr, RestartSamplesOnTheRunsGrid) {
  for (double t : {400 * kMs + 12345, 250 * kMs + 7, 333 * kMs + 35.5}) {
    Rig run("tt_diff"), jump("tt_diff");
    for (Rig *r : {&run, &jump}) {
      r->gen.channels[0].freq = 1234;
      r->gen.channels[0].amp = 6;
    }
    for (double x = kMs; x < t; x += kMs) run.two.advance(x);
    run.two.advance(t);
    jump.two.advance(t);
    ASSERT_EQ(run.two.dt, jump.two.dt) << t;
    ASSERT_GT(jump.two.t0, 0) << t;
    EXPECT_EQ(run.two.restarts, 1) << t;
    EXPECT_EQ(jump.two.restarts, 1) << t;
    EXPECT_EQ(jump.two.gridAnchor(), run.two.gridAnchor()) << t;
    const double k = (jump.two.t0 - jump.two.gridAnchor()) / jump.two.dt;
    EXPECT_NEAR(k, std::round(k), 1e-6) << t;
    double off = 0;
    for (int64_t i = jump.two.count - 400; i < jump.two.count; ++i) {
      const double ti = jump.two.t0 + static_cast<double>(i) * jump.two.dt;
      off = std::max(off, std::fabs(jump.two.voltsAt(204, ti) - run.two.voltsAt(204, ti)));
    }
    EXPECT_LT(off, 1e-6) << t;
  }
}

TEST(TwoTr, RecordReadsAndStands) {
  Rig r("tt_limit");
  EXPECT_EQ(r.two.voltsAt(200, 1000), 0);  // before the first restart
  r.two.advance(30 * kMs);
  EXPECT_NE(r.two.voltsAt(212, 25 * kMs), 0);
  EXPECT_EQ(r.two.voltsAt(204, 25 * kMs), 0);  // a probe of another mode
  EXPECT_FALSE(r.two.nodeSignal(r.board, 204));
  EXPECT_TRUE(r.two.nodeSignal(r.board, 212));
  SignalGen g;
  Board other(g, Stand::scope);
  TwoTr fresh(g);
  EXPECT_FALSE(fresh.nodeSignal(other, 200));
  EXPECT_EQ(fresh.count, 0);
  EXPECT_EQ(fresh.board, nullptr);
}

TEST(TwoTr, MemoLivesUntilSettingsOrRangeChange) {
  Rig r("tt_mirror");
  int computed = 0;
  std::function<double()> f = [&] { return static_cast<double>(++computed); };
  EXPECT_EQ(r.two.memo<double>("x", f), 1);
  EXPECT_EQ(r.two.memo<double>("x", f), 1);
  r.gen.channels[0].freq = 77;  // not part of the key
  EXPECT_EQ(r.two.memo<double>("x", f), 1);
  r.two.rlIdx = 0;
  EXPECT_EQ(r.two.memo<double>("x", f), 2);
  r.gen.channels[0].amp = 5;
  EXPECT_EQ(r.two.memo<double>("x", f), 3);
  r.gen.channels[0].on = false;
  EXPECT_EQ(r.two.memo<double>("x", f), 4);
  EXPECT_EQ(r.two.memo<double>("x", f), 4);
}

TEST(TwoTrPresets, SetupsAndScopePresets) {
  SignalGen gen;
  TwoTr b(gen);
  b.mode = TwoTrMode::limiter;
  b.rsIdx = 3;
  TwoTrPreset::preset(b, std::string("tr_ce"));
  TwoTrPreset::preset(b, std::nullopt);
  EXPECT_EQ(b.mode, TwoTrMode::limiter);  // untouched
  EXPECT_EQ(b.rsIdx, 3);
  TwoTrPreset::preset(b, std::string("tt_astable"));
  const TwoTrCfg astable = b.cfg();
  TwoTrPreset::preset(b, std::string("tt_astable_base"));
  EXPECT_EQ(b.cfg(), astable);
  TwoTrPreset::preset(b, std::string("tt_diff_cm"));
  EXPECT_EQ(b.att, 1);
  EXPECT_EQ(b.drive, DiffDrive::common);
  TwoTrPreset::preset(b, std::string("tt_diff"));
  EXPECT_EQ(b.att, 0.01);
  EXPECT_EQ(b.drive, DiffDrive::diff);
  EXPECT_EQ(twoTrPresets().size(), 12u);
  EXPECT_EQ(twoTrSetups().size(), 12u);
  for (const auto &[id, p] : twoTrPresets()) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(scopePresets().count(id));
    EXPECT_TRUE(twoTrSetups().count(id));
    EXPECT_GE(p.tdiv, 0);
    const SandboxExample *e = findExample(id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->stand, Stand::twoTr);
    Scope sc;
    SignalGen g;
    g.channels[0].on = true;
    p.apply(sc, g);
    const bool generated = id.find("astable") == std::string::npos && id.find("high") == std::string::npos;
    EXPECT_EQ(g.channels[0].on, generated);
  }
  Scope sc;
  twoTrPresets().at("tt_diff").apply(sc, gen);
  EXPECT_TRUE(sc.channels[0].ac && sc.channels[1].ac);
  EXPECT_DOUBLE_EQ(sc.channels[0].offset, 0.75);
  EXPECT_EQ(sc.channels[0].vdiv, 5);
  EXPECT_EQ(sc.level, 0);
  twoTrPresets().at("tt_limit").apply(sc, gen);
  EXPECT_FALSE(sc.channels[0].ac);
  EXPECT_EQ(gen.channels[0].wave, GenWave::ramp);
  EXPECT_EQ(gen.channels[0].symmetry, 50);
  EXPECT_EQ(gen.channels[0].amp, 12);
  EXPECT_EQ(gen.channels[0].offset, 6);
  EXPECT_EQ(sc.channels[1].probe, 212);
  EXPECT_DOUBLE_EQ(sc.channels[1].offset, -6);
  EXPECT_EQ(examplesFor(Stand::twoTr).front().titleEn, "Darlington: two Vbe and shallow saturation");
}

TEST(TwoTrStand, EachExampleRunsASecond) {
  for (const SandboxExample &e : examplesFor(Stand::twoTr)) {
    SCOPED_TRACE(e.id);
    auto s = prepared(e.id);
    ASSERT_TRUE(s);
    auto res = frame::run(*s, e.code(s->ru), 1000);
    for (auto &m : res.messages) EXPECT_NE(m.kind, MsgKind::error) << m.en;
    EXPECT_EQ(s->two.dcFailed, 0);
    EXPECT_EQ(s->two.stepsGivenUp, 0);
    EXPECT_GT(s->two.count, 1);
    if (e.id == "tt_high" || e.id == "tt_high_direct") {
      // PA8 toggles every millisecond; the load follows only through the NPN driver.
      const double t = static_cast<double>(s->board->time);
      double lo = 1e9, hi = -1e9;
      for (double x = t - 4 * kMs; x <= t; x += 0.1 * kMs) {
        lo = std::min(lo, s->two.voltsAt(211, x));
        hi = std::max(hi, s->two.voltsAt(211, x));
      }
      EXPECT_GT(hi, 11.8);
      if (e.id == "tt_high")
        EXPECT_LT(lo, 0.1);
      else
        EXPECT_GT(lo, 11.8);
    }
  }
}

TEST(TwoTrStand, SettingsReadoutsAndSession) {
  auto s = prepared("tt_astable", {{"two.astR", "2"}});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->two.astR, 2);
  std::string err;
  for (auto [path, value] : std::vector<std::pair<const char *, const char *>>{
           {"two.astC", "4"}, {"two.mode", "bridge"}, {"two.att", "inf"}, {"two.rbIdx", "-1"}}) {
    frame::Options bad;
    bad.stand = Stand::twoTr;
    bad.sets = {{path, value}};
    EXPECT_FALSE(frame::prepare(bad, err)) << path;
  }
  std::vector<std::string> paths;
  for (auto &[p, v] : frame::cfg(*s))
    if (p.rfind("two.", 0) == 0) paths.push_back(p + "=" + v);
  EXPECT_EQ(paths, (std::vector<std::string>{"two.mode=astable", "two.single=false", "two.rbIdx=0", "two.rlIdx=1",
                                             "two.drive=diff", "two.tailSource=false", "two.att=0.01", "two.astR=2",
                                             "two.astC=2", "two.astVcc=9", "two.npnDriver=true", "two.rsIdx=1",
                                             "two.vt2=true"}));
  frame::run(*s, std::nullopt, 48);
  std::vector<std::string> names;
  for (auto &r : frame::readouts(*s)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"astable", "step", "probe", "probe", "probe", "probe", "solver"}));

  SandboxSession ss(nullptr, false);
  ss.restore();
  ss.setStand(Stand::twoTr, findExample("tt_limit"), false);
  EXPECT_EQ(ss.board->nodes, &ss.two);
  EXPECT_FALSE(ss.board->inputHook);
  EXPECT_EQ(ss.two.mode, TwoTrMode::limiter);
  EXPECT_EQ(ss.scope.channels[1].probe, 212);
  EXPECT_EQ(ss.gen.channels[0].amp, 12);
  ss.setStand(Stand::trAmp, nullptr, false);
  EXPECT_FALSE(ss.two.attached);
  EXPECT_EQ(ss.two.board, nullptr);
  EXPECT_EQ(ss.board->nodes, &ss.amp);
}

// The settled astable is carried on by repeating its cycle. Against a record stepped
// throughout: the frequency, every sample within a sample's shift of the stepped ones, and
// the slow parts within the step's tolerance. Cycles of 1,389 to 7,192 samples, with the
// grid sliding along them by a different fraction each.
TEST(TwoTr, ReplayedAstableMatchesAStepped) {
  struct Case {
    int r, c;
    double vcc;
  };
  const Case cases[] = {{0, 0, 9}, {1, 0, 9}, {2, 0, 9}, {0, 0, 5}, {1, 0, 12}, {2, 0, 12},
                        {1, 2, 9}, {0, 2, 12}, {1, 2, 5}, {2, 2, 9}, {2, 3, 12}};
  for (const Case &c : cases) {
    const std::string what = "R " + std::to_string(c.r) + " C " + std::to_string(c.c) + " " +
                             std::to_string(static_cast<int>(c.vcc)) + " V";
    Rig a("tt_astable"), b("tt_astable");
    for (Rig *r : {&a, &b}) {
      r->two.astR = c.r;
      r->two.astC = c.c;
      r->two.astVcc = c.vcc;
    }
    b.two.replay = false;
    const double P = a.two.astableT();
    const double t = std::max(14 * P, 10 * kMs);
    // In frames, as the screen asks: the copy carries on across runs.
    for (int i = 0; i <= 9; ++i) a.two.advance(t - (9 - i) * P / 3);
    b.two.advance(t - 3 * P);
    b.two.advance(t);
    ASSERT_TRUE(a.two.replaying()) << what;
    EXPECT_FALSE(b.two.replaying()) << what;
    EXPECT_EQ(a.two.restarts, 1) << what;
    EXPECT_GT(a.two.copied, 3 * P / a.two.dt) << what;
    const double fa = *a.two.astableFreq(), fb = *b.two.astableFreq();
    // Stepping's own readout moves by up to 1.3e-5 from one frame to the next.
    EXPECT_NEAR(fa / fb, 1, 2e-5) << what;
    // The last two cycles, sample by sample.
    const auto n = static_cast<int64_t>(2 * P / a.two.dt);
    ASSERT_EQ(a.two.count, b.two.count) << what;
    int far = 0;
    double slow = 0;
    for (int64_t k = a.two.count - n; k < a.two.count - 1; ++k) {
      const double tk = a.two.t0 + static_cast<double>(k) * a.two.dt;
      for (int id : {204, 205, 206, 207}) {
        const double v = a.two.voltsAt(id, tk), mid = b.two.voltsAt(id, tk);
        const double left = b.two.voltsAt(id, tk - a.two.dt), right = b.two.voltsAt(id, tk + a.two.dt);
        if (v < std::min({left, mid, right}) - 5e-3 || v > std::max({left, mid, right}) + 5e-3) ++far;
        if (std::fabs(right - left) < 0.02) slow = std::max(slow, std::fabs(v - mid));
      }
    }
    EXPECT_EQ(far, 0) << what;
    EXPECT_LT(slow, 5e-3) << what;
  }
}

// Anything that changes the circuit leaves the copy at once: the bench restarts and runs
// as a fresh one set that way would, nothing of the stored cycle left.
TEST(TwoTr, AstableChangeMidReplayRestarts) {
  struct Change {
    const char *what;
    std::function<void(TwoTr &)> set;
    double at;
    int restarts = 2;
  };
  // A jump in time changes nothing: the copy goes on to it, as the circuit run on would.
  const std::vector<Change> changes{
      {"C 100 nF", [](TwoTr &b) { b.astC = 2; }, 52 * kMs},
      {"supply 12 V", [](TwoTr &b) { b.astVcc = 12; }, 52 * kMs},
      {"R 22 kΩ", [](TwoTr &b) { b.astR = 0; }, 52 * kMs},
      {"marked changed", [](TwoTr &b) { b.changed(); }, 52 * kMs},
      {"a jump in time", [](TwoTr &) {}, 900 * kMs, 1},
  };
  for (const Change &c : changes) {
    Rig a("tt_astable");
    a.two.astC = 0;
    a.two.advance(20 * kMs);
    ASSERT_TRUE(a.two.replaying()) << c.what;
    const int64_t passes = a.two.passes;
    a.two.advance(36 * kMs);
    EXPECT_EQ(a.two.passes, passes) << c.what;  // no step solved while copying
    c.set(a.two);
    a.two.advance(c.at);
    EXPECT_EQ(a.two.restarts, c.restarts) << c.what;
    Rig b("tt_astable");
    b.two.astC = 0;
    c.set(b.two);
    b.two.advance(c.at);
    ASSERT_EQ(a.two.t0, b.two.t0) << c.what;
    ASSERT_EQ(a.two.count, b.two.count) << c.what;
    EXPECT_EQ(a.two.replaying(), b.two.replaying()) << c.what;
    EXPECT_EQ(a.two.astableFreq(), b.two.astableFreq()) << c.what;
    for (int64_t k = std::max<int64_t>(0, a.two.count - TwoTr::kRing); k < a.two.count; k += 7) {
      const double tk = a.two.t0 + static_cast<double>(k) * a.two.dt;
      for (int id : {204, 205, 206, 207}) ASSERT_EQ(a.two.voltsAt(id, tk), b.two.voltsAt(id, tk)) << c.what << " " << k;
    }
  }
}

// A knob turned back, the circuit chip turned away and back, or a restart that changed nothing
// of the astable takes the run up to its cycle as that run found it: the record, the cycle
// after it and the counts of the work are those of a bench set so from the start, to the bit,
// at once or asked after a jump. Asked short of where the cycle was found, it steps as a run
// from Run does.
TEST(TwoTr, AstableTurnedBackTakesTheCycleItFound) {
  struct Step {
    std::function<void(TwoTr &)> set;
    double at;  // ms
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
    int reused;
  };
  auto c = [](int i) { return [i](TwoTr &b) { b.astC = i; }; };
  auto vcc = [](double v) { return [v](TwoTr &b) { b.astVcc = v; }; };
  auto mode = [](TwoTrMode m) { return [m](TwoTr &b) { b.mode = m; }; };
  const Case cases[] = {
      {"C back", {{c(1), 400}, {c(2), 800}, {c(1), 1200}}, 2},
      // Where the ring still holds the run up to the cycle.
      {"C back, asked soon after its cycle", {{c(1), 400}, {c(2), 60}}, 1},
      {"supply back, asked soon after", {{vcc(5), 400}, {vcc(9), 35}, {vcc(5), 45}}, 2},
      {"C back after a jump", {{c(3), 700}, {c(0), 900}, {c(3), 9000}}, 1},
      {"supply back and forth", {{vcc(12), 300}, {vcc(9), 600}, {vcc(12), 900}, {vcc(9), 1100}}, 3},
      {"circuit away and back", {{mode(TwoTrMode::darlington), 300}, {mode(TwoTrMode::astable), 500}}, 1},
      {"nothing changed", {{[](TwoTr &) {}, 300}, {[](TwoTr &) {}, 301}}, 2},
      {"back, asked before its cycle", {{c(3), 700}, {c(2), 900}, {c(3), 20}}, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Rig a("tt_astable");
    a.two.advance(250 * kMs);
    int64_t steps = 0, passes = 0, givenUp = 0;  // before the last restart
    for (const Step &st : k.steps) {
      st.set(a.two);
      a.two.changed();
      steps = a.two.steps, passes = a.two.passes, givenUp = a.two.stepsGivenUp;
      a.two.advance(st.at * kMs);
    }
    EXPECT_EQ(a.two.reused, k.reused);
    Rig b("tt_astable");
    static_cast<TwoTrCfg &>(b.two) = a.two.cfg();
    b.two.changed();
    b.two.advance(k.steps.back().at * kMs);
    EXPECT_EQ(b.two.reused, 0);
    ASSERT_EQ(a.two.t0, b.two.t0);
    ASSERT_EQ(a.two.count, b.two.count);
    EXPECT_EQ(a.two.replaying(), b.two.replaying());
    EXPECT_EQ(a.two.astableFreq(), b.two.astableFreq());
    // The work the restart did, counted alike.
    EXPECT_EQ(a.two.steps - steps, b.two.steps);
    EXPECT_EQ(a.two.passes - passes, b.two.passes);
    EXPECT_EQ(a.two.stepsGivenUp - givenUp, b.two.stepsGivenUp);
    for (int64_t i = std::max<int64_t>(0, a.two.count - TwoTr::kRing); i < a.two.count; ++i) {
      const double ti = a.two.t0 + static_cast<double>(i) * a.two.dt;
      for (int id : {204, 205, 206, 207}) ASSERT_EQ(a.two.voltsAt(id, ti), b.two.voltsAt(id, ti)) << id << " " << i;
    }
    // The run on from there, carried on alike.
    a.two.advance(k.steps.back().at * kMs + 37 * kMs);
    b.two.advance(k.steps.back().at * kMs + 37 * kMs);
    ASSERT_EQ(a.two.count, b.two.count);
    for (int id : {204, 205, 206, 207}) EXPECT_EQ(a.two.voltsAt(id, a.two.t0 + a.two.dt * 1e4), b.two.voltsAt(id, a.two.t0 + a.two.dt * 1e4));
  }
}

// The astable's measured frequency is the circuit's to its last shown digit: ngspice's with
// the bench's element equations (tools/analog-spice/pair.py). Its edges, a few steps long,
// land up to half a step off per period: where that is over a tenth of a hertz the figure
// keeps whole hertz (678.8 and 656.8 Hz where the circuit gives 679.01 and 656.98).
TEST(TwoTrStand, AstableFrequencyIsTheCircuitsToItsLastDigit) {
  struct Case {
    const char *r, *c, *vcc;
    double spice;
  } cases[] = {{"0", "1", "12", 679.01}, {"0", "1", "5", 656.98}, {"0", "0", "12", 1450.6},
               {"1", "2", "9", 149.01},  {"0", "2", "9", 316.64}, {"2", "3", "12", 32.213}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.r << " " << k.c << " " << k.vcc);
    auto s = prepared("tt_astable", {{"two.astR", k.r}, {"two.astC", k.c}, {"two.astVcc", k.vcc}});
    ASSERT_TRUE(s);
    frame::run(*s, std::nullopt, 1500);
    std::string value;
    for (const PanelItem &p : frame::panel(*s, false))
      if (p.label == "Frequency") value = p.value;
    ASSERT_NE(value, "");
    const size_t dot = value.find('.'), blank = value.find(' ');
    const double unit = dot == std::string::npos ? 1 : std::pow(10.0, -static_cast<double>(blank - dot - 1));
    EXPECT_LE(std::fabs(std::stod(value) - k.spice), unit) << value;
  }
}

namespace {

// The panel's lines (label, value, note) of a two-transistor session brought to `end` ms in
// one of nine framings: 16 ms frames (the headless tool), ×10 (160 ms), one call, asked every
// millisecond (the circuit run on without a restart), ×1 → ×10 → ×1, the window's timed
// frames at ×1 and at ×10, and 16 ms frames with the bench's knobs and channel 1's frequency
// and level turned away for the middle third and back (the frequency as its step keys turn
// it, which moves the wave's phase), and the same turns in the window's timed frames where
// the restarts they make run up over several frames; then Stop at half way and Run again
// from tick 0, the scope's time base and the astable's R and C turned away for the middle
// third and back, and the window's timed frames switching ×1 → ×10 → ×1 with a pause
// (Stop/Run of the run button) in each stretch.
constexpr int kTwoFramings = 12;
std::vector<std::string> twoFramedLines(const std::string &id, const std::vector<std::pair<std::string, std::string>> &sets,
                                        int64_t endMs, int framing) {
  auto s = prepared(id, sets);
  if (!s) return {};
  const std::string code = findExample(id)->code(false);
  const int64_t end = endMs * static_cast<int64_t>(kMs);
  auto hooks = [&] { frame::benchFrame(*s); };
  auto runTo = [&](int64_t to, int64_t cadence) { runFramed(*s, to, cadence, kCallTicks); };
  const int64_t ms = static_cast<int64_t>(kMs);
  if (framing == 0) {
    frame::run(*s, code, endMs);
  } else {
    s->edit(code);
    if (!s->buildProgram()) return {};
    hooks();
    switch (framing) {
      case 1: runTo(end, 160 * ms); break;
      case 2: runTo(end, end); break;
      case 3: runTo(end, ms); break;
      case 4:
        runTo(end / 3, 16 * ms);
        runTo(2 * end / 3, 160 * ms);
        runTo(end, 16 * ms);
        break;
      case 5:
      case 6: {
        s->frameClock = [] { return int64_t{0}; };
        s->start();
        s->setSpeed(framing == 5 ? 3 : 6);
        int64_t clock = 0;
        // The last frame lands on the end.
        while (s->board->time < end) {
          const int64_t left = end - s->board->time, frameTicks = (framing == 5 ? 1 : 10) * 16'667 * 72;
          if (left < frameTicks) break;
          s->onTick(clock += 16'667);
        }
        s->running = false;
        s->frameClock = nullptr;
        runTo(end, end);
        break;
      }
      case 7:
      case 8: {
        // 8: the window's timed frames at ×1 where a record costs more than a frame has (a
        // stepped sample 0.5 µs, a copied one 20 ns, the screen 2 ms), so that the restarts
        // the knobs make run up over several frames.
        int64_t screen = 0, clock = 0;
        auto frames = [&](int64_t to) {
          if (framing == 7) return runTo(to, 16 * ms);
          while (to - s->board->time >= 16'667 * 72) {
            s->onTick(clock += 16'667);
            screen += 2'000;
          }
        };
        if (framing == 8) {
          s->frameClock = [&s, &screen] {
            const TwoTr &b = s->two;
            return (b.steps - b.copied) / 2 + b.copied / 50 + screen;
          };
          s->cpuClock = s->frameClock;
          s->start();
          s->setSpeed(3);
        }
        frames(end / 3);
        TwoTr &b = s->two;
        GenChannel &c = s->gen.channels[0];
        const TwoTrCfg keep = b.cfg();
        const double f = c.freq, amp = c.amp;
        b.astVcc = b.astVcc == 12 ? 5 : 12;
        b.att = b.att == 1 ? 0.1 : 1;
        b.rbIdx = (b.rbIdx + 1) % 3;
        b.rlIdx = (b.rlIdx + 1) % 4;
        b.rsIdx = (b.rsIdx + 1) % 4;
        b.tailSource = !b.tailSource;
        c.retune(f * 2.5);
        c.amp = amp / 2 + 0.3;
        b.changed();
        s->benchChanged();
        frames(2 * end / 3);
        static_cast<TwoTrCfg &>(b) = keep;
        c.retune(f);
        c.amp = amp;
        b.changed();
        s->benchChanged();
        frames(end);
        if (framing == 8) {
          // Paused, the record is brought to the board; the rest as the tool runs it.
          s->pause();
          s->frameClock = nullptr;
          s->cpuClock = nullptr;
        }
        runTo(end, 16 * ms);
        break;
      }
      case 9:
        runTo(end / 2, 16 * ms);
        s->stop();
        if (!s->buildProgram()) return {};
        hooks();
        runTo(end, 16 * ms);
        break;
      case 10: {
        runTo(end / 3, 16 * ms);
        TwoTr &b = s->two;
        const int tdiv = s->scope.tdiv, r = b.astR, c = b.astC;
        s->scope.tdiv = tdiv < 12 ? 24 : 0;
        b.astR = (r + 1) % 3;
        b.astC = (c + 2) % 4;
        b.changed();
        runTo(2 * end / 3, 16 * ms);
        s->scope.tdiv = tdiv;
        b.astR = r;
        b.astC = c;
        b.changed();
        runTo(end, 16 * ms);
        break;
      }
      case 11: {
        s->frameClock = [] { return int64_t{0}; };
        s->start();
        int64_t clock = 0;
        for (int part = 0; part < 3; ++part) {
          s->setSpeed(part == 1 ? 6 : 3);
          const int64_t from = part * end / 3, to = (part + 1) * end / 3;
          bool paused = false;
          while (s->board->time < to) {
            const int64_t frameTicks = (part == 1 ? 10 : 1) * 16'667 * 72;
            if (to - s->board->time < frameTicks) break;
            s->onTick(clock += 16'667);
            if (!paused && s->board->time > from + (to - from) / 2) {
              s->run();  // Stop
              s->run();  // Run
              paused = true;
            }
          }
          // The rest of the stretch as the tool runs it, so that each switch falls at its place.
          s->running = false;
          runTo(to, to);
          if (part < 2) s->start();
        }
        s->frameClock = nullptr;
        break;
      }
    }
  }
  return shownLines(*s);
}

}  // namespace

// Settings whose panel once differed between framings, each framed eight ways: every line as
// the headless tool shows it. The astable's frequency came from a record that held the
// start's unsettled cycles after a restart (140.3 against 140.4 Hz, 673 against 674 Hz).
TEST(TwoTrStand, FiguresAreTheSameInEveryFraming) {
  struct Case {
    const char *id;
    int64_t endMs;
    std::vector<std::pair<std::string, std::string>> sets;
  };
  const Case cases[] = {
      {"tt_astable", 1100, {{"two.astR", "0"}, {"two.astC", "3"}, {"two.astVcc", "5"}}},
      {"tt_astable", 300, {{"two.astR", "0"}, {"two.astC", "1"}, {"two.astVcc", "9"}}},
      {"tt_astable_base", 300, {{"two.astR", "0"}, {"two.astC", "3"}, {"two.astVcc", "12"}}},
      // The dearest cycle to find again (124,000 samples stepped), caught up in the timed
      // frames after each knob while the board goes on.
      {"tt_astable", 900, {{"two.astR", "2"}, {"two.astC", "1"}, {"two.astVcc", "5"}}},
      // The pair with channel 1's phase moved by its Freq keys: the record sampled the wave at
      // other points of its period, and the clipping collector's fold read over the digit
      // ("above the bandwidth" against ×5.857), an antiphase read −180° against 180°, and
      // a 0.2 ms pulse at 18 Hz fell between the 128 points a period read ("needs a signal").
      {"tt_diff_cm", 1396, {{"two.drive", "diff"}, {"two.tailSource", "true"}, {"two.att", "1"}}},
      {"tt_diff",
       732,
       {{"two.single", "true"}, {"two.drive", "single"}, {"two.tailSource", "true"}, {"two.att", "1"},
        {"gen1.wave", "ramp"}, {"gen1.freq", "17.2"}, {"gen1.amp", "8.23"}}},
      {"tt_diff", 673, {{"two.att", "1"}, {"gen1.wave", "pulse"}, {"gen1.freq", "18.1"}, {"gen1.amp", "11.99"}}},
      // A period longer than 2048 steps, its samples at other places in it after the phase moved:
      // a 0.2 ms pulse at 7.3 Hz read ×1.422 against ×1.462.
      {"tt_diff_cm", 5000, {{"two.drive", "single"}, {"gen1.wave", "pulse"}, {"gen1.freq", "7.3"}, {"gen1.amp", "5"}}},
      // A record a little over one 4.9 Hz period long: the points read from the last start of
      // a period must still cover one ("needs a signal" against ×89.2).
      {"tt_diff_cm",
       272,
       {{"two.drive", "single"}, {"two.tailSource", "true"}, {"gen1.wave", "sine"}, {"gen1.freq", "4.9"}, {"gen1.amp", "3.39"}}},
      // A collector whose gain rounds to nothing: the angle of what is left moved with the
      // wave's phase ("antiphase (-113°)" against "(161°)").
      {"tt_diff_cm",
       1447,
       {{"two.drive", "diff"}, {"two.tailSource", "true"}, {"gen1.wave", "sine"}, {"gen1.freq", "20872.4"},
        {"gen1.amp", "7.51"}, {"gen1.offset", "5.21"}}},
      // A square of an odd number of steps a period, its falling edge right on a sample: which
      // side the sample's time rounded to (the phase the Freq keys left) decided whether it read
      // as a third level, and with it whether the gain was shown ("above the bandwidth" against
      // ×0.604).
      {"tt_diff",
       701,
       {{"two.drive", "common"}, {"two.att", "0.1"}, {"gen1.wave", "square"}, {"gen1.freq", "60.2"}, {"gen1.amp", "0.01"}}},
      // A saw's drop where its period begins, sampled right on it: rounding picked the level
      // ("1/354 or less" against "1/355").
      {"tt_diff_cm",
       1320,
       {{"two.att", "0.01"}, {"gen1.wave", "ramp"}, {"gen1.freq", "61299.9"}, {"gen1.amp", "1.14"}, {"gen1.symmetry", "100"}}},
  };
  for (const Case &c : cases) {
    std::ostringstream what;
    what << c.id << " " << c.endMs << " ms";
    for (const auto &[k, v] : c.sets) what << " " << k << "=" << v;
    SCOPED_TRACE(what.str());
    const std::vector<std::string> tool = twoFramedLines(c.id, c.sets, c.endMs, 0);
    ASSERT_FALSE(tool.empty());
    for (const std::string &l : tool) EXPECT_EQ(l.find("Needs a signal"), std::string::npos) << l;
    for (int framing = 1; framing < kTwoFramings; ++framing)
      EXPECT_EQ(twoFramedLines(c.id, c.sets, c.endMs, framing), tool) << framing;
  }
}

// A wide sweep of random settings over every two-transistor example, the knobs' extremes
// among them, each framed eight ways and every panel line compared. Minutes long: run it by
// hand with --gtest_also_run_disabled_tests; SWEEP_N cases (100) from SWEEP_SEED (1), or the
// one setting SWEEP_SETS ("id ms path=value ..."); SWEEP_SHOW prints each setting's lines.
TEST(TwoTrStand, DISABLED_RandomSettingsAreTheSameInEveryFraming) {
  const int n = std::getenv("SWEEP_N") ? std::atoi(std::getenv("SWEEP_N")) : 100;
  const unsigned seed = std::getenv("SWEEP_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("SWEEP_SEED"))) : 1;
  std::mt19937 rng(seed);
  auto pick = [&rng](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const std::vector<SandboxExample> list = examplesFor(Stand::twoTr);
  int differ = 0;
  for (int i = 0; i < n; ++i) {
    const std::string id = list[static_cast<size_t>(pick(static_cast<int>(list.size())))].id;
    std::vector<std::pair<std::string, std::string>> sets;
    auto put = [&](const char *k, std::string v) { sets.emplace_back(k, std::move(v)); };
    if (pick(4) != 0) {
      put("two.single", pick(2) ? "true" : "false");
      put("two.rbIdx", std::to_string(pick(3)));
      put("two.rlIdx", std::to_string(pick(4)));
      put("two.drive", std::array<const char *, 3>{"diff", "common", "single"}[static_cast<size_t>(pick(3))]);
      put("two.tailSource", pick(2) ? "true" : "false");
      put("two.att", std::array<const char *, 3>{"1", "0.1", "0.01"}[static_cast<size_t>(pick(3))]);
      put("two.astR", std::to_string(pick(3)));
      put("two.astC", std::to_string(pick(4)));
      put("two.astVcc", std::array<const char *, 3>{"5", "9", "12"}[static_cast<size_t>(pick(3))]);
      put("two.npnDriver", pick(2) ? "true" : "false");
      put("two.rsIdx", std::to_string(pick(4)));
      put("two.vt2", pick(2) ? "true" : "false");
    }
    if (pick(3) != 0) {
      put("gen1.wave", std::array<const char *, 5>{"sine", "square", "ramp", "pulse", "noise"}[static_cast<size_t>(pick(5))]);
      const double f = pick(6) == 0 ? std::array<double, 4>{1, 2, 500000, 1e6}[static_cast<size_t>(pick(4))]
                                     : std::round(std::pow(10.0, uni(0.5, 5.5)) * 10) / 10;
      put("gen1.freq", base::shortest(f));
      const double amp = pick(6) == 0 ? std::array<double, 3>{0, 0.01, 20}[static_cast<size_t>(pick(3))]
                                       : std::round(uni(0.05, 12) * 100) / 100;
      put("gen1.amp", base::shortest(amp));
      if (pick(3) == 0) put("gen1.offset", base::shortest(std::round(uni(-3, 6) * 100) / 100));
      if (pick(3) == 0) put("gen1.duty", base::shortest(std::round(uni(1, 99))));
      // The rest of the channel's knobs now and then, their extremes among them.
      if (pick(5) == 0) put("gen1.symmetry", base::shortest(std::array<double, 4>{0, 100, 25, 50}[static_cast<size_t>(pick(4))]));
      if (pick(5) == 0) put("gen1.width", base::shortest(std::array<double, 4>{1e-7, 1e-5, 1e-3, 0.05}[static_cast<size_t>(pick(4))]));
      if (pick(6) == 0) put("gen1.phase", base::shortest(std::round(uni(-360, 360))));
      if (pick(6) == 0) put("gen1.highZ", "true");
      if (pick(6) == 0) put("gen1.mode", std::array<const char *, 3>{"burst", "mod", "sweep"}[static_cast<size_t>(pick(3))]);
      if (pick(10) == 0) put("gen1.on", "false");
      // The knobs' far ends and the modulations' kinds, now and then.
      if (pick(8) == 0) put("gen1.freq", base::shortest(std::array<double, 3>{1, 3e6, 1e7}[static_cast<size_t>(pick(3))]));
      if (pick(8) == 0) put("gen1.amp", base::shortest(std::array<double, 2>{0, 100}[static_cast<size_t>(pick(2))]));
      if (pick(8) == 0) put("gen1.offset", base::shortest(std::array<double, 2>{-100, 100}[static_cast<size_t>(pick(2))]));
      if (pick(8) == 0) put("gen1.duty", base::shortest(std::array<double, 2>{0, 100}[static_cast<size_t>(pick(2))]));
      if (pick(4) == 0) {
        put("gen1.modType", std::array<const char *, 3>{"am", "fm", "pwm"}[static_cast<size_t>(pick(3))]);
        put("gen1.modFreq", base::shortest(std::round(std::pow(10.0, uni(-1, 4)) * 10) / 10));
        put("gen1.amDepth", base::shortest(std::array<double, 3>{0, 50, 120}[static_cast<size_t>(pick(3))]));
      }
    }
    int64_t endMs = 200 + pick(1300);
    // Now and then a long run, its last restart past 10 s.
    if (pick(8) == 0) endMs = 10000 + pick(4000);
    std::string idUsed = id;
    if (const char *only = std::getenv("SWEEP_SETS")) {
      // "id end k=v k=v ...": one setting by hand.
      std::istringstream in(only);
      in >> idUsed >> endMs;
      sets.clear();
      for (std::string kv; in >> kv;) sets.emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
    std::ostringstream what;
    what << idUsed << " end " << endMs;
    for (const auto &[k, v] : sets) what << " " << k << "=" << v;
    std::vector<std::vector<std::string>> seen;
    for (int framing = 0; framing < kTwoFramings; ++framing) seen.push_back(twoFramedLines(idUsed, sets, endMs, framing));
    bool same = !seen[0].empty();
    if (!same) std::cout << "case " << i << ": " << what.str() << " gives no panel\n";
    same = reportFramings(i, what.str(), seen, "tool", same);
    if (std::getenv("SWEEP_SHOW")) {
      std::cout << "case " << i << ": " << what.str() << "\n";
      for (const std::string &l : seen[0]) std::cout << "    " << l << "\n";
    }
    differ += same ? 0 : 1;
    std::cout.flush();
  }
  std::cout << differ << " of " << n << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}
