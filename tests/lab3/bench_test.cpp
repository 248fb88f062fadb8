/*
 * Checks that the bench settings, one object for the I2C bus and one for the ADC, belong to the
 * session and outlive the boards that use them. Some tests drive a SandboxSession directly,
 * choosing a stand and then applying an example; others go through frame::prepare, which takes
 * stand, example and overrides together and reports failure as text. Results are read back from
 * the bench, the scope or the I2C peripheral of the current board. Order matters, because a stand
 * change can move the scope probes and an example can overwrite settings made before it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/periph_adc.h"
#include "board/periph_i2c.h"
#include "lab/lab3_bench.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox {
namespace {

// Looks the peripheral up on the session's current board at every call, so call it again after a
// stand change instead of keeping the pointer. The cast gives null when the board has no such
// peripheral.
I2cPeriph *i2cOf(SandboxSession &s) { return dynamic_cast<I2cPeriph *>(s.board->periph(Periph::i2c)); }

TEST(Lab3Bench, NewBenchHoldsTheDefaults) {
  Lab3Bench b;
  EXPECT_EQ(b.i2c->pullIdx, 2);
  EXPECT_EQ(b.i2c->capIdx, 0);
  EXPECT_FALSE(b.i2c->stuck);
  EXPECT_DOUBLE_EQ(b.i2c->tempC, 24.5);
  EXPECT_EQ(b.i2c->eepromImage, std::vector<int>(256, 0xFF));
  EXPECT_EQ(b.adc->source, AdcSrc::dc);
  EXPECT_DOUBLE_EQ(b.adc->vin, 1.65);
  EXPECT_EQ(b.adc->noise, 3);
}

TEST(Lab3Bench, SetupsInEitherOrderTouchOnlyTheirOwnSettings) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::adc);
  // The ADC pair in both orders.
  s.applyPreset("adc_smp");
  // These three values all differ from what adc_single expects below, so a setting left over from
  // the previous example would show in either order.
  EXPECT_DOUBLE_EQ(s.lab3.adc->vin, 2.5);
  EXPECT_EQ(s.lab3.adc->noise, 0);
  EXPECT_EQ(s.lab3.adc->rs, 2);
  s.applyPreset("adc_single");
  EXPECT_DOUBLE_EQ(s.lab3.adc->vin, 1.65);
  EXPECT_EQ(s.lab3.adc->noise, 3);
  EXPECT_EQ(s.lab3.adc->rs, 0);
  s.applyPreset("adc_smp");
  EXPECT_DOUBLE_EQ(s.lab3.adc->vin, 2.5);

  // An I2C example leaves the ADC alone, and an ADC example the I2C bus.
  s.applyPreset("i2c_400k_rc");
  EXPECT_EQ(s.lab3.i2c->pullIdx, 3);
  EXPECT_EQ(s.lab3.i2c->capIdx, 2);
  EXPECT_DOUBLE_EQ(s.lab3.adc->vin, 2.5);
  s.applyPreset("adc_moving");
  EXPECT_EQ(s.lab3.i2c->pullIdx, 3);
  EXPECT_EQ(s.lab3.adc->source, AdcSrc::square);
  EXPECT_EQ(s.lab3.adc->freq, 1);

  // Another lab's example and an unknown id change nothing.
  s.lab3.i2c->tempC = 30;
  // 30 differs from the default of 24.5, so an example that wrongly restored the I2C settings
  // would be caught here.
  s.applyPreset("sc_square");
  s.applyPreset("no_such_id");
  s.applyPreset(std::nullopt);
  EXPECT_DOUBLE_EQ(s.lab3.i2c->tempC, 30);
  EXPECT_EQ(s.lab3.adc->source, AdcSrc::square);
  // An I2C example restores its defaults, the temperature included.
  s.applyPreset("i2c_stuck");
  EXPECT_DOUBLE_EQ(s.lab3.i2c->tempC, 24.5);
  // The pull-up goes from 3, left by i2c_400k_rc, back to 2: an I2C example starts from the
  // defaults and does not build on the one before.
  EXPECT_EQ(s.lab3.i2c->pullIdx, 2);
  EXPECT_TRUE(s.lab3.i2c->stuck);
}

TEST(Lab3Bench, EveryBoardGetsTheSameSettingsObjects) {
  SandboxSession s(nullptr);
  for (Stand st : {Stand::i2c, Stand::adc, Stand::mpu6050, Stand::leds}) {
    s.prepareStand(st);
    EXPECT_EQ(s.board->adcCfg, s.lab3.adc);
    // The bus settings are the I2C stand's; another stand's bus is the controller's own.
    if (auto *p = i2cOf(s)) {
      // Compares two truth values, so it fails both when the I2C stand has a separate settings
      // object and when another stand shares the bench's.
      EXPECT_EQ(p->i2cCfg == s.lab3.i2c, st == Stand::i2c) << standName(st);
      EXPECT_EQ(p->sensor.cfg, p->i2cCfg) << standName(st);
    }
  }
}

TEST(Lab3Bench, TheI2cStandsSlowBusStaysOffTheMpu6050Stand) {
  // The slow-edge example leaves 10 kΩ and 400 pF on the bench; the MPU6050 stand's bus
  // is not that bench and gives no edge hint, while the I2C stand still has its setting.
  SandboxSession s(nullptr);
  s.loadExample(*findExample("i2c_400k_rc"));
  s.run();
  for (int i = 1; i <= 20; ++i) s.onTick(i * 16'700);
  auto hasRise = [&s] {
    return std::any_of(s.messages.begin(), s.messages.end(),
                       [](const SbMessage &m) { return m.key && *m.key == "i2c-rise"; });
  };
  // Proves that the hint can appear under these ticks; without it the EXPECT_FALSE checks below
  // could pass for the wrong reason. The lambda reads the live message list, so the hint must also
  // be gone once the next example runs.
  ASSERT_TRUE(hasRise());
  for (const SandboxExample &e : catalogue()) {
    if (e.stand != Stand::mpu6050) continue;
    s.loadExample(e);
    s.run();
    for (int i = 1; i <= 20; ++i) s.onTick(i * 16'700);
    EXPECT_FALSE(hasRise()) << e.id;
    // 4700 is the value of pull-up index 2, while the bench still holds index 3, which is 10000.
    // The stand's bus therefore cannot be reading the bench.
    EXPECT_EQ(i2cOf(s)->pullOhms(), 4700.0) << e.id;
  }
  // The bench keeps its setting for the I2C stand's next board.
  EXPECT_EQ(s.lab3.i2c->pullIdx, 3);
  s.prepareStand(Stand::i2c);
  EXPECT_EQ(i2cOf(s)->pullOhms(), 10000.0);
}

TEST(Lab3Bench, EepromWrittenByAProgramOutlivesStandChangesAndExamples) {
  std::string error;
  auto s = frame::prepare({Stand::i2c, true, "i2c_eeprom", {}}, error);
  ASSERT_TRUE(s) << error;
  frame::run(*s, findExample("i2c_eeprom")->code(true), 200);
  const std::vector<int> written = s->lab3.i2c->eepromImage;
  // If the program wrote nothing, the image would stay blank and the later comparisons would prove
  // nothing.
  ASSERT_NE(written, std::vector<int>(256, 0xFF));
  s->prepareStand(Stand::adc);
  s->prepareStand(Stand::i2c);
  s->applyPreset("i2c_temp");
  EXPECT_EQ(s->lab3.i2c->eepromImage, written);
  EXPECT_EQ(i2cOf(*s)->eeprom.cfg->eepromImage, written);
}

TEST(Lab3Bench, ProbesMoveOntoTheBusOnlyOnTheI2cStand) {
  struct Case {
    Stand stand;
    int ch1, ch2;
    int want1, want2;
  };
  // Each channel is judged alone. On the I2C stand a probe already on 200 or 201 stays, even if
  // both end on the same line: 201 and 1 give 201 and 201. Other probes go to 200 on the first
  // channel and 201 on the second.
  const Case cases[] = {
      {Stand::i2c, 0, 1, 200, 201},
      {Stand::i2c, 201, 1, 201, 201},
      {Stand::i2c, 3, 200, 200, 200},
      {Stand::mpu6050, 0, 1, 0, 1},
      {Stand::oled, 5, 7, 5, 7},
  };
  for (const Case &c : cases) {
    SandboxSession s(nullptr);
    s.prepareStand(c.stand);
    s.scope.channels[0].probe = c.ch1;
    s.scope.channels[1].probe = c.ch2;
    s.scope.channels[1].on = false;
    // Called directly after the probes are set by hand, because prepareStand has already placed
    // them once.
    s.lab3.fixProbes(*s.board, s.scope);
    EXPECT_EQ(s.scope.channels[0].probe, c.want1) << standName(c.stand);
    EXPECT_EQ(s.scope.channels[1].probe, c.want2) << standName(c.stand);
    EXPECT_FALSE(s.scope.channels[1].on);  // on or off stays as it was
    if (c.stand == Stand::i2c) {
      EXPECT_EQ(s.board->nodes, dynamic_cast<ScopeNodes *>(i2cOf(s)));
    } else if (c.stand == Stand::mpu6050) {
      EXPECT_NE(s.board->nodes, dynamic_cast<ScopeNodes *>(i2cOf(s)));
    }
  }
}

TEST(Lab3Bench, AStandChangeLeavesTheI2cProbesOnTheBus) {
  // Whatever the scope showed before, the I2C stand opens with SCL and SDA on the probes.
  for (Stand before : {Stand::trAmp, Stand::analog, Stand::scope, Stand::oled}) {
    SandboxSession s(nullptr);
    s.prepareStand(before);
    s.prepareStand(Stand::i2c);
    EXPECT_EQ(s.scope.channels[0].probe, 200) << standName(before);
    EXPECT_EQ(s.scope.channels[1].probe, 201) << standName(before);
    EXPECT_EQ(s.board->nodes, dynamic_cast<ScopeNodes *>(i2cOf(s)));
  }
}

TEST(Lab3Bench, APanelChoiceSurvivesAResetUntilTheNextI2cExample) {
  std::string error;
  auto s = frame::prepare({Stand::i2c, true, "i2c_nopull", {}}, error);
  ASSERT_TRUE(s) << error;
  frame::run(*s, findExample("i2c_nopull")->code(true), 50);
  EXPECT_EQ(i2cOf(*s)->bytes, 0);
  ASSERT_FALSE(frame::set(*s, "i2c.pullIdx", "2"));
  s->reset();
  EXPECT_EQ(s->lab3.i2c->pullIdx, 2);
  // No code is passed, so the bytes counted next come from the program already in the session, now
  // running with the pull-up chosen on the panel.
  frame::run(*s, std::nullopt, 100);
  EXPECT_GT(i2cOf(*s)->bytes, 0);
  s->applyPreset("i2c_nopull");
  EXPECT_EQ(s->lab3.i2c->pullIdx, 0);
}

TEST(Lab3Bench, ChangedRecomputesTheBusLines) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::i2c);
  I2cPeriph &p = *i2cOf(s);
  const double now = double(s.board->time);
  EXPECT_NEAR(p.scl.vAt(now), 3.3, 1e-9);
  ASSERT_FALSE(frame::set(s, "i2c.pullIdx", "0"));
  // Board time has not advanced; the line is asked for its level 72,000 ticks ahead, 1 ms at 72
  // MHz, which leaves it time to fall. The same peripheral must answer, so the setting has to take
  // effect without a new board.
  EXPECT_LT(p.scl.vAt(now + 72'000), 0.1);
}

TEST(Lab3Presets, ThirteenPresetsWithTheirScopeHooks) {
  EXPECT_EQ(lab3Presets().size(), 13u);
  for (const auto &[id, p] : lab3Presets()) {
    EXPECT_TRUE(p.ch2On) << id;
    EXPECT_DOUBLE_EQ(p.level, 1.65) << id;
    EXPECT_GE(p.tdiv, 0) << id;
    EXPECT_FALSE(p.cursors) << id;
    EXPECT_FALSE(p.ru.empty() || p.en.empty()) << id;
    EXPECT_EQ(scopePresets().count(id), 1u) << id;
  }
  SandboxSession s(nullptr);
  s.prepareStand(Stand::i2c);
  s.applyPreset("i2c_400k_rc");
  EXPECT_EQ(s.scope.tdiv, tdivOf(20e-6));
  EXPECT_DOUBLE_EQ(s.scope.position, 80e-6);
  EXPECT_EQ(s.scope.trigSource, 1);
  EXPECT_TRUE(s.scope.i2cDecode);
  EXPECT_EQ(s.scope.trigType, TrigType::pulse);
  EXPECT_EQ(s.scope.pulseCond, PulseCond::greater);
  EXPECT_DOUBLE_EQ(s.scope.pulseWidth, 0.01);
  s.applyPreset("i2c_stuck");  // the end of SDA's long low: the slave letting go
  EXPECT_TRUE(s.scope.i2cDecode);
  EXPECT_EQ(s.scope.trigType, TrigType::pulse);
  EXPECT_EQ(s.scope.trigSource, 1);
  EXPECT_FALSE(s.scope.rising);
  // A display example after an I2C one: decoding off and an edge trigger again.
  s.prepareStand(Stand::oled);
  s.applyPreset("i2c_temp");
  s.applyPreset("ol_fast");
  EXPECT_FALSE(s.scope.i2cDecode);
  EXPECT_EQ(s.scope.trigType, TrigType::edge);
  EXPECT_EQ(s.scope.tdiv, tdivOf(0.2e-6));
  EXPECT_EQ(s.scope.channels[0].probe, 5);
  EXPECT_EQ(s.scope.channels[1].probe, 7);
}

TEST(Lab3Frame, SettingsByPathAndTheirRanges) {
  std::string error;
  auto s = frame::prepare({Stand::adc, true, "adc_smp", {{"adc.source", "sine"}, {"adc.amp", "2"}}}, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->lab3.adc->source, AdcSrc::sine);
  EXPECT_DOUBLE_EQ(s->lab3.adc->amp, 2);
  // The overrides go on top of the example: source and amp come from the list, while vin keeps the
  // 2.5 that adc_smp sets.
  EXPECT_DOUBLE_EQ(s->lab3.adc->vin, 2.5);
  const auto cfg = frame::cfg(*s);
  ASSERT_EQ(cfg.size(), 9u);
  EXPECT_EQ(cfg[0], std::make_pair(std::string("adc.source"), std::string("sine")));
  EXPECT_EQ(cfg[1], std::make_pair(std::string("adc.vin"), std::string("2.5")));
  struct Case {
    Stand stand;
    std::string path, value, error;
  };
  // Covers values outside a range, a byte above 255, an unknown word, and paths that exist but
  // belong to another stand, which are reported as unknown.
  const Case bad[] = {
      {Stand::i2c, "i2c.pullIdx", "4", "i2c.pullIdx: not a whole number from 0 to 3: 4"},
      {Stand::i2c, "i2c.capIdx", "-1", "i2c.capIdx: not a whole number from 0 to 2: -1"},
      {Stand::i2c, "i2c.eepromImage", "1,2,300", "i2c.eepromImage: not a byte list: 1,2,300"},
      {Stand::adc, "adc.source", "noise", "adc.source: not one of dc, sine, square: noise"},
      {Stand::adc, "i2c.pullIdx", "1", "unknown setting: i2c.pullIdx"},
      {Stand::oled, "adc.vin", "1", "unknown setting: adc.vin"},
  };
  for (const Case &c : bad) {
    auto t = frame::prepare({c.stand, true, std::nullopt, {{c.path, c.value}}}, error);
    EXPECT_FALSE(t) << c.path;
    EXPECT_EQ(error, c.error);
  }
  auto t = frame::prepare({Stand::i2c, true, std::nullopt, {{"i2c.eepromImage", "1,2,3"}}}, error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->lab3.i2c->eepromImage[2], 3);
  // A short list fills the image from address 0 and the rest stays erased: "1,2,3" puts 3 at index
  // 2 and leaves 0xFF from index 3.
  EXPECT_EQ(t->lab3.i2c->eepromImage[3], 0xFF);
  EXPECT_EQ(i2cOf(*t)->pullOhms(), 4700);
}

}  // namespace
}  // namespace sandbox
