#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "board/pin_capture.h"
#include "board/scope.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/presets/tr_switch_presets.h"

using namespace sandbox;
using namespace sandbox::tr_switch;

namespace {

constexpr double kMs = 72000;
constexpr double kUs = 72;

TrBench benchOf(TrMode m, const std::function<void(TrBench &)> &change = nullptr) {
  TrBench b;
  b.select(m);
  if (change) change(b);
  return b;
}

// An example's circuit, as loading the example sets it.
TrBench exampleBench(const std::string &id) {
  TrBench b;
  TrSwitchPreset::preset(b, id);
  return b;
}

// PA8 as a list of (tick, level) changes.
EdgeLog edges(std::initializer_list<std::pair<double, bool>> list, bool initial = false) {
  EdgeLog log;
  log.clear(initial);
  for (auto [t, l] : list) log.add(int64_t(t), l, 3);
  return log;
}

EdgeLog square(double halfTicks, double untilTicks) {
  EdgeLog log;
  log.clear(false);
  bool level = true;
  for (double t = halfTicks; t < untilTicks; t += halfTicks, level = !level) log.add(int64_t(t), level, 3);
  return log;
}

// The recorded samples of one ring between two ticks, in time order.
struct Sample {
  double t, v;
};
std::vector<Sample> samples(const TrSwitchSim &s, int ring, double from, double to) {
  std::vector<Sample> out;
  for (int age = 0; age < s.used; ++age) {
    const size_t i = size_t((s.start + age) % TrSwitchSim::kRing);
    if (s.times[i] >= from && s.times[i] <= to) out.push_back({s.times[i], s.rings[size_t(ring)][i]});
  }
  return out;
}

double maxOf(const std::vector<Sample> &v) {
  double m = -1e300;
  for (auto &s : v) m = std::max(m, s.v);
  return m;
}

// The first time at or after `from` when the ring crosses `level` in the given direction.
double crossing(const TrSwitchSim &s, int ring, double from, double level, bool rising) {
  for (auto &x : samples(s, ring, from, 1e300))
    if (rising ? x.v >= level : x.v <= level) return x.t;
  return NAN;
}

// The panel's readouts of two runs agree to their last shown digit (three significant ones):
// the state shares in whole percent, the rest within one unit of that digit.
void sameReadouts(const TrStats &a, const TrStats &s) {
  auto digit = [](double v) { return v == 0 ? 1e-12 : std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 2); };
  auto same = [&](const char *what, double x, double want, double floor) {
    x = x < floor ? 0 : x;
    want = want < floor ? 0 : want;
    EXPECT_NEAR(x, want, digit(want) + 1e-15) << what;
  };
  same("power", a.pAvg, s.pAvg, 1e-6);
  same("mean current", a.iAvg, s.iAvg, 0);
  same("peak current", a.iPeak, s.iPeak, 0);
  same("peak voltage", a.vPeak, s.vPeak, 0);
  same("clamp", a.pClamp, s.pClamp, 1e-6);
  same("avalanche", a.eAval, s.eAval, 1e-9);
  for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(a.shares[r], s.shares[r], 0.01) << "share " << r;
}

// A PWM from tick 0 on, each period low, then high for `high` ticks, in pieces the log can
// hold, as the board hands them over when it fills.
void followPwm(TrSwitchSim &sim, double period, double high, double untilMs) {
  const double low = period - high;
  for (double t = 0; t < untilMs * kMs;) {
    const double next = std::min(untilMs * kMs, t + 3000 * period);
    EdgeLog log;
    bool initial = false;
    std::vector<std::pair<int64_t, bool>> kept;
    for (double m = std::max(0.0, std::floor(t / period) - 1); m * period + low < next + period; ++m)
      for (auto [e, l] : {std::pair<double, bool>{m * period + low, true}, {(m + 1) * period, false}}) {
        if (e <= t) initial = l;
        else kept.push_back({int64_t(e), l});
      }
    log.clear(initial);
    for (auto [e, l] : kept) log.add(e, l, 3);
    sim.advance(&log, next);
    t = next;
  }
}

double avalancheTime(const TrSwitchSim &s) {
  double t = 0;
  for (const Bucket &b : s.bucketsNow()) t += b.regionTime[size_t(TrRegion::avalanche)];
  return t;
}

}  // namespace

TEST(TrSwitchSim, ProbesNamesAndEmptyIds) {
  TrBench b = benchOf(TrMode::highSide, [](TrBench &x) { x.npnDriver = false; });
  TrSwitchSim s(b);
  EXPECT_EQ(s.probes(), (std::vector<int>{200, 201, 202}));
  EXPECT_EQ(s.nodeVolts(199, 0), 0);
  EXPECT_EQ(s.nodeVolts(204, 0), 0);
  EXPECT_EQ(s.nodeName(204), "N4");
  EXPECT_EQ(s.nodeName(203), "Bdrv");
  SignalGen gen;
  Board board(gen, Stand::trSwitch);
  EXPECT_FALSE(s.nodeSignal(board, 203));
  struct Case { TrMode m; const char *n200, *n201, *n202; } cases[] = {
      {TrMode::npnLed, "B", "C", "I×10Ω"},   {TrMode::nmos, "G", "D", "I×1Ω"},
      {TrMode::relay, "G", "D", "I×100Ω"},   {TrMode::motor, "G", "D", "I×1Ω"},
      {TrMode::highSide, "G", "OUT", "I×1Ω"}, {TrMode::openDrain, "G", "OUT", "I×1kΩ"},
  };
  for (const Case &k : cases) {
    TrBench mb = benchOf(k.m);
    TrSwitchSim ms(mb);
    EXPECT_EQ(ms.nodeName(200), k.n200);
    EXPECT_EQ(ms.nodeName(201), k.n201);
    EXPECT_EQ(ms.nodeName(202), k.n202);
  }
  TrBench hs = benchOf(TrMode::highSide);
  EXPECT_EQ(TrSwitchSim(hs).probes(), (std::vector<int>{200, 201, 202, 203}));
}

// The waiting lists' queue against a plain one: runs of 5 values appended, shortened back
// (a report taken back), dropped from the front in whole runs, emptied, across many pieces;
// every run reads in one piece, and pieces given back serve again.
TEST(TrSwitchSim, PiecedQueueReadsAsAPlainOne) {
  auto pieces = std::make_shared<BigPieces>();
  constexpr size_t kRun = 5;
  const size_t perPiece = BigPieces::kPiece / sizeof(double) / kRun * kRun;
  Fifo<double> q(pieces, kRun);
  std::deque<double> model;
  std::mt19937 rng(7);
  double next = 0;
  size_t most = 0;
  for (int round = 0; round < 3000; ++round) {
    const int what = int(rng() % 16);
    if (what < 11) {
      for (int k = int(rng() % 600); k-- > 0;) {
        std::array<double, kRun> run{};
        for (double &v : run) model.push_back(v = next++);
        q.append(run.data(), kRun);
      }
    } else if (what < 13 && !model.empty()) {
      const size_t keep = model.size() - kRun * (rng() % (model.size() / kRun / 10 + 1));
      model.resize(keep);
      q.resize(keep);
    } else if (what < 15 && !model.empty()) {
      const size_t drop = kRun * (rng() % (model.size() / kRun / 10 + 1));
      model.erase(model.begin(), model.begin() + ptrdiff_t(drop));
      q.dropFront(drop);
    } else if (rng() % 16 == 0) {
      model.clear();
      q.clear();
    }
    most = std::max(most, model.size());
    ASSERT_EQ(q.size(), model.size()) << round;
    // Every run now and then, the first and the last ones every round.
    const size_t stride = round % 100 == 0 ? kRun : std::max(kRun, model.size() - kRun);
    for (size_t i = 0; i < model.size(); i += stride) {
      const double *run = q.at(i);
      for (size_t k = 0; k < kRun; ++k) ASSERT_EQ(run[k], model[i + k]) << round << " " << i;
    }
  }
  EXPECT_GT(most, 2 * perPiece);  // the queue spread over several pieces
  // A piece given back is the next one taken.
  void *p = pieces->take();
  pieces->give(p);
  EXPECT_EQ(pieces->take(), p);
}

TEST(TrSwitchSim, RestartHoldsOneSample) {
  TrBench b = benchOf(TrMode::npnLed);
  TrSwitchSim s(b);
  s.restart(true, 5 * kMs);
  EXPECT_EQ(s.used, 1);
  EXPECT_EQ(s.ms, 5);
  for (double t : {0.0, 5 * kMs, 9e9}) EXPECT_NEAR(s.nodeVolts(201, t), s.circuit->volts(s.circuit->nSw), 1e-12);
  EXPECT_NEAR(s.nodeVolts(200, 0), 0.74, 0.02);
}

TEST(TrSwitchSim, SyncFollowsTheBoardAndRestartsOnChange) {
  TrBench b = benchOf(TrMode::nmos);
  TrSwitchSim s(b);
  SignalGen gen;
  Board board(gen, Stand::trSwitch);
  ASSERT_TRUE(board.capture);
  board.capture->logs[8].add(int64_t(kMs), true, 3);
  board.time = int64_t(3 * kMs);
  s.sync(board);
  EXPECT_TRUE(s.pinHigh);
  EXPECT_EQ(s.t, 3 * kMs);
  EXPECT_GT(s.used, 10);
  EXPECT_NEAR(s.nodeVolts(201, 0.5 * kMs), 12, 0.01);
  EXPECT_LT(s.nodeVolts(201, 2.5 * kMs), 0.1);
  b.rg = 1000;
  b.changed();
  board.time = int64_t(4 * kMs);
  s.sync(board);
  // From rest at the pin's rise, as the run from Run met it, up to the board's time.
  EXPECT_EQ(s.times[s.start], kMs);
  EXPECT_GT(s.used, 10);
  EXPECT_EQ(s.t, 4 * kMs);
  EXPECT_TRUE(s.pinHigh);
  EXPECT_EQ(s.revisionSeen, b.revision);
  EXPECT_NEAR(s.nodeVolts(201, 0.5 * kMs), 12, 0.01);
  EXPECT_LT(s.nodeVolts(201, 2.5 * kMs), 0.1);
  // Time running back (a reset board, its log cleared) restarts as well.
  s.sync(board);
  board.capture->logs[8].clear(false);
  board.time = int64_t(2 * kMs);
  s.sync(board);
  EXPECT_EQ(s.used, 1);
  EXPECT_EQ(s.t, 2 * kMs);
  EXPECT_FALSE(s.pinHigh);
}

TEST(TrSwitchSim, StepsGrowFourfoldAfterAnEdgeUpToTheCeiling) {
  TrBench b = benchOf(TrMode::nmos, [](TrBench &x) { x.rg = 10e3; });  // a slow gate: the error stays small
  TrSwitchSim s(b);
  EdgeLog log = square(500 * kUs, 5 * kMs);
  s.advance(&log, 3 * kMs + 100 * kUs);  // 100 µs after the sixth edge
  ASSERT_GE(s.edgeSteps.size(), 3u);
  EXPECT_NEAR(s.edgeSteps[0], 2e-9, 1e-15);
  EXPECT_NEAR(s.edgeSteps[1], 8e-9, 1e-15);
  EXPECT_NEAR(s.edgeSteps[2], 32e-9, 1e-15);
  auto all = samples(s, 0, 0, 1e300);
  double widest = 0;
  for (size_t i = 1; i < all.size(); ++i) widest = std::max(widest, all[i].t - all[i - 1].t);
  EXPECT_LE(widest, 100 * kUs * (1 + 1e-9));
  EXPECT_GT(widest, 50 * kUs);  // it does reach the ceiling between edges
  EXPECT_EQ(s.t, 3 * kMs + 100 * kUs);
}

TEST(TrSwitchSim, StatsCoverTwentyOneBuckets) {
  TrBench b = benchOf(TrMode::nmos);
  TrSwitchSim s(b);
  EXPECT_EQ(s.stats().shares[size_t(TrRegion::off)], 1);  // no time yet: the present point
  EdgeLog log = square(500 * kUs, 40 * kMs);
  s.advance(&log, 30 * kMs);
  double total = 0;
  for (const Bucket &k : s.bucketsNow()) total += k.time;
  EXPECT_GE(total, 20e-3 - 1e-9);  // 20 whole milliseconds and the steps that ended in the oldest one
  EXPECT_LE(total, 21e-3);
  TrStats st = s.stats();
  EXPECT_NEAR(st.iAvg, 0.5, 0.02);  // 1 A half of the time
  EXPECT_NEAR(st.iPeak, 1.0, 0.01);
  EXPECT_NEAR(st.vPeak, 12, 0.5);
  EXPECT_NEAR(st.shares[size_t(TrRegion::on)] + st.shares[size_t(TrRegion::off)], 1, 0.01);
  EXPECT_EQ(st.eAval, 0);
  EXPECT_EQ(st.pClamp, 0);
}

TEST(TrSwitchSim, NpnLedSquareWave) {
  TrBench b = benchOf(TrMode::npnLed);
  TrSwitchSim s(b);
  EdgeLog log = square(500 * kUs, 40 * kMs);
  s.advance(&log, 30 * kMs);
  // The last low half-period: 29.0 to 29.5 ms (edges every 0.5 ms, high first).
  EXPECT_NEAR(maxOf(samples(s, 1, 29 * kMs, 29.5 * kMs)), 3.9, 0.2);
  EXPECT_NEAR(s.stats().pAvg, 1.4e-3, 0.25e-3);
}

TEST(TrSwitchSim, RelayClamps) {
  struct Case {
    TrClamp clamp;
    double peak, peakTol;
  } cases[] = {{TrClamp::none, 69, 1.5}, {TrClamp::diode, 12.7, 0.3}, {TrClamp::zener, 37, 1.5}};
  double tenth[3] = {};
  int n = 0;
  for (const Case &k : cases) {
    TrBench b = benchOf(TrMode::relay, [&](TrBench &x) { x.clamp = k.clamp; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 4 * kMs);
    EXPECT_NEAR(maxOf(samples(s, 1, kMs, 4 * kMs)), k.peak, k.peakTol) << n;
    tenth[n] = crossing(s, 2, kMs, 0.1 * 3.0, false) - kMs;  // ring 2 is the coil current × 100 Ω
    if (k.clamp == TrClamp::none) {
      EXPECT_NEAR(avalancheTime(s), 135e-6, 15e-6);
      EXPECT_GT(s.stats().eAval, 0);
    }
    if (k.clamp == TrClamp::diode) {
      const double tau = crossing(s, 2, kMs, 3.0 / std::exp(1.0), false) - kMs;
      // Reaching 1/e of the current takes 0.69 ms (0.689 at a hundredth of the tolerance):
      // the diode's 0.75 V speeds up the coil's 0.75 ms L/R decay.
      EXPECT_NEAR(tau / kMs, 0.69, 0.03);
      EXPECT_GT(s.stats().pClamp, 0);
    }
    ++n;
  }
  EXPECT_NEAR(tenth[1] / tenth[2], 5, 1.5);
}

TEST(TrSwitchSim, OpenDrainRiseTimes) {
  struct Case { double rPull, riseUs, tol; } cases[] = {{10e3, 2.55, 0.05}, {100e3, 25.5, 0.5}, {1e3, 0.255, 0.005}};
  for (const Case &k : cases) {
    TrBench b = benchOf(TrMode::openDrain, [&](TrBench &x) { x.rPull = k.rPull; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 1.5 * kMs);
    // Between samples the rise is read back by interpolation, as the scope does.
    auto at = [&](double level) {
      double lo = kMs, hi = 1.5 * kMs;
      for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (s.nodeVolts(201, mid) >= level ? hi : lo) = mid;
      }
      return hi;
    };
    EXPECT_NEAR((at(4.5) - at(0.5)) / kUs, k.riseUs, k.tol) << k.rPull;
  }
}

TEST(TrSwitchSim, MillerPlateau) {
  TrBench b = benchOf(TrMode::nmos, [](TrBench &x) { x.rg = 10e3; });
  TrSwitchSim s(b);
  EdgeLog log = edges({{kMs, true}});
  s.advance(&log, 1.2 * kMs);
  const double t0 = crossing(s, 1, kMs, 11.5, false), t1 = crossing(s, 1, kMs, 0.5, false);
  EXPECT_NEAR((t1 - t0) / kUs, 15, 5);
  const double mid = crossing(s, 1, kMs, 6, false);
  EXPECT_NEAR(s.nodeVolts(200, mid), 1.7, 0.1);
}

namespace {

// The relay switched off, stepped at a fixed fine step: the avalanche energy and time,
// the supply's work and the coil's loss, and the times the coil current falls to 1/e
// and to a tenth of its start.
struct FineRelay {
  double eAval = 0, tAval = 0, supply = 0, coil = 0, i0 = 0, tE = NAN, tTenth = NAN;
};

FineRelay fineRelay(TrClamp clamp, double h, double until) {
  TrBench b = benchOf(TrMode::relay, [&](TrBench &x) { x.clamp = clamp; });
  TrCircuit c(b);
  c.settle(true);
  FineRelay r;
  r.i0 = c.loadCurrent();
  TrOp o = c.op();
  double pA = o.region == TrRegion::avalanche ? o.p : 0, iPrev = r.i0;
  for (double t = h; t <= until; t += h) {
    c.step(h, 0);
    o = c.op();
    const double p = o.region == TrRegion::avalanche ? o.p : 0, i = c.loadCurrent();
    r.eAval += 0.5 * (pA + p) * h;
    if (o.region == TrRegion::avalanche) r.tAval += h;
    r.supply += 12 * 0.5 * (iPrev + i) * h;
    r.coil += 400 * 0.5 * (iPrev * iPrev + i * i) * h;
    auto cross = [&](double level, double &at) {
      if (std::isnan(at) && i <= level) at = t - h + h * (iPrev - level) / (iPrev - i);
    };
    cross(r.i0 / std::exp(1.0), r.tE);
    cross(r.i0 / 10, r.tTenth);
    pA = p;
    iPrev = i;
  }
  return r;
}

// When the coil current (ring 2, ×100 Ω) falls through a level after the edge, read back
// by interpolation as the scope does.
double fallAt(const TrSwitchSim &s, double from, double to, double level) {
  double lo = from, hi = to;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (s.nodeVolts(202, mid) <= level ? hi : lo) = mid;
  }
  return hi - from;
}

}  // namespace

TEST(TrSwitchSim, RelayEnergyAndDecayAgainstFineSteps) {
  // The bare coil: its ½·L·I² and the supply's work go into the avalanche, less the
  // coil's own loss; the adaptive run finds the same energy and time as 10 ns steps.
  const FineRelay ref = fineRelay(TrClamp::none, 10e-9, 300e-6);
  EXPECT_NEAR(ref.i0, 0.03, 1e-4);
  const double closed = 0.5 * 0.3 * ref.i0 * ref.i0 + ref.supply - ref.coil;
  EXPECT_NEAR(ref.eAval, closed, 0.01 * closed);
  EXPECT_NEAR(ref.eAval, 143e-6, 3e-6);
  {
    TrBench b = benchOf(TrMode::relay, [](TrBench &x) { x.clamp = TrClamp::none; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 4 * kMs);
    EXPECT_NEAR(s.stats().eAval, ref.eAval, 0.03 * ref.eAval);
    EXPECT_NEAR(avalancheTime(s), ref.tAval, 0.02 * ref.tAval);
  }
  // The clamped coil: the current's fall to 1/e (diode) and to a tenth (zener).
  struct Case {
    TrClamp clamp;
    double h, until;
    bool toE;
  } cases[] = {{TrClamp::diode, 50e-9, 3e-3, true}, {TrClamp::zener, 20e-9, 1e-3, false}};
  for (const Case &k : cases) {
    const FineRelay f = fineRelay(k.clamp, k.h, k.until);
    const double want = k.toE ? f.tE : f.tTenth;
    TrBench b = benchOf(TrMode::relay, [&](TrBench &x) { x.clamp = k.clamp; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 5 * kMs);
    const double level = 100 * (k.toE ? f.i0 / std::exp(1.0) : f.i0 / 10);
    const double got = fallAt(s, kMs, 5 * kMs, level) / 7.2e7;
    EXPECT_NEAR(got, want, 0.02 * want) << int(k.clamp);
  }
}

// A coil's current under a PWM far faster than its L/R settles where the period's integral of
// the drain voltage balances, so a step's error there is multiplied by L/(R·T): the panel's run
// holds the mean current and the switch's power of a run at a tenth of the tolerance. A step
// stretched to land on an edge across the drain's ramp, taken by backward Euler, settled the
// relay at 221 kHz at 20.2 where the circuit has 21.6 mA. A stalled motor's current rings
// through zero in the off-time: its mean magnitude taken from each step's end read 34.7 mA at
// the panel's steps and 33.0 at a tenth of the tolerance, where the circuit has 30.3. A coil
// current of a few hundred microamperes is held to a share of itself, not to an absolute
// tolerance coarser than it. Behind a slow gate resistor a switch that stays fully on has its
// drain at the coil's current over the gate's overdrive: the gate held to 40 mV read it 4 %
// low (7.19 where the circuit has 7.48 mV).
TEST(TrSwitchSim, FastPwmCoilCurrentsAsAFinerRunHasThem) {
  struct Case {
    TrMode mode;
    TrClamp clamp;
    double rg, period, high, untilMs;
    double power;      // the share the switch's power may be off
    double vPeak = 0;  // the share the switch's peak voltage may be off (0: not held)
  } cases[] = {{TrMode::relay, TrClamp::diode, 1000, 326, 183, 6, 0.01},
               {TrMode::relay, TrClamp::diode, 1000, 150, 75, 6, 0.01},
               // A stalled motor clamped by the zener (its power is left 3 % off: the
               // transitions at Rg 10 Ω).
               {TrMode::motor, TrClamp::zener, 10, 421, 275, 3, 0.04},
               // A PWM that barely opens the switch: 129 µA, against the usual 0.3 mA
               // absolute tolerance (it read 131).
               {TrMode::relay, TrClamp::none, 1000, 1914, 98, 6, 0.01},
               // Fully on under a slow gate (58 kHz, 74 %; 149 kHz, 92 % with a zener), the start out
               // of the statistics' window.
               {TrMode::relay, TrClamp::none, 10000, 1232, 909, 24, 0.005, 0.01},
               {TrMode::relay, TrClamp::zener, 10000, 484, 446, 24, 0.005, 0.005},
               // Pulses of a few gate time constants, taken by backward Euler as the steps grow
               // after each edge (1.8 MHz, 12 %: 6.62 where the circuit has 6.83 mA; a stalled
               // motor at 1.67 MHz: 33.5 against 35.3 mA).
               {TrMode::relay, TrClamp::zener, 10, 40, 5, 6, 0.01},
               {TrMode::motor, TrClamp::diode, 10, 43, 5, 3, 0.02},
               // Mostly on at 260 kHz, Rg 1 kΩ: the switch's power a percent low, and the drain's
               // peak as the gate falls 1.19 where the circuit has 1.21 V.
               {TrMode::relay, TrClamp::none, 1000, 277, 208, 6, 0.01, 0.008}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " Rg " << k.rg << " period " << k.period << " high "
                                    << k.high);
    TrBench b = benchOf(k.mode, [&](TrBench &x) {
      x.rg = k.rg;
      x.clamp = k.clamp;
    });
    TrBench bf = b;
    TrSwitchSim panel(b), fine(bf);
    fine.replay = fine.bulkPeriods = false;
    fine.tolerance = 0.1;
    followPwm(panel, k.period, k.high, k.untilMs);
    followPwm(fine, k.period, k.high, k.untilMs);
    const TrStats p = panel.stats(), f = fine.stats();
    EXPECT_NEAR(p.iAvg, f.iAvg, 0.01 * f.iAvg);
    EXPECT_NEAR(p.pAvg, f.pAvg, k.power * f.pAvg);
    if (k.vPeak > 0) EXPECT_NEAR(p.vPeak, f.vPeak, k.vPeak * f.vPeak);
  }
}

// A relay under a fast PWM that barely opens the switch: the start kicks the coil and the
// drain's capacitance into a 14.5 kHz ring that the coil's resistance damps within about 15 ms.
// The panel's steps fed it, and it rang up to 24 V for good, the mean current a third high or
// more (the circuit, at 3 % of the tolerance, settles at 12.5 V and the means given here). A
// zener clamp never reaches its knee on such a ring.
TEST(TrSwitchSim, ACoilsRingUnderAFastPwmDiesAway) {
  struct Case {
    TrClamp clamp;
    double period, high, iMean;
  } cases[] = {{TrClamp::none, 61, 7, 225e-6}, {TrClamp::none, 120, 7, 96e-6}, {TrClamp::zener, 61, 7, 225e-6}};
  constexpr double kUntilMs = 16;
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "clamp " << int(k.clamp) << " period " << k.period << " high " << k.high);
    TrBench b = benchOf(TrMode::relay, [&](TrBench &x) {
      x.clamp = k.clamp;
      x.rg = 100;
    });
    TrSwitchSim sim(b);
    followPwm(sim, k.period, k.high, kUntilMs);
    EXPECT_LT(maxOf(samples(sim, 1, (kUntilMs - 2) * kMs, kUntilMs * kMs)), 13.5);
    double charge = 0, time = 0;
    for (int64_t m = int64_t(kUntilMs) - 3; m < int64_t(kUntilMs); ++m) {
      const Bucket &bk = sim.bucketsNow()[size_t(m % TrSwitchSim::kBuckets)];
      charge += bk.charge;
      time += bk.time;
    }
    EXPECT_NEAR(charge / time, k.iMean, 0.15 * k.iMean);
  }
}

// The notes quote what the model gives, in both languages: the open-drain edges, the bare
// relay's avalanche, the saturated NPN's power.
TEST(TrSwitchSim, NotesQuoteTheModelsFigures) {
  struct Quote {
    const char *id, *ru, *en;
  } quotes[] = {{"tr_od_shift", "Подъём выхода ≈ 2,5 мкс", "The output rise is ≈ 2.5 µs"},
                {"tr_od_shift", "фронт 25 мкс", "a 25 µs edge"},
                {"tr_relay_diode", "экспонентой ≈ 0,7 мс", "exponentially, ≈ 0.7 ms"},
                {"tr_relay_diode", "спад вчетверо быстрее", "a four times faster decay"},
                {"tr_relay_bare", "≈ 135 мкс", "≈ 135 µs"},
                {"tr_npn_sat", "P ≈ 1,4 мВт", "P ≈ 1.4 mW"},
                {"tr_npn_active", "1,4 мВт в насыщении", "1.4 mW saturated"}};
  for (const Quote &q : quotes) {
    const ScopePreset &p = scopePresets().at(q.id);
    EXPECT_NE(p.ru.find(q.ru), std::string::npos) << q.id;
    EXPECT_NE(p.en.find(q.en), std::string::npos) << q.id;
  }
  for (auto [rPull, riseUs] : {std::pair{10e3, 2.5}, std::pair{100e3, 25.0}}) {
    TrBench b = benchOf(TrMode::openDrain, [&](TrBench &x) { x.rPull = rPull; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 1.5 * kMs);
    auto at = [&](double level) {
      double lo = kMs, hi = 1.5 * kMs;
      for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (s.nodeVolts(201, mid) >= level ? hi : lo) = mid;
      }
      return hi;
    };
    EXPECT_NEAR((at(4.5) - at(0.5)) / kUs, riseUs, 0.05 * riseUs) << rPull;
  }
  {
    TrBench b = benchOf(TrMode::relay, [](TrBench &x) { x.clamp = TrClamp::none; });
    TrSwitchSim s(b);
    s.restart(true, 0);
    EdgeLog log = edges({{kMs, false}}, true);
    s.advance(&log, 4 * kMs);
    EXPECT_NEAR(avalancheTime(s), 135e-6, 5e-6);
  }
  {
    // The coil current's fall to 1/e: about 0.7 ms through the diode, four times faster
    // through the zener.
    double toE[2] = {};
    for (int z = 0; z < 2; ++z) {
      TrBench b = benchOf(TrMode::relay, [&](TrBench &x) { x.clamp = z ? TrClamp::zener : TrClamp::diode; });
      TrSwitchSim s(b);
      s.restart(true, 0);
      const double i0 = s.circuit->loadCurrent();
      EdgeLog log = edges({{kMs, false}}, true);
      s.advance(&log, 5 * kMs);
      toE[z] = fallAt(s, kMs, 5 * kMs, 100 * i0 / std::exp(1.0)) / 7.2e7;
    }
    EXPECT_NEAR(toE[0], 0.7e-3, 0.03e-3);
    EXPECT_NEAR(toE[0] / toE[1], 4, 0.3);
  }
  {
    TrBench b = benchOf(TrMode::npnLed);
    TrSwitchSim s(b);
    EdgeLog log = square(500 * kUs, 40 * kMs);
    s.advance(&log, 30 * kMs);
    EXPECT_NEAR(s.stats().pAvg, 1.4e-3, 0.05e-3);
  }
}

// A square wave repeats its stretches: once the state at an edge repeats, they are replayed,
// and the replayed run reads as the one solved step by step, in the statistics, on the
// scope and in the state it ends in; a sync that cuts a stretch solves its rest.
TEST(TrSwitchSim, RepeatedStretchesReplayAsSolved) {
  struct Case {
    TrMode mode;
    double halfUs, untilMs;
  } cases[] = {{TrMode::openDrain, 50, 12}, {TrMode::relay, 2000, 30}, {TrMode::nmos, 200, 12}};
  for (const Case &k : cases) {
    TrBench b = benchOf(k.mode, [&](TrBench &x) { x.clamp = TrClamp::none; });
    EdgeLog log = square(k.halfUs * kUs, (k.untilMs + 1) * kMs);
    TrSwitchSim fast(b), slow(b);
    slow.replay = false;
    // Cut by syncs in odd places, as frames cut it.
    for (double at = 0.37 * kMs; at < k.untilMs * kMs; at += 0.7 * kMs) {
      fast.advance(&log, at);
      slow.advance(&log, at);
    }
    fast.advance(&log, k.untilMs * kMs);
    slow.advance(&log, k.untilMs * kMs);
    EXPECT_GT(fast.replayed, fast.steps / 2) << int(k.mode);
    EXPECT_EQ(slow.replayed, 0);
    const TrStats f = fast.stats(), s = slow.stats();
    EXPECT_NEAR(f.pAvg, s.pAvg, 0.005 * s.pAvg + 1e-9) << int(k.mode);
    EXPECT_NEAR(f.iAvg, s.iAvg, 0.005 * s.iAvg + 1e-9) << int(k.mode);
    EXPECT_NEAR(f.eAval, s.eAval, 0.005 * s.eAval + 1e-12) << int(k.mode);
    for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(f.shares[r], s.shares[r], 0.002) << int(k.mode);
    for (int id : {200, 201, 202})
      for (double at = (k.untilMs - 2) * kMs; at < k.untilMs * kMs; at += 3.3 * kUs)
        ASSERT_NEAR(fast.nodeVolts(id, at), slow.nodeVolts(id, at), 0.01 * std::fabs(slow.nodeVolts(id, at)) + 0.02)
            << int(k.mode) << " " << id << " " << at;
    for (int u = 3; u < fast.circuit->c.count; ++u)
      EXPECT_NEAR(fast.circuit->volts(u), slow.circuit->volts(u), 0.005 * std::fabs(slow.circuit->volts(u)) + 0.01);
  }
}

// Every example's statistics with replays read as with every step solved, along the example's
// own wave on PA8 cut into frames; the motors start near the speed their PWM holds.
TEST(TrSwitchSim, ExamplesReplayAsSolved) {
  struct Case {
    const char *id;
    double halfUs, untilMs, speed;
  } cases[] = {{"tr_npn_sat", 500, 40, 0},      {"tr_npn_active", 500, 40, 0},  {"tr_mos_logic", 500, 40, 0},
               {"tr_mos_std", 500, 40, 0},      {"tr_miller", 200, 40, 0},      {"tr_relay_bare", 10000, 120, 0},
               {"tr_relay_diode", 10000, 120, 0}, {"tr_motor_1k", 500, 60, 293.6}, {"tr_motor_10k", 50, 40, 172.2},
               {"tr_high_npn", 500, 40, 0},     {"tr_high_direct", 500, 40, 0}, {"tr_od_shift", 50, 40, 0}};
  for (const Case &k : cases) {
    const TrBench b = exampleBench(k.id);
    TrBench bf = b, bs = b;
    EdgeLog log = square(k.halfUs * kUs, (k.untilMs + 1) * kMs);
    TrSwitchSim fast(bf), slow(bs);
    slow.replay = false;
    for (TrSwitchSim *s : {&fast, &slow})
      if (s->circuit->speedUnknown >= 0) s->circuit->c.x[size_t(s->circuit->speedUnknown)] = k.speed;
    for (double at = 16.667 * kMs; at < k.untilMs * kMs; at += 16.667 * kMs) {
      fast.advance(&log, at);
      slow.advance(&log, at);
    }
    fast.advance(&log, k.untilMs * kMs);
    slow.advance(&log, k.untilMs * kMs);
    const TrStats f = fast.stats(), s = slow.stats();
    EXPECT_NEAR(f.pAvg, s.pAvg, 0.005 * s.pAvg) << k.id;
    EXPECT_NEAR(f.iAvg, s.iAvg, 0.005 * s.iAvg) << k.id;
    EXPECT_NEAR(f.pClamp, s.pClamp, 0.005 * s.pClamp) << k.id;
    EXPECT_NEAR(f.eAval, s.eAval, 0.005 * s.eAval) << k.id;
    EXPECT_NEAR(f.iPeak, s.iPeak, 0.005 * s.iPeak) << k.id;
    EXPECT_NEAR(f.vPeak, s.vPeak, 0.005 * std::fabs(s.vPeak)) << k.id;
    for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(f.shares[r], s.shares[r], 0.002) << k.id;
  }
}

// A PWM far faster than the examples' (0.1 to 6 MHz, of any duty): whole periods replayed at
// once read as the same periods replayed one by one, on the scope, in the statistics and in
// the state they end in, and as every step solved in the statistics (the mean load current
// within 1 %, and where the duty leaves a coil's drain ringing, every readout to its last
// digit); nearly every step of the fast ones is taken that way.
TEST(TrSwitchSim, FastPwmPeriodsAtOnceReadAsReplayedAndSolved) {
  struct Case {
    const char *id;
    double halfTicks, untilMs;
    bool solve;  // also against every step solved (slow at the fastest rates)
    // The relay's stretches come in two forms a little apart, and which of them a replay
    // takes differs between the two ways: they agree within the replays' tolerance only.
    bool twoForms = false;
    double high = 0;         // ticks high a period (0: half of it)
    bool readouts = false;   // every readout as solved, to its last shown digit
    int clamp = -1;          // the example's clamp, or this TrClamp
  } cases[] = {{"tr_motor_10k", 360, 12, true},   {"tr_motor_10k", 72, 12, true},         {"tr_motor_10k", 18, 6, true},
               {"tr_motor_10k", 6, 4, false},     {"tr_mos_logic", 36, 12, true},         {"tr_mos_std", 72, 12, true},
               {"tr_npn_sat", 36, 12, true},      {"tr_relay_diode", 36, 12, true, true}, {"tr_high_npn", 36, 12, true},
               {"tr_od_shift", 18, 8, true},      {"tr_miller", 72, 8, true},             {"tr_npn_active", 9, 4, false},
               // 1 MHz at 25 %: the bare relay's peak read 18.2 V where every step solved has 16.6 V.
               {"tr_relay_bare", 36, 12, true, false, 18, true},
               {"tr_relay_bare", 36, 12, true, true, 0, true},
               {"tr_relay_diode", 36, 12, true, false, 18, true, int(TrClamp::zener)},
               {"tr_motor_10k", 36, 12, true, false, 7, true},
               {"tr_motor_10k", 36, 12, true, false, 18, true},
               {"tr_motor_10k", 36, 12, true, true, 54, true},
               {"tr_motor_10k", 6, 4, true, false, 3, true},
               // The zener relay at 100 kHz: records that seldom pay, given up on for rests where
               // every step is solved.
               {"tr_relay_diode", 360, 12, true, false, 0, true, int(TrClamp::zener)}};
  auto follow = [](TrSwitchSim &sim, double half, double untilMs, double high) {
    followPwm(sim, 2 * half, high > 0 ? high : half, untilMs);
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " half " << k.halfTicks << " high " << k.high);
    TrBench b = exampleBench(k.id);
    if (k.clamp >= 0) b.clamp = TrClamp(k.clamp);
    TrBench ba = b, bo = b, bs = b;
    TrSwitchSim atOnce(ba), oneByOne(bo), solved(bs);
    oneByOne.bulkPeriods = false;
    solved.replay = false;
    follow(atOnce, k.halfTicks, k.untilMs, k.high);
    follow(oneByOne, k.halfTicks, k.untilMs, k.high);
    EXPECT_EQ(oneByOne.bulked, 0);
    const TrStats a = atOnce.stats(), o = oneByOne.stats();
    // The motor spins up from rest along the run: its current drifts out of the replays'
    // tolerance more often; the bare relay's first milliseconds from rest are solved.
    if (k.halfTicks <= 72 && !k.twoForms && !k.readouts) {
      const std::string id = k.id;
      const double least = id == "tr_motor_10k" ? 0.15 : id == "tr_relay_bare" ? 0.8 : 0.9;
      EXPECT_GT(double(atOnce.bulked), least * double(atOnce.steps));
    }
    const double near = k.twoForms ? 0.01 : 1e-3;
    EXPECT_NEAR(double(atOnce.steps), double(oneByOne.steps), 3 * near * double(oneByOne.steps));
    EXPECT_NEAR(a.pAvg, o.pAvg, near * o.pAvg + 1e-12);
    EXPECT_NEAR(a.iAvg, o.iAvg, near * o.iAvg + 1e-12);
    EXPECT_NEAR(a.iPeak, o.iPeak, near * o.iPeak + 1e-12);
    EXPECT_NEAR(a.vPeak, o.vPeak, near * std::fabs(o.vPeak) + 1e-12);
    for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(a.shares[r], o.shares[r], near);
    for (int u = 3; u < atOnce.circuit->c.count; ++u)
      EXPECT_NEAR(atOnce.circuit->volts(u), oneByOne.circuit->volts(u), near * std::fabs(oneByOne.circuit->volts(u)) + 1e-6);
    // The readouts' ranges cover the periods replayed at once too.
    for (int id : atOnce.probes()) {
      double lo = 0, hi = 0, oLo = 0, oHi = 0;
      ASSERT_TRUE(atOnce.probeRange(id, (k.untilMs - 2) * kMs, lo, hi));
      ASSERT_TRUE(oneByOne.probeRange(id, (k.untilMs - 2) * kMs, oLo, oHi));
      const double within = near * 5 * (oHi - oLo) + near * 2 * std::max(std::fabs(oLo), std::fabs(oHi)) + 1e-3;
      EXPECT_NEAR(lo, oLo, within) << id;
      EXPECT_NEAR(hi, oHi, within) << id;
    }
    // The last half millisecond as the scope reads it, at points that fall anywhere in a step,
    // within half a percent of each probe's swing, a few nanoseconds either way (a fast edge
    // moves volts a tick).
    for (int id : atOnce.probes()) {
      const double from = (k.untilMs - 0.5) * kMs, to = k.untilMs * kMs;
      double lo = 1e300, hi = -1e300;
      for (double at = from; at < to; at += 0.377) {
        lo = std::min(lo, oneByOne.nodeVolts(id, at));
        hi = std::max(hi, oneByOne.nodeVolts(id, at));
      }
      for (double at = from; at < to; at += 0.377) {
        double off = 1e300;
        const double v = atOnce.nodeVolts(id, at);
        for (double shift : {-0.5, -0.25, 0.0, 0.25, 0.5})
          off = std::min(off, std::fabs(v - oneByOne.nodeVolts(id, at + shift)));
        ASSERT_LE(off, near * 5 * (hi - lo) + near * 2 * std::fabs(v) + 1e-3) << id << " " << at;
      }
    }
    if (!k.solve) continue;
    follow(solved, k.halfTicks, k.untilMs, k.high);
    const TrStats s = solved.stats();
    if (k.readouts) sameReadouts(a, s);
    // The Miller gate behind 10 kΩ forgets its start over microseconds: a run of replays
    // skips a little of its drift at every edge, and the mean current lags within 4 %.
    const double within = k.id == std::string("tr_miller") ? 0.04 : 0.01;
    EXPECT_NEAR(a.iAvg, s.iAvg, within * s.iAvg + 1e-9);
    EXPECT_NEAR(a.pAvg, s.pAvg, 2 * within * s.pAvg + 1e-9);
  }
}

// Where a state comes back near its records but drifts off them within an edge or two, their
// sensitivities (about two solved steps a step) are not repaid by the replays: the fast path
// gives up on them for a while, and so never costs much more than solving every step. Where
// the records pay, it never gives up: the examples' own rates run as before.
TEST(TrSwitchSim, FastPathNeverCostsMuchMoreThanEveryStep) {
  struct Case {
    const char *id;
    double period, high, untilMs;
    int clamp = -1;
    double most = 1;  // the fast path's work, in solved steps, against every step solved
  } cases[] = {{"tr_motor_10k", 36, 14, 16},  // 2 MHz at 40 %: 1.07 without the rests
               {"tr_motor_10k", 36, 15, 16},
               {"tr_motor_10k", 72, 36, 16},
               {"tr_relay_diode", 720, 360, 16, int(TrClamp::zener)},
               {"tr_relay_diode", 72, 36, 16, -1, 0.1}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " period " << k.period << " high " << k.high);
    TrBench b = exampleBench(k.id);
    if (k.clamp >= 0) b.clamp = TrClamp(k.clamp);
    TrSwitchSim sim(b);
    followPwm(sim, k.period, k.high, k.untilMs);
    const double work = double(sim.steps - sim.replayed) + 2 * double(sim.sensed);
    EXPECT_LE(work, k.most * double(sim.steps));
  }
}

// A coil under a PWM far faster than its L/R, once settled: the current's offset from the
// records dies away through the coil's resistance and the relay's gate forgets its start
// within a period, so the periods replayed at once run on for milliseconds and hardly a step
// is solved (a motor at 0.5 MHz solved one in a hundred, a relay at 1 MHz one in 130), with
// the statistics of the replays one by one.
TEST(TrSwitchSim, FastPwmOnACoilSettlesIntoPeriodsAtOnce) {
  struct Case {
    const char *id;
    double halfTicks, speed;  // the motor's settled speed, from which it starts
    // The share of steps solved once settled. At 300 and 750 kHz a freshly solved pair's own
    // drift settles the current a few tolerances off the record, and pairs are solved more
    // often; the mean current is also held to every step solved there. At 300 kHz the drain's
    // finer steps while it rings after the current runs out leave a few more solved.
    double solvedShare = 0.002;
    bool solve = false;
  } cases[] = {{"tr_motor_10k", 72, 3.15, 0.004},
               {"tr_motor_10k", 18, 1.125, 0.003},
               {"tr_relay_diode", 36, 0},
               {"tr_motor_10k", 120, 18.69, 0.007, true},
               {"tr_motor_10k", 48, 1.917, 0.003, true}};
  auto follow = [](TrSwitchSim &sim, double half, double fromMs, double untilMs) {
    for (double t = fromMs * kMs; t < untilMs * kMs;) {
      const double next = std::min(untilMs * kMs, t + 6000 * half);
      EdgeLog log;
      const auto before = int64_t(std::floor(t / half));
      log.clear(before % 2 == 1);
      bool level = before % 2 == 0;
      for (int64_t e = before + 1; double(e) * half < next + half; ++e, level = !level) log.add(int64_t(double(e) * half), level, 3);
      sim.advance(&log, next);
      t = next;
    }
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " half " << k.halfTicks);
    const TrBench example = exampleBench(k.id);
    TrBench ba = example, bo = example;
    TrBench bs = example;
    TrSwitchSim atOnce(ba), oneByOne(bo), solved(bs);
    oneByOne.bulkPeriods = false;
    solved.replay = false;
    for (TrSwitchSim *s : {&atOnce, &oneByOne, &solved})
      if (s->circuit->speedUnknown >= 0) s->circuit->c.x[size_t(s->circuit->speedUnknown)] = k.speed;
    follow(atOnce, k.halfTicks, 0, 10);
    follow(oneByOne, k.halfTicks, 0, 10);
    const int64_t steps = atOnce.steps, replayed = atOnce.replayed;
    follow(atOnce, k.halfTicks, 10, 30);
    follow(oneByOne, k.halfTicks, 10, 30);
    EXPECT_LT(double(atOnce.steps - steps - (atOnce.replayed - replayed)), k.solvedShare * double(atOnce.steps - steps));
    const TrStats a = atOnce.stats(), o = oneByOne.stats();
    EXPECT_NEAR(a.iAvg, o.iAvg, 0.005 * o.iAvg);
    EXPECT_NEAR(a.pAvg, o.pAvg, 0.005 * o.pAvg);
    EXPECT_NEAR(atOnce.circuit->c.x[size_t(atOnce.circuit->iUnknown)], oneByOne.circuit->c.x[size_t(oneByOne.circuit->iUnknown)],
                0.005 * o.iAvg);
    if (!k.solve) continue;
    follow(solved, k.halfTicks, 0, 30);
    const TrStats s = solved.stats();
    EXPECT_NEAR(a.iAvg, s.iAvg, 0.01 * s.iAvg);
    EXPECT_NEAR(a.pAvg, s.pAvg, 0.02 * s.pAvg);
  }
}

// The 1 kHz motor's solved stretches settle into two forms that alternate edge by edge, a
// little apart, with the current ringing about zero at the start of each on-stretch: each
// edge still finds a record of its form, and nearly every step is replayed.
TEST(TrSwitchSim, AlternatingStretchesStillReplay) {
  TrBench b = exampleBench("tr_motor_1k");
  EdgeLog log = square(500 * kUs, 401 * kMs);
  TrSwitchSim s(b);
  s.circuit->c.x[size_t(s.circuit->speedUnknown)] = 293.6;
  s.advance(&log, 300 * kMs);
  const int64_t steps = s.steps, replayed = s.replayed;
  s.advance(&log, 400 * kMs);
  EXPECT_GT(double(s.replayed - replayed), 0.93 * double(s.steps - steps));
}

namespace {

// One edge of a circuit: the pin level before it, the quantity (ring 1, the switch node; ring 2,
// the load current) and the shares of its swing between which the edge is timed, the swing
// ending at the settled other state or, for a tail that never settles within the half period,
// at the fine run's value topUs after the edge. A share of 0 is the pin edge itself.
struct EdgeCase {
  const char *name;
  TrMode mode;
  std::function<void(TrBench &)> change;
  bool from;
  int ring;
  double lo, hi;
  double untilUs, fineStep;
  double topUs = 0;
  double within = 0.02;
};

double quantity(const TrCircuit &c, int ring) { return ring == 1 ? c.volts(c.nSw) : c.loadCurrent(); }

// The time between the shares lo and hi of the swing v0 → v1 along a trace, linear between
// its points as the scope reads it.
double edgeTime(const std::vector<double> &t, const std::vector<double> &v, double v0, double v1, double lo,
                double hi) {
  auto cross = [&](double share) -> double {
    if (share == 0) return 0;
    const double level = v0 + share * (v1 - v0);
    for (size_t i = 1; i < v.size(); ++i) {
      const double a = v[i - 1] - level, b = v[i] - level;
      if ((a < 0) != (b < 0) || b == 0) return t[i - 1] + (t[i] - t[i - 1]) * a / (a - b);
    }
    return NAN;
  };
  return cross(hi) - cross(lo);
}

// The same circuit stepped at a fixed step h from the settled state, the pin switched at 0.
struct Fine {
  double edge = NAN, top = NAN;
};
Fine fineEdge(const EdgeCase &k, const TrBench &b, double h, double v1) {
  TrCircuit c(b);
  c.settle(k.from);
  const double v0 = quantity(c, k.ring), pin = k.from ? 0.0 : 3.3;
  std::vector<double> t{0}, v{v0};
  const auto n = int64_t(std::llround(k.untilUs * 1e-6 / h));
  for (int64_t i = 1; i <= n; ++i) {
    if (!c.step(h, pin))
      for (int j = 0; j < 8; ++j) c.step(h / 8, pin);
    t.push_back(double(i) * h);
    v.push_back(quantity(c, k.ring));
  }
  Fine f;
  f.top = v.back();
  f.edge = edgeTime(t, v, v0, std::isnan(v1) ? f.top : v1, k.lo, k.hi);
  return f;
}

}  // namespace

// The edges the adaptive step takes against the same equations stepped at a fixed fine step
// (two of them, extrapolated to a zero step): within 2 %. Backward Euler at the adaptive step
// made the pull-up rises 9 % long, the LED's turn-off tail 20 % and the standard MOSFET's
// drain fall 13 %.
TEST(TrSwitchSim, EdgesAgainstFineSteps) {
  const EdgeCase cases[] = {
      {"open drain 10 k rise", TrMode::openDrain, nullptr, true, 1, 0.1, 0.9, 20, 2e-9},
      {"open drain 100 k rise", TrMode::openDrain, [](TrBench &b) { b.rPull = 100e3; }, true, 1, 0.1, 0.9, 200, 2e-8},
      {"open drain 1 k rise", TrMode::openDrain, [](TrBench &b) { b.rPull = 1e3; }, true, 1, 0.1, 0.9, 5, 2e-10},
      {"NPN Rb 100 k collector rise", TrMode::npnLed, [](TrBench &b) { b.rb = 100e3; }, true, 1, 0.1, 0.9, 150,
       5e-9, 150},
      {"NPN Rb 100 k over 500 us", TrMode::npnLed, [](TrBench &b) { b.rb = 100e3; }, true, 1, 0.1, 0.9, 500, 1e-8,
       500},
      {"standard MOSFET drain fall", TrMode::nmos, [](TrBench &b) { b.logicLevel = false; }, false, 1, 0.1, 0.9, 20,
       1e-9},
      {"MOSFET Rg 10 k drain fall", TrMode::nmos, [](TrBench &b) { b.rg = 10e3; }, false, 1, 0.1, 0.9, 200, 1e-8},
      {"high side turn-off", TrMode::highSide, nullptr, true, 1, 0.1, 0.9, 200, 1e-8},
      {"relay diode to 10 %", TrMode::relay, nullptr, true, 2, 0, 0.9, 4000, 5e-8},
      {"relay diode to 1/e", TrMode::relay, nullptr, true, 2, 0, 1 - 1 / std::exp(1.0), 4000, 5e-8},
      {"relay zener to 10 %", TrMode::relay, [](TrBench &b) { b.clamp = TrClamp::zener; }, true, 2, 0, 0.9, 2000,
       2e-8},
      // The NPN stage's sub-microsecond edges, each to its level at the end of the run.
      {"NPN collector fall", TrMode::npnLed, nullptr, false, 1, 0.1, 0.9, 2, 5e-11, 0, 0.03},
      {"NPN beta 300 collector fall", TrMode::npnLed, [](TrBench &b) { b.beta = 300; }, false, 1, 0.1, 0.9, 2, 5e-11,
       0, 0.03},
      {"NPN Rb 10 k collector fall", TrMode::npnLed, [](TrBench &b) { b.rb = 10e3; }, false, 1, 0.1, 0.9, 5, 2.5e-10,
       0, 0.03},
      {"NPN Rb 100 k collector fall", TrMode::npnLed, [](TrBench &b) { b.rb = 100e3; }, false, 1, 0.1, 0.9, 5, 1e-9, 0,
       0.03},
      {"NPN collector rise over 1 us", TrMode::npnLed, nullptr, true, 1, 0.1, 0.9, 1, 5e-11, 1, 0.03},
      {"NPN collector rise over 10 us", TrMode::npnLed, nullptr, true, 1, 0.1, 0.9, 10, 1e-10, 10, 0.03},
      {"NPN Rb 10 k collector rise", TrMode::npnLed, [](TrBench &b) { b.rb = 10e3; }, true, 1, 0.1, 0.9, 5, 2.5e-10, 5,
       0.03},
  };
  for (const EdgeCase &k : cases) {
    TrBench b = benchOf(k.mode, k.change);
    double v1 = NAN;
    if (k.topUs == 0) {
      TrCircuit end(b);
      end.settle(!k.from);
      v1 = quantity(end, k.ring);
    }
    const Fine coarse = fineEdge(k, b, k.fineStep, v1), fine = fineEdge(k, b, k.fineStep / 2, v1);
    // Backward Euler's error is first order in the step: the two runs extrapolate to zero.
    const double want = 2 * fine.edge - coarse.edge;
    ASSERT_NEAR(fine.edge, want, 0.002 * want) << k.name;
    if (std::isnan(v1)) v1 = fine.top;

    TrSwitchSim s(b);
    s.restart(k.from, 0);
    const double v0 = quantity(*s.circuit, k.ring);
    EdgeLog log = edges({{kMs, !k.from}}, k.from);
    s.advance(&log, kMs + k.untilUs * kUs);
    std::vector<double> t, v;
    const double scale = k.ring == 2 ? 100 : 1;  // the coil current × 100 Ω
    for (const Sample &x : samples(s, k.ring, kMs, 1e300)) {
      t.push_back((x.t - kMs) / 7.2e7);
      v.push_back(x.v / scale);
    }
    EXPECT_NEAR(edgeTime(t, v, v0, v1, k.lo, k.hi), want, k.within * want) << k.name;
  }
}

namespace {

// A PWM on PA8 of `period` ticks, `high` of them high, over untilMs; a motor starting at `speed`.
struct PwmCase {
  TrMode mode;
  TrClamp clamp;
  double period, high, untilMs, speed;
};

// Every statistic bit for bit.
void expectSameStats(const TrStats &a, const TrStats &w) {
  EXPECT_EQ(a.pAvg, w.pAvg);
  EXPECT_EQ(a.iAvg, w.iAvg);
  EXPECT_EQ(a.iPeak, w.iPeak);
  EXPECT_EQ(a.vPeak, w.vPeak);
  EXPECT_EQ(a.eAval, w.eAval);
  EXPECT_EQ(a.pClamp, w.pClamp);
  for (size_t r = 0; r < 4; ++r) EXPECT_EQ(a.shares[r], w.shares[r]);
}

// The PWM's changes up to tick `until`, low first.
std::vector<std::pair<int64_t, bool>> pwmChanges(const PwmCase &k, double until) {
  std::vector<std::pair<int64_t, bool>> changes;
  for (double m = 0; m * k.period < until; ++m) {
    changes.push_back({int64_t(m * k.period + (k.period - k.high)), true});
    changes.push_back({int64_t((m + 1) * k.period), false});
  }
  return changes;
}

}  // namespace

// With a coil the steps' figures are worked out only when the statistics are read: read now
// and then, in the middle of a report or after it was taken back, long after the steps have
// left the buckets or right after them, they are those worked out at every step, bit for bit.
// Motors and relays from 1 kHz to 2 MHz (whole periods at once among them), over more than the
// 21 buckets.
TEST(TrSwitchSim, FiguresReadLaterAreThoseOfEveryStep) {
  const PwmCase cases[] = {{TrMode::motor, TrClamp::diode, 7200, 3600, 40, 60},   {TrMode::motor, TrClamp::diode, 72000, 36000, 30, 0},
               {TrMode::motor, TrClamp::zener, 240, 72, 26, 20},      {TrMode::motor, TrClamp::diode, 36, 14, 4, 1.9},
               {TrMode::relay, TrClamp::zener, 72, 18, 8, 0},         {TrMode::relay, TrClamp::diode, 720, 360, 30, 0},
               {TrMode::relay, TrClamp::none, 1440, 1000, 30, 0}};
  std::mt19937 rng(7);
  for (const PwmCase &k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.mode) << " clamp " << int(k.clamp) << " period " << k.period);
    TrBench b = benchOf(k.mode, [&](TrBench &x) { x.clamp = k.clamp; });
    const double until = k.untilMs * kMs;
    const std::vector<std::pair<int64_t, bool>> changes = pwmChanges(k, until);
    TrBench bl = b, be = b;
    TrSwitchSim later(bl), every(be);
    every.figuresLater = false;
    for (TrSwitchSim *s : {&later, &every})
      if (s->circuit->speedUnknown >= 0) s->circuit->c.x[size_t(s->circuit->speedUnknown)] = k.speed;
    EdgeLog ll, le;
    ll.clear(false);
    le.clear(false);
    // The logs hold every change of the run (fewer than they keep).
    ASSERT_LT(changes.size(), EdgeLog::kCap);
    auto logTo = [&](EdgeLog &log, double x) {
      while (size_t(log.size()) < changes.size() && double(changes[log.size()].first) <= x)
        log.add(changes[log.size()].first, changes[log.size()].second, 3);
    };
    auto same = [&](const char *at, double x) {
      SCOPED_TRACE(testing::Message() << at << " " << x);
      expectSameStats(later.stats(), every.stats());
      for (size_t i = 0; i < TrSwitchSim::kBuckets; ++i) {
        EXPECT_EQ(later.bucketsNow()[i].energy, every.bucketsNow()[i].energy) << i;
        EXPECT_EQ(later.bucketsNow()[i].eClamp, every.bucketsNow()[i].eClamp) << i;
      }
      EXPECT_EQ(later.steps, every.steps);
    };
    std::uniform_real_distribution<double> len(1, std::min(400 * kUs, until / 200));
    std::uniform_int_distribution<int> kind(0, 15);
    int reads = 0;
    for (double x = 0; x < until;) {
      x = std::min(until, std::floor(x + len(rng)));
      logTo(ll, x);
      logTo(le, x);
      const int kd = kind(rng);
      if (kd == 0 && ll.size() > 0) {
        later.keepTo(&ll, double(ll.lastTime()));
        every.keepTo(&le, double(le.lastTime()));
      } else {
        later.follow(&ll, x);
        every.follow(&le, x);
        // Read in the report now and then over the last quarter (the steps of the first
        // milliseconds have left the buckets unread by then; every run reads it each time).
        if (kd < 3 && x > 0.75 * until) {
          same("in a report", x);
          ++reads;
        } else {
          (void)every.stats();
        }
      }
    }
    EXPECT_GT(reads, 4);
    same("at the end", until);
  }
}

// Asked in slices that end anywhere (mid-stretch, a tick before an edge, on one; some only
// kept up to the log's last edge), along a log that grows as the board's does, the simulation
// reads as the same run asked once at the end: statistics, operating point, every recorded
// sample and the scope's reading, bit for bit; and so at a point on the way. A motor starts
// near the speed its PWM holds.
TEST(TrSwitchSim, SlicesReadAsTheRunAskedWhole) {
  const PwmCase cases[] = {{TrMode::relay, TrClamp::none, 720, 360, 3, 0},     {TrMode::relay, TrClamp::zener, 720, 360, 4, 0},
               {TrMode::relay, TrClamp::zener, 72, 18, 3, 0},      {TrMode::relay, TrClamp::diode, 36, 9, 3, 0},
               {TrMode::relay, TrClamp::none, 36, 9, 2, 0},        {TrMode::motor, TrClamp::diode, 36, 14, 3, 1.9},
               {TrMode::motor, TrClamp::diode, 720, 72, 4, 3},     {TrMode::motor, TrClamp::diode, 720, 648, 4, 25},
               {TrMode::motor, TrClamp::diode, 72, 36, 3, 3.1},    {TrMode::motor, TrClamp::diode, 240, 120, 4, 18.7},
               {TrMode::relay, TrClamp::diode, 240, 60, 3, 0},     {TrMode::relay, TrClamp::none, 144, 101, 3, 0},
               {TrMode::motor, TrClamp::diode, 9, 3, 1, 2.4}};
  std::mt19937 rng(100);
  for (const PwmCase &k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.mode) << " clamp " << int(k.clamp) << " period " << k.period << " high "
                                    << k.high);
    TrBench b = benchOf(k.mode, [&](TrBench &x) { x.clamp = k.clamp; });
    const double until = k.untilMs * kMs, mid = std::floor(0.6 * until) + 0.5;
    // The PWM's changes, low first.
    const std::vector<std::pair<int64_t, bool>> changes = pwmChanges(k, until);
    auto logTo = [&](EdgeLog &log, double x) {
      while (size_t(log.size()) < changes.size() && double(changes[log.size()].first) <= x)
        log.add(changes[log.size()].first, changes[log.size()].second, 3);
    };
    auto made = [&](TrBench &bb) {
      auto s = std::make_unique<TrSwitchSim>(bb);
      if (s->circuit->speedUnknown >= 0) s->circuit->c.x[size_t(s->circuit->speedUnknown)] = k.speed;
      return s;
    };
    auto same = [&](const TrSwitchSim &a, TrSwitchSim &w, const char *at) {
      SCOPED_TRACE(at);
      expectSameStats(a.stats(), w.stats());
      EXPECT_EQ(a.t, w.t);
      EXPECT_EQ(a.steps, w.steps);
      for (int u = 3; u < w.circuit->c.count; ++u) EXPECT_EQ(a.circuit->volts(u), w.circuit->volts(u)) << u;
      ASSERT_EQ(a.used, w.used);
      for (int age = 0; age < w.used; ++age) {
        const size_t i = size_t((a.start + age) % TrSwitchSim::kRing), j = size_t((w.start + age) % TrSwitchSim::kRing);
        ASSERT_EQ(a.times[i], w.times[j]) << age;
        // The fourth ring is written only where the circuit has an auxiliary node.
        for (size_t r = 0; r < (w.circuit->nAux >= 0 ? 4u : 3u); ++r) ASSERT_EQ(a.rings[r][i], w.rings[r][j]) << age;
      }
      for (int id : w.probes())
        for (double x = 0.3; x < w.t; x += 97.31) ASSERT_EQ(a.nodeVolts(id, x), w.nodeVolts(id, x)) << id << " " << x;
    };
    TrBench bs = b, bw = b, bm = b;
    auto sliced = made(bs), whole = made(bw), toMid = made(bm);
    EdgeLog ls, lw, lm;
    ls.clear(false);
    lw.clear(false);
    lm.clear(false);
    // Slices of a few ticks to a few hundred microseconds, some ending on an edge or a tick off it.
    std::uniform_real_distribution<double> len(1, 30 * kUs);
    std::uniform_int_distribution<int> kind(0, 5);
    bool midDone = false;
    for (double x = 0; x < until;) {
      x = std::min(until, x + len(rng));
      const int kd = kind(rng);
      if (kd < 2) {
        // Onto an edge, or just before it.
        auto it = std::lower_bound(changes.begin(), changes.end(), std::pair<int64_t, bool>{int64_t(x), false});
        if (it != changes.end() && double(it->first) < until) x = double(it->first) - (kd == 1 ? 1 : 0);
      } else if (kd == 2) {
        x = std::floor(x);
      }
      if (!midDone && x >= mid) {
        logTo(ls, mid);
        sliced->follow(&ls, mid);
        logTo(lm, mid);
        toMid->follow(&lm, mid);
        same(*sliced, *toMid, "on the way");
        midDone = true;
      }
      logTo(ls, x);
      // Between a frame's slices only what no later edge changes is kept, up to the last edge.
      if (kd == 5 && ls.size() > 0) sliced->keepTo(&ls, double(ls.lastTime()));
      else sliced->follow(&ls, x);
    }
    logTo(lw, until);
    whole->follow(&lw, until);
    same(*sliced, *whole, "at the end");
  }
}

// The bare relay under 300 kHz at 50 % settles into one of two periodic states, by the coil's
// current it starts from: from rest (Run) 64.8 mW, from a coil at its full current 66.3 mW.
// A click to settings not run before restarts the simulation (on either level of the pin)
// from rest as Run does: the same figures, at the same cost, as the run from Run. A clamp chip
// turned away and back goes on with the run from Run, step for step.
TEST(TrSwitchSim, RestartsReachTheStateOfTheRunFromRun) {
  const double period = 240, high = 120;
  auto syncTo = [&](TrSwitchSim &sim, Board &board, double fromMs, double untilMs) {
    for (double t = fromMs * kMs; t < untilMs * kMs;) {
      const double next = std::min(untilMs * kMs, t + 2 * kMs);
      EdgeLog &log = board.capture->logs[8];
      // The log keeps a little of its past, as the board's does.
      const double first = std::floor(std::max(0.0, t - 2 * kMs) / period) * period;
      log.clear(false);
      for (double m = first; m < next + period; m += period) {
        log.add(int64_t(m + period - high), true, 3);
        log.add(int64_t(m + period), false, 3);
      }
      board.time = int64_t(next);
      sim.sync(board);
      t = next;
    }
  };
  SignalGen gen;
  TrBench rb = benchOf(TrMode::relay, [](TrBench &x) { x.clamp = TrClamp::none; });
  // Restarts where the pin is high and where it is low, at odd ticks.
  for (double odd : {0.0, 130.0, 17.0}) {
    SCOPED_TRACE(odd);
    const double at = 20 + odd / kMs;
    Board ref(gen, Stand::trSwitch);
    TrSwitchSim fromRun(rb);
    syncTo(fromRun, ref, 0, at + 40);
    for (bool away : {false, true}) {
      SCOPED_TRACE(away ? "away and back" : "new settings");
      Board board(gen, Stand::trSwitch);
      TrBench b = rb;
      if (!away) b.clamp = TrClamp::diode;
      TrSwitchSim clicked(b);
      syncTo(clicked, board, 0, 19);
      if (away) {
        b.clamp = TrClamp::diode;
        b.changed();
        syncTo(clicked, board, 19, 19.5);
      }
      b.clamp = TrClamp::none;
      b.changed();
      syncTo(clicked, board, 19.5, at);
      ASSERT_EQ(clicked.t, 20 * kMs + odd);
      syncTo(clicked, board, at, at + 40);
      sameReadouts(clicked.stats(), fromRun.stats());
      EXPECT_NEAR(clicked.stats().pAvg, fromRun.stats().pAvg, 0.002 * fromRun.stats().pAvg);
      if (away) {
        EXPECT_EQ(clicked.steps, fromRun.steps);
        EXPECT_EQ(clicked.replayed, fromRun.replayed);
        EXPECT_EQ(clicked.stats().pAvg, fromRun.stats().pAvg);
        EXPECT_EQ(clicked.nodeVolts(201, (at + 1) * kMs), fromRun.nodeVolts(201, (at + 1) * kMs));
      } else {
        EXPECT_LT(double(clicked.steps - clicked.replayed), 1.5 * double(fromRun.steps - fromRun.replayed));
      }
    }
  }
}

// Under a PWM of a few hundred kilohertz a motor's stretches come in several forms from starts
// well within the replay tolerance of each other: the adaptive step rejects a step in one and
// accepts it in the next (at 200 kHz the off-stretches cycle through four forms, one 8 % below
// the others in switch energy, 14 periods a cycle). Replays of two records held one form for
// hundreds of periods and led the motor into a state of its own (3.66 W, 1020 rpm where solving
// reads 3.51 W, 985 rpm). Started where the forms mix, the fast path reads as every step solved
// on the panel's digits; the second start leaves a single solved stretch agreeing with its
// record, and only a run of them finds the other forms.
TEST(TrSwitchSim, StretchesOfManyFormsReadAsSolved) {
  struct Case {
    double period, high, untilMs;
    double speed, current;  // the motor's start (rad/s, A)
  } cases[] = {{360, 180, 100, 104.5, 1.003}, {360, 180, 100, 103.6, 1.003}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "period " << k.period << " speed " << k.speed);
    TrBench bf = exampleBench("tr_motor_10k"), bs = bf;
    TrSwitchSim fast(bf), solved(bs);
    solved.replay = false;
    for (TrSwitchSim *s : {&fast, &solved}) {
      s->circuit->c.x[size_t(s->circuit->speedUnknown)] = k.speed;
      s->circuit->c.x[size_t(s->circuit->iUnknown)] = k.current;
    }
    followPwm(fast, k.period, k.high, k.untilMs);
    followPwm(solved, k.period, k.high, k.untilMs);
    const TrStats f = fast.stats(), s = solved.stats();
    EXPECT_EQ(formatSi("W", f.pAvg), formatSi("W", s.pAvg));
    EXPECT_EQ(formatSi("A", f.iAvg), formatSi("A", s.iAvg));
    EXPECT_EQ(formatSi("A", f.iPeak), formatSi("A", s.iPeak));
    EXPECT_EQ(formatSi("V", f.vPeak), formatSi("V", s.vPeak));
    EXPECT_EQ(formatSi("W", f.pClamp), formatSi("W", s.pClamp));
    for (size_t r = 0; r < 4; ++r) EXPECT_NEAR(f.shares[r], s.shares[r], 0.005) << r;
    EXPECT_NEAR(fast.circuit->motorSpeed(), solved.circuit->motorSpeed(), 0.05);
    // Still far cheaper than solving.
    EXPECT_LT(double(fast.steps - fast.replayed), 0.5 * double(solved.steps));
  }
}

// Every step solved is the reference the fast paths are held to, and the fast path itself
// reads its records: a change that only makes solving cheaper leaves every sample, figure and
// state of either the same to the bit. The digests are those of every step's samples (the
// ring holds them all) and the run's end, solved and fast.
TEST(TrSwitchSim, SolvingCheaperLeavesEveryStepTheSameToTheBit) {
  struct Case {
    const char *example;
    double period, high, untilMs;
    uint64_t solved, fast;
    double speed = 0, current = 0;  // a motor's start, near where it settles (0: from rest)
  } cases[] = {
      {"tr_motor_10k", 360, 180, 4, 0x72c13f6aa569d8a1ull, 0x48443b80a9afa852ull, 104.5, 1.003},
      {"tr_motor_10k", 7200, 3600, 20, 0xecdc733065240e9cull, 0x040a57122a1febe8ull, 99, 1.0},
      {"tr_motor_10k", 7200, 3600, 12, 0x02a0db8f9c647cf2ull, 0x02a0db8f9c647cf2ull},
      {"tr_motor_10k", 360, 180, 2, 0xc806b44877ee31fdull, 0xc806b44877ee31fdull},
      {"tr_motor_1k", 72000, 70000, 8, 0x1a75bbcc7deb500cull, 0x1a75bbcc7deb500cull},
      {"tr_relay_diode", 14400, 7200, 6, 0xea2c8c07069cde0eull, 0xcab73d248214f9d8ull},
      {"tr_relay_bare", 1440, 700, 3, 0xf6f16b3527e21b90ull, 0x7cc50bbbb1581297ull},
      {"tr_npn_sat", 36000, 18000, 3, 0x935bf8c67fd8f49cull, 0x5537c33c7965d29aull},
      {"tr_mos_std", 7200, 3000, 3, 0x8148332df4fd4391ull, 0x4853e4f4e2016beaull},
      {"tr_high_npn", 7200, 3600, 3, 0x184429a26c3a5deaull, 0xae3c20b53f7dbb56ull},
      {"tr_od_shift", 720, 360, 2, 0xbc2329d0fa46a658ull, 0x0018abca1ebb2fcdull},
  };
  for (const Case &k : cases)
    for (bool fast : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.example << " period " << k.period << (fast ? " fast" : " solved"));
      TrBench b = exampleBench(k.example);
      TrSwitchSim sim(b);
      sim.replay = sim.bulkPeriods = fast;
      if (k.speed > 0) {
        sim.circuit->c.x[size_t(sim.circuit->speedUnknown)] = k.speed;
        sim.circuit->c.x[size_t(sim.circuit->iUnknown)] = k.current;
      }
      followPwm(sim, k.period, k.high, k.untilMs);
      uint64_t h = 1469598103934665603ull;
      auto mix = [&h](double v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) h = (h ^ ((u >> (8 * i)) & 0xff)) * 1099511628211ull;
      };
      ASSERT_LT(sim.steps, TrSwitchSim::kRing);
      for (int age = 0; age < sim.used; ++age) {
        const size_t i = size_t((sim.start + age) % TrSwitchSim::kRing);
        mix(sim.times[i]);
        // Ring 3 is written only where the circuit has an auxiliary node.
        for (int r = 0; r < (sim.circuit->nAux >= 0 ? 4 : 3); ++r) mix(sim.rings[size_t(r)][i]);
      }
      for (double v : sim.circuit->c.x) mix(v);
      const TrStats st = sim.stats();
      for (double v : {st.pAvg, st.iAvg, st.iPeak, st.vPeak, st.eAval, st.pClamp, st.shares[0], st.shares[1], st.shares[2]})
        mix(v);
      mix(double(sim.steps));
      mix(double(sim.replayed));
      if (getenv("DIGESTS"))
        std::printf("%s %.0f %s: 0x%016llxull (%lld steps, %lld replayed)\n", k.example, k.period, fast ? "fast" : "solved",
                    (unsigned long long)h, (long long)sim.steps, (long long)sim.replayed);
      EXPECT_EQ(h, fast ? k.fast : k.solved);
    }
}

// A circuit has one settled state: every step solved, a run whose coil current or motor
// speed was nudged settles into the very periods of the run left alone, to rounding (the
// state at the end and the last millisecond's figures). Under a fast PWM the step pattern
// used to depend on the state, and each pattern settled at its own figures: a relay at
// 1.5 MHz nudged by 0.1 mA stayed 0.1 mA off for good.
TEST(TrSwitchSim, NudgedRunsSettleWhereTheRunLeftAloneDoes) {
  struct Case {
    const char *id;
    double period, high, di, dw;
    double rg = 0;  // the gate resistor (0: the example's)
  } cases[] = {{"tr_relay_diode", 48, 24, 1e-4, 0},
               {"tr_relay_diode", 48, 24, -5e-5, 0, 1000},
               {"tr_relay_diode", 72, 18, 3e-5, 0}};
  constexpr double kNudgeMs = 2, kUntilMs = 12;
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " period " << k.period << " high " << k.high << " nudge " << k.di);
    TrBench b = exampleBench(k.id);
    if (k.rg > 0) b.rg = k.rg;
    TrBench bn = b;
    TrSwitchSim alone(b), nudged(bn);
    for (TrSwitchSim *s : {&alone, &nudged}) {
      s->replay = s->bulkPeriods = false;
      followPwm(*s, k.period, k.high, kNudgeMs);
    }
    nudged.circuit->c.x[size_t(nudged.circuit->iUnknown)] += k.di;
    if (nudged.circuit->speedUnknown >= 0) nudged.circuit->c.x[size_t(nudged.circuit->speedUnknown)] += k.dw;
    followPwm(alone, k.period, k.high, kUntilMs);
    followPwm(nudged, k.period, k.high, kUntilMs);
    for (int u = 3; u < alone.circuit->c.count; ++u)
      EXPECT_NEAR(nudged.circuit->volts(u), alone.circuit->volts(u), 1e-6 * std::fabs(alone.circuit->volts(u)) + 1e-9) << u;
    const Bucket &a = alone.bucketsNow()[size_t((int64_t(kUntilMs) - 1) % TrSwitchSim::kBuckets)];
    const Bucket &n = nudged.bucketsNow()[size_t((int64_t(kUntilMs) - 1) % TrSwitchSim::kBuckets)];
    EXPECT_NEAR(n.energy, a.energy, 1e-6 * a.energy);
    EXPECT_NEAR(n.charge, a.charge, 1e-6 * a.charge);
  }
}

// Every step solved, nudged (not run by default): the example EX (tr_relay_diode) under a PWM
// of PERIOD ticks, HIGH of them high (48, 24: 1.5 MHz), run from rest to AT ms, its coil
// current moved by DI amperes and a motor's speed by DW rad/s there, then on to UNTIL ms;
// the figures at UNTIL (every 10 ms after AT with EVERY), as numbers and as the panel shows
// them, left alone and nudged. NUDGES="di:dw,…" runs several nudges after the one left alone;
// RG sets the gate resistor, CLAMP the clamp (0 none, 1 diode, 2 zener), TOL the tolerances'
// scale (0.1: a finer reference), FAST=1 takes the fast path instead. A shortcut is held to
// this path, and a circuit has one settled state: every nudge must settle where the run left
// alone does.
TEST(TrSwitchSim, DISABLED_EveryStepSolvedNudged) {
  const char *id = getenv("EX") ? getenv("EX") : "tr_relay_diode";
  const double period = getenv("PERIOD") ? atof(getenv("PERIOD")) : 48, high = getenv("HIGH") ? atof(getenv("HIGH")) : 24;
  const double at = getenv("AT") ? atof(getenv("AT")) : 40, until = getenv("UNTIL") ? atof(getenv("UNTIL")) : 100;
  // NUDGES: "di:dw,di:dw,…" (coil or motor current in A, speed in rad/s); else DI and DW.
  std::vector<std::pair<double, double>> nudges{{0, 0}};
  if (const char *list = getenv("NUDGES")) {
    for (const char *p = list; *p;) {
      char *end = nullptr;
      const double di = strtod(p, &end);
      const double dw = *end == ':' ? strtod(end + 1, &end) : 0;
      nudges.push_back({di, dw});
      p = *end == ',' ? end + 1 : end;
    }
  } else {
    nudges.push_back({getenv("DI") ? atof(getenv("DI")) : 3e-5, getenv("DW") ? atof(getenv("DW")) : 0});
  }
  const bool every = getenv("EVERY") != nullptr;
  for (auto [di, dw] : nudges) {
    TrBench b = exampleBench(id);
    if (getenv("RG")) b.rg = atof(getenv("RG"));
    if (getenv("CLAMP")) b.clamp = TrClamp(atoi(getenv("CLAMP")));
    TrSwitchSim sim(b);
    if (getenv("TOL")) sim.tolerance = atof(getenv("TOL"));
    sim.replay = sim.bulkPeriods = getenv("FAST") != nullptr;
    followPwm(sim, period, high, at);
    sim.circuit->c.x[size_t(sim.circuit->iUnknown)] += di;
    if (sim.circuit->speedUnknown >= 0) sim.circuit->c.x[size_t(sim.circuit->speedUnknown)] += dw;
    for (double t = at + 10; t <= until; t += 10) {
      followPwm(sim, period, high, t);
      if (!every && t + 10 <= until) continue;
      const TrStats st = sim.stats();
      std::printf("nudge %g:%g t %.0f p %.6g i %.6g pk %.6g vpk %.6g clamp %.6g speed %.6g steps %lld | %s %s %s %s %s %.0f\n", di,
                  dw, t, st.pAvg, st.iAvg, st.iPeak, st.vPeak, st.pClamp, sim.circuit->motorSpeed(), (long long)sim.steps,
                  formatSi("W", st.pAvg).c_str(), formatSi("A", st.iAvg).c_str(), formatSi("A", st.iPeak).c_str(),
                  formatSi("V", st.vPeak).c_str(), formatSi("W", st.pClamp).c_str(),
                  sim.circuit->motorSpeed() * 60 / (2 * M_PI));
    }
  }
}

// The panel's figures against a finer reference (not run by default). Each case runs from a
// restart with the pin low under a PWM of PERIOD ticks, HIGH of them high, to UNTIL ms: once as
// the panel runs it (replays, periods at once, the usual tolerance) and once with every step
// solved at REF_TOL (0.03) of the tolerances and of the shortest step (REF_FLOOR). Prints both as the panel shows them, and marks a
// figure whose text differs (by more than one unit of its last digit: "!!"). The cases: relay
// and motor at rates from 10 kHz to 2 MHz, duties 3–97 %, every clamp, Rg 10 Ω–10 kΩ; N random
// ones from SEED, or the list CASES="mode:clamp:rg:period:high:until;…" (mode 2 relay,
// 3 motor; a PWM's period and high time in ticks, the run in ms). SHARD=i/k runs every k-th
// case from i. PANEL_TOL scales the panel's tolerance, PANEL_PLAIN=1 solves its every step;
// to find which quantity's error a figure rests on, PANEL_SCALES="g:d:i:w" scales the
// tolerance of the gate, the drain, the coil's or motor's current and the speed each (0.3 on
// one of them at a time), PANEL_LEAST the shortest step of a circuit with a coil, PANEL_FLOOR
// the step after an edge and the one forced through;
// PANEL_ONLY=1 runs the panel alone; RAW=1 prints the figures in full, DUMP=1 the last
// period's samples of both runs.
TEST(TrSwitchSim, DISABLED_PanelAgainstAFineReference) {
  struct Case {
    int mode, clamp;
    double rg, period, high, until;
  };
  std::vector<Case> cases;
  if (const char *list = getenv("CASES")) {
    for (const char *p = list; *p;) {
      Case k{};
      char *end = nullptr;
      k.mode = int(strtol(p, &end, 10));
      k.clamp = int(strtol(end + 1, &end, 10));
      k.rg = strtod(end + 1, &end);
      k.period = strtod(end + 1, &end);
      k.high = strtod(end + 1, &end);
      k.until = strtod(end + 1, &end);
      cases.push_back(k);
      p = *end == ';' ? end + 1 : end;
    }
  } else {
    std::mt19937 rng(getenv("SEED") ? unsigned(atoi(getenv("SEED"))) : 1u);
    const int n = getenv("N") ? atoi(getenv("N")) : 24;
    const double rgs[] = {10, 100, 1000, 10000};
    const double dutyLo = getenv("DUTY_LO") ? atof(getenv("DUTY_LO")) : 0.03;
    const double dutyHi = getenv("DUTY_HI") ? atof(getenv("DUTY_HI")) : 0.97;
    for (int i = 0; i < n; ++i) {
      Case k{};
      k.mode = rng() % 2 ? 3 : 2;
      k.clamp = int(rng() % 3);
      k.rg = rgs[rng() % 4];
      const double rate = 1e4 * std::pow(200.0, std::uniform_real_distribution<double>(0, 1)(rng));
      k.period = std::round(7.2e7 / rate);
      const double duty = std::uniform_real_distribution<double>(dutyLo, dutyHi)(rng);
      k.high = std::clamp(std::round(k.period * duty), 1.0, k.period - 1);
      k.until = k.mode == 3 ? 100 : 30;
      cases.push_back(k);
    }
  }
  int shard = 0, shards = 1;
  if (const char *s = getenv("SHARD")) sscanf(s, "%d/%d", &shard, &shards);
  const double refTol = getenv("REF_TOL") ? atof(getenv("REF_TOL")) : 0.03;
  // The reference's shortest step scales with its tolerance: held at the panel's 2 ns, the
  // steps across a fast drain fall kept their error whatever the tolerance (a relay at
  // 1.18 MHz, 11 %: 225 µA at 3 % of the tolerance and at 0.3 %, 231 with the floor scaled;
  // the circuit, stepped elsewhere at 1 ns at most, 234).
  const double refFloor = getenv("REF_FLOOR") ? atof(getenv("REF_FLOOR")) : refTol;
  int differ = 0, far = 0;
  for (size_t i = size_t(shard); i < cases.size(); i += size_t(shards)) {
    const Case &k = cases[i];
    std::array<std::vector<std::string>, 2> shown;
    std::array<std::vector<double>, 2> raw;
    std::array<int64_t, 2> steps{};
    const bool panelOnly = getenv("PANEL_ONLY") != nullptr;
    for (int ref : {0, 1}) {
      if (ref && panelOnly) break;
      TrBench b = benchOf(TrMode(k.mode), [&](TrBench &x) {
        x.clamp = TrClamp(k.clamp);
        x.rg = k.rg;
      });
      TrSwitchSim sim(b);
      if (ref) {
        sim.replay = sim.bulkPeriods = false;
        sim.tolerance = refTol;
        sim.floorScale = refFloor;
      } else {
        if (getenv("PANEL_TOL")) sim.tolerance = atof(getenv("PANEL_TOL"));
        if (getenv("PANEL_PLAIN")) sim.replay = sim.bulkPeriods = false;
        if (const char *list = getenv("PANEL_SCALES")) {
          sim.unknownTolerance.assign(3, 1.0);
          for (const char *p = list; *p;) {
            char *end = nullptr;
            sim.unknownTolerance.push_back(strtod(p, &end));
            if (end == p) break;
            p = *end == ':' ? end + 1 : end;
          }
        }
        if (getenv("PANEL_LEAST")) sim.leastScale = atof(getenv("PANEL_LEAST"));
        if (getenv("PANEL_FLOOR")) sim.floorScale = atof(getenv("PANEL_FLOOR"));
      }
      followPwm(sim, k.period, k.high, k.until);
      const TrStats st = sim.stats();
      const double rpm = sim.circuit->motorSpeed() * 60 / (2 * M_PI);
      auto fl = [](double x, double r) { return x < r ? 0.0 : x; };
      raw[size_t(ref)] = {fl(st.pAvg, 1e-6), st.iAvg, st.iPeak, st.vPeak, fl(st.eAval, 1e-9), fl(st.pClamp, 1e-6), rpm, 0};
      for (int r = 0; r < 4; ++r) raw[size_t(ref)].push_back(st.shares[size_t(r)]);
      auto &s = shown[size_t(ref)];
      s = {formatSi("W", raw[size_t(ref)][0]), formatSi("A", st.iAvg), formatSi("A", st.iPeak), formatSi("V", st.vPeak),
           formatSi("J", raw[size_t(ref)][4]), formatSi("W", raw[size_t(ref)][5]), std::to_string(std::llround(rpm))};
      std::string shares;
      for (int r = 0; r < 4; ++r)
        if (st.shares[size_t(r)] >= 0.005) shares += std::to_string(r) + ":" + std::to_string(std::llround(st.shares[size_t(r)] * 100)) + " ";
      s.push_back(shares);
      steps[size_t(ref)] = sim.steps;
      if (getenv("RAW"))
        std::printf("%s P %.6g I %.6g Ipk %.6g Vpk %.6g Pcl %.6g rpm %.6g\n", ref ? "ref" : "pan", st.pAvg, st.iAvg, st.iPeak,
                    st.vPeak, st.pClamp, rpm);
      const double dumpFrom = k.until * kMs - k.period * (getenv("DUMP_PERIODS") ? atof(getenv("DUMP_PERIODS")) : 1);
      if (getenv("DUMP"))
        for (auto &x : samples(sim, 1, dumpFrom, 1e300))
          std::printf("%s %.3f D %.5f G %.5f I %.7g\n", ref ? "ref" : "pan", x.t - dumpFrom, x.v,
                      sim.nodeVolts(200, x.t), sim.nodeVolts(202, x.t) / (k.mode == 2 ? 100 : 1));
    }
    if (panelOnly) {
      std::printf("%d:%d:%g:%g:%g:%g | %s %s/%s %s %s %s %s %s| steps %lld\n", k.mode, k.clamp, k.rg, k.period, k.high,
                  k.until, shown[0][0].c_str(), shown[0][1].c_str(), shown[0][2].c_str(), shown[0][3].c_str(),
                  shown[0][4].c_str(), shown[0][5].c_str(), k.mode == 3 ? shown[0][6].c_str() : "-", shown[0][7].c_str(),
                  (long long)steps[0]);
      std::fflush(stdout);
      continue;
    }
    std::string marks;
    const char *names[] = {"P", "Iavg", "Ipk", "Vpk", "Eav", "Pcl", "rpm", "state"};
    for (size_t f = 0; f < shown[0].size(); ++f) {
      if (k.mode != 3 && f == 6) continue;
      if (shown[0][f] == shown[1][f]) continue;
      bool beyond = false;
      if (f == 7) {
        for (int r = 0; r < 4; ++r) beyond |= std::fabs(raw[0][size_t(8 + r)] - raw[1][size_t(8 + r)]) > 0.015;
      } else {
        const double want = raw[1][f], got = raw[0][f];
        const double unit = f == 6 ? 1 : want == 0 ? 1e-12 : std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 2);
        beyond = std::fabs(got - want) > 1.5 * unit;
      }
      marks += std::string(" ") + names[f] + (beyond ? "!!" : "!");
      ++differ;
      far += beyond;
    }
    std::printf("%s%d:%d:%g:%g:%g:%g  %.0fkHz %.0f%% | %s %s/%s %s %s %s %s %s| ref %s %s/%s %s %s %s %s %s| steps %lld/%lld%s\n",
                marks.empty() ? "   " : "## ", k.mode, k.clamp, k.rg, k.period, k.high, k.until, 7.2e4 / k.period,
                100 * k.high / k.period, shown[0][0].c_str(), shown[0][1].c_str(), shown[0][2].c_str(), shown[0][3].c_str(),
                shown[0][4].c_str(), shown[0][5].c_str(), k.mode == 3 ? shown[0][6].c_str() : "-", shown[0][7].c_str(),
                shown[1][0].c_str(), shown[1][1].c_str(), shown[1][2].c_str(), shown[1][3].c_str(), shown[1][4].c_str(),
                shown[1][5].c_str(), k.mode == 3 ? shown[1][6].c_str() : "-", shown[1][7].c_str(), (long long)steps[0],
                (long long)steps[1], marks.c_str());
    std::fflush(stdout);
  }
  std::printf("figures differing: %d, by more than a unit: %d\n", differ, far);
}
