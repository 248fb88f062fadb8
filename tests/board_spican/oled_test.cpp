#include <gtest/gtest.h>

#include "board/periph_oled.h"
#include "helpers.h"

using namespace spican_test;

namespace {

// The display with its lines set up: CS (PA4) low, D/C (PB0) and RES (PB1) outputs.
// Bytes go in through spiFrame as SPI1 would deliver them at 9 MHz in mode 0.
struct OledRig : Rig {
  OledDevice &oled;
  OledRig() : Rig(Stand::oled), oled(*dynamic_cast<OledDevice *>(board.periph(Periph::oled))) {
    w(kRccApb2, 0x1C | 1 | (1u << 12));
    w(kGpiobBsrr, 1u << 1);  // RES high before it becomes an output
    w(kGpioaCrl, (0x2u << 16) | (0xBu << 20) | (0xBu << 28));
    w(kGpiobCrl, 0x22);
    w(kGpioaBsrr, 1u << 20);  // CS low
  }
  void resPulse(int64_t ticks) {
    w(kGpiobBsrr, 1u << 17);
    board.time += ticks;
    w(kGpiobBsrr, 1u << 1);
  }
  void dc(bool data) { w(kGpiobBsrr, data ? 1u : (1u << 16)); }
  void csHigh(bool high) { w(kGpioaBsrr, high ? (1u << 4) : (1u << 20)); }
  void byte(uint8_t b, int mode = 0, int64_t bitTicks = 8) { oled.spiFrame(b, 8, bitTicks, true, true, false, mode); }
  void cmds(std::initializer_list<int> bs) {
    dc(false);
    for (int b : bs) byte(static_cast<uint8_t>(b));
  }
  void live() {
    resPulse(720);
    cmds({0x8D, 0x14, 0xAF});
  }
};

}  // namespace

TEST(Oled, ResetPulse) {
  struct Case { int64_t ticks; bool live; const char *hint; } cases[] = {
      {215, false, "oled-res-short"}, {216, true, nullptr}, {720, true, nullptr}};
  for (auto c : cases) {
    OledRig o;
    o.cmds({0xAF});
    EXPECT_TRUE(o.hinted("oled-noreset"));
    EXPECT_EQ(o.oled.cmdBytes, 0);
    o.resPulse(c.ticks);
    EXPECT_EQ(o.oled.resetSeen, c.live) << c.ticks;
    if (c.hint) {
      EXPECT_TRUE(o.hinted(c.hint));
    }
    o.cmds({0xAE});
    EXPECT_EQ(o.oled.cmdBytes, c.live ? 1 : 0);
  }
}

TEST(Oled, PumpOrder) {
  OledRig o;
  o.resPulse(720);
  for (int x = 0; x < 128; ++x) o.oled.ram[static_cast<size_t>(x)] = 0xFF;
  o.cmds({0xA1, 0xC8, 0xAF});
  EXPECT_TRUE(o.hinted("oled-pump"));
  EXPECT_FALSE(o.oled.visible());
  EXPECT_FALSE(o.oled.glassPixel(0, 0));
  o.cmds({0x8D, 0x14});
  EXPECT_TRUE(o.hinted("oled-order"));
  EXPECT_FALSE(o.oled.visible());
  o.cmds({0xAF});
  EXPECT_TRUE(o.oled.visible());
  EXPECT_TRUE(o.oled.glassPixel(0, 0));
  o.cmds({0x8D, 0x10});  // disabling the pump darkens the glass at once
  EXPECT_FALSE(o.oled.visible());
}

TEST(Oled, AddressingModes) {
  {  // page mode: 130 bytes from column 0 wrap within the page
    OledRig o;
    o.live();
    o.cmds({0xB3});
    o.dc(true);
    for (int i = 0; i < 130; ++i) o.byte(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(o.oled.ram[3 * 128 + 0], 129);
    EXPECT_EQ(o.oled.ram[3 * 128 + 1], 130);
    EXPECT_EQ(o.oled.ram[3 * 128 + 2], 3);
    EXPECT_EQ(o.oled.col, 2);
    EXPECT_EQ(o.oled.page, 3);
  }
  {  // horizontal, full windows: 1024 bytes fill the RAM and come back to 0, 0
    OledRig o;
    o.live();
    o.cmds({0x20, 0x00, 0x21, 0, 127, 0x22, 0, 7});
    o.dc(true);
    for (int i = 0; i < 1024; ++i) o.byte(static_cast<uint8_t>(i % 251 + 1));
    EXPECT_EQ(std::count(o.oled.ram.begin(), o.oled.ram.end(), 0), 0);
    EXPECT_EQ(o.oled.ram[1023], 1023 % 251 + 1);
    EXPECT_EQ(o.oled.col, 0);
    EXPECT_EQ(o.oled.page, 0);
  }
  {  // vertical: down the pages of one column, then the next column
    OledRig o;
    o.live();
    o.cmds({0x20, 0x01, 0x21, 0, 127, 0x22, 0, 7});
    o.dc(true);
    for (int i = 0; i < 9; ++i) o.byte(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(o.oled.ram[7 * 128 + 0], 8);
    EXPECT_EQ(o.oled.ram[0 * 128 + 1], 9);
    EXPECT_EQ(o.oled.col, 1);
    EXPECT_EQ(o.oled.page, 1);
  }
}

TEST(Oled, CommandArgumentsAndDcHint) {
  OledRig o;
  o.live();
  o.cmds({0x81, 0xAE});  // 0xAE is the contrast value, not "display off"
  EXPECT_EQ(o.oled.contrast, 0xAE);
  EXPECT_TRUE(o.oled.displayOn);
  // Fifteen commands, CS up and down, fifteen more: no hint; then one window of sixteen.
  o.csHigh(true);
  o.csHigh(false);
  for (int i = 0; i < 15; ++i) o.cmds({0xE3});
  o.csHigh(true);
  o.csHigh(false);
  for (int i = 0; i < 15; ++i) o.cmds({0xE3});
  o.dc(true);
  o.byte(0);  // a data byte restarts the count too
  for (int i = 0; i < 15; ++i) o.cmds({0xE3});
  EXPECT_FALSE(o.hinted("oled-dc"));
  o.cmds({0xE3});
  EXPECT_TRUE(o.hinted("oled-dc"));
}

TEST(Oled, FrameFaultsGarbleOrDrop) {
  struct Case { int mode; int64_t bitTicks; bool lsb; int bits; uint8_t sent; uint8_t stored; const char *hint; } cases[] = {
      {0, 8, false, 8, 0x81, 0x81, nullptr},
      {0, 8, true, 8, 0x01, 0x80, "oled-lsb"},
      {3, 8, false, 8, 0x80, 0x40, "oled-mode"},
      {1, 8, false, 8, 0x02, 0x01, "oled-mode"},
      {0, 2, false, 8, 0x80, 0x40, "oled-fast"},   // 36 MHz
      {3, 4, false, 8, 0x80, 0x20, "oled-fast"},   // mode 3 and 18 MHz: two one-bit delays
      {0, 8, false, 16, 0x7E, 0x7E, "oled-16"},
  };
  for (auto c : cases) {
    OledRig o;
    o.live();
    o.dc(true);
    o.oled.spiFrame(c.bits == 16 ? 0x1200u | c.sent : c.sent, c.bits, c.bitTicks, true, true, c.lsb, c.mode);
    EXPECT_EQ(o.oled.ram[0], c.stored) << c.mode << " " << c.bitTicks;
    if (c.hint) {
      EXPECT_TRUE(o.hinted(c.hint)) << c.hint;
    }
  }
  {  // CS high or pins not AF: dropped
    OledRig o;
    o.live();
    o.csHigh(true);
    o.dc(true);
    o.byte(0x11);
    EXPECT_TRUE(o.hinted("oled-cs"));
    o.csHigh(false);
    o.oled.spiFrame(0x22, 8, 8, true, false, false, 0);
    EXPECT_NE(o.hintEn("oled-pins").find("PA7 (MOSI)"), std::string::npos);
    EXPECT_EQ(o.oled.dataBytes, 0);
  }
}

TEST(Oled, GlassOrientationInversionAndEntireOn) {
  OledRig o;
  o.live();
  o.oled.ram[0] = 0x01;  // column 0, page 0, bit 0
  EXPECT_TRUE(o.oled.glassPixel(127, 63));  // power-on mapping: turned by 180°
  EXPECT_FALSE(o.oled.glassPixel(0, 0));
  o.cmds({0xA1, 0xC8});
  EXPECT_TRUE(o.oled.glassPixel(0, 0));
  o.cmds({0x41});  // start line 1 moves the picture up by one line
  EXPECT_FALSE(o.oled.glassPixel(0, 0));
  EXPECT_TRUE(o.oled.glassPixel(0, 63));
  o.cmds({0x40});
  o.oled.ram[0] = 0;
  o.cmds({0xA7});
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) lit += o.oled.glassPixel(x, y);
  EXPECT_EQ(lit, 8192);
  o.cmds({0xA6, 0xA5});
  EXPECT_TRUE(o.oled.glassPixel(64, 32));
  EXPECT_EQ(o.oled.ram[0], 0);
}

TEST(Oled, BrightnessVisibleAndFont) {
  OledRig o;
  EXPECT_FALSE(o.oled.visible());
  o.oled.ram.fill(0xFF);
  EXPECT_FALSE(o.oled.glassPixel(3, 3));
  o.oled.contrast = 0;
  EXPECT_DOUBLE_EQ(o.oled.brightness(), 0.35);
  o.oled.contrast = 255;
  EXPECT_DOUBLE_EQ(o.oled.brightness(), 1.0);
  EXPECT_EQ(glyph(65), (std::array<uint8_t, 5>{0x7E, 0x11, 0x11, 0x11, 0x7E}));
  EXPECT_EQ(glyph(200), glyph(32));
  EXPECT_EQ(glyph(31), glyph(32));
  EXPECT_EQ(glyph('~'), (std::array<uint8_t, 5>{0x08, 0x04, 0x08, 0x10, 0x08}));
  for (int c = 32; c <= 126; ++c)
    for (uint8_t col : glyph(c)) EXPECT_EQ(col & 0x80, 0) << c;
}
