// Ready scope and generator settings of the examples.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"

using namespace sandbox;

// The expected indices fit a 1-2-5 series with three steps per decade from 10 ns: eight decades up
// to 1 s make 24, and 0.5 ms is 4 * 3 + 2 = 14. The match is relative: an error of 5e-7 is
// accepted and one of 2e-6 is not. Zero, negative and in-between values give -1.
TEST(ScopePresets, TimeBaseIndexOfATableValue) {
  struct { double s; int idx; } cases[] = {
      {0.0005, 14}, {0.0003, -1}, {1e-8, 0}, {1.0, 24}, {0.0002, 13}, {0.05, 20},
      {0.0005 * (1 + 5e-7), 14}, {0.0005 * (1 + 2e-6), -1}, {0, -1}, {-0.001, -1},
  };
  for (auto &c : cases) EXPECT_EQ(tdivOf(c.s), c.idx) << c.s;
}

TEST(ScopePresets, EveryPresetIsUsableAndNamesAnExample) {
  const auto &m = scopePresets();
  for (const auto &[id, p] : m) {
    // A negative index is what tdivOf returns for a time base outside the table.
    EXPECT_GE(p.tdiv, 0) << id;
    EXPECT_FALSE(p.ru.empty() || p.en.empty()) << id;
  }
  // This list is kept by hand: a new scope example must be added here to have its preset and stand
  // checked.
  const char *scopeStand[] = {"sc_square", "sc_pwm25", "sc_single", "sc_uart55", "sc_two", "gen_freq", "gen_echo",
                              "gen_width", "gen_burst", "sc_jitter", "sc_glitch", "sc_uartdec", "tim_capture",
                              "tim_center", "tim_down_cc", "bus_spi3", "gen_am", "gen_sweep", "gen_gated",
                              "bus_spi", "bus_can"};
  for (const char *id : scopeStand) {
    // Asserted because at() or a null example further on would otherwise end the test less
    // clearly.
    ASSERT_TRUE(m.count(id)) << id;
    const SandboxExample *ex = findExample(id);
    ASSERT_NE(ex, nullptr) << id;
    EXPECT_EQ(ex->stand, Stand::scope) << id;
  }
  for (const char *id : {"gen_am", "gen_sweep", "gen_gated", "bus_spi", "bus_can"})
    EXPECT_TRUE(genExtPresets().count(id)) << id;
  // Together with the five names above, the size means that the set holds exactly those.
  EXPECT_EQ(genExtPresets().size(), 5u);
}

TEST(ScopePresets, GenSweepSetsBothInstruments) {
  Scope scope;
  SignalGen gen;
  gen.channels[1].on = true;  // left over from before: the defaults come back
  scopePresets().at("gen_sweep").apply(scope, gen);
  EXPECT_EQ(scope.channels[0].probe, 16);
  // The second channel watches the generator's sync output and trigSource 1 selects that channel
  // by index, so the picture is triggered by the sync and not by the changing frequency.
  EXPECT_EQ(scope.channels[1].probe, kProbeSync1);
  EXPECT_TRUE(scope.channels[1].on);
  EXPECT_EQ(scope.trigSource, 1);
  EXPECT_TRUE(scope.rising);
  EXPECT_EQ(scope.mode, TrigMode::normal);
  // Index 16 is 2 ms in a 1-2-5 series, so the 0.02 s sweep spans ten divisions.
  EXPECT_EQ(scope.tdiv, 16);
  EXPECT_DOUBLE_EQ(scope.position, 0.01);
  EXPECT_EQ(scope.status, ScopeStatus::wait);
  const GenChannel &c1 = gen.channels[0];
  EXPECT_TRUE(c1.on);
  EXPECT_EQ(c1.wave, GenWave::square);
  EXPECT_EQ(c1.mode, GenMode::sweep);
  EXPECT_EQ(c1.sweepType, SweepType::linear);
  EXPECT_DOUBLE_EQ(c1.sweepStart, 200);
  EXPECT_DOUBLE_EQ(c1.sweepStop, 2000);
  EXPECT_DOUBLE_EQ(c1.sweepTime, 0.02);
  EXPECT_TRUE(c1.sync);
  // The sweep has its own start and stop, and the ordinary frequency keeps its value.
  EXPECT_DOUBLE_EQ(c1.freq, 1000);
  const GenChannel &c2 = gen.channels[1];
  // The channel switched on before the preset is off again, which shows that apply restores the
  // generator as well as the scope.
  EXPECT_FALSE(c2.on);
  EXPECT_EQ(c2.wave, GenWave::pulse);
  EXPECT_DOUBLE_EQ(c2.freq, 100);
  EXPECT_DOUBLE_EQ(c2.width, 0.0003);
}

// The presets are applied to the same scope in turn, so what one leaves behind would show in the
// next. The reset has to come before the preset's own hook; done afterwards, it would wipe the
// timeout trigger and UART decoding that sc_uartdec sets.
TEST(ScopePresets, ApplyResetsTheSecondGroupBeforeTheHook) {
  Scope scope;
  SignalGen gen;
  scopePresets().at("sc_jitter").apply(scope, gen);
  EXPECT_EQ(scope.persist, Persist::infinite);
  scopePresets().at("sc_uartdec").apply(scope, gen);
  EXPECT_EQ(scope.persist, Persist::off);
  EXPECT_EQ(scope.trigType, TrigType::timeout);
  EXPECT_DOUBLE_EQ(scope.timeout, 0.002);
  EXPECT_TRUE(scope.uartDecode);
  EXPECT_EQ(scope.uartSource, 0);
  EXPECT_DOUBLE_EQ(scope.position, -0.008);
  // These settings are disturbed by hand, as a user might do, and the next preset must bring them
  // all back.
  scope.i2cDecode = true;
  scope.acqMode = Acquire::peak;
  scope.running = false;
  scope.channels[0].ac = true;
  scope.channels[1].vdiv = 2;
  scopePresets().at("sc_square").apply(scope, gen);
  EXPECT_EQ(scope.persist, Persist::off);
  EXPECT_EQ(scope.trigType, TrigType::edge);
  EXPECT_FALSE(scope.uartDecode || scope.i2cDecode);
  EXPECT_EQ(scope.acqMode, Acquire::normal);
  EXPECT_TRUE(scope.running);
  // Applying a preset also restarts a stopped scope; here the status is run, where the normal
  // trigger mode of gen_sweep gave wait.
  EXPECT_EQ(scope.status, ScopeStatus::run);
  EXPECT_FALSE(scope.channels[0].ac);
  EXPECT_EQ(scope.channels[1].vdiv, 6);
  EXPECT_DOUBLE_EQ(scope.channels[1].offset, -3.7);
  EXPECT_FALSE(scope.channels[1].on);
  EXPECT_FALSE(gen.channels[0].on);
}

TEST(ScopePresets, GenAmDoesNotRollAtFiftyMillisecondsPerDivision) {
  SignalGen gen;
  Board board(gen, Stand::scope);
  Scope scope;
  scopePresets().at("gen_am").apply(scope, gen);
  EXPECT_EQ(scope.tdiv, 20);
  EXPECT_FALSE(scope.autoRoll);
  // Checked before any acquisition, so it depends on the settings alone; the status is checked
  // again once the board has a long past.
  EXPECT_FALSE(scope.rolling());
  // Twenty seconds of ticks are 1,440,000,000. The product is computed as int and still fits below
  // 2,147,483,647, but 30 s would need a 64-bit operand.
  board.time = 20 * 72'000'000;
  scope.acquire(board);
  EXPECT_NE(scope.status, ScopeStatus::roll);
  const GenChannel &c = gen.channels[0];
  EXPECT_EQ(c.wave, GenWave::ramp);
  EXPECT_DOUBLE_EQ(c.symmetry, 100);
  EXPECT_DOUBLE_EQ(c.freq, 1100);
  EXPECT_DOUBLE_EQ(c.amp, 3.6);
  EXPECT_DOUBLE_EQ(c.offset, 1.55);
  EXPECT_EQ(c.mode, GenMode::mod);
  EXPECT_EQ(c.modType, ModType::am);
  // One modulation period at 2 Hz lasts 0.5 s, ten divisions of 50 ms, hence the slow time base.
  EXPECT_DOUBLE_EQ(c.modFreq, 2);
  EXPECT_DOUBLE_EQ(c.amDepth, 100);
}

TEST(ScopePresets, BandwidthLimitsAreLeftAlone) {
  // The channels get opposite values, and both combinations are tried, so neither a default that
  // happens to match nor a mix-up of the channels can pass.
  for (bool bw : {false, true}) {
    for (const auto &[id, p] : scopePresets()) {
      Scope scope;
      SignalGen gen;
      scope.channels[0].bw = bw;
      scope.channels[1].bw = !bw;
      p.apply(scope, gen);
      EXPECT_EQ(scope.channels[0].bw, bw) << id;
      EXPECT_EQ(scope.channels[1].bw, !bw) << id;
    }
  }
}

TEST(ScopePresets, GeneratorHooks) {
  // gen_burst and gen_gated look alike here, since both use burst mode; the burst type checked
  // further down tells them apart.
  struct { const char *id; GenWave wave; double freq; GenMode mode; } cases[] = {
      {"gen_freq", GenWave::square, 1000, GenMode::cont},  {"gen_echo", GenWave::square, 10000, GenMode::cont},
      {"gen_width", GenWave::pulse, 100, GenMode::cont},   {"gen_burst", GenWave::square, 1000, GenMode::burst},
      {"gen_gated", GenWave::square, 1000, GenMode::burst}, {"tim_capture", GenWave::square, 2000, GenMode::cont},
  };
  for (auto &c : cases) {
    Scope scope;
    SignalGen gen;
    scopePresets().at(c.id).apply(scope, gen);
    const GenChannel &g = gen.channels[0];
    EXPECT_TRUE(g.on) << c.id;
    EXPECT_EQ(g.wave, c.wave) << c.id;
    EXPECT_DOUBLE_EQ(g.freq, c.freq) << c.id;
    EXPECT_EQ(g.mode, c.mode) << c.id;
    EXPECT_FALSE(gen.channels[1].on) << c.id;
  }
  // From here on one generator is reused on purpose: genGated must replace the cycle-counted type
  // left by genBurst, and the presets after it must clear what they do not set.
  SignalGen gen;
  genBurst(gen);
  // Five cycles at the 1000 Hz of gen_burst last 5 ms, repeated every 200 ms.
  EXPECT_EQ(gen.channels[0].burstCycles, 5);
  EXPECT_DOUBLE_EQ(gen.channels[0].burstPeriod, 0.2);
  EXPECT_EQ(gen.channels[0].burstType, BurstType::nCycle);
  genGated(gen);
  EXPECT_EQ(gen.channels[0].burstType, BurstType::gated);
  Scope scope;
  scopePresets().at("tim_capture").apply(scope, gen);
  EXPECT_DOUBLE_EQ(gen.channels[0].duty, 30);
  scopePresets().at("sc_two").apply(scope, gen);
  EXPECT_TRUE(scope.cursors);
  EXPECT_DOUBLE_EQ(scope.cursorA, 2);
  EXPECT_DOUBLE_EQ(scope.cursorB, 4.5);
  // sc_two does not use the generator, so the output left on by tim_capture must be off again.
  EXPECT_FALSE(gen.channels[0].on);
  scopePresets().at("sc_glitch").apply(scope, gen);
  EXPECT_EQ(scope.trigType, TrigType::pulse);
  EXPECT_EQ(scope.pulseCond, PulseCond::less);
  EXPECT_DOUBLE_EQ(scope.pulseWidth, 1e-5);
  // The cursors shown by sc_two are hidden again, and cursor A returns from 2 to 3.
  EXPECT_FALSE(scope.cursors);
  EXPECT_DOUBLE_EQ(scope.cursorA, 3);
}
