// The amplifier bench: settings, run cycle, record reads, scope and pin sides, readouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "analog/resolve.h"
#include "analog/tr_amp.h"
#include "board/board.h"
#include "board/level_scan.h"
#include "board/scope.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

namespace {

void sine(SignalGen &g, double freq, double vpp, double offset) {
  g.defaults();
  GenChannel &c = g.channels[0];
  c.on = true;
  c.wave = GenWave::sine;
  c.freq = freq;
  c.amp = vpp;
  c.offset = offset;
}

// The AM references below have no period of their own, and sample on the grid from tick 0;
// a wave's grid starts half a step into its period. Both channels turned by half a step put
// them on one grid.
void onTickGrid(SignalGen &g, SignalGen &g2, TrAmpMode mode) {
  const GenChannel &c = g.channels[0];
  const double P = c.periodT(), step = std::clamp(P / (mode == TrAmpMode::schmitt ? 400 : 200), 36.0, 3600.0);
  g.channels[0].phase = g2.channels[0].phase = 180 * step / P;
  ASSERT_EQ(waveAnchor(g.channels[0], step), 0.0);
  ASSERT_EQ(waveAnchor(g2.channels[0], step), 0.0);
}

}  // namespace

TEST(TrAmpSettings, BiasDivider) {
  SignalGen g;
  TrAmp a(g);
  EXPECT_EQ(a.r2(), 6800.0);
  EXPECT_NEAR(a.bias(), 0.4775, 1e-4);
  a.setBias(0);
  EXPECT_DOUBLE_EQ(*a.r2(), 3300.0);
  a.setBias(1);
  EXPECT_NEAR(*a.r2(), 15000.0, 1e-9);
  a.setBias(1.3);
  EXPECT_EQ(a.bias(), 1.0);
  a.setBias(0.73);
  EXPECT_NEAR(*a.r2(), 9970, 10);
  // Each mode keeps its own setting; defaults forget them all.
  a.setMode(TrAmpMode::follower);
  EXPECT_NEAR(a.bias(), 0.4945, 1e-4);
  EXPECT_EQ(a.r2(), 10000.0);
  a.setBias(0.2);
  a.setMode(TrAmpMode::ce);
  EXPECT_EQ(a.bias(), 0.73);
  a.setMode(TrAmpMode::mosfet);
  EXPECT_NEAR(a.bias(), 0.4892, 1e-4);
  a.defaults();
  a.setMode(TrAmpMode::follower);
  EXPECT_NEAR(a.bias(), 0.4945, 1e-4);
  for (TrAmpMode m : {TrAmpMode::classB, TrAmpMode::classAB, TrAmpMode::schmitt}) {
    a.setMode(m);
    EXPECT_EQ(a.bias(), 0.0);
    EXPECT_FALSE(a.r2());
  }
}

TEST(TrAmpSettings, LoadResistance) {
  SignalGen g;
  TrAmp a(g);
  struct Case {
    TrAmpMode m;
    bool heavy;
    double r;
  } cases[] = {{TrAmpMode::ce, false, 100e3},     {TrAmpMode::ce, true, 1e3},
               {TrAmpMode::classB, false, 1e3},   {TrAmpMode::classB, true, 100},
               {TrAmpMode::classAB, true, 100},   {TrAmpMode::mosfet, true, 1e3}};
  for (const Case &c : cases) {
    a.setMode(c.m);
    a.setHeavyLoad(c.heavy);
    EXPECT_EQ(a.rLoad(), c.r);
  }
}

TEST(TrAmpRun, StepAndWindow) {
  struct Case {
    bool on;
    double freq;
    TrAmpMode mode;
    int tdiv;  // −1: no scope
    double dt;
    double window;
    double anchor;  // the grid's start within a step: half a step into the wave's period
  } cases[] = {
      {false, 1000, TrAmpMode::ce, -1, 360, 432000, 0},
      {false, 1000, TrAmpMode::schmitt, -1, 180, 432000, 0},
      {true, 1000, TrAmpMode::ce, 13, 360, 432000, 180},
      {true, 1e6, TrAmpMode::ce, -1, 36, 360000, 0},  // above the bandwidth: held at its mean
      {true, 1, TrAmpMode::ce, -1, 3600, 117957600, 1800},
  };
  for (const Case &c : cases) {
    SignalGen g;
    sine(g, c.freq, 1, 0);
    g.channels[0].on = c.on;
    TrAmp a(g);
    Scope sc;
    Board b(g, Stand::trAmp);
    if (c.tdiv >= 0) {
      sc.tdiv = c.tdiv;
      a.attach(b, sc);
    }
    a.setMode(c.mode);
    const int64_t t = 200'000'000;
    // A restart only; running through a 32766-step window is not what is tested here.
    a.advance(t);
    EXPECT_EQ(a.dt, c.dt) << c.freq;
    // The window's start on the run's grid, the wave's, at most a step before t − W.
    EXPECT_DOUBLE_EQ(a.gridA, c.anchor) << c.freq;
    EXPECT_GE(t - a.t0, c.window) << c.freq;
    EXPECT_LT(t - a.t0, c.window + c.dt) << c.freq;
    EXPECT_DOUBLE_EQ(std::fmod(a.t0 - a.gridA, c.dt), 0) << c.freq;
    EXPECT_EQ(a.count, static_cast<int64_t>(std::floor((t - a.t0) / c.dt + 1e-9)) + 1) << c.freq;
  }
}

TEST(TrAmpRun, RestartRules) {
  SignalGen g;
  sine(g, 1000, 0.6, 0);
  TrAmp a(g);
  a.advance(0);  // board time 0: the record starts at the DC point, half a step into the period
  EXPECT_EQ(a.t0, 180);
  EXPECT_EQ(a.count, 1);
  int64_t net = a.restarts;
  a.advance(72000);
  EXPECT_EQ(a.restarts, net);  // ran on
  EXPECT_EQ(a.count, 200);
  a.advance(72000 - 720);  // two samples back: still the same record
  EXPECT_EQ(a.restarts, net);
  a.advance(200);  // further back, but still held: read from the record
  EXPECT_EQ(a.restarts, net);
  a.changed();
  a.advance(72000 * 20);  // a restart late in time: 14 ms to 20 ms are held
  EXPECT_EQ(a.t0, 72000 * 14 - 180);
  net = a.restarts;
  a.advance(100);  // before the oldest sample (a board reset): fresh start
  EXPECT_NE(a.restarts, net);
  net = a.restarts;
  g.channels[1].freq = 5;  // the other channel does not count
  a.advance(80000);
  EXPECT_EQ(a.restarts, net);
  g.channels[0].amp = 0.5;
  a.advance(80000);
  EXPECT_NE(a.restarts, net);
  net = a.restarts;
  a.setVcc(9);
  a.advance(80000);
  EXPECT_NE(a.restarts, net);
  net = a.restarts;
  a.advance(80000 + 360 * 60001);  // too far ahead
  EXPECT_NE(a.restarts, net);
  // Within the first window the record is the run from Run, from the DC point at the grid's
  // start (half a step in), however long the wave's period: nothing settled before it.
  SignalGen slow;
  sine(slow, 1, 0.6, 0);
  TrAmp s(slow);
  s.advance(72000 * 16);
  EXPECT_EQ(s.t0, s.gridA);
  EXPECT_GT(s.gridA, 0);
  EXPECT_EQ(s.settled, 0);
}

TEST(TrAmpRun, ReadingTheRecord) {
  SignalGen g;
  sine(g, 1000, 0.6, 0);
  TrAmp a(g);
  EXPECT_EQ(a.voltsAt(204, 0), 0.0);  // nothing recorded
  a.advance(0);
  a.advance(36000);
  const auto &ring = a.rings.at(202);
  EXPECT_EQ(a.voltsAt(202, -1e6), ring[0]);
  EXPECT_EQ(a.voltsAt(202, 1e9), ring[size_t(a.count - 1)]);
  EXPECT_EQ(a.voltsAt(202, a.sampleAt(7)), ring[7]);
  EXPECT_DOUBLE_EQ(a.voltsAt(202, a.sampleAt(7) + 90), ring[7] + (ring[8] - ring[7]) * 0.25);
  EXPECT_EQ(a.voltsAt(205, 100), 0.0);  // no such probe in this mode
  // Past the ring: reads before count − 32768 give the oldest held sample.
  a.advance(360 * 33000);
  ASSERT_GT(a.count, kRingLen);
  const int64_t lo = a.count - kRingLen;
  EXPECT_EQ(a.voltsAt(202, a.t0), a.rings.at(202)[size_t(lo & (kRingLen - 1))]);
}

TEST(TrAmpRun, PinComparator) {
  SignalGen g;
  g.channels[0].on = false;
  TrAmp a(g);
  a.setMode(TrAmpMode::schmitt);
  a.setVcc(5);
  a.setAtt(1);
  EXPECT_FALSE(a.pinIn(0, 1, 0));
  EXPECT_FALSE(a.pinIn(1, 0, 0));
  // Input at 0 V: VT1 off, VT2 on, OUT low.
  auto l = a.pinIn(0, 0, 7200);
  ASSERT_TRUE(l);
  EXPECT_FALSE(*l);
  // The hysteresis band, on a record whose OUT is written by hand.
  a.rings.at(204).assign(kRingLen, 1.65);
  a.pinState.reset();
  EXPECT_EQ(a.pinIn(0, 0, 7200), std::optional<bool>(true));  // first read: ≥ 1.6 V
  a.pinState = false;
  EXPECT_EQ(a.pinIn(0, 0, 7200), std::optional<bool>(false));  // between: holds
  a.rings.at(204).assign(kRingLen, 1.7);
  EXPECT_EQ(a.pinIn(0, 0, 7200), std::optional<bool>(true));
  a.rings.at(204).assign(kRingLen, 1.5);
  EXPECT_EQ(a.pinIn(0, 0, 7200), std::optional<bool>(false));
}

TEST(TrAmpScope, AttachAndFixProbes) {
  SignalGen g;
  TrAmp a(g);
  Scope sc;
  Board amp(g, Stand::trAmp);
  sc.channels[0].probe = 206;
  sc.channels[1].probe = 202;
  a.attach(amp, sc);
  EXPECT_EQ(amp.nodes, &a);
  EXPECT_TRUE(amp.inputHook);
  EXPECT_EQ(sc.channels[0].probe, 200);  // 206 is no CE probe
  EXPECT_EQ(sc.channels[1].probe, 202);  // a valid probe stays
  a.setMode(TrAmpMode::follower);
  a.fixProbes(sc);
  EXPECT_EQ(sc.channels[1].probe, 204);
  EXPECT_EQ(a.nodeName(203), "E");
  EXPECT_EQ(a.nodeName(202), "—");
  EXPECT_EQ(a.probes(), (std::vector<int>{200, 201, 203, 204}));
  EXPECT_TRUE(a.nodeSignal(amp, 203));
  EXPECT_FALSE(a.nodeSignal(amp, 202));

  Board other(g, Stand::scope);
  sc.channels[0].probe = 203;
  sc.channels[1].probe = 5;
  a.attach(other, sc);
  EXPECT_EQ(other.nodes, nullptr);
  EXPECT_FALSE(other.inputHook);
  EXPECT_EQ(sc.channels[0].probe, 0);  // back to PA0
  EXPECT_EQ(sc.channels[1].probe, 5);  // pins are never touched
  EXPECT_FALSE(a.nodeSignal(other, 200));
  // The I2C stand's own node source survives the amplifier's attach.
  Board i2c(g, Stand::i2c);
  ScopeNodes *own = i2c.nodes;
  a.attach(i2c, sc);
  EXPECT_EQ(i2c.nodes, own);
}

TEST(TrAmpReadout, EmptyCases) {
  SignalGen g;
  sine(g, 1000, 0.6, 0);
  TrAmp a(g);
  EXPECT_FALSE(a.analyze().gain);  // nothing recorded
  a.advance(0);
  a.advance(360 * 100);  // half a period of 1 kHz
  EXPECT_FALSE(a.analyze().gain);
  g.channels[0].mode = GenMode::burst;
  a.advance(720000);
  EXPECT_FALSE(a.analyze().gain);
  g.channels[0].mode = GenMode::cont;
  g.channels[0].on = false;
  a.advance(720000);
  EXPECT_FALSE(a.analyze().gain);
  EXPECT_EQ(a.quiescent(), 0.0);
  // Noise has no fundamental at the Freq setting: no gain, THD or harmonics, at any Freq,
  // and never above the bandwidth (its step does not follow the knob).
  for (double f : {1e3, 10e3, 1e6}) {
    g.channels[0].on = true;
    g.channels[0].wave = GenWave::noise;
    g.channels[0].freq = f;
    a.advance(720000 * 2);
    const TrReadout r = a.analyze();
    EXPECT_FALSE(r.gain || r.thd || r.aboveBandwidth || !r.harmonics.empty()) << f;
    EXPECT_EQ(a.dt, kNoiseStep) << f;
  }
}

TEST(TrAmpReadout, SchmittThresholdSearch) {
  SignalGen g;
  sine(g, 50, 2, 1.2);
  TrAmp a(g);
  a.setMode(TrAmpMode::schmitt);
  a.setVcc(5);
  a.setAtt(1);
  g.channels[0].mode = GenMode::sweep;  // the search does not care
  a.advance(0);
  a.advance(360 * 4000);
  // Hand-written record: OUT steps up once; only a rising threshold.
  auto &in = a.rings.at(200);
  auto &out = a.rings.at(204);
  for (int k = 0; k < a.count; ++k) {
    in[size_t(k)] = 0.001 * k;
    out[size_t(k)] = k < 1000 ? 0.5 : 4.5;
  }
  TrReadout r = a.thresholds(a.t0, a.t0 + double(a.count - 1) * a.dt);
  ASSERT_TRUE(r.thUp);
  EXPECT_NEAR(*r.thUp, 1.0, 0.002);
  EXPECT_FALSE(r.thDown);
  EXPECT_FALSE(r.gain);
  for (int k = 0; k < a.count; ++k) out[size_t(k)] = 0.3 * (k % 2);  // swings under 0.5 V
  r = a.thresholds(a.t0, a.t0 + double(a.count - 1) * a.dt);
  EXPECT_FALSE(r.thUp);
  EXPECT_FALSE(r.thDown);
}

namespace {

// The threshold search read point by point, as the readout is defined.
TrReadout thresholdsByEveryPoint(const TrAmp &amp, double a, double b) {
  const double span = (b - a) / amp.dt;
  if (!(span > 3)) return {};
  const int n = static_cast<int>(std::min(std::floor(span), 20000.0));
  if (n <= 3) return {};
  const double step = (b - a) / n;
  auto read = [&](int id, double t) {
    const std::vector<double> &r = amp.rings.at(id);
    auto at = [&r](int64_t k) { return r[static_cast<size_t>(k & (kRingLen - 1))]; };
    const double x = (t - amp.t0) / amp.dt;
    const int64_t lo = std::max<int64_t>(amp.count - kRingLen, 0);
    if (!(x > static_cast<double>(lo))) return at(lo);
    if (x >= static_cast<double>(amp.count - 1)) return at(amp.count - 1);
    const double c = std::floor(x);
    const auto k = static_cast<int64_t>(c);
    return at(k) + (at(k + 1) - at(k)) * (x - c);
  };
  double hi = -INFINITY, lo = INFINITY;
  for (int k = 0; k <= n; ++k) {
    hi = std::max(hi, read(kProbeOut, a + k * step));
    lo = std::min(lo, read(kProbeOut, a + k * step));
  }
  if (hi - lo < 0.5) return {};
  const double mid = (hi + lo) / 2;
  double up = 0, down = 0;
  int ups = 0, downs = 0;
  bool state = read(kProbeOut, a) >= mid;
  for (int k = 1; k <= n; ++k) {
    const double t = a + k * step;
    const bool s = read(kProbeOut, t) >= mid;
    if (s == state) continue;
    state = s;
    // The input where the line between the two points crosses mid.
    const double ta = a + (k - 1) * step, oa = read(kProbeOut, ta), ob = read(kProbeOut, t);
    const double x = oa != ob ? (mid - oa) / (ob - oa) : 1.0;
    const double w = x < 0 ? 0.0 : x <= 1 ? x : 1.0;
    (s ? up : down) += read(kProbeIn, ta + w * (t - ta));
    ++(s ? ups : downs);
  }
  TrReadout r;
  if (ups > 0) r.thUp = up / ups;
  if (downs > 0) r.thDown = down / downs;
  return r;
}

std::string bits(const std::optional<double> &x) {
  if (!x) return "none";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%a", *x);
  return buf;
}

}  // namespace

// The search skips the points its samples decide; what it finds is bit for bit what
// reading every point finds, on running records and on hand-made ones with flat and
// rounding-level plateaus, edges at the middle, signs changing, NaN and a span that
// reaches past the record.
TEST(TrAmpReadout, SchmittSearchMatchesEveryPoint) {
  SignalGen g;
  sine(g, 50, 2, 1.2);
  TrAmp a(g);
  TrAmpPreset::preset(a, std::string("tr_schmitt"));
  a.advance(72000 * 1000);
  auto check = [&](const std::string &what, double from, double to) {
    const TrReadout want = thresholdsByEveryPoint(a, from, to), got = a.thresholds(from, to);
    EXPECT_EQ(bits(got.thUp), bits(want.thUp)) << what;
    EXPECT_EQ(bits(got.thDown), bits(want.thDown)) << what;
  };
  auto held = [&](const std::string &what) {
    const double from = a.t0 + double(std::max<int64_t>(a.count - kRingLen, 0)) * a.dt;
    const double to = a.t0 + double(a.count - 1) * a.dt;
    check(what, from, to);
    check(what + " past both ends", from - 7.5 * a.dt, to + 11.25 * a.dt);
    check(what + " inside", from + 0.3 * a.dt, from + 0.61 * (to - from));
    check(what + " without end", from, INFINITY);
  };
  // The record from the first frame on, until the ring has wrapped.
  for (int64_t t = 72000 * 1016; a.count < kRingLen + 5000; t += 72000 * 97) {
    a.advance(t);
    held("run " + std::to_string(a.count));
  }
  EXPECT_TRUE(a.analyze().thUp);
  auto &in = a.rings.at(kProbeIn);
  auto &out = a.rings.at(kProbeOut);
  // Hand-made records over the same span.
  struct Rec {
    const char *what;
    std::function<double(int64_t)> out;
  };
  const Rec recs[] = {
      {"flat", [](int64_t k) { return k % 3000 < 1400 ? 4.5 : 0.8; }},
      {"rounding plateau",
       [](int64_t k) { return (k % 3000 < 1400 ? 4.5 : 0.8) + double((k * 7919) % 5) * 0x1p-50; }},
      {"edges at mid",
       [](int64_t k) {
         const int64_t p = k % 1000;
         return p < 500 ? 4.0 : p == 500 ? 2.5 : p == 999 ? 2.5 : 1.0;
       }},
      {"through zero", [](int64_t k) { return 1.3 * std::sin(double(k) * 0.0021) + 0x1p-40 * double(k % 3); }},
      {"tiny around zero", [](int64_t k) { return k % 700 < 350 ? 0.6 : -1e-300 * double(k % 7); }},
      {"steps", [](int64_t k) { return double((k / 97) % 4); }},
      {"lone dips", [](int64_t k) { return k % 67 == 0 ? 0.2 : 4.0; }},
      {"one NaN", [](int64_t k) { return k % 5000 == 17 ? NAN : k % 3000 < 1400 ? 4.5 : 0.8; }},
  };
  for (const Rec &r : recs) {
    for (int64_t k = 0; k < kRingLen; ++k) {
      const int64_t sample = a.count - kRingLen + k;
      out[size_t(sample & (kRingLen - 1))] = r.out(sample);
      in[size_t(sample & (kRingLen - 1))] = 0.001 * double(sample % 4000);
    }
    held(r.what);
  }
}

TEST(TrAmpReadout, ClassBAtRestIsCutOff) {
  SignalGen g;
  sine(g, 1000, 4, 0);
  TrAmp a(g);
  TrAmpPreset::preset(a, std::string("tr_classb"));
  a.advance(0);
  ASSERT_TRUE(a.q);
  EXPECT_EQ(a.q->region, TrAmpRegion::cutoff);
  EXPECT_FALSE(a.q->gain);
  EXPECT_LT(a.quiescent(), 1e-12);
  EXPECT_EQ(a.dcFailed, 0);
}

TEST(TrAmpPresets, SetupsRunAfterDefaults) {
  SignalGen g;
  TrAmp a(g);
  TrAmpPreset::preset(a, std::string("tr_ce_noce"));
  EXPECT_FALSE(a.bypass);
  TrAmpPreset::preset(a, std::string("tr_ce_clip"));
  EXPECT_TRUE(a.bypass);
  TrAmpPreset::preset(a, std::string("tr_schmitt"));
  EXPECT_EQ(a.mode, TrAmpMode::schmitt);
  EXPECT_EQ(a.vcc, 5);
  EXPECT_EQ(a.att, 1);
  a.setHeavyLoad(true);
  TrAmpPreset::preset(a, std::string("sc_square"));  // not ours: untouched
  TrAmpPreset::preset(a, std::nullopt);
  EXPECT_TRUE(a.heavyLoad);
  EXPECT_EQ(a.mode, TrAmpMode::schmitt);
  EXPECT_EQ(trAmpSetups().size(), 9u);
}

TEST(TrAmpSettings, SchmittHasNoLoad) {
  SignalGen g;
  g.channels[0].on = false;
  std::map<int, double> dc[2];
  for (bool heavy : {false, true}) {
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string("tr_schmitt"));
    a.setHeavyLoad(heavy);
    a.advance(0);
    dc[heavy] = a.dcV;
    EXPECT_EQ(a.net->els.size(), 14u);  // seven resistors, two transistors, five capacitors: no load
  }
  EXPECT_EQ(dc[0], dc[1]);
}

// Settings the generator panel offers that once made Newton give up step after step
// (a square edge through the coupling capacitor, a large swing into saturation): every
// step now converges and the output keeps moving.
TEST(TrAmpSolver, NoSettingGivesUpAStep) {
  struct Case {
    TrAmpMode mode;
    GenWave wave;
    double vpp;
  } cases[] = {
      {TrAmpMode::ce, GenWave::square, 3.3},      {TrAmpMode::ce, GenWave::square, 40},
      {TrAmpMode::ce, GenWave::noise, 20},        {TrAmpMode::follower, GenWave::square, 40},
      {TrAmpMode::classB, GenWave::sine, 20},     {TrAmpMode::classB, GenWave::square, 40},
      {TrAmpMode::classAB, GenWave::sine, 40},    {TrAmpMode::classAB, GenWave::pulse, 40},
      {TrAmpMode::mosfet, GenWave::sine, 40},     {TrAmpMode::mosfet, GenWave::square, 40},
      {TrAmpMode::schmitt, GenWave::square, 40},  {TrAmpMode::schmitt, GenWave::sine, 4},
  };
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, 1000, k.vpp, 0);
    g.channels[0].wave = k.wave;
    TrAmp a(g);
    a.setMode(k.mode);
    a.setAtt(1);
    a.advance(72000 * 10);
    a.advance(72000 * 26);
    const std::string what = std::string(trAmpModeName(k.mode)) + " " + std::to_string(int(k.wave)) + " " +
                             std::to_string(k.vpp);
    EXPECT_EQ(a.stepsGivenUp, 0) << what;
    EXPECT_EQ(a.dcFailed, 0) << what;
    // The last period of OUT is not flat.
    double lo = 1e9, hi = -1e9;
    for (double t = 72000 * 25; t <= 72000 * 26; t += a.dt) {
      lo = std::min(lo, a.voltsAt(kProbeOut, t));
      hi = std::max(hi, a.voltsAt(kProbeOut, t));
    }
    EXPECT_GT(hi - lo, 0.05) << what;
    EXPECT_LT(hi, 2 * a.vcc + 1) << what;
    EXPECT_GT(lo, -2 * a.vcc - 1) << what;
  }
}

// The Schmitt trigger with the input's mean inside its hysteresis: the DC point is found
// (three solutions; plain Newton used to stop between them), every node lies within the
// supply, and the thresholds read right from the first frame: 1.10/0.86 V at 5 V (the
// Part's figures), 1.565/1.124 V at 9 V (an independent simulator's), 1.91/1.31 V at 12 V.
TEST(TrAmpSolver, SchmittThresholdsFromTheFirstFrame) {
  struct Case {
    double vcc, up, down;
  } cases[] = {{5, 1.10, 0.86}, {9, 1.565, 1.124}, {12, 1.91, 1.31}};
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, 50, 2, 1.2);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string("tr_schmitt"));
    a.setVcc(k.vcc);
    a.advance(72000 * 1000);
    EXPECT_TRUE(a.dcOk) << k.vcc;
    for (const auto &[id, v] : a.dcV) {
      EXPECT_GE(v, -0.01) << k.vcc << " " << id;
      EXPECT_LE(v, k.vcc + 0.01) << k.vcc << " " << id;
    }
    // The first frame after the restart, and one a second later.
    for (int64_t t : {72000 * 1016, 72000 * 2016}) {
      a.advance(t);
      const TrReadout r = a.analyze();
      ASSERT_TRUE(r.thUp && r.thDown) << k.vcc << " " << t;
      EXPECT_NEAR(*r.thUp, k.up, 0.02) << k.vcc;
      EXPECT_NEAR(*r.thDown, k.down, 0.02) << k.vcc;
    }
    EXPECT_EQ(a.stepsGivenUp, 0) << k.vcc;
  }
}

// A smooth input moves every node a little from one sample to the next: each step starts
// Newton from the curve through the last solutions, and one pass lands within its
// tolerance, the next confirms it.
TEST(TrAmpSolver, StepsStartFromTheLastSolutionsCurve) {
  struct Case {
    const char *id;
    double most;  // Newton passes per step
  } cases[] = {{"tr_ce", 2.1}, {"tr_ce_q", 2.3}, {"tr_classb", 2.4}, {"tr_classab", 2.3}, {"tr_mos", 2.1}};
  for (const Case &k : cases) {
    SignalGen g;
    Scope scope;
    scopePresets().at(k.id).apply(scope, g);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string(k.id));
    a.scope = &scope;
    a.advance(72000 * 100);
    const int64_t steps = a.steps, passes = a.passes;
    a.advance(72000 * 150);
    EXPECT_EQ(a.steps - steps, 50 * 72000 / 360) << k.id;
    EXPECT_LE(double(a.passes - passes) / double(a.steps - steps), k.most) << k.id;
    EXPECT_EQ(a.stepsGivenUp, 0) << k.id;
  }
}

// The CE example's note quotes the gain the bench measures and the formula gives.
TEST(TrAmpPresets, CeNoteQuotesTheGain) {
  SignalGen g;
  Scope scope;
  scopePresets().at("tr_ce").apply(scope, g);
  EXPECT_NE(scopePresets().at("tr_ce").ru.find("K ≈ −35"), std::string::npos);
  EXPECT_NE(scopePresets().at("tr_ce").en.find("K ≈ −35"), std::string::npos);
  TrAmp a(g);
  TrAmpPreset::preset(a, std::string("tr_ce"));
  a.scope = &scope;
  a.advance(72000 * 100);
  const TrReadout r = a.analyze();
  ASSERT_TRUE(r.gain && a.q && a.q->gain);
  EXPECT_NEAR(*r.gain, 34.1, 0.3);
  EXPECT_NEAR(*a.q->gain, -34.7, 0.3);
}

// The thresholds count only transitions the input drove: the step that leaves the DC point
// (the source jumping from its mean to the waveform) flips the output at whatever input the
// waveform starts from, which is no threshold. Every phase of the record's start, and a
// supply change mid-run, reads the true pair in the first frame.
TEST(TrAmpReadout, SchmittThresholdsWhateverThePhase) {
  struct Case {
    double vcc, up, down;
  } cases[] = {{5, 1.10, 0.86}, {9, 1.565, 1.124}, {12, 1.91, 1.31}};
  // At 50 Hz the input moves up to 15 mV a step: read where the output crosses its middle
  // (not at the first point past it), the pair is within 4 mV of the circuit's at every
  // phase. At 1 kHz the output's own edge (about 5 µs) moves the pair a little: there every
  // phase reads what phase 0 does.
  for (const Case &k : cases)
    for (double freq : {50.0, 1000.0}) {
      std::optional<TrReadout> first;
      for (int phase = 0; phase < 360; phase += 45) {
        SignalGen g;
        sine(g, freq, 2, 1.2);
        g.channels[0].phase = phase;
        TrAmp a(g);
        TrAmpPreset::preset(a, std::string("tr_schmitt"));
        a.setVcc(k.vcc);
        a.advance(72000 * 1000 + 2400 * phase);
        const TrReadout r = a.analyze();
        ASSERT_TRUE(r.thUp && r.thDown) << k.vcc << " " << freq << " " << phase;
        if (!first) first = r;
        const double up = freq < 100 ? k.up : *first->thUp, down = freq < 100 ? k.down : *first->thDown;
        EXPECT_NEAR(*r.thUp, up, freq < 100 ? 0.004 : 0.005) << k.vcc << " " << freq << " " << phase;
        EXPECT_NEAR(*r.thDown, down, freq < 100 ? 0.004 : 0.005) << k.vcc << " " << freq << " " << phase;
      }
    }
  // No thresholds where the input moves past a quarter of their gap within the circuit's
  // switching (its edges, a fast sine, noise): the input read at the output's crossing is
  // then not the one that switched it. Noise takes its own step at every Freq setting and,
  // as the circuit's own filter has it, never swings the output.
  struct Off {
    GenWave wave;
    double freq;
  } offs[] = {{GenWave::noise, 50},     {GenWave::noise, 1e3},     {GenWave::noise, 10e3},
              {GenWave::noise, 100e3},  {GenWave::square, 50},     {GenWave::square, 1e3},
              {GenWave::sine, 10e3}};
  for (const Off &o : offs) {
    SignalGen g;
    sine(g, o.freq, 2, 1.2);
    g.channels[0].wave = o.wave;
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string("tr_schmitt"));
    a.advance(72000 * 200);
    const TrReadout r = a.analyze();
    EXPECT_FALSE(r.thUp || r.thDown) << static_cast<int>(o.wave) << " " << o.freq;
    if (o.wave == GenWave::noise) {
      EXPECT_EQ(a.dt, kNoiseStep) << o.freq;
    }
  }
  // 12 V, then 9 V from the next frame on, at several points of the period.
  for (int64_t shift : {0, 300000, 600000, 900000, 1200000}) {
    SignalGen g;
    sine(g, 50, 2, 1.2);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string("tr_schmitt"));
    a.setVcc(12);
    a.advance(72000 * 500);
    a.advance(72000 * 900 + shift);
    a.setVcc(9);
    for (int64_t t : {72000 * 916 + shift, 72000 * 1400 + shift}) {
      a.advance(t);
      const TrReadout r = a.analyze();
      ASSERT_TRUE(r.thUp && r.thDown) << shift;
      EXPECT_NEAR(*r.thUp, 1.565, 0.02) << shift << " " << t;
      EXPECT_NEAR(*r.thDown, 1.124, 0.02) << shift << " " << t;
    }
  }
}

// An input just above the upper threshold: Newton from the solve's usual starts swings
// between the trigger's branches; the DC point is found all the same (VT1 on, OUT at the
// supply), as an independent simulator finds it.
TEST(TrAmpSolver, SchmittDcPointAboveTheUpperThreshold) {
  struct Case {
    double vcc, in, c1;  // c1: < 0 where only OUT is checked
  } cases[] = {{9, 1.60, -1}, {9, 1.65, 0.706}, {12, 1.95, -1}, {12, 2.00, -1}};
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, 1000, 0, k.in);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string("tr_schmitt"));
    a.setVcc(k.vcc);
    a.advance(72000 * 10);
    EXPECT_TRUE(a.dcOk) << k.vcc << " " << k.in;
    EXPECT_EQ(a.dcFailed, 0) << k.vcc << " " << k.in;
    EXPECT_NEAR(a.dcV.at(kProbeOut), k.vcc, 0.005) << k.vcc << " " << k.in;
    if (k.c1 > 0) {
      EXPECT_NEAR(a.dcV.at(206), k.c1, 0.005) << k.in;
    }
    // The record starts from it and stays there.
    EXPECT_NEAR(a.voltsAt(kProbeOut, 72000 * 10), k.vcc, 0.005) << k.vcc << " " << k.in;
  }
}

// Where the generator's period spans fewer than 8 of the record's steps (or its pulse fewer
// than 2) the readout gives no figure but says so; just below, the stage's gain is read.
TEST(TrAmpReadout, AboveTheBandwidth) {
  struct Case {
    TrAmpMode mode;
    GenWave wave;
    double freq, width;
    bool above;
    double duty = 50;
  } cases[] = {
      {TrAmpMode::ce, GenWave::sine, 100e3, 0, false},    {TrAmpMode::ce, GenWave::sine, 260e3, 0, true},
      {TrAmpMode::ce, GenWave::sine, 500e3, 0, true},     {TrAmpMode::ce, GenWave::sine, 3.3e6, 0, true},
      {TrAmpMode::ce, GenWave::pulse, 10e3, 2e-6, false}, {TrAmpMode::ce, GenWave::pulse, 10e3, 0.9e-6, true},
      {TrAmpMode::schmitt, GenWave::sine, 500e3, 0, true}, {TrAmpMode::follower, GenWave::sine, 1e3, 0, false},
      // A square's shorter level under two steps falls between the samples, as a pulse's:
      // at 100 % its dip is a third of a tick, and what gain the record showed hung on the phase.
      {TrAmpMode::classB, GenWave::square, 22609.2, 0, true, 100},
      {TrAmpMode::ce, GenWave::square, 1e3, 0, true, 0.5},
      {TrAmpMode::ce, GenWave::square, 1e3, 0, false, 2},
      {TrAmpMode::ce, GenWave::square, 1e3, 0, true, 99.5},
      {TrAmpMode::ce, GenWave::pulse, 1e3, 0.995e-3, true},
  };
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, k.freq, 0.6, 0);
    g.channels[0].wave = k.wave;
    g.channels[0].duty = k.duty;
    if (k.width > 0) g.channels[0].width = k.width;
    TrAmp a(g);
    a.setMode(k.mode);
    a.advance(72000 * 4);
    const TrReadout r = a.analyze();
    const std::string what = std::string(trAmpModeName(k.mode)) + " " + std::to_string(k.freq);
    EXPECT_EQ(r.aboveBandwidth, k.above) << what;
    EXPECT_EQ(a.aboveBandwidth(), k.above) << what;
    if (k.above) {
      EXPECT_FALSE(r.gain || r.thd || r.phase || r.thUp || r.thDown) << what;
      // The circuit rests at its DC point, the source at its mean; the record then only
      // repeats its last sample.
      EXPECT_EQ(a.dt, a.fineStep()) << what;
      EXPECT_NEAR(a.voltsAt(kProbeIn, 72000 * 3.5), 0.0, 1e-12) << what;
      EXPECT_NEAR(a.voltsAt(kProbeOut, 72000 * 3.5), a.dcV.at(kProbeOut), 1e-6) << what;
      EXPECT_GT(a.copied, a.steps / 2) << what;
    } else if (k.wave == GenWave::sine) {
      ASSERT_TRUE(r.gain) << what;
    }
  }
  // A sine at 100 kHz, 20 steps a period, still reads the stage's gain of about 34.
  SignalGen g;
  sine(g, 100e3, 0.6, 0);
  TrAmp a(g);
  a.advance(72000 * 10);
  ASSERT_TRUE(a.analyze().gain);
  EXPECT_NEAR(*a.analyze().gain, 34, 2);
}

// THD and the harmonic list name harmonics up to the 8th: read off the straight lines
// between samples each comes out short (H3 11 % at 16 steps, H6 38 %) and is taken back by
// that share; what folds onto them from above half the steps a period cannot be, and moves
// a stage that distorts hard (class B's H5 8.5 % for 7.7 at 20 steps), so they are left out
// below 48 steps, and from there agree with the stage's own figures to their tenth. The
// gain reads input and output alike: what the lines lose cancels in the ratio, and it is
// given from 12 steps, within half its last digit of the slow reading (−34.1 at 20 steps);
// below, the harmonics n ± 1 fold onto the fundamental (class B 0.607 for 0.594 at 8 steps).
TEST(TrAmpReadout, HarmonicsOnlyWhereTheRecordResolvesThem) {
  for (const char *id : {"tr_ce", "tr_classb"}) {
    SCOPED_TRACE(id);
    auto at = [&](double freq) {
      SignalGen g;
      Scope sc;
      scopePresets().at(id).apply(sc, g);
      g.channels[0].freq = freq;
      TrAmp a(g);
      TrAmpPreset::preset(a, std::string(id));
      a.advance(72000 * 20);
      return std::make_pair(a.analyze(), a.dt);
    };
    const auto [slow, slowDt] = at(10e3);
    ASSERT_TRUE(slow.thd && slow.gain);
    ASSERT_EQ(slow.harmonics.size(), 6u);
    EXPECT_FALSE(slow.gainCut);
    for (int n : {8, 9, 10, 11, 12, 16, 20, 32, 47, 48, 64}) {
      SCOPED_TRACE(n);
      const auto [r, dt] = at(72e6 / (36.0 * n));  // the step stands at its floor, 36 ticks
      ASSERT_EQ(dt, 36);
      EXPECT_FALSE(r.aboveBandwidth);
      EXPECT_DOUBLE_EQ(r.periodSteps, n);
      ASSERT_TRUE(r.gain);
      // The clean stage keeps its gain from 9 steps; class B's crossover folds onto its
      // fundamental below 12 (0.60 at 10 steps, 0.61 at 8), and is left out there.
      if (std::string(id) == "tr_ce") EXPECT_EQ(r.gainCut, n < 9);
      if (n <= 10 && std::string(id) == "tr_classb") EXPECT_TRUE(r.gainCut);
      if (r.gainCut) EXPECT_GT(r.gainSteps, n);
      if (!r.gainCut) EXPECT_NEAR(*r.gain, *slow.gain, 0.5 * std::pow(10.0, -ampGainDecimals(*slow.gain)));
      EXPECT_EQ(r.harmCut, n < 48);
      EXPECT_EQ(r.thd.has_value(), n >= 48);
      EXPECT_EQ(r.harmonics.empty(), n < 48);
      if (r.thd) {
        // Each as the panel shows it, to its tenth of a percent.
        EXPECT_NEAR(*r.thd, *slow.thd, 0.05);
        for (size_t h = 0; h < r.harmonics.size(); ++h)
          EXPECT_NEAR(r.harmonics[h], slow.harmonics[h], 0.05) << "H" << h + 2;
      }
    }
  }
  EXPECT_EQ(gainSteps(34.1, 1), 48);
  EXPECT_NEAR(harmLoss(3, 16), 0.10, 0.01);
  EXPECT_NEAR(harmLoss(6, 16), 0.38, 0.01);
}

// A timer's search of PA0 runs the record ahead of the board's time, as far as its scan
// looked: the readouts at the board's time are those of the same bench run just that far,
// right after a generator change too, while the stage still settles.
TEST(TrAmpReadout, ReadAtTheBoardsTimeHoweverFarTheRecordRan) {
  struct Case {
    const char *id;
    std::function<void(GenChannel &)> change;
  };
  const Case cases[] = {
      {"tr_ce", [](GenChannel &c) { c.wave = GenWave::square; }},
      {"tr_ce", [](GenChannel &c) { c.freq = 10e3; }},
      {"tr_ce", [](GenChannel &c) { c.amp *= 0.3; }},
      {"tr_classab", [](GenChannel &c) { c.freq = 5e3; }},
      {"tr_mos", [](GenChannel &c) { c.wave = GenWave::ramp; }},
      {"tr_schmitt", [](GenChannel &c) { c.freq = 200; }},
  };
  for (const Case &k : cases) {
    for (double ahead : {36.0 * 27, 7'200.0, 300'000.0}) {
      SCOPED_TRACE(testing::Message() << k.id << " ahead " << ahead);
      SignalGen g, g2;
      Scope sc, sc2;
      scopePresets().at(k.id).apply(sc, g);
      scopePresets().at(k.id).apply(sc2, g2);
      TrAmp ran(g), asked(g2);
      TrAmpPreset::preset(ran, std::string(k.id));
      TrAmpPreset::preset(asked, std::string(k.id));
      const int64_t change = 16 * 72'000 * 10, now = change + 2 * 16 * 72'000 + 4'321;
      ran.advance(change);
      asked.advance(change);
      k.change(g.channels[0]);
      k.change(g2.channels[0]);
      // Asked each frame, as the sandbox asks it.
      for (int64_t t = change + 1; t < now; t += 16 * 72'000) {
        ran.advance(t);
        asked.advance(t);
      }
      ran.advance(now + static_cast<int64_t>(ahead));
      asked.advance(now);
      ASSERT_EQ(ran.restarts, asked.restarts);
      ASSERT_EQ(ran.t0, asked.t0);
      ASSERT_GT(ran.count, asked.count);
      EXPECT_EQ(ran.countAt(static_cast<double>(now)), asked.count);
      const TrReadout a = ran.analyze(static_cast<double>(now)), b = asked.analyze(static_cast<double>(now));
      auto same = [](std::optional<double> x, std::optional<double> y) {
        return x.has_value() == y.has_value() && (!x || std::fabs(*x - *y) <= 1e-9 * std::max(std::fabs(*y), 1e-6));
      };
      EXPECT_TRUE(b.gain || b.thUp) << "a readout to compare";
      EXPECT_TRUE(same(a.gain, b.gain));
      EXPECT_TRUE(same(a.phase, b.phase));
      EXPECT_TRUE(same(a.thd, b.thd));
      EXPECT_TRUE(same(a.thUp, b.thUp));
      EXPECT_TRUE(same(a.thDown, b.thDown));
      ASSERT_EQ(a.harmonics.size(), b.harmonics.size());
      for (size_t h = 0; h < a.harmonics.size(); ++h) EXPECT_NEAR(a.harmonics[h], b.harmonics[h], 1e-9) << "H" << h + 2;
    }
  }
}

// Once a whole period of the net repeats the one before, the record is carried on by
// copying it: the same values as solving on, for a net without memory (class AB) and for
// the Schmitt trigger, whose capacitors settle within microseconds.
TEST(TrAmpSolver, PeriodicCopyMatchesSolving) {
  struct Case {
    const char *id;
    double freq, vpp, offset;
    double tol;
  } cases[] = {{"tr_classab", 1000, 40, 0, 1e-9}, {"tr_classb", 1000, 20, 0, 1e-9}, {"tr_schmitt", 1000, 2, 1.2, 1e-9}};
  for (const Case &k : cases) {
    SignalGen g, g2;
    sine(g, k.freq, k.vpp, k.offset);
    // The same source as an AM signal of depth 0 whose carrier makes no whole number of
    // cycles in the modulation's period (not repeated by the bench's rule): every step
    // solved, from the same start.
    sine(g2, k.freq, 2 * k.vpp, k.offset);
    g2.channels[0].mode = GenMode::mod;
    g2.channels[0].modType = ModType::am;
    g2.channels[0].amDepth = 0;
    g2.channels[0].modFreq = 7;
    TrAmp a(g), b(g2);
    TrAmpPreset::preset(a, std::string(k.id));
    TrAmpPreset::preset(b, std::string(k.id));
    onTickGrid(g, g2, a.mode);
    int64_t t = 0;
    for (int i = 0; i < 20; ++i) a.advance(t += 16 * 72000);
    EXPECT_GT(a.copied, a.steps / 2) << k.id;
    EXPECT_EQ(a.restarts, 1) << k.id;
    t = 0;
    for (int i = 0; i < 20; ++i) b.advance(t += 16 * 72000);
    EXPECT_EQ(b.copied, 0) << k.id;
    EXPECT_NEAR(a.srcAt(t - 100), b.srcAt(t - 100), 1e-12) << k.id;
    double worst = 0;
    const double P = 72000 / k.freq;
    for (double x = t - 2 * P; x <= t; x += a.dt / 2)
      for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
    EXPECT_LT(worst, k.tol) << k.id;
    const TrReadout ra = a.analyze(), rb = b.analyze();
    if (rb.thUp) {
      EXPECT_NEAR(*ra.thUp, *rb.thUp, 1e-6) << k.id;
    }
    if (rb.thDown) {
      EXPECT_NEAR(*ra.thDown, *rb.thDown, 1e-6) << k.id;
    }
  }
}

// Where the source repeats, a step starts Newton from the solution a period before,
// carried on by its change over that period. Against a bench that starts every step
// from the curve through its last samples (the same source as an AM signal of depth 0
// at a modulation the carrier makes no whole cycles in, which the bench does not follow
// by periods): the same record within the solver's
// rounding, frame by frame, and the same readouts.
TEST(TrAmpSolver, StepsFromThePeriodBeforeMatchSolving) {
  struct Case {
    const char *id;
    double freq, vpp;
    double passes;  // at most this share of the reference's Newton passes
  } cases[] = {{"tr_ce", 10e3, 0.6, 0.9},  {"tr_ce", 100e3, 0.6, 0.7},     {"tr_ce_q", 1e3, 2, 1.05},
               {"tr_mos", 20e3, 1, 0.7},   {"tr_follower", 10e3, 2, 1.05}, {"tr_ce_noce", 50e3, 4, 0.7}};
  for (const Case &k : cases) {
    const std::string what = std::string(k.id) + " " + std::to_string(k.freq);
    SignalGen g, g2;
    sine(g, k.freq, k.vpp, 0);
    sine(g2, k.freq, 2 * k.vpp, 0);
    g2.channels[0].mode = GenMode::mod;
    g2.channels[0].modType = ModType::am;
    g2.channels[0].amDepth = 0;
    g2.channels[0].modFreq = 7;
    TrAmp a(g), b(g2);
    // Both from the same start: the bias point of a mean input, as at the run's start.
    a.plainStart = b.plainStart = true;
    TrAmpPreset::preset(a, std::string(k.id));
    TrAmpPreset::preset(b, std::string(k.id));
    onTickGrid(g, g2, a.mode);
    int64_t t = 0;
    double worst = 0;
    for (int f = 0; f < 6; ++f) {
      const int64_t from = t;
      t += 16 * 72000;
      a.advance(t);
      b.advance(t);
      for (double x = static_cast<double>(from); x <= static_cast<double>(t); x += a.dt)
        for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
    }
    EXPECT_EQ(a.restarts, 1) << what;
    EXPECT_EQ(a.stepsGivenUp + b.stepsGivenUp, 0) << what;
    // One Newton pass a step against more, once the capacitors drift slowly (at 1 kHz
    // that takes longer than this run). A lone bipolar transistor's reference often
    // finishes its junctions' Newton by the second-order term within one pass as well.
    EXPECT_LE(static_cast<double>(a.passes), k.passes * static_cast<double>(b.passes)) << what;
    EXPECT_LT(worst, 1e-9) << what;
    // The reference's readouts as of a continuous source (it is not run on).
    g2.channels[0] = g.channels[0];
    const TrReadout ra = a.analyze(), rb = b.analyze();
    ASSERT_TRUE(ra.gain && rb.gain) << what;
    EXPECT_NEAR(*ra.gain, *rb.gain, 1e-9 * *rb.gain) << what;
    // THD from 48 steps a period (not at 100 kHz, 20 of them).
    ASSERT_EQ(ra.thd.has_value(), rb.thd.has_value()) << what;
    ASSERT_EQ(ra.thd.has_value(), ra.periodSteps >= 48) << what;
    if (ra.thd) {
      EXPECT_NEAR(*ra.thd, *rb.thd, 1e-9) << what;
    }
  }
}

// A modulated wave whose kept factors miss: its steps go by the whole system's passes, as
// every step solved does. The junctions' passes alone left a few 1e-10 V a step, which the
// 100 kΩ load's coupling capacitor sums over its second: 10 µV off at 1 s, 0.25 mV at 2 s.
// Also at ×10 up to 480 ms, where each frame outruns the record and a restart carries its
// start over the gap by the steps the record takes (the junctions' passes alone: 30 µV off).
TEST(TrAmpSolver, ModulatedStepsMatchEveryStepSolved) {
  SignalGen g, g2, g3;
  for (SignalGen *x : {&g, &g2, &g3}) {
    sine(*x, 5000, 3, 0);
    x->channels[0].mode = GenMode::mod;
    x->channels[0].modType = ModType::fm;
  }
  TrAmp a(g), b(g2), c(g3);
  TrAmpPreset::preset(a, std::string("tr_ce_clip"));
  TrAmpPreset::preset(b, std::string("tr_ce_clip"));
  TrAmpPreset::preset(c, std::string("tr_ce_clip"));
  b.plainSteps = true;
  const int64_t end = 72000 * 1000, x10 = 72000 * 480;
  for (int64_t t = 72000 * 160; t <= x10; t += 72000 * 160) c.advance(t);
  EXPECT_GE(c.restarts, 2);
  double worstX10 = 0;
  for (int64_t t = 0; t <= end; t += 72000 * 16) {
    a.advance(t);
    b.advance(t);
    if (t == x10)
      for (double x = static_cast<double>(x10) - 2000 * a.dt; x <= static_cast<double>(x10); x += a.dt)
        for (const TrProbe &p : a.nodes()) worstX10 = std::max(worstX10, std::fabs(c.voltsAt(p.id, x) - a.voltsAt(p.id, x)));
  }
  EXPECT_LT(worstX10, 1e-7);
  EXPECT_EQ(a.restarts, 1);
  double worst = 0;
  for (double x = static_cast<double>(end) - 2000 * a.dt; x <= static_cast<double>(end); x += a.dt)
    for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
  EXPECT_LT(worst, 1e-7);
}

// Settings a few clicks from the examples whose source never repeats sample for sample at
// the step floor (noise, AM off whole cycles, bursts) or repeats every so many steps and a
// fraction (frequencies off the 1-2-5 knob): the record against the net's plain Newton
// from the last sample at every step, the same step, nothing copied. A period off the
// knob is followed whole, at a step a little under the floor.
TEST(TrAmpSolver, UnrepeatedSourcesMatchAFreshSolve) {
  struct Case {
    const char *id, *what;
    std::function<void(GenChannel &)> set;
    bool periodic;  // repeats every whole number of steps
    double tol;
  } cases[] = {
      {"tr_ce", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_ce", "AM 10 kHz off whole cycles",
       [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 70; }, false,
       1e-9},
      {"tr_ce", "burst 10 kHz", [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::burst, c.burstPeriod = 0.01; },
       false, 1e-9},
      // The edges go to the limited and halved steps, whose passes stop at 1e-7.
      {"tr_ce", "square 13 kHz", [](GenChannel &c) { c.freq = 13e3, c.wave = GenWave::square; }, true, 5e-8},
      {"tr_ce_clip", "noise 20 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 20e3; }, false, 1e-9},
      {"tr_mos", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_ce_noce", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_ce_q", "noise 50 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 50e3; }, false, 1e-9},
      {"tr_ce", "AM 30 % 100 kHz off whole cycles",
       [](GenChannel &c) {
         c.freq = 100e3, c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 70, c.amDepth = 30;
       },
       false, 1e-9},
      {"tr_follower", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_classab", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_classb", "burst 10 kHz", [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::burst, c.burstPeriod = 0.01; },
       false, 1e-9},
      {"tr_schmitt", "33 kHz", [](GenChannel &c) { c.freq = 33e3; }, true, 1e-9},
      {"tr_schmitt", "5.5 kHz noise", [](GenChannel &c) { c.freq = 5.5e3, c.wave = GenWave::noise; }, false, 1e-9},
      {"tr_ce", "13 kHz", [](GenChannel &c) { c.freq = 13e3; }, true, 1e-9},
      {"tr_ce", "150 kHz", [](GenChannel &c) { c.freq = 150e3; }, true, 1e-9},
      {"tr_ce", "AM 10 kHz", [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::mod, c.modType = ModType::am; },
       true, 1e-9},
      // Whole carrier cycles in three modulation periods; the push-pull stages (read from
      // the source's map) under noise and a burst; the Schmitt stage's noise at 1 kHz.
      {"tr_ce", "AM 300 Hz on 10 kHz",
       [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::mod, c.modType = ModType::am, c.modFreq = 300; }, true,
       1e-9},
      {"tr_classb", "noise 10 kHz", [](GenChannel &c) { c.wave = GenWave::noise, c.freq = 10e3; }, false, 1e-9},
      {"tr_classab", "noise 1 kHz", [](GenChannel &c) { c.wave = GenWave::noise; }, false, 1e-9},
      {"tr_classab", "burst 10 kHz", [](GenChannel &c) { c.freq = 10e3, c.mode = GenMode::burst, c.burstPeriod = 0.01; },
       false, 1e-9},
      {"tr_schmitt", "1 kHz noise", [](GenChannel &c) { c.freq = 1e3, c.wave = GenWave::noise; }, false, 1e-9},
      // PWM on the clipping stage: its edges never settle to a repeat, and the factors kept
      // from the period before miss so often that the steps go without them.
      {"tr_ce_clip", "square PWM 10 kHz",
       [](GenChannel &c) {
         c.freq = 10e3, c.wave = GenWave::square, c.mode = GenMode::mod, c.modType = ModType::pwm;
       },
       true, 5e-8},
  };
  for (const Case &k : cases) {
    const std::string what = std::string(k.id) + " " + k.what;
    SignalGen g, g2;
    Scope sc, sc2;
    scopePresets().at(k.id).apply(sc, g);
    scopePresets().at(k.id).apply(sc2, g2);
    k.set(g.channels[0]);
    k.set(g2.channels[0]);
    TrAmp a(g), b(g2);
    // Both from the same start: the bias point of a mean input, as at the run's start.
    a.plainStart = b.plainStart = true;
    TrAmpPreset::preset(a, std::string(k.id));
    TrAmpPreset::preset(b, std::string(k.id));
    b.plainSteps = true;
    int64_t t = 0;
    double worst = 0;
    for (int f = 0; f < 5; ++f) {
      const int64_t from = t;
      t += 16 * 72000;
      a.advance(t);
      b.advance(t);
      for (double x = static_cast<double>(from); x <= static_cast<double>(t); x += a.dt)
        for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
    }
    // The source as the generator gives it at every step, idle stretches between bursts too.
    int off = 0;
    for (double x = static_cast<double>(t) - 16 * 72000; x <= static_cast<double>(t); x += a.dt)
      off += a.srcAt(x) != g.channels[0].openVolts(x) * a.att;
    EXPECT_EQ(off, 0) << what;
    EXPECT_EQ(a.dt, b.dt) << what;
    EXPECT_LE(a.dt, 36.0) << what;
    EXPECT_EQ(a.restarts, 1) << what;
    EXPECT_EQ(a.stepsGivenUp + b.stepsGivenUp, 0) << what;
    EXPECT_LT(worst, k.tol) << what;
    if (k.periodic) {
      const double per = repeatT(g.channels[0]) / a.dt;
      EXPECT_NEAR(per, std::round(per), 1e-9) << what;
    }
    // A net without memory reads most samples from the source's map.
    const bool push = a.mode == TrAmpMode::classB || a.mode == TrAmpMode::classAB;
    EXPECT_EQ(a.mapped > a.steps / 2, push && !k.periodic) << what;
    EXPECT_EQ(b.mapped, 0) << what;
  }
}

// A setting the restart's key leaves out (the FM deviation) changed mid-run: the steps
// that started from the period before no longer land and solve from the last samples
// instead, so IN follows the new source at once, without a restart or a step given up.
TEST(TrAmpSolver, StepsFollowASourceThatStopsRepeating) {
  SignalGen g;
  sine(g, 10e3, 0.6, 0);
  GenChannel &c = g.channels[0];
  c.mode = GenMode::mod;
  c.modType = ModType::fm;
  c.fmDev = 5e3;
  TrAmp a(g);
  TrAmpPreset::preset(a, std::string("tr_ce"));
  int64_t t = 0;
  for (int i = 0; i < 12; ++i) a.advance(t += 16 * 72000);
  c.fmDev = 2e3;
  const int64_t from = t;
  a.advance(t += 16 * 72000);
  EXPECT_EQ(a.restarts, 1);
  EXPECT_EQ(a.stepsGivenUp, 0);
  GenChannel before = c;
  before.fmDev = 5e3;
  double worst = 0, moved = 0;
  for (double x = static_cast<double>(from) + a.dt; x <= static_cast<double>(t); x += a.dt) {
    worst = std::max(worst, std::fabs(a.voltsAt(kProbeIn, x) - a.srcAt(x)));
    moved = std::max(moved, std::fabs(before.openVolts(x) * a.att - a.srcAt(x)));
  }
  // IN lies within the 50 Ω source resistance's drop of the 30 mV source (about 1 %),
  // where the old waveform is tens of millivolts away.
  EXPECT_LT(worst, 1e-3);
  EXPECT_GT(moved, 0.02);
}

// A timer's scan of PA0 solves the samples it is about to read a block at a time, ahead of
// its reads; they are shown only as the scan reaches them. Against the same scans read one
// probe at a time through pinIn: the same edges, the same samples shown (so the readouts
// cover the same record) and the same record, scan after scan, where OUT crosses PA0's
// thresholds and where it stays on one side.
TEST(TrAmpSolver, ScansSolveAheadAndShowWhatTheyRead) {
  for (const double vpp : {0.6, 3.0}) {
    SignalGen g, g2;
    sine(g, 10e3, vpp, 0);
    sine(g2, 10e3, vpp, 0);
    TrAmp a(g), b(g2);
    // Both from the same start: the bias point of a mean input, as at the run's start.
    a.plainStart = b.plainStart = true;
    TrAmpPreset::preset(a, std::string("tr_ce"));
    TrAmpPreset::preset(b, std::string("tr_ce"));
    int64_t t = 0;
    for (int f = 0; f < 8; ++f) {
      a.advance(t += 16 * 72000);
      b.advance(t);
    }
    int64_t ahead = 0, edges = 0;
    double worst = 0;
    for (int f = 0; f < 6; ++f) {
      int64_t from = t;
      // The timer's searches over the frame, each from where the last found its edge.
      while (from < t + 16 * 72000) {
        const int64_t to = std::min<int64_t>(from + 1'440'000, t + 16 * 72000);
        const bool level = *b.pinIn(0, 0, from);
        ASSERT_EQ(*a.pinIn(0, 0, from), level);
        std::optional<int64_t> fa;
        ASSERT_TRUE(a.pinScan(0, 0, from, to, level, 36, fa));
        const auto fb = firstLevelChange(from, to, level, 36, [&](int64_t x) { return *b.pinIn(0, 0, x); });
        ASSERT_EQ(fa, fb) << vpp << " " << from;
        ASSERT_EQ(a.count, b.count) << vpp << " " << from;
        ahead = std::max(ahead, a.solvedAhead());
        edges += fa ? 1 : 0;
        from = fa ? *fa : to;
      }
      a.advance(t += 16 * 72000);
      b.advance(t);
      ASSERT_EQ(a.count, b.count);
      for (double x = static_cast<double>(t - 16 * 72000); x <= static_cast<double>(t); x += a.dt)
        for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
    }
    EXPECT_LT(worst, 1e-9) << vpp;
    EXPECT_GT(ahead, 0) << vpp;
    EXPECT_EQ(edges > 0, vpp > 1) << vpp;
    const TrReadout ra = a.analyze(), rb = b.analyze();
    ASSERT_TRUE(ra.gain && rb.gain) << vpp;
    EXPECT_NEAR(*ra.gain, *rb.gain, 1e-9 * *rb.gain) << vpp;
  }
}

// Samples solved ahead under one source are dropped when a setting the restart's key
// leaves out (the FM deviation) changes before they are shown: what is shown next follows
// the new source, as on a bench that never solved ahead.
TEST(TrAmpSolver, SamplesSolvedAheadGoWithTheSource) {
  SignalGen g, g2;
  for (SignalGen *s : {&g, &g2}) {
    sine(*s, 10e3, 0.6, 0);
    GenChannel &c = s->channels[0];
    c.mode = GenMode::mod;
    c.modType = ModType::fm;
    c.modFreq = 1e3;
    c.fmDev = 5e3;
  }
  TrAmp a(g), b(g2);
  // Both from the same start: the bias point of a mean input, as at the run's start.
  a.plainStart = b.plainStart = true;
  TrAmpPreset::preset(a, std::string("tr_ce"));
  TrAmpPreset::preset(b, std::string("tr_ce"));
  int64_t t = 0;
  for (int f = 0; f < 40; ++f) {
    a.advance(t += 16 * 72000);
    b.advance(t);
  }
  const bool level = *a.pinIn(0, 0, t);
  std::optional<int64_t> found;
  a.pinScan(0, 0, t, t + 72000, level, 36, found);
  ASSERT_GT(a.solvedAhead(), 0);
  const int64_t shown = a.count;
  b.advance(t + 72000);
  ASSERT_EQ(b.count, shown);
  g.channels[0].fmDev = 2e3;
  g2.channels[0].fmDev = 2e3;
  a.advance(t += 16 * 72000);
  b.advance(t);
  EXPECT_EQ(a.restarts, 1);
  double worst = 0;
  for (double x = static_cast<double>(t - 16 * 72000); x <= static_cast<double>(t); x += a.dt) {
    worst = std::max(worst, std::fabs(a.voltsAt(kProbeIn, x) - b.voltsAt(kProbeIn, x)));
    worst = std::max(worst, std::fabs(a.voltsAt(kProbeOut, x) - b.voltsAt(kProbeOut, x)));
  }
  EXPECT_LT(worst, 1e-9);
}

// A restart past the run's start begins at the wave's settled state: one period after the
// window's start the record repeats the one before to well under its last digit, clipped
// stages and slow waves too, whichever way Newton's derivative is carried from step to step.
TEST(TrAmpSolver, SettledStartRepeatsItsFirstPeriod) {
  struct Case {
    const char *id;
    double freq, vpp;
  } cases[] = {{"tr_ce", 1e3, 0.6},   {"tr_ce_clip", 1e3, 8},  {"tr_ce_q", 5, 2},
               {"tr_follower", 10, 6}, {"tr_mos", 50, 3},      {"tr_ce_noce", 20, 4}};
  for (const Case &k : cases) {
    const std::string what = std::string(k.id) + " " + std::to_string(k.freq);
    SignalGen g;
    sine(g, k.freq, k.vpp, 0);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string(k.id));
    // The 1 kΩ load: the run from Run has settled by then, and so has the restart's start.
    a.setHeavyLoad(true);
    a.advance(72000 * 4000);
    ASSERT_EQ(a.settled, 1) << what;
    const auto per = static_cast<int64_t>(std::llround(repeatT(g.channels[0]) / a.dt));
    ASSERT_GT(a.count, 2 * per) << what;
    double worst = 0;
    for (int64_t j = 0; j < per; ++j)
      for (const TrProbe &p : a.nodes()) {
        const std::vector<double> &r = a.rings.at(p.id);
        const auto len = static_cast<int64_t>(r.size());
        worst = std::max(worst, std::fabs(r[static_cast<size_t>(j & (len - 1))] - r[static_cast<size_t>((j + per) & (len - 1))]));
      }
    EXPECT_LT(worst, 1e-6) << what;
  }
}

// How often a source repeats, counting the slow repeats: an internal burst's period (or its
// cycles where they run longer), a sweep's time, a modulation over the fewest of its periods
// in which the carrier makes whole cycles; none for noise, gated or manual bursts, or a
// modulation whose carrier never lines up.
TEST(TrAmpSolver, SlowRepeats) {
  struct Case {
    const char *what;
    std::function<void(GenChannel &)> set;
    double ticks;
  } cases[] = {
      {"off", [](GenChannel &c) { c.on = false; }, 0},
      {"sine 1 kHz", [](GenChannel &) {}, 72000},
      {"sine 2 Hz", [](GenChannel &c) { c.freq = 2; }, 36e6},
      {"noise", [](GenChannel &c) { c.wave = GenWave::noise; }, 0},
      {"burst 5 cycles / 100 ms", [](GenChannel &c) { c.mode = GenMode::burst; }, 7.2e6},
      {"burst cycles beyond the period",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstCycles = 200;
       },
       14.4e6},
      {"gated burst",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstType = BurstType::gated;
       },
       0},
      {"manual burst",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstSource = BurstSource::manual;
       },
       0},
      {"sweep 0.2 s",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepTime = 0.2;
       },
       14.4e6},
      {"AM 3 Hz on 1 kHz: three periods",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modFreq = 3;
       },
       72e6},
      {"FM 10 Hz",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.modFreq = 10;
       },
       7.2e6},
      {"PWM 7 Hz on 1 kHz: beyond 64 periods",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.modFreq = 1000.0 / 142.857;
       },
       0},
  };
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, 1e3, 1, 0);
    k.set(g.channels[0]);
    EXPECT_NEAR(slowRepeatT(g.channels[0]), k.ticks, 1e-6 * k.ticks) << k.what;
  }
}

// A restart long after Run under a source that repeats only every 1,000–10,000 steps (bursts,
// a sweep, a slow modulation, a sine of 2 Hz) begins at the stage's settled orbit: run on, the
// record's second long period repeats its first to well under the last digit.
TEST(TrAmpSolver, LongSettledStartRepeatsItsPeriod) {
  struct Case {
    const char *id;
    std::function<void(GenChannel &)> set;
    int64_t ms = 3000;
  } cases[] = {
      {"tr_ce_q",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstCycles = 3;
         c.burstPeriod = 0.05;
       }},
      {"tr_ce_clip", [](GenChannel &c) { c.mode = GenMode::burst; c.burstPeriod = 0.04; c.amp = 4; }},
      {"tr_ce_noce",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.wave = GenWave::square;
         c.modFreq = 20;
         c.amp = 4;
       }},
      {"tr_follower",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.freq = c.sweepStart = 100;
         c.sweepStop = 300;
         c.sweepTime = 0.05;
         c.amp = 8;
       }},
      // The gate settles through 600 kΩ over tens of seconds, whatever the load.
      {"tr_mos", [](GenChannel &c) { c.freq = 2; c.amp = 3; }, 100000},
  };
  for (const Case &k : cases) {
    SignalGen g;
    sine(g, 1e3, 0.6, 0);
    k.set(g.channels[0]);
    TrAmp a(g);
    TrAmpPreset::preset(a, std::string(k.id));
    // The 1 kΩ load: the run from Run has settled by then, and so has the restart's start.
    a.setHeavyLoad(true);
    int64_t t = 72000 * k.ms;
    a.advance(t);
    ASSERT_EQ(a.settled, 1) << k.id;
    const auto per = static_cast<int64_t>(std::llround(slowRepeatT(g.channels[0]) / a.dt));
    ASSERT_GT(per, 1000) << k.id;
    ASSERT_LT(2 * per, a.ringLen()) << k.id;
    // On to two periods past the window's start, in ×1 frames.
    while (a.count < 2 * per + 1) a.advance(t += 72000 * 16);
    EXPECT_EQ(a.restarts, 1) << k.id;
    const int64_t from = a.count - 2 * per;
    double worst = 0;
    for (int64_t j = from; j < from + per; ++j)
      for (const TrProbe &p : a.nodes()) {
        const std::vector<double> &r = a.rings.at(p.id);
        const auto len = static_cast<int64_t>(r.size());
        worst = std::max(worst, std::fabs(r[static_cast<size_t>(j & (len - 1))] - r[static_cast<size_t>((j + per) & (len - 1))]));
      }
    EXPECT_LT(worst, 1e-5) << k.id;
  }
}

// A restart in the sandbox's timed frames (the record paced) settles a slow source as a call
// asked whole does, whatever its period (200–200,000 steps): the restart alone solves its DC
// point and a step, the settling and the window then run up a piece at a time, no piece
// solving more than it was given, and the record they leave is the whole call's bit for bit.
TEST(TrAmpSolver, TimedRestartSettlesInPiecesAsAWholeCallDoes) {
  struct Case {
    const char *what;
    const char *id;
    std::function<void(GenChannel &)> set;
  } cases[] = {
      {"sweep 0.15 s: 30,000 steps", "tr_ce_clip", [](GenChannel &c) { c.mode = GenMode::sweep; c.sweepTime = 0.15; }},
      {"sweep 0.4 s: 80,000 steps", "tr_ce_clip", [](GenChannel &c) { c.mode = GenMode::sweep; c.sweepTime = 0.4; }},
      {"AM 1 Hz: 200,000 steps", "tr_ce_clip",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modFreq = 1;
       }},
      {"sine 50 Hz: 200 steps", "tr_ce_clip", [](GenChannel &c) { c.freq = 50; }},
      {"bursts idling at the bottom, 0.5 s: 100,000 steps", "tr_follower",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstPeriod = 0.5;
         c.idleLevel = IdleLevel::bottom;
         c.amp = 8;
       }},
      {"PWM 4 Hz: 50,000 steps", "tr_ce_noce",
       [](GenChannel &c) {
         c.mode = GenMode::mod;
         c.modType = ModType::pwm;
         c.wave = GenWave::pulse;
         c.modFreq = 4;
         c.amp = 4;
       }},
      {"FM 2 Hz on 3 kHz: 300,000 steps, beyond a settling", "tr_mos",
       [](GenChannel &c) {
         c.freq = 3000;
         c.mode = GenMode::mod;
         c.modType = ModType::fm;
         c.modFreq = 2;
       }},
  };
  constexpr double kPiece = 1000;
  for (const Case &k : cases) {
    const bool settles = std::string(k.what).find("beyond") == std::string::npos;
    std::vector<std::vector<double>> rings;
    // 2: timed, with the level turned while the first restart's settling runs (an edit of
    // several settings restarts at each): the next settling must not go on from it.
    for (const int how : {0, 1, 2}) {
      const bool timed = how > 0;
      SignalGen g;
      sine(g, 1e3, 0.6, 0);
      k.set(g.channels[0]);
      TrAmp a(g);
      TrAmpPreset::preset(a, std::string(k.id));
      a.setHeavyLoad(true);
      const int64_t t = 72000 * 2000;
      if (how == 2) {
        const double amp = g.channels[0].amp;
        g.channels[0].amp = amp / 2;
        a.reach = -INFINITY;
        a.advance(t);
        a.reach = a.nextSampleT() + kPiece * a.sampleT();
        a.advance(t);
        g.channels[0].amp = amp;
      }
      if (timed) {
        // As the session's frame takes it: the restart alone, then its window in pieces.
        a.reach = -INFINITY;
        a.advance(t);
        EXPECT_EQ(a.count, settles ? 0 : 1) << k.what;
        if (how == 1) EXPECT_LE(a.settleSteps, 1) << k.what;
        int pieces = 0;
        while (a.nextSampleT() <= static_cast<double>(t)) {
          const double from = a.nextSampleT();
          const int64_t before = a.steps + a.settleSteps;
          a.reach = std::min(from + kPiece * a.sampleT(), static_cast<double>(t));
          a.advance(t);
          ASSERT_GT(a.nextSampleT(), from) << k.what;
          EXPECT_LE(a.steps + a.settleSteps - before, kPiece + 1) << k.what;
          ++pieces;
        }
        a.reach = INFINITY;
        EXPECT_GE(pieces, 2) << k.what;
      } else {
        a.advance(t);
      }
      EXPECT_EQ(a.restarts, how == 2 ? 2 : 1) << k.what;
      if (how < 2) {
        EXPECT_EQ(a.settled, settles ? 1 : 0) << k.what << " " << timed;
      }
      EXPECT_GE(a.nextSampleT(), static_cast<double>(t)) << k.what;
      rings.push_back(a.rings.at(kProbeOut));
    }
    EXPECT_EQ(rings[1], rings[0]) << k.what;
    EXPECT_EQ(rings[2], rings[0]) << k.what << ", cut short";
  }
}

// The trigger's switch is regenerative: over one step its equation has several roots, and a
// Newton that wanders long lands on whichever its start leads to. Every step solved then
// switched another way in one period than in the next (34 mV apart at the switching sample,
// 0.32 V at 2 kHz), while the record copied the period it had first seen; the catalogue's own
// 50 Hz trace 9.7 mV apart. Such a step is halved, alike from any start.
TEST(TrAmpSolver, SchmittSwitchesAsEveryStepSolvedDoes) {
  struct Case {
    double freq, vpp;
    int64_t endMs;
    GenMode gm = GenMode::cont;
    ModType mt = ModType::am;
  } cases[] = {{50, 2, 600},
               {1000, 4, 600},
               {2000, 4, 600},
               // Sources that never repeat at the step: each step solved on its own, where the
               // passes over the junctions alone landed on another root at the switch (the
               // output 0.8 V against 0.2 V, once every few carrier periods).
               {2000, 3, 60, GenMode::mod, ModType::am},
               {2000, 2, 30, GenMode::burst}};
  for (const Case &k : cases) {
    SCOPED_TRACE(static_cast<int>(k.gm));
    SignalGen g, g2;
    TrAmp a(g), b(g2);
    for (TrAmp *x : {&a, &b}) {
      TrAmpPreset::preset(*x, std::string("tr_schmitt"));
      sine(x->gen, k.freq, k.vpp, 1.2);
      GenChannel &c = x->gen.channels[0];
      c.mode = k.gm;
      c.modType = k.mt;
      c.modFreq = 10;
    }
    b.plainSteps = true;
    const int64_t end = 72000 * k.endMs;
    for (int64_t t = 0; t < end; t += 72000 * 16) {
      a.advance(t);
      b.advance(t);
    }
    a.advance(end);
    b.advance(end);
    if (k.gm == GenMode::cont) {
      EXPECT_GT(a.copied, a.steps / 2) << k.freq;
    }
    // Every sample the record holds.
    const double from = a.sampleAt(std::max<int64_t>(0, a.count - a.ringLen() + 1));
    double worst = 0;
    for (double x = from; x <= static_cast<double>(end); x += a.dt)
      for (const TrProbe &p : a.nodes()) worst = std::max(worst, std::fabs(a.voltsAt(p.id, x) - b.voltsAt(p.id, x)));
    EXPECT_LT(worst, 1e-6) << k.freq;
    const TrReadout ra = a.analyze(), rb = b.analyze();
    ASSERT_TRUE(ra.thUp && ra.thDown && rb.thUp && rb.thDown) << k.freq;
    EXPECT_NEAR(*ra.thUp, *rb.thUp, 1e-9) << k.freq;
    EXPECT_NEAR(*ra.thDown, *rb.thDown, 1e-9) << k.freq;
  }
}
