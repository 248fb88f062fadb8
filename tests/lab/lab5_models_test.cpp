#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/periph_spi.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "lab5_rig.h"

using namespace lab5_test;

namespace {

// ---------------------------------------------------------------- LED strip

// High pulses of the given widths (ticks) every 90 ticks (1.25 µs) from t.
int64_t pulses(LedStripBench &s, int64_t t, const std::vector<int64_t> &widths) {
  for (int64_t w : widths) {
    s.edge(t, true);
    s.edge(t + w, false);
    t += 90;
  }
  return t;
}

// The bits of bytes as pulse widths: one and zero given in ticks.
std::vector<int64_t> widthsOf(const std::vector<int> &bytes, int64_t one, int64_t zero, size_t bits = 0) {
  std::vector<int64_t> w;
  for (int b : bytes)
    for (int i = 7; i >= 0; --i) w.push_back((b >> i) & 1 ? one : zero);
  if (bits) w.resize(bits);
  return w;
}

TEST(LedStrip, SpiFramesOf100And110) {
  // 72 MHz / 32: 32 ticks an SPI bit; each strip bit is three SPI bits, 24 strip bits one LED.
  Rig r(Stand::ledStrip);
  auto &s = r.ext<LedStripBench>();
  struct Case { int64_t bitTicks; std::array<int, 4> led; const char *hint; } cases[] = {
      {32, {0x12, 0xA5, 0x3C, 0}, nullptr},  // bytes G, R, B = A5, 12, 3C
      {16, {0, 0, 0, 0}, "strip-fast"},
  };
  for (auto &c : cases) {
    r.board->reset();
    uint32_t x = 0;
    int64_t t = 1000;
    std::vector<int> bits;
    for (int b : {0xA5, 0x12, 0x3C})
      for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
    // Three strip bits make nine SPI bits: send them as 8-bit frames back to back.
    std::vector<int> spi;
    for (int b : bits) {
      spi.push_back(1);
      spi.push_back(b);
      spi.push_back(0);
    }
    for (size_t i = 0; i < spi.size(); i += 8) {
      x = 0;
      for (size_t k = 0; k < 8; ++k) x = x * 2 + static_cast<uint32_t>(spi[i + k]);
      SpiFrameInfo f;
      f.frame = x;
      f.bitTicks = c.bitTicks;
      f.start = t;
      f.mosiAf = true;
      s.spiFrame(f);
      t += 8 * c.bitTicks;
    }
    EXPECT_EQ(s.frames, 0);
    EXPECT_EQ(s.nextEvent(), s.fallT + 3600);  // 50 µs
    s.advance(s.fallT + 3599);
    EXPECT_EQ(s.frames, 0);
    s.advance(s.fallT + 3600);
    EXPECT_EQ(s.frames, 1);
    EXPECT_EQ(s.frameBits, 24);
    EXPECT_EQ(s.leds[0], c.led);
    if (c.bitTicks == 32) {
      EXPECT_NEAR(s.last0Min, 32 / 72.0, 1e-9);
      EXPECT_NEAR(s.last1Max, 64 / 72.0, 1e-9);
      EXPECT_TRUE(r.board->hints.empty());
    } else {
      EXPECT_TRUE(std::isnan(s.last1Min));
      EXPECT_TRUE(r.hinted(c.hint));
      EXPECT_EQ(r.hintEn(c.hint).rfind("Every pulse is shorter than the 0.60 µs threshold", 0), 0u);
    }
  }
}

TEST(LedStrip, BitBangingTooSlowReadsWhite) {
  Rig r(Stand::ledStrip);
  auto &s = r.ext<LedStripBench>();
  // 1 µs for a zero, 2 µs for a one, every bit 4 µs apart.
  int64_t t = 1000;
  for (int i = 0; i < 8 * 24; ++i) {
    s.edge(t, true);
    s.edge(t + (i % 3 ? 72 : 144), false);
    t += 288;
  }
  s.advance(t + 4000);
  EXPECT_EQ(s.frames, 1);
  for (auto &led : s.leds) EXPECT_EQ(led, (std::array<int, 4>{255, 255, 255, 0}));
  EXPECT_NEAR(s.currentA(), 0.48, 1e-9);
  EXPECT_TRUE(r.hinted("strip-slow"));
  EXPECT_NE(r.hintEn("strip-slow").find("Pulses on DIN are 1.0…2.0 µs against a 0.60 µs threshold"), std::string::npos);
}

TEST(LedStrip, GapsShortFramesAndStrayPulses) {
  Rig r(Stand::ledStrip);
  auto &s = r.ext<LedStripBench>();
  // 24 bits, 60 µs of silence, 24 more: two latches under 2 ms apart, both on LED 0.
  int64_t t = pulses(s, 1000, widthsOf({0, 0x40, 0}, 64, 32));
  t = pulses(s, t + 60 * kUs, widthsOf({0, 0, 0x40}, 64, 32));
  s.advance(t + 4000);
  EXPECT_EQ(s.frames, 2);
  EXPECT_EQ(s.leds[0], (std::array<int, 4>{0, 0, 0x40, 0}));
  EXPECT_EQ(s.leds[1], (std::array<int, 4>{}));
  EXPECT_TRUE(r.hinted("strip-gap"));

  // 20 bits then the pause: nothing changes but the count.
  r.board->reset();
  t = pulses(s, 1000, widthsOf({0xFF, 0xFF, 0xFF}, 64, 32, 20));
  s.edge(t + 20, true);  // a 0.05 µs glitch adds no bit
  s.edge(t + 20 + 4, false);
  s.advance(t + 10000);
  EXPECT_EQ(s.frameBits, 20);
  EXPECT_EQ(s.leds[0], (std::array<int, 4>{}));
  EXPECT_NE(r.hintEn("strip-short").find("(20 of 24 bits)"), std::string::npos);
  EXPECT_NE(r.hintEn("strip-short").find("longer than 50 µs"), std::string::npos);
}

TEST(LedStrip, ChipTypes) {
  // A 0.5 µs pulse: a one on an SK6812 (0.45 µs), a zero on a WS2812B (0.6 µs).
  struct Case { StripType type; int64_t pause; std::array<int, 4> led; } cases[] = {
      {StripType::ws2812b, 3600, {0, 0, 0, 0}},
      {StripType::sk6812rgbw, 5760, {0xFF, 0xFF, 0xFF, 0xFF}},
      {StripType::sk6812wwa, 5760, {0xFF, 0xFF, 0xFF, 0}},
  };
  for (auto &c : cases) {
    Rig r(Stand::ledStrip);
    r.c5().stripType = c.type;
    auto &s = r.ext<LedStripBench>();
    int64_t t = pulses(s, 1000, std::vector<int64_t>(static_cast<size_t>(s.bitsPerLed()), 36));
    EXPECT_EQ(s.nextEvent(), s.fallT + c.pause);
    s.advance(t + 10000);
    EXPECT_EQ(s.leds[0], c.led);
  }
  // Wire order: WS2812B and RGBW take G, R, B (, W); WWA keeps the order received.
  Rig r(Stand::ledStrip);
  r.c5().stripType = StripType::sk6812rgbw;
  auto &s = r.ext<LedStripBench>();
  s.advance(pulses(s, 1000, widthsOf({1, 2, 3, 4}, 64, 32)) + 10000);
  EXPECT_EQ(s.leds[0], (std::array<int, 4>{2, 1, 3, 4}));
  r.c5().stripType = StripType::sk6812wwa;
  r.board->reset();
  s.advance(pulses(s, 1000, widthsOf({1, 2, 3}, 64, 32)) + 10000);
  EXPECT_EQ(s.leds[0], (std::array<int, 4>{1, 2, 3, 0}));
}

TEST(LedStrip, MosiNotAlternateFunctionLosesFrames) {
  Rig r(Stand::ledStrip);
  auto &s = r.ext<LedStripBench>();
  SpiFrameInfo f;
  f.frame = 0xFF;
  f.bitTicks = 32;
  s.spiFrame(f);
  EXPECT_TRUE(s.bits.empty());
  EXPECT_TRUE(r.hinted("strip-af"));
}

TEST(LedStrip, FiveVoltStripFlipsBitsFromAFixedSequence) {
  std::vector<int64_t> flips;
  for (int run = 0; run < 2; ++run) {
    Rig r(Stand::ledStrip);
    r.c5().strip5v = true;
    auto &s = r.ext<LedStripBench>();
    int64_t t = 1000;
    for (int frame = 0; frame < 10; ++frame) t = pulses(s, t + 10000, widthsOf(std::vector<int>(24, 0x55), 64, 32));
    s.advance(t + 10000);
    EXPECT_GT(s.flips, 0);
    EXPECT_TRUE(r.hinted("strip-5v"));
    flips.push_back(s.flips);
  }
  EXPECT_EQ(flips[0], flips[1]);
}

// ---------------------------------------------------------------- LCD1602

struct LcdRig : Rig {
  Lcd1602Bench &lcd;
  int64_t t = 0;
  explicit LcdRig(const char *setup = nullptr) : Rig(Stand::lcd1602, setup), lcd(ext<Lcd1602Bench>()) {
    w(kRccApb2, 0x4);
    w(kGpioaCrl, 0x22220022);
  }
  void nibble(bool rs, int n) {
    at(t);
    w(kGpioaBsrr, (rs ? 1u : 1u << 16) | (uint32_t(n & 0xF) << 4) | (uint32_t(~n & 0xF) << 20));
    w(kGpioaBsrr, 1u << 1);
    at(t += kUs);
    w(kGpioaBsrr, 1u << 17);
  }
  void byte(bool rs, int v, int64_t after = 50 * kUs) {
    nibble(rs, v >> 4);
    t += 2 * kUs;
    nibble(rs, v);
    t += after;
  }
  void init() {
    t = std::max(t, 40 * kMs);
    for (int n : {3, 3, 3, 2}) {
      nibble(false, n);
      t += 5 * kMs;
    }
    for (int c : {0x28, 0x0C, 0x01, 0x06}) byte(false, c, 2 * kMs);
  }
  void text(const char *s) {
    while (*s) byte(true, static_cast<unsigned char>(*s++));
  }
};

TEST(Lcd, InitAndText) {
  LcdRig r;
  r.init();
  EXPECT_TRUE(r.lcd.fourBit);
  EXPECT_TRUE(r.lcd.twoLines);
  EXPECT_TRUE(r.lcd.displayOn);
  r.text("Count:");
  EXPECT_EQ(r.lcd.line(0), "Count:          ");
  EXPECT_EQ(r.lcd.line(1), std::string(16, ' '));
  EXPECT_EQ(r.lcd.lost, 0);
  EXPECT_EQ(r.lcd.commands, 4 + 4 + 6);  // 0x30 ×3, 0x20, four commands, six letters
  EXPECT_TRUE(r.board->hints.empty());
  // One-line mode blanks row 1.
  r.byte(false, 0x20);
  r.byte(false, 0x80 | 0x28);  // 0x28 in one-line mode is the start of line 1
  r.byte(true, 'X');
  EXPECT_EQ(r.lcd.line(1), std::string(16, ' '));
  EXPECT_EQ(r.lcd.line(0), "Xount:          ");
}

TEST(Lcd, LostStrobes) {
  struct Case { const char *what; int64_t first; bool warm; int64_t lost; const char *hint; } cases[] = {
      {"10 ms after power-up", 10 * kMs, false, 1, "lcd-power"},
      {"warm, 10 ms", 10 * kMs, true, 0, nullptr},
      {"20 ms after power-up", 20 * kMs, false, 0, nullptr},
  };
  for (auto &c : cases) {
    LcdRig r;
    r.c5().lcdWarm = c.warm;
    r.board->reset();
    r.w(kRccApb2, 0x4);
    r.w(kGpioaCrl, 0x22220022);
    r.t = c.first;
    r.nibble(false, 3);
    EXPECT_EQ(r.lcd.lost, c.lost) << c.what;
    if (c.hint) {
      EXPECT_TRUE(r.hinted(c.hint)) << c.what;
    }
  }
  // Data 30 µs after data, and anything within 1.52 ms of clear, is lost.
  LcdRig r;
  r.init();
  r.byte(true, 'A', 30 * kUs);
  r.byte(true, 'B');  // both of its nibbles come within 37 µs
  EXPECT_EQ(r.lcd.lost, 2);
  EXPECT_TRUE(r.hinted("lcd-busy"));
  r.byte(false, 0x01, 1000 * kUs);
  r.byte(true, 'C');
  EXPECT_EQ(r.lcd.lost, 4);
}

// A data write keeps the controller busy the 37 µs the hint names: a strobe 37 µs after
// it is taken, one a microsecond sooner is lost.
TEST(Lcd, DataWritesThirtySevenMicrosecondsApart) {
  for (int64_t gap : {37, 36}) {
    LcdRig r;
    r.init();
    for (const char *c = "Hello"; *c; ++c) r.byte(true, static_cast<unsigned char>(*c), (gap - 1) * kUs);
    if (gap == 37) {
      EXPECT_EQ(r.lcd.lost, 0);
      EXPECT_EQ(r.lcd.line(0), "Hello           ");
    } else {
      EXPECT_GT(r.lcd.lost, 0);
      EXPECT_NE(r.hintEn("lcd-busy").find("the rest 37 µs"), std::string::npos);
    }
  }
}

// E must stay high 450 ns and the data stand 195 ns before E falls (HD44780 at 3.3 V):
// each just short of its minimum is lost with a hint naming the width, each at it is taken.
TEST(Lcd, StrobeWidthAndDataSetup) {
  struct Case { const char *what; int64_t high, setup; bool taken; const char *hint, *text; } cases[] = {
      {"two back-to-back writes", 7, 7, false, "lcd-strobe", "lasted 97 ns"},
      {"449 ns", 32, 32, false, "lcd-strobe", "lasted 444 ns"},
      {"450 ns", 33, 33, true, nullptr, nullptr},
      {"data 194 ns before the fall", 60, 14, false, "lcd-setup", "changed 194 ns before E fell"},
      {"data 195 ns before the fall", 60, 15, true, nullptr, nullptr},
      {"data with the fall", 60, 0, false, "lcd-setup", "changed 0 ns"},
  };
  for (auto &c : cases) {
    LcdRig r;
    r.init();
    ASSERT_EQ(r.lcd.lost, 0);
    // The high nibble of 'A' the usual way, the low one with the strobe under test.
    r.nibble(true, 4);
    r.t += 2 * kUs;
    r.at(r.t);
    r.w(kGpioaBsrr, 1u << 1);  // E up, with the data of the last nibble still out
    r.at(r.t + c.high - c.setup);
    r.w(kGpioaBsrr, 1u | (1u << 4) | (0xEu << 20));  // RS, D4..D7 = 1
    r.at(r.t + c.high);
    r.w(kGpioaBsrr, 1u << 17);
    EXPECT_EQ(r.lcd.lost, c.taken ? 0 : 1) << c.what;
    EXPECT_EQ(r.lcd.highNext, c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(r.lcd.line(0), "A               ") << c.what;
      EXPECT_TRUE(r.board->hints.empty()) << c.what;
    } else {
      EXPECT_NE(r.hintEn(c.hint).find(c.text), std::string::npos) << c.what << ": " << r.hintEn(c.hint);
    }
  }
}

TEST(Lcd, WarmDisplay) {
  // The setup keeps the display warm: after a reset it still shows the old text in 4-bit mode.
  LcdRig r("lcd_warm_reset");
  EXPECT_TRUE(r.lcd.fourBit);
  EXPECT_TRUE(r.lcd.displayOn);
  EXPECT_EQ(r.lcd.line(0), "before MCU reset");
  // A lone 0x2 first: the trap.
  r.t = 40 * kMs;
  r.nibble(false, 2);
  EXPECT_TRUE(r.hinted("lcd-warm"));
  EXPECT_FALSE(r.lcd.highNext);

  // 0x3, 0x3 make 0x33 (8-bit mode); the third 0x3 and the 0x2 then bring 4-bit mode.
  LcdRig w("lcd_warm_reset");
  w.t = 40 * kMs;
  w.nibble(false, 3);
  w.t += 5 * kMs;
  w.nibble(false, 3);
  EXPECT_FALSE(w.lcd.fourBit);
  w.init();
  EXPECT_TRUE(w.lcd.fourBit);
  EXPECT_FALSE(w.hinted("lcd-warm"));
  w.text("ok");
  EXPECT_EQ(w.lcd.line(0), "ok              ");
}

TEST(Lcd, AddressesShiftAndCursor) {
  LcdRig r;
  r.init();
  r.byte(false, 0x0E);  // cursor on
  r.byte(false, 0x80 | 0x28);
  EXPECT_EQ(r.lcd.cursorAt(), std::make_optional(std::make_pair(1, 0)));
  r.byte(false, 0x20);  // one-line mode
  r.byte(false, 0x80 | 0x28);
  EXPECT_EQ(r.lcd.cursorAt(), std::make_optional(std::make_pair(0, 0)));
  r.byte(false, 0x28);
  // Entry mode 0x07: every write also shifts the display left.
  r.byte(false, 0x01, 2 * kMs);
  r.byte(false, 0x07);
  r.text("abc");
  EXPECT_EQ(r.lcd.shift, 3);
  EXPECT_EQ(r.lcd.line(0), std::string(13, ' ') + "   ");
  EXPECT_EQ(r.lcd.cursorAt(), std::make_optional(std::make_pair(0, 0)));
  // A right shift from 0 wraps to 39 (the shift never goes negative).
  r.byte(false, 0x01, 2 * kMs);
  r.byte(false, 0x1C);
  EXPECT_EQ(r.lcd.shift, 39);
  EXPECT_EQ(r.lcd.cursorAt(), std::make_optional(std::make_pair(0, 1)));
  // Cursor back from 0 in two-line mode goes to 0x67; in CGRAM mode the address wraps at 64.
  r.byte(false, 0x02, 2 * kMs);
  r.byte(false, 0x10);
  EXPECT_EQ(r.lcd.ac, 103);
  r.byte(false, 0x40);
  r.byte(false, 0x10);
  EXPECT_EQ(r.lcd.ac, 63);
}

TEST(Lcd, CodesGlyphsAndCgram) {
  LcdRig r;
  r.init();
  r.byte(true, 0xD0);
  EXPECT_EQ(r.lcd.line(0), "·" + std::string(15, ' '));
  EXPECT_EQ(r.hintEn("lcd-cyr").rfind("Code 0xD0 is the first byte", 0), 0u);
  r.byte(false, 0x40);
  for (int v : {0x0C, 0x12, 0x12, 0x0C, 0x20 | 0x01, 0, 0, 0}) r.byte(true, v);
  EXPECT_EQ(r.lcd.rows(8), (std::array<int, 8>{0x0C, 0x12, 0x12, 0x0C, 0x01, 0, 0, 0}));
  EXPECT_EQ(r.lcd.rows(200), (std::array<int, 8>{31, 17, 21, 21, 21, 17, 31, 0}));
  // 'A' from the board's font: columns 7E 11 11 11 7E.
  EXPECT_EQ(r.lcd.rows('A'), (std::array<int, 8>{0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0}));
  EXPECT_EQ(r.lcd.cursorAt(), std::nullopt);  // CGRAM mode
  // Pins that are not outputs draw a hint, the strobe still counts.
  r.w(kGpioaCrl, 0x44440022);
  r.nibble(false, 0);
  EXPECT_TRUE(r.hinted("lcd-pins"));
}

// ---------------------------------------------------------------- Servo

constexpr uint32_t kTim1 = 0x40012C00;

struct ServoRig : Rig {
  ServoBench &sv;
  explicit ServoRig(bool af = true) : Rig(Stand::servo), sv(ext<ServoBench>()) {
    board->clockMhz = 72;
    w(kRccApb2, 0x4 | 0x800);
    w(kGpioaCrh, af ? 0x4444444B : 0x44444444);
  }
  // PSC 71 (1 µs counts), PWM mode 1 with MOE.
  void pwm(uint32_t arr, uint32_t ccr) {
    w(kTim1 + 0x28, 71);
    w(kTim1 + 0x2C, arr);
    w(kTim1 + 0x34, ccr);
    w(kTim1 + 0x18, 0x68);
    w(kTim1 + 0x20, 1);
    w(kTim1 + 0x44, 0x8000);
    w(kTim1 + 0x14, 1);
    w(kTim1 + 0x00, 0x81);
  }
};

TEST(Servo, CentreStepAndCurrent) {
  ServoRig r;
  r.pwm(19999, 1500);
  r.at(100 * kMs);
  EXPECT_TRUE(r.sv.hasSignal);
  EXPECT_DOUBLE_EQ(r.sv.pulseUs, 1500);
  EXPECT_DOUBLE_EQ(r.sv.periodMs, 20);
  EXPECT_DOUBLE_EQ(r.sv.angle, 90);
  EXPECT_DOUBLE_EQ(r.sv.currentA(), 0.01);
  EXPECT_FALSE(r.sv.samples.empty());

  r.w(kTim1 + 0x34, 1000);
  r.at(500 * kMs);
  EXPECT_NEAR(r.sv.angle, 0.6, 1e-9);  // the last degree is not closed
  // CCR1 is preloaded: the wider pulse starts at the next update event, 520 ms, however late
  // the servo is asked.
  r.w(kTim1 + 0x34, 2000);
  r.at(600 * kMs);
  EXPECT_DOUBLE_EQ(r.sv.currentA(), 0.25);
  r.at(820 * kMs);
  EXPECT_NEAR(r.sv.angle, 179.4, 1e-6);
  // 0.6° a millisecond: 0.6 → 179.4 takes 298 steps.
  int64_t first = -1;
  for (auto &s : r.sv.samples)
    if (first < 0 && s.actual > 179) first = s.t;
  EXPECT_NEAR((first - 520 * kMs) / double(kMs), 300, 5);
  for (auto &s : r.sv.samples)
    if (s.t > 500 * kMs && s.t < 520 * kMs) EXPECT_EQ(s.aux1, 1000) << s.t;  // the pulse, µs
}

TEST(Servo, PulsesBeyondTheTravel) {
  struct Case { bool wide; bool stop; double target; } cases[] = {{false, true, 0}, {true, false, 18}};
  for (auto &c : cases) {
    ServoRig r;
    r.c5().servoWide = c.wide;
    r.pwm(19999, 700);
    r.at(300 * kMs);
    EXPECT_EQ(r.sv.stop, c.stop);
    EXPECT_NEAR(r.sv.target, c.target, 1e-9);
    if (c.stop) {
      EXPECT_DOUBLE_EQ(r.sv.currentA(), 0.65);
      EXPECT_EQ(r.hintEn("servo-stop"),
                "A 700 µs pulse is outside the servo travel (1000…2000 µs): the shaft is at the stop, the motor draws "
                "stall current (≈ 0.65 A) and heats up");
    }
  }
}

// A line TIM1 holds at one level all period (CCR1 past ARR, or 0) carries no pulse: no
// signal, the shaft stays, no "stop" for a 20 ms "pulse".
TEST(Servo, HeldLineIsNoSignal) {
  for (const uint32_t ccr : {20000u, 30000u, 0u}) {
    SCOPED_TRACE(ccr);
    ServoRig r;
    r.pwm(19999, ccr);
    r.at(200 * kMs);
    EXPECT_FALSE(r.sv.hasSignal);
    EXPECT_FALSE(r.sv.stop);
    EXPECT_DOUBLE_EQ(r.sv.angle, 90);
    EXPECT_FALSE(r.hinted("servo-stop"));
  }
  ServoRig r;
  r.pwm(19999, 19999);  // the last count low: a pulse of 19 999 µs
  r.at(200 * kMs);
  EXPECT_TRUE(r.sv.hasSignal);
  EXPECT_TRUE(r.sv.stop);
}

TEST(Servo, WrongPeriodJitters) {
  ServoRig r;
  r.pwm(999, 500);
  double last = 90;
  for (int ms = 1; ms <= 200; ++ms) {
    r.at(ms * kMs);
    double d = r.sv.angle - last;
    EXPECT_LE(std::abs(d), 1.8 + 1e-9);
    EXPECT_NEAR(std::round(d / 0.6) * 0.6, d, 1e-9);
    last = r.sv.angle;
  }
  EXPECT_TRUE(r.sv.periodBad);
  EXPECT_DOUBLE_EQ(r.sv.currentA(), 0.3);
  EXPECT_NE(r.hintEn("servo-period").find("A PWM period of 1.00 ms"), std::string::npos);
}

TEST(Servo, PinNotAlternateFunction) {
  ServoRig r(false);
  r.pwm(19999, 1500);
  r.at(50 * kMs);
  EXPECT_FALSE(r.sv.hasSignal);
  EXPECT_TRUE(r.hinted("servo-af"));
}

TEST(Servo, BitBangedSignalFadesAfter60Ms) {
  ServoRig r;
  r.w(kGpioaCrh, 0x44444442);
  int64_t t = 0;
  for (int i = 0; i < 10; ++i) {
    r.at(t);
    r.w(kGpioaBsrr, 1u << 8);
    r.at(t + 1250 * kUs);
    r.w(kGpioaBsrr, 1u << 24);
    t += 20 * kMs;
  }
  r.at(t);
  EXPECT_TRUE(r.sv.hasSignal);
  EXPECT_NEAR(r.sv.pulseUs, 1250, 1e-9);
  EXPECT_NEAR(r.sv.periodMs, 20, 1e-9);
  double a = r.sv.angle;
  r.at(t + 60 * kMs);
  EXPECT_FALSE(r.sv.hasSignal);
  r.at(t + 300 * kMs);
  EXPECT_LE(std::abs(r.sv.angle - a), 12 * 0.6 + 1e-9);  // moved only while the signal lasted
  EXPECT_DOUBLE_EQ(r.sv.angle, r.sv.samples.back().actual);
}

// ---------------------------------------------------------------- Sonar

struct SonarRig : Rig {
  SonarBench &sr;
  explicit SonarRig(const char *setup = nullptr) : Rig(Stand::sonar, setup), sr(ext<SonarBench>()) {
    board->clockMhz = 72;
    w(kRccApb2, 0x4);
    w(kGpioaCrl, 0x44444442);
  }
  // A TRIG pulse of us microseconds starting at t; returns the falling tick.
  int64_t trig(int64_t t, double us) {
    at(t);
    w(kGpioaBsrr, 1);
    int64_t f = t + static_cast<int64_t>(us * 72);
    at(f);
    w(kGpioaBsrr, 1u << 16);
    return f;
  }
  bool echo() { return (board->read(kGpioaIdr).value_or(0) >> 1) & 1; }
};

TEST(Sonar, EchoLengthFromDistanceAndAir) {
  struct Case { double cm, air, speed, us; } cases[] = {{50, 20, 343.42, 2912}, {100, -10, 325.24, 6149}};
  for (auto &c : cases) {
    SonarRig r;
    r.c5().sonarCm = c.cm;
    r.c5().airC = c.air;
    EXPECT_NEAR(r.sr.speed(), c.speed, 1e-9);
    EXPECT_NEAR(r.sr.echoUs(), c.us, 0.5);
    int64_t f = r.trig(1000 * kUs, 10);
    EXPECT_EQ(r.sr.echoStartT, f + 33'120);
    EXPECT_EQ(r.board->nextEvent(), f + 33'120);
    r.at(f + 33'119);
    EXPECT_FALSE(r.echo());
    r.at(f + 33'120);
    EXPECT_TRUE(r.echo());
    EXPECT_EQ(r.sr.echoEndT - r.sr.echoStartT, std::llround(r.sr.echoUs() * 72));
    r.at(r.sr.echoEndT);
    EXPECT_FALSE(r.echo());
    EXPECT_EQ(r.sr.pings, 1);
  }
  // A program that assumes 343 m/s reads 105.5 cm at −10 °C.
  EXPECT_NEAR(6149.0 * 343 / 2 / 1e4, 105.5, 0.05);
}

TEST(Sonar, NoEchoAndTheStuckClone) {
  SonarRig r;
  r.c5().sonarCm = 450;
  int64_t f = r.trig(1000 * kUs, 10);
  EXPECT_EQ(r.sr.echoEndT - r.sr.echoStartT, 38'000 * 72);
  EXPECT_TRUE(r.hinted("sonar-none"));
  r.at(f + 40 * kMs);
  EXPECT_FALSE(r.echo());

  SonarRig c("sr_no_timeout");
  c.board->enableCapture();  // the pin table only records
  EXPECT_EQ(c.c5().sonarCm, 450);
  f = c.trig(1000 * kUs, 10);
  EXPECT_TRUE(c.sr.stuck);
  EXPECT_TRUE(c.hinted("sonar-stuck"));
  c.at(f + 100 * kMs);
  EXPECT_TRUE(c.echo());
  c.trig(f + 200 * kMs, 10);
  EXPECT_EQ(c.sr.pings, 1);
  EXPECT_EQ(c.board->nextEvent(), kNever);
  // The target comes back within 4 m: ECHO falls at the next read.
  c.c5().sonarCm = 120;
  c.at(f + 300 * kMs);
  EXPECT_FALSE(c.echo());
  EXPECT_FALSE(c.sr.stuck);
  c.trig(f + 400 * kMs, 10);
  EXPECT_EQ(c.sr.pings, 2);
  // ECHO's log: up at the first ping's echo, down at the read that found the clone freed.
  const EdgeLog &echo = c.board->capture->logs[1];
  ASSERT_GE(echo.size(), 2u);
  EXPECT_EQ(echo.times[0], f + SonarBench::kBurstT);
  EXPECT_TRUE(echo.levels[0]);
  EXPECT_EQ(echo.times[1], f + 300 * kMs);
  EXPECT_FALSE(echo.levels[1]);
}

TEST(Sonar, ShortTriggerAndEarlyRetrigger) {
  SonarRig r;
  r.trig(1000 * kUs, 5);
  EXPECT_EQ(r.sr.pings, 0);
  EXPECT_EQ(r.hintEn("sonar-trig").rfind("A 5.0 µs TRIG pulse", 0), 0u);
  int64_t f = r.trig(10 * kMs, 12);
  r.trig(f + 1 * kMs, 12);  // the echo is still high
  EXPECT_EQ(r.sr.pings, 1);
  EXPECT_NEAR(r.sr.trigUs, 12, 1e-9);
}

TEST(Sonar, Tim2CapturesTheEchoToTheTick) {
  SonarRig r;
  constexpr uint32_t kTim2 = 0x40000000;
  r.w(kRccApb1, 1);
  r.w(kTim2 + 0x18, 0x0102);        // IC1 ← TI2, IC2 ← TI2
  r.w(kTim2 + 0x20, 0x0001 | 0x0010 | 0x0020);  // CH1 rising, CH2 falling
  r.w(kTim2 + 0x2C, 0xFFFF);
  r.w(kTim2 + 0x00, 1);
  int64_t f = r.trig(1000 * kUs, 10);
  r.at(f + 10 * kMs);
  uint32_t c1 = r.board->read(kTim2 + 0x34).value_or(0), c2 = r.board->read(kTim2 + 0x38).value_or(0);
  EXPECT_EQ((c2 - c1) & 0xFFFF, uint32_t(r.sr.echoEndT - r.sr.echoStartT) & 0xFFFF);
}

// TRIG made by TIM2 CH1 on PA0 (alternate function): every pulse the pin log shows of
// 10 µs or more pings at its own fall, however the board is asked; a shorter one hints at
// the timer; the timer stopped, no more pings.
TEST(Sonar, TimerMadeTriggerPings) {
  constexpr uint32_t kTim2 = 0x40000000;
  struct Case {
    const char *what;
    uint32_t ccr1;
    int64_t stepT;  // how often the board is asked besides its events; 0: never
    int64_t pings;
  } cases[] = {{"12 µs, asked at the board's events", 12, 0, 5},
               {"12 µs, asked every 7 µs", 12, 7 * kUs, 5},
               {"12 µs, asked every 13 ms", 12, 13 * kMs, 5},
               {"5 µs", 5, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SonarRig r;
    r.board->enableCapture();
    r.w(kGpioaCrl, 0x4444444B);
    r.w(kRccApb1, 1);
    r.w(kTim2 + 0x28, 71);
    r.w(kTim2 + 0x2C, 59999);  // 60 ms
    r.w(kTim2 + 0x34, c.ccr1);
    r.w(kTim2 + 0x18, 0x60);
    r.w(kTim2 + 0x20, 1);
    r.w(kTim2 + 0x14, 1);
    r.at(kMs);
    r.w(kTim2 + 0x00, 1);
    // As the machine asks: at each event the board names, and between as often as told.
    auto runTo = [&](int64_t end) {
      for (int64_t t = r.board->time; t < end;) {
        t = std::min({r.board->nextEvent(), c.stepT ? t + c.stepT : end, end});
        r.at(t);
      }
    };
    runTo(280 * kMs);
    r.w(kTim2 + 0x00, 0);
    runTo(480 * kMs);
    r.board->syncCapture();
    EXPECT_EQ(r.sr.pings, c.pings);
    const EdgeLog &trig = r.board->capture->logs[0], &echo = r.board->capture->logs[1];
    std::vector<int64_t> falls, rises;
    for (size_t i = 0; i < trig.size(); ++i)
      if (!trig.levels[i]) falls.push_back(trig.times[i] + SonarBench::kBurstT);
    for (size_t i = 0; i < echo.size(); ++i)
      if (echo.levels[i]) rises.push_back(echo.times[i]);
    EXPECT_EQ(falls.size(), 5u);
    if (c.pings) {
      EXPECT_EQ(rises, falls);
      EXPECT_NEAR(r.sr.trigUs, 12, 1e-9);
    } else {
      EXPECT_TRUE(rises.empty());
      EXPECT_EQ(r.hintEn("sonar-trig").rfind("A 5.0 µs TRIG pulse from TIM2 CH1", 0), 0u);
    }
  }
}

// ---------------------------------------------------------------- Setups

TEST(Lab5Setups, TableAndDefaults) {
  const auto &m = lab5Setups();
  EXPECT_EQ(m.size(), 26u);
  Lab4Cfg c;
  c.mbTemp = 30;
  m.at("ws_rgbw").apply(c);
  EXPECT_EQ(c.lab5.stripType, StripType::sk6812rgbw);
  EXPECT_EQ(c.mbTemp, 24.5);  // every lab default first
  m.at("ws_rainbow").apply(c);
  EXPECT_EQ(c.lab5.stripType, StripType::ws2812b);
  m.at("sr_temp").apply(c);
  EXPECT_EQ(c.lab5.sonarCm, 100);
  EXPECT_EQ(c.lab5.airC, -10);
  EXPECT_EQ(m.at("sr_temp").watch, (std::vector<std::string>{"us", "mm_raw", "mm"}));
  EXPECT_TRUE(m.at("ws_fast").watch.empty());
  // Devices only on the four lab-5 stands.
  SignalGen g;
  Board b(g, Stand::keypad);
  EXPECT_EQ(lab5Ext(b), nullptr);
}

}  // namespace
