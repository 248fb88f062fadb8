#include <gtest/gtest.h>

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

TEST(SignalGen, NoiseIsRepeatableAndBounded) {
  for (double t : {0.0, 35.0, 36.0, 1e9, -500.0}) {
    double a = noise(t);
    EXPECT_EQ(a, noise(t));
    EXPECT_GE(a, -1);
    EXPECT_LE(a, 1);
  }
  EXPECT_EQ(noise(0), noise(35));
}
