#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "board/signal_gen.h"

using namespace sandbox;

namespace {
constexpr double kMs = 72'000;
}

TEST(SignalGen, Defaults) {
  SignalGen g;
  auto &c1 = g.channels[0], &c2 = g.channels[1];
  EXPECT_FALSE(c1.on);
  EXPECT_FALSE(c2.on);
  EXPECT_EQ(c1.wave, GenWave::square);
  EXPECT_EQ(c1.freq, 1000);
  EXPECT_EQ(c1.amp, 3.3);
  EXPECT_EQ(c1.offset, 1.65);
  EXPECT_EQ(c2.wave, GenWave::pulse);
  EXPECT_EQ(c2.freq, 100);
  EXPECT_EQ(c2.width, 0.0003);
  EXPECT_FALSE(c1.logicAt(0).has_value());
  EXPECT_EQ(c1.pinVolts(10), 0);
}

TEST(SignalGen, SquareLevelsAndLoad) {
  GenChannel c;
  c.on = true;
  EXPECT_NEAR(c.openVolts(0.25 * kMs), 3.3, 1e-12);
  EXPECT_NEAR(c.openVolts(0.75 * kMs), 0, 1e-12);
  EXPECT_EQ(c.logicAt(0.25 * kMs), true);
  EXPECT_EQ(c.logicAt(0.75 * kMs), false);
  c.highZ = false;
  EXPECT_NEAR(c.openVolts(0.25 * kMs), 6.6, 1e-12);
  EXPECT_NEAR(c.pinVolts(0.25 * kMs), 3.9, 1e-12);
  auto [lo, hi] = c.range();
  EXPECT_NEAR(lo, 0, 1e-12);
  EXPECT_NEAR(hi, 6.6, 1e-12);
}

TEST(SignalGen, EdgeWidths) {
  // The rising edge takes min(1 % of the period, 0.576 ticks).
  struct Case { double f; double g; } cases[] = {{1000, 0.576}, {100e3, 0.576}, {10e6, 0.072}};
  for (auto c : cases) {
    GenChannel ch;
    ch.freq = c.f;
    double P = 72e6 / c.f;
    double half = c.g / 2;
    EXPECT_NEAR(ch.shapeAt(half), 0, 1e-6) << c.f;
    EXPECT_NEAR(ch.shapeAt(c.g + 1e-9 * P), 1, 1e-6) << c.f;
  }
}

TEST(SignalGen, DcInsideBandReadsHigh) {
  GenChannel c;
  c.on = true;
  c.amp = 0;
  c.offset = 1.6;
  EXPECT_EQ(c.logicAt(12345), true);
  c.offset = 1.55;
  EXPECT_EQ(c.logicAt(12345), false);
}

// Inside the hysteresis band the level is the one last decided, looked for up to 256 steps
// back; a low AM envelope that keeps the whole look-back in the band is answered without the
// search, and must answer as the search does, at every depth, load, offset and envelope phase.
TEST(SignalGen, AmInsideTheBandDecidesAsTheSearch) {
  const auto searched = [](const GenChannel &c, double t) {  // an AM period is the carrier's
    const double v = c.pinVolts(t);
    if (v >= 1.7) return true;
    if (v <= 1.5) return false;
    const double h = std::clamp(72e6 / c.freq / 128, 1.0, 72.0);
    for (int i = 1; i <= 256; ++i) {
      const double w = std::clamp(c.openVolts(t - i * h), -0.6, 3.9);
      if (w >= 1.7) return true;
      if (w <= 1.5) return false;
    }
    return v >= 1.6;
  };
  struct Case {
    double freq, modFreq, depth, amp, offset;
    bool highZ;
    GenWave wave;
    double fromMs = 0;  // where the 20 ms looked at start: near an envelope's low the wave barely leaves the band
  } cases[] = {{5000, 200, 100, 3.3, 1.65, true, GenWave::sine},  {5000, 200, 100, 3.3, 1.6, true, GenWave::square},
               {20000, 50, 80, 2.0, 1.62, true, GenWave::sine},   {1000, 200, 120, 3.3, 1.58, true, GenWave::ramp},
               {5000, 1000, 100, 1.6, 0.8, false, GenWave::sine}, {5000, 200, 100, 0.3, 1.6, true, GenWave::pulse},
               // gen_am's ramp through its envelope's low, and on the way down to it
               {1100, 2, 100, 3.6, 1.55, true, GenWave::ramp, 362},
               {1100, 2, 100, 3.6, 1.55, true, GenWave::ramp, 330},
               {3000, 20, 100, -1.0, 1.6, true, GenWave::sine, 31},
               {2000, 40, 150, 0.5, 1.61, true, GenWave::square, 12},
               {800, 5, 100, 3.3, 1.52, true, GenWave::ramp, 140}};
  for (const Case &k : cases) {
    GenChannel c;
    c.on = true;
    c.mode = GenMode::mod;
    c.modType = ModType::am;
    c.modShape = ModShape::sine;
    c.freq = k.freq;
    c.modFreq = k.modFreq;
    c.amDepth = k.depth;
    c.amp = k.amp;
    c.offset = k.offset;
    c.highZ = k.highZ;
    c.wave = k.wave;
    int inBand = 0;
    for (double t = k.fromMs * kMs; t < (k.fromMs + 20) * kMs; t += 1439.7) {
      const double v = c.pinVolts(t);
      inBand += v > 1.5 && v < 1.7;
      ASSERT_EQ(c.logicAt(t), searched(c, t)) << k.freq << " " << k.depth << " at " << t;
    }
    EXPECT_GT(inBand, 0) << k.freq << " " << k.depth;
  }
}

TEST(SignalGen, Bursts) {
  GenChannel c;
  c.on = true;
  c.mode = GenMode::burst;
  c.burstPeriod = 0.2;
  EXPECT_TRUE(c.phaseAt(0.1 * kMs).has_value());
  EXPECT_TRUE(c.phaseAt(4.9 * kMs).has_value());
  EXPECT_FALSE(c.phaseAt(5.1 * kMs).has_value());
  EXPECT_EQ(c.shapeAt(100 * kMs), -1);  // idle level bottom
  EXPECT_TRUE(c.phaseAt(200.5 * kMs).has_value());
  c.burstPeriod = 0.001;  // shorter than five cycles: back to back
  EXPECT_TRUE(c.phaseAt(5.5 * kMs).has_value());
  // Manual: nothing before a trigger; a trigger while off does nothing.
  c.burstSource = BurstSource::manual;
  EXPECT_FALSE(c.phaseAt(1 * kMs).has_value());
  c.on = false;
  c.trigger(100);
  EXPECT_FALSE(c.trigAt.has_value());
  c.on = true;
  c.trigger(100);
  EXPECT_TRUE(c.phaseAt(101).has_value());
  // Gated: the period in progress finishes after the gate closes.
  c.burstType = BurstType::gated;
  c.setGate(0, true);
  c.setGate(static_cast<int64_t>(1.5 * kMs), false);
  EXPECT_TRUE(c.phaseAt(1.9 * kMs).has_value());
  EXPECT_FALSE(c.phaseAt(2.1 * kMs).has_value());
}

TEST(SignalGen, AmplitudeModulation) {
  GenChannel c;
  c.wave = GenWave::sine;
  c.mode = GenMode::mod;
  c.amDepth = 0;
  EXPECT_NEAR(c.envAt(123), 0.5, 1e-12);
  c.amDepth = 100;
  // Sine modulation at 100 Hz reaches zero envelope at three quarters of its period.
  EXPECT_NEAR(c.envAt(0.0075 * 72e6), 0, 1e-9);
}

TEST(SignalGen, SweepSyncAndRetune) {
  GenChannel c;
  c.on = true;
  c.sync = true;
  c.mode = GenMode::sweep;
  c.sweepStart = 200;
  c.sweepStop = 2000;
  c.sweepTime = 0.02;
  EXPECT_EQ(c.syncVolts(5 * kMs), 3.3);
  EXPECT_EQ(c.syncVolts(15 * kMs), 0);
  EXPECT_EQ(c.syncVolts(25 * kMs), 3.3);
  c.retune(500);
  c.retune(500);
  EXPECT_NEAR(c.phaseOffset, 0.763932, 1e-12);
  SignalGen g;
  g.channels[0].phaseOffset = 0.3;
  g.alignPhase();
  EXPECT_EQ(g.channels[0].phaseOffset, 0);
}

// levelHoldsThrough promises a level over a stretch of ticks: every tick of it reads the
// level of its first, the promise ends within a few ticks of the edge it stops short of,
// and settings it cannot vouch for get no promise.
TEST(SignalGen, LevelHoldsThroughKeepsItsPromise) {
  struct Case {
    const char *name;
    std::function<void(GenChannel &)> set;
    bool promises;
    double from = 0;  // the first tick looked at: a phase of many cycles rounds coarser
  };
  const std::vector<Case> cases = {
      {"square 1237.3 Hz, phase 77°, retuned",
       [](GenChannel &c) {
         c.freq = 1237.3;
         c.phase = 77;
         c.retune(1237.3);
       },
       true},
      {"square, duty 3 %", [](GenChannel &c) { c.duty = 3; }, true},
      {"pulse 20 µs at 3 kHz, 50 Ω load",
       [](GenChannel &c) {
         c.wave = GenWave::pulse;
         c.freq = 3000;
         c.width = 20e-6;
         c.highZ = false;
         c.amp = 1.6;
         c.offset = 0.8;
       },
       true},
      {"linear sweep up",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepStart = 200;
         c.sweepStop = 2000;
         c.sweepTime = 0.02;
       },
       true},
      {"linear sweep down, duty 30 %",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepStart = 9000;
         c.sweepStop = 300;
         c.sweepTime = 0.013;
         c.duty = 30;
       },
       true},
      {"log sweep up, phase 200°",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepType = SweepType::log;
         c.sweepStart = 500;
         c.sweepStop = 20000;
         c.sweepTime = 0.01;
         c.phase = 200;
       },
       true},
      {"log sweep down",
       [](GenChannel &c) {
         c.mode = GenMode::sweep;
         c.sweepType = SweepType::log;
         c.sweepStart = 20000;
         c.sweepStop = 700;
         c.sweepTime = 0.007;
       },
       true},
      {"plateaus inside the hysteresis band", [](GenChannel &c) { c.amp = 0.06; }, false},
      {"sine", [](GenChannel &c) { c.wave = GenWave::sine; }, false},
      {"bursts of five every 100 ms: the idle level", [](GenChannel &c) { c.mode = GenMode::burst; }, true},
      {"a gated square, the gate opened twice",
       [](GenChannel &c) {
         c.mode = GenMode::burst;
         c.burstType = BurstType::gated;
         c.setGate(3 * kMs, true);
         c.setGate(7 * kMs, false);
         c.setGate(26 * kMs, true);
         c.setGate(31 * kMs, false);
         c.setGate(45 * kMs, true);
       },
       true},
      {"switched off", [](GenChannel &c) { c.on = false; }, false},
      {"square 10 kHz after 14 s", [](GenChannel &c) { c.freq = 10000; }, true, 14 * 1000 * kMs},
      {"square 10 kHz after 20 s, duty 10 %",
       [](GenChannel &c) {
         c.freq = 10000;
         c.duty = 10;
       },
       true, 20 * 1000 * kMs + 77},
      {"square 1237.3 Hz, phase 77°, retuned, after an hour",
       [](GenChannel &c) {
         c.freq = 1237.3;
         c.phase = 77;
         c.retune(1237.3);
       },
       true, 3600 * 1000 * kMs},
      {"pulse 20 µs at 3 kHz after a day",
       [](GenChannel &c) {
         c.wave = GenWave::pulse;
         c.freq = 3000;
         c.width = 20e-6;
       },
       true, 24 * 3600 * 1000 * kMs + 5},
      {"square 50 kHz after a day", [](GenChannel &c) { c.freq = 50000; }, true, 24 * 3600 * 1000 * kMs},
  };
  for (const Case &k : cases) {
    GenChannel c;
    c.on = true;
    k.set(c);
    auto level = [&](int64_t t) { return c.logicAt(static_cast<double>(t)).value_or(false); };
    int promised = 0;
    const auto t0 = static_cast<int64_t>(k.from);
    for (int64_t t = t0 + 1000; t < t0 + 40 * kMs; t += 13001) {
      const int64_t h = c.levelHoldsThrough(t);
      ASSERT_GE(h, t) << k.name;
      if (h == t) continue;
      ++promised;
      const bool l = level(t);
      // Every tick near both ends, a sample of those between.
      for (int64_t u = t; u <= h; u += (u - t < 2000 || h - u < 2000) ? 1 : 173)
        ASSERT_EQ(level(u), l) << k.name << " from " << t << " at " << u << " through " << h;
      // Short of an edge (not a sweep's restart): the edge is close.
      bool edge = false;
      for (int64_t u = h + 1; u <= h + 8 && !edge; ++u) edge = level(u) != l;
      const double span = c.sweepTime * 72e6;
      const bool restart = c.mode == GenMode::sweep &&
                           std::floor((h + 8) / span) != std::floor(static_cast<double>(h) / span);
      EXPECT_TRUE(edge || restart) << k.name << " from " << t << " through " << h;
    }
    if (k.promises) EXPECT_GT(promised, 60) << k.name;
    else EXPECT_EQ(promised, 0) << k.name;
  }
}

TEST(SignalGen, NoiseIsRepeatableAndBounded) {
  for (double t : {0.0, 35.0, 36.0, 1e9, -500.0}) {
    double a = noise(t);
    EXPECT_EQ(a, noise(t));
    EXPECT_GE(a, -1);
    EXPECT_LE(a, 1);
  }
  EXPECT_EQ(noise(0), noise(35));
}
