#include <gtest/gtest.h>

#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "helpers.h"

using namespace spican_test;

namespace {

constexpr uint32_t MSTR = 1 << 2, SPE = 1 << 6, LSB = 1 << 7, SSI = 1 << 8, SSM = 1 << 9, DFF = 1 << 11;
constexpr uint32_t CPHA = 1, CPOL = 2;

// SPI1 clocked, PA4 a plain output, PA5 and PA7 alternate-function outputs.
struct SpiRig : Rig {
  SpiPeriph &spi;
  explicit SpiRig(Stand s, int mhz = 72) : Rig(s), spi(*dynamic_cast<SpiPeriph *>(board.periph(Periph::spi))) {
    board.clockMhz = mhz;
    w(kRccApb2, (1u << 12) | 0x1C | 1);
    w(kGpioaCrl, (0x2u << 16) | (0xBu << 20) | (0x4u << 24) | (0xBu << 28));
  }
  void cr1(uint32_t v) { w(kSpi, v); }
  void dr(uint32_t v) { w(kSpi + 0x0C, v); }
  uint32_t sr() { return r(kSpi + 0x08); }
};

}  // namespace

TEST(Spi, BitTicksFollowClockAndDivider) {
  struct Case { int mhz; uint32_t br; int64_t ticks; } cases[] = {
      {72, 0, 2}, {72, 2, 8}, {72, 7, 256}, {8, 0, 18}, {8, 7, 2304},
  };
  for (auto c : cases) {
    SpiRig s(Stand::leds, c.mhz);
    s.cr1(MSTR | SSM | SSI | SPE | (c.br << 3));
    EXPECT_EQ(s.spi.bitTicks(), c.ticks) << c.mhz << " MHz BR " << c.br;
  }
}

TEST(Spi, BackToBackFramesAndPendingReplacement) {
  SpiRig s(Stand::shift);
  s.cr1(MSTR | SSM | SSI | SPE);  // 2 ticks per bit, 16 per frame
  s.board.time = 100;
  s.dr(0xA1);
  EXPECT_TRUE(s.sr() & SpiPeriph::kTxe);
  s.dr(0xB2);
  EXPECT_FALSE(s.sr() & SpiPeriph::kTxe);
  s.dr(0xC3);  // replaces the pending 0xB2
  EXPECT_FALSE(s.sr() & SpiPeriph::kTxe);
  s.at(115);
  EXPECT_EQ(s.board.chain->bitsSinceLatch, 0);
  s.at(116);
  EXPECT_EQ(s.board.chain->bitsSinceLatch, 8);
  EXPECT_TRUE(s.sr() & SpiPeriph::kTxe);  // the pending frame moved into the shift register
  EXPECT_TRUE(s.sr() & SpiPeriph::kBsy);
  s.at(132);
  EXPECT_EQ(s.board.chain->bitsSinceLatch, 16);
  EXPECT_EQ(s.board.chain->shift, 0xA1C3u);
  EXPECT_FALSE(s.sr() & SpiPeriph::kBsy);
  EXPECT_EQ(s.spi.nextEvent(), kNever);
  s.at(1000);
  EXPECT_EQ(s.board.chain->bitsSinceLatch, 16);
}

TEST(Spi, OverrunAndDataRead) {
  SpiRig s(Stand::leds);
  s.cr1(MSTR | SSM | SSI | SPE);
  s.dr(1);
  s.at(s.board.time + 16);
  EXPECT_EQ(s.sr() & (SpiPeriph::kRxne | SpiPeriph::kOvr | SpiPeriph::kBsy), SpiPeriph::kRxne);
  s.dr(2);
  s.at(s.board.time + 16);
  EXPECT_TRUE(s.sr() & SpiPeriph::kOvr);
  EXPECT_EQ(s.r(kSpi + 0x0C), 0u);
  // DR, then SR: that SR read still shows OVR and clears it.
  EXPECT_EQ(s.sr() & (SpiPeriph::kRxne | SpiPeriph::kOvr), SpiPeriph::kOvr);
  EXPECT_EQ(s.sr() & SpiPeriph::kOvr, 0u);
  // SR, then DR: not the clearing order.
  s.dr(3);
  s.at(s.board.time + 16);
  s.dr(4);
  s.at(s.board.time + 16);
  EXPECT_TRUE(s.sr() & SpiPeriph::kOvr);
  s.r(kSpi + 0x0C);
  EXPECT_TRUE(s.spi.sr & SpiPeriph::kOvr);
  EXPECT_TRUE(s.sr() & SpiPeriph::kOvr);
  EXPECT_FALSE(s.spi.sr & SpiPeriph::kOvr);
}

// The master fails when NSS reads low: SSI under software NSS, otherwise the pin PA4,
// unless the master drives NSS itself (SSOE).
TEST(Spi, ModeFaultFollowsTheNssLevel) {
  struct Case {
    const char *what;
    uint32_t cr1, pa4, odr;
    bool ssoe, modf;
  } cases[] = {
      {"PA4 a pulled-up input", MSTR | SPE, 0x8, 1, false, false},
      {"PA4 an output driven high", MSTR | SPE, 0x2, 1, false, false},
      {"PA4 an output driven low", MSTR | SPE, 0x2, 0, false, true},
      {"PA4 a pulled-down input", MSTR | SPE, 0x8, 0, false, true},
      {"PA4 floating", MSTR | SPE, 0x4, 0, false, true},
      {"SSM with SSI, PA4 low", MSTR | SPE | SSM | SSI, 0x2, 0, false, false},
      {"SSM without SSI, PA4 high", MSTR | SPE | SSM, 0x2, 1, false, true},
      {"SSOE, PA4 low", MSTR | SPE, 0x2, 0, true, false},
  };
  for (const Case &k : cases) {
    SpiRig s(Stand::leds);
    s.w(kGpioaCrl, (k.pa4 << 16) | (0xBu << 20) | (0xBu << 28));
    s.w(0x4001080C, k.odr << 4);  // GPIOA->ODR
    if (k.ssoe) s.w(kSpi + 0x04, 1u << 2);
    s.cr1(k.cr1);
    EXPECT_EQ((s.sr() & SpiPeriph::kModf) != 0, k.modf) << k.what;
    EXPECT_EQ((s.spi.cr1 & (MSTR | SPE)) == (MSTR | SPE), !k.modf) << k.what;
    EXPECT_EQ(s.hinted("spi-modf"), k.modf) << k.what;
  }
  // A master running with PA4 high fails as soon as the program pulls PA4 low.
  SpiRig s(Stand::leds);
  s.w(kGpioaCrl, (0x2u << 16) | (0xBu << 20) | (0xBu << 28));
  s.w(0x40010810, 1u << 4);  // BSRR: PA4 high
  s.cr1(MSTR | SPE);
  EXPECT_FALSE(s.sr() & SpiPeriph::kModf);
  s.dr(0x55);
  EXPECT_NE(s.spi.frameEnd, kNever);
  s.w(0x40010814, 1u << 4);  // BRR: PA4 low
  EXPECT_TRUE(s.sr() & SpiPeriph::kModf);
  EXPECT_EQ(s.spi.cr1 & (MSTR | SPE), 0u);
  EXPECT_TRUE(s.hinted("spi-modf"));
}

// MODF clears on an SR access followed by a CR1 write; until then SPE and MSTR stay off.
TEST(Spi, ModeFaultClearingSequence) {
  for (bool srWrite : {false, true}) {
    SpiRig s(Stand::leds);  // PA4 an output driven low
    s.cr1(MSTR | SPE);
    ASSERT_TRUE(s.spi.sr & SpiPeriph::kModf);
    s.cr1(MSTR | SPE | SSM | SSI);  // no SR access in between: refused
    EXPECT_TRUE(s.spi.sr & SpiPeriph::kModf);
    EXPECT_EQ(s.spi.cr1, SSM | SSI);
    s.dr(0x55);
    EXPECT_EQ(s.spi.frameEnd, kNever);
    EXPECT_NE(s.hintEn("spi-off").find("MODF"), std::string::npos);
    if (srWrite) s.w(kSpi + 0x08, 0);
    else s.sr();
    s.cr1(MSTR | SPE | SSM | SSI);
    EXPECT_FALSE(s.spi.sr & SpiPeriph::kModf) << srWrite;
    EXPECT_EQ(s.spi.cr1, MSTR | SPE | SSM | SSI) << srWrite;
    s.dr(0x55);
    EXPECT_NE(s.spi.frameEnd, kNever) << srWrite;
  }
  // The clearing write fails again while NSS is still low.
  SpiRig s(Stand::leds);
  s.cr1(MSTR | SPE);
  s.sr();
  s.cr1(MSTR | SPE);
  EXPECT_TRUE(s.spi.sr & SpiPeriph::kModf);
  EXPECT_EQ(s.spi.cr1 & (MSTR | SPE), 0u);
}

TEST(Spi, MasterModeFaultAndHardwareNss) {
  SpiRig s(Stand::leds);
  s.cr1(MSTR | SPE);
  EXPECT_EQ(s.spi.cr1 & (MSTR | SPE), 0u);
  EXPECT_TRUE(s.sr() & SpiPeriph::kModf);
  EXPECT_TRUE(s.hinted("spi-modf"));
  s.dr(0x55);
  EXPECT_TRUE(s.hinted("spi-off"));
  EXPECT_EQ(s.spi.frameEnd, kNever);

  SpiRig h(Stand::leds);
  h.w(kSpi + 0x04, 1u << 2);  // SSOE
  h.cr1(MSTR | SPE);
  EXPECT_FALSE(h.sr() & SpiPeriph::kModf);
  EXPECT_FALSE(h.spi.nssLevel());
  EXPECT_FALSE(h.hinted("spi-modf"));
}

TEST(Spi, ChainDeliveryModesWidthsAndBitOrder) {
  struct Case { uint32_t cr1; uint32_t frame; uint32_t shift; int64_t bits; const char *hint; } cases[] = {
      {0, 0xA5, 0xA5, 8, nullptr},
      {LSB, 0x01, 0x80, 8, nullptr},
      {DFF, 0x1234, 0x1234, 16, nullptr},
      {0, 0x1234, 0x34, 8, nullptr},               // without DFF only the low byte goes
      {DFF | CPHA, 0xFFFF, 0x7FFF, 16, "spi-mode"},  // mode 1: one bit late
      {DFF | CPOL, 0xFFFF, 0x7FFF, 16, "spi-mode"},  // mode 2
      {DFF | CPOL | CPHA, 0xFFFF, 0xFFFF, 16, nullptr},  // mode 3 is fine for the 595
  };
  for (auto c : cases) {
    SpiRig s(Stand::shift);
    s.cr1(MSTR | SSM | SSI | SPE | c.cr1);
    s.dr(c.frame);
    s.at(s.board.time + 1000);
    EXPECT_EQ(s.board.chain->shift, c.shift) << std::hex << c.cr1;
    EXPECT_EQ(s.board.chain->bitsSinceLatch, c.bits);
    EXPECT_EQ(s.hinted("spi-mode"), c.hint != nullptr);
  }
}

TEST(Spi, ChainPinsMissing) {
  SpiRig s(Stand::shift);
  s.w(kGpioaCrl, (0x2u << 16) | (0xBu << 20) | (0x2u << 28));  // MOSI a plain output
  s.cr1(MSTR | SSM | SSI | SPE);
  s.dr(0xFF);
  s.at(s.board.time + 100);
  EXPECT_EQ(s.board.chain->bitsSinceLatch, 8);
  EXPECT_EQ(s.board.chain->shift, 0u);  // every data bit is 0
  EXPECT_NE(s.hintEn("spi-pins").find("PA7 (MOSI)"), std::string::npos);

  SpiRig n(Stand::shift);
  n.w(kGpioaCrl, (0x2u << 16) | (0x2u << 20) | (0xBu << 28));  // no SCK
  n.cr1(MSTR | SSM | SSI | SPE);
  n.dr(0xFF);
  n.at(n.board.time + 100);
  EXPECT_EQ(n.board.chain->bitsSinceLatch, 0);
  EXPECT_NE(n.hintEn("spi-pins").find("PA5 (SCK)"), std::string::npos);
}

TEST(Spi, NoReceiverStillTakesTime) {
  SpiRig s(Stand::leds);
  s.cr1(MSTR | SSM | SSI | SPE | (3u << 3));  // 16 ticks per bit
  int64_t t0 = s.board.time;
  s.dr(0x42);
  EXPECT_EQ(s.spi.nextEvent(), t0 + 128);
  s.at(t0 + 127);
  EXPECT_TRUE(s.sr() & SpiPeriph::kBsy);
  s.at(t0 + 128);
  EXPECT_EQ(s.sr() & (SpiPeriph::kBsy | SpiPeriph::kRxne), SpiPeriph::kRxne);
}

TEST(Spi, InterruptLines) {
  SpiRig s(Stand::leds);
  EXPECT_FALSE(s.spi.irq());
  s.w(kSpi + 0x04, 1u << 7);  // TXEIE, TXE set after reset
  EXPECT_EQ(s.spi.irq(), 35);
  s.w(kSpi + 0x04, 1u << 6);  // RXNEIE
  EXPECT_FALSE(s.spi.irq());
  s.cr1(MSTR | SSM | SSI | SPE);
  s.dr(1);
  s.at(s.board.time + 16);
  EXPECT_EQ(s.spi.irq(), 35);
}

TEST(Spi, CaptureDrawsEveryEdgeOfAFrame) {
  SpiRig s(Stand::oled);  // keeps a pin capture
  s.cr1(MSTR | SSM | SSI | SPE | (2u << 3));  // 8 ticks per bit, mode 0
  int64_t t0 = s.board.time;
  s.dr(0xA5);
  const EdgeLog &sck = s.board.capture->logs[5];
  const EdgeLog &mosi = s.board.capture->logs[7];
  ASSERT_GE(sck.size(), 16u);
  // Mode 0: SCK rises mid-bit and falls at the bit's end.
  size_t n = sck.size();
  EXPECT_EQ(sck.times[n - 16], t0 + 4);
  EXPECT_TRUE(sck.levels[n - 16]);
  EXPECT_EQ(sck.times[n - 1], t0 + 64);
  EXPECT_FALSE(sck.levels[n - 1]);
  // MOSI 1010 0101 MSB first: a change at every bit boundary where the bit differs.
  EXPECT_TRUE(mosi.levelAt(static_cast<double>(t0 + 1)));
  EXPECT_FALSE(mosi.levelAt(static_cast<double>(t0 + 9)));
  EXPECT_TRUE(mosi.levelAt(static_cast<double>(t0 + 63)));
}

TEST(Spi, RemapMovesTheDisplayPinsButNotTheChain) {
  // OLED: with SPI1_REMAP the display checks PB3/PB5, and the hint names them.
  Rig o(Stand::oled);
  o.board.clockMhz = 72;
  o.w(kRccApb2, (1u << 12) | 0x1C | 1);
  o.w(kAfioMapr, 1);
  o.w(kGpioaCrl, (0xBu << 20) | (0xBu << 28));  // the unremapped pins only
  o.w(kSpi, MSTR | SSM | SSI | SPE);
  o.w(kSpi + 0x0C, 0xAE);
  o.at(o.board.time + 100);
  EXPECT_NE(o.hintEn("oled-pins").find("PB3 (SCK)"), std::string::npos);
  // The chain always uses PA5/PA7.
  SpiRig c(Stand::shift);
  c.w(kAfioMapr, 1);
  c.cr1(MSTR | SSM | SSI | SPE);
  c.dr(0x81);
  c.at(c.board.time + 100);
  EXPECT_EQ(c.board.chain->shift, 0x81u);
  EXPECT_FALSE(c.hinted("spi-pins"));
}

TEST(Spi, ErrorFlagsStickAndScopeHint) {
  SpiRig s(Stand::oled);
  s.w(kSpi + 0x04, 1u << 5);  // ERRIE
  s.cr1(MSTR | SPE);          // MODF
  EXPECT_EQ(s.spi.irq(), 35);
  s.w(kSpi + 0x08, 0);  // SR writes do not clear MODF
  EXPECT_EQ(s.spi.irq(), 35);
  // SCK as a plain output: no clock drawn, and the scope hint names the pin.
  s.w(kGpioaCrl, (0x2u << 16) | (0x2u << 20) | (0xBu << 28));
  s.cr1(MSTR | SSM | SSI | SPE | CPOL);
  s.dr(0x0F);
  EXPECT_NE(s.hintEn("spi-sck-scope").find("PA5 (SCK)"), std::string::npos);
  // An alternate-function SCK idles at CPOL.
  EXPECT_EQ(s.spi.afLevel(0, 5, s.board.time), std::optional<bool>(true));
}

// A port clock cleared after set-up (RCC->APB2ENR = RCC_APB2ENR_SPI1EN) leaves CRL at 0xB:
// the pin hints name the clock, not the pin mode.
TEST(Spi, ClearedPortClockIsNamed) {
  struct Case { Stand stand; bool capture; const char *key; } cases[] = {
      {Stand::shift, false, "spi-pins"}, {Stand::oled, false, "oled-pins"}, {Stand::leds, true, "spi-sck-scope"}};
  for (const Case &k : cases) {
    SpiRig s(k.stand);
    if (k.capture) s.board.enableCapture();
    s.cr1(MSTR | SSM | SSI | SPE);
    s.w(kRccApb2, 1u << 12);
    s.dr(0x55);
    s.at(s.board.time + 100);
    const std::string en = s.hintEn(k.key), ru = s.hintRu(k.key);
    EXPECT_NE(en.find("port A has no clock (IOPAEN in RCC->APB2ENR is clear)"), std::string::npos) << k.key << ": " << en;
    EXPECT_NE(ru.find("порт A не тактируется"), std::string::npos) << k.key << ": " << ru;
    EXPECT_EQ(en.find("alternate-function"), std::string::npos) << k.key << ": " << en;
  }
}
